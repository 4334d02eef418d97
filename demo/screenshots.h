// Headless pictures of the demo: the window after a scan, a row's menu, and
// optionally the progress dialog of a firmware update.
#pragma once

#include <QString>

class MainWindow;

// Clicks "Scan ports", then saves into `dir` (made if missing):
//   sondex-scan.png      the window after the scan
//   sondex-menu.png      the window with a row's action menu open
//   sondex-firmware.png  with a `firmware` file: the progress dialog while
//                        that file is written into the first row that offers
//                        "Upgrade firmware" (the dialogs are answered here)
// Prints "Screenshot: PATH" for each picture saved. Returns the exit code:
// 0, or 1 when a picture could not be taken.
int take_screenshots(MainWindow& window, const QString& dir, const QString& firmware);
