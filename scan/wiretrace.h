// The wire trace: every request written to a serial port and every reply
// read from it, one line each, into a file for support. Off unless started;
// while off, a request costs one atomic load.
//
// A line: ms since the start of the trace, port, line speed, ">" for a
// request or "<" for a reply, [byte count], the bytes in hex, |the bytes as
// text| (0x20..0x7E as they are, others as '.'), and how it ended:
//      3.214 pts/3 115200 > [1] 51 |Q|
//     79.902 pts/3 115200 < [9] 4B 42 33 20 34 2E 31 32 00 |KB3 4.12.| quiet 75 ms
// Lines from threads that trace at once are written whole, one at a time,
// in the order of their time stamps.
#pragma once

#include "replyreader.h"

#include <QByteArray>
#include <QString>

#include <string>

class QSerialPort;

// Where the trace goes instead of a file.
constexpr char WIRE_TRACE_STDERR[] = "-";

// Starts the trace into `path` (emptied first; WIRE_TRACE_STDERR for
// standard error) with a header naming `program`; the time stamps count
// from now. False, with the system's reason in `error`, when the file
// cannot be opened. A trace already running is finished first.
bool wire_trace_start(const QString& path, const QString& program, QString& error);

// The same for a path in the system's own bytes, as a command line gives
// it: on Unix the file is opened by those bytes, so a name that is not
// valid in the locale's encoding is kept (QString would replace them).
bool wire_trace_start_native(const std::string& path, const QString& program, QString& error);

// Ends the trace and closes its file. False, with the reason in `error`,
// when a line could not be written since the start (a full disk): the
// trace is then incomplete.
bool wire_trace_finish(QString& error);

bool wire_trace_on();
bool wire_trace_to_stderr();

// The lines of one exchange; nothing when the trace is off. `written`:
// the request went out within the write wait.
void trace_request(const QSerialPort& port, const QByteArray& request, bool written);
void trace_reply(const QSerialPort& port, const QByteArray& reply, ReplyEnd end, int gap_ms);

// One line as written, without its time stamp and newline:
// "pts/3 115200 > [1] 51 |Q|" (then " " + `ending` when there is one).
QByteArray wire_trace_line(const QString& port, qint32 baud, char direction, const QByteArray& bytes,
                           const char* ending);
