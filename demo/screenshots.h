// Headless pictures of the demo: the window before and after a scan, a row's menu, and
// optionally the progress dialog of a firmware update.
#pragma once

#include <QString>

class MainWindow;

struct HeadlessRun {
    QString dir;       // where the pictures go; empty: no pictures
    QString firmware;  // with a dir: also picture an update with this file
    bool printRows = false;
};

// With a `dir` (made if missing), saves the window before the scan into it
// as sondex-start.png. Clicks "Scan ports". With `printRows`, prints the
// rows on standard output, one line per row: the row's text, or for an
// action button "  [NAME: ENTRY; ENTRY]" with the button's accessible name
// and its menu. With a `dir`, then saves into it:
//   sondex-scan.png      the window after the scan
//   sondex-menu.png      the window with a row's action menu open
//   sondex-firmware.png  with a `firmware` file: the progress dialog while
//                        that file is written into the first row that offers
//                        "Upgrade firmware" (the dialogs are answered here)
//   sondex-batch.png     with a `firmware` file: the progress window while
//                        that file is written into every module of the
//                        first row that offers "Upgrade all N NAME modules..."
// Prints "Screenshot: PATH" for each picture saved, and after an update
// "Firmware update: " with the text of its result box, after the updates of
// many modules "Firmware updates: " with theirs (its lines joined by " / "). Returns the exit code:
// 0, or 1 when a picture could not be taken.
int run_headless(MainWindow& window, const HeadlessRun& run);
