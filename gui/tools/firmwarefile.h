// The firmware file that the next "Upgrade firmware" dialog opens at (the
// file chosen last, "." at start). A program with a firmware file of its
// own, such as the demo, starts the dialog there.
#pragma once

class QString;

void set_firmware_file(const QString& path);
