// Exchanges that the GUI performs itself with a module: the pressure-
// compensation query of the scan, and the opening of a port for the two
// configuration changes (MainWindow::change_baud() and
// MainWindow::press_comp(), defined in devicecommands.cpp). The changes run
// their exchange on a worker thread while the window stays busy; their
// boxes are shown on the GUI thread.
#pragma once

class QSerialPort;
class QString;

// Results of read_press_comp besides the byte itself (0..255) and a module
// error code (128..255). Every one of them has bit 7 set in its low byte.
constexpr int PRESS_COMP_NOT_WRITTEN = -4;  // the request did not go out within 500 ms
constexpr int PRESS_COMP_NO_REPLY = -3;     // no reply byte within 500 ms
constexpr int PRESS_COMP_BAD_PLAIN = -2;    // plain reply not exactly 1 byte
constexpr int PRESS_COMP_BAD_FRAMED = -1;   // framed reply without error code, not 8 bytes

// Reads the pressure-compensation byte (table 4, offset 19) of the module
// with CAN ID can_id (low 8 bits sent) through the host on `port`, which is
// open at the module's speed; the port is neither reconfigured, flushed nor
// closed. `framed`: non-zero low byte means framed mode. The reply's CRC
// and length field are not checked: the reply is judged by its size and
// status byte.
int read_press_comp(QSerialPort& port, int can_id, int framed);

// Opens `port` (fresh, not open) for a configuration change of the module
// on the port called `name`, at `baud`, 8N1, no flow control. The port is
// opened by the location the port source gives for the name (see
// port_location). Returns 0 on success. At the first step that fails it
// shows that step's message in a box left where the toolkit puts it, and
// returns -1; the port may then be open, and the caller closes it.
int open_device_port(QSerialPort& port, const QString& name, int baud);
