// Sending one request on an open serial port and gathering its reply.
//
// A reply has no length and no terminator: it ends when the line falls quiet
// for the caller's gap (75 ms in the scan and the pressure-compensation
// query, 50 ms in the configuration changes). A device that never falls
// quiet (a GPS receiver, a console) must not hold the GUI, so a reply also
// ends after REPLY_MAX_MS or REPLY_MAX_BYTES. Bytes beyond the cap stay in
// the port for its next reader.
#pragma once

#include <QByteArray>
#include <QtGlobal>

class QSerialPort;

constexpr int WRITE_WAIT_MS = 500;       // waitForBytesWritten after every request
constexpr int FIRST_BYTE_WAIT_MS = 500;  // waitForReadyRead before the first chunk
constexpr int SCAN_REPLY_GAP_MS = 75;
constexpr int CONFIG_REPLY_GAP_MS = 50;
constexpr int REPLY_MAX_MS = 1000;
constexpr int REPLY_MAX_BYTES = 4096;

enum class RequestResult {
    Replied,     // the reply holds at least one byte
    NotWritten,  // the request was not written out within WRITE_WAIT_MS
    NoReply,     // no byte arrived within FIRST_BYTE_WAIT_MS
};

// How a reply ended, or why none came.
enum class ReplyEnd : quint8 {
    QuietGap,     // no further byte within the gap
    ByteCap,      // REPLY_MAX_BYTES gathered
    TimeCap,      // REPLY_MAX_MS passed
    NothingCame,  // no byte within FIRST_BYTE_WAIT_MS
    PortLost,     // the port failed (see port_failed)
};

// Reads what is available, then keeps appending while further bytes come
// within gap_ms, at most REPLY_MAX_MS from the call and REPLY_MAX_BYTES in
// all. Never looks at the content. `end`, when given, gets how it ended.
QByteArray read_reply(QSerialPort& port, int gap_ms, ReplyEnd* end = nullptr);

// Writes the whole request in one write, waits for it to go out and for the
// first reply byte, then gathers the reply with read_reply. `reply` is
// cleared first and filled only when the result is Replied.
RequestResult send_request(QSerialPort& port, const QByteArray& request, int gap_ms, QByteArray& reply);

// Whether the port itself failed rather than timed out: the device went
// away (an adapter pulled out; a serial line never reads end-of-file
// otherwise), or reading or writing it failed.
bool port_failed(const QSerialPort& port);

// A text reply ends at its first zero byte.
QByteArray reply_text_bytes(const QByteArray& reply);
