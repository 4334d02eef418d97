// The pressure-compensation query that the scan sends to an Ultrasentry
// behind a CAN host.
#pragma once

class PacketBuffer;
class QSerialPort;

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
// status byte. The request is built in `buffer`.
int read_press_comp(QSerialPort& port, int can_id, int framed, PacketBuffer& buffer);

// The same with a buffer of its own.
int read_press_comp(QSerialPort& port, int can_id, int framed);
