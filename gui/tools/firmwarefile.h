// The firmware file that the next "Upgrade firmware" dialog opens at (the
// file chosen last, "." at start). A program with a firmware file of its
// own, such as the demo, starts the dialog there.
#pragma once

class QString;
class QWidget;

void set_firmware_file(const QString& path);

// The open-file dialog of "Upgrade firmware" over `window`, at that file:
// the file chosen, remembered for the next dialog (empty, and remembered
// so, when cancelled).
QString choose_firmware_file(QWidget& window);
