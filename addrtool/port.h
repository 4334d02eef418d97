// The serial port under vlnaddr's link layer: one open port at a time, held
// by the backend of the platform (port_posix.cpp or port_win.cpp).
//
// The line is 8 data bits, no parity, one stop bit, no flow control, DTR low.
// Time-outs: a read of n bytes returns when n bytes have arrived or after
// 250 + n ms with what came; a write of n bytes takes at most 25 + n ms.
#pragma once

#include "addrtool/port_args.h"

#include <cstdint>

// How this platform reads a port spec (see port_args.h).
PortStyle port_style();

// Opens the device of `port` (a parsed port spec) and sets the line up at
// `baud`; `speed` is the speed as written, for messages. The caller has
// checked the port spec and the speed already: opening drops DTR and applies line
// settings, which resets many boards. Prints its own messages on standard
// error. Returns 1 on success, -1 on failure (the port is then closed).
int port_configure(const PortSpec& port, unsigned baud, const char* speed);

// Bytes written (fewer when the time-out cut the write short), or -1 if the
// write failed.
int port_write(const std::uint8_t* data, int n);

// Bytes read, 0 when nothing arrived within the time-out, or -1 if the read
// failed.
int port_read(std::uint8_t* buffer, int n);

// Waits until everything written has left, then discards what has been
// received and not read. Never throws away written bytes.
void port_purge();

// 0 if the port was closed, -1 if closing failed or no port was open.
int port_close();
