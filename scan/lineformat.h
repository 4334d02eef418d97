// The line format that follows the speed whenever the GUI opens a port:
// 8 data bits, no parity, 1 stop bit, no flow control.
#pragma once

class QSerialPort;

// Applies the four settings in that order and stops at the first one that
// fails. Returns the start of that setting's failure text (the port name
// follows it), or nullptr when all four took.
const char* apply_line_format(QSerialPort& port);
