// The window's side of the two configuration changes
// (MainWindow::change_baud() and MainWindow::press_comp(), defined in
// devicecommands.cpp): the question, the busy window and the boxes. The
// exchanges themselves are the actions library's (configchange.h); they run
// on a worker thread while the window stays busy, and their boxes are shown
// on the GUI thread.
#pragma once

#include "presscomp.h"

class QSerialPort;
class QString;

// Opens `port` (fresh, not open) for a configuration change of the module
// on the port called `name`, at `baud`, 8N1, no flow control. The port is
// opened by the location the port source gives for the name (see
// port_location). Returns 0 on success. At the first step that fails it
// shows that step's message in a box left where the toolkit puts it, and
// returns -1; the port may then be open, and the caller closes it.
int open_device_port(QSerialPort& port, const QString& name, int baud);
