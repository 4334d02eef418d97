/*
 * Carries out one request and its reply on an open port. send_request writes, waits for the first
 * byte and hands over to read_reply, which appends chunks until silence, a cap or a port failure
 * ends them. Both the request and its outcome are traced.
 */
#include "replyreader.h"

#include "wiretrace.h"

#include "link/commands.h"

#include <QElapsedTimer>
#include <QSerialPort>

#include <algorithm>

QByteArray read_reply(QSerialPort& port, int gap_ms, ReplyEnd* end)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray reply = port.read(REPLY_MAX_BYTES);
    // Stands only when the loop ends by its own condition, with the reply full; each break sets
    // another reason.
    ReplyEnd how = ReplyEnd::ByteCap;
    while (reply.size() < REPLY_MAX_BYTES) {
        const qint64 left = REPLY_MAX_MS - clock.elapsed();
        if (left <= 0) {
            how = ReplyEnd::TimeCap;
            break;
        }
        // The wait is cut to the time left: after 960 ms a 75 ms gap becomes 40 ms, and silence
        // then counts as TimeCap, as no full gap was seen.
        if (!port.waitForReadyRead(static_cast<int>(std::min<qint64>(gap_ms, left)))) {
            how = port_failed(port) ? ReplyEnd::PortLost : left > gap_ms ? ReplyEnd::QuietGap : ReplyEnd::TimeCap;
            break;
        }
        reply.append(port.read(REPLY_MAX_BYTES - reply.size()));
    }
    if (end)
        *end = how;
    return reply;
}

RequestResult send_request(QSerialPort& port, const QByteArray& request, int gap_ms, QByteArray& reply)
{
    reply.clear();
    port.write(request);
    const bool written = port.waitForBytesWritten(WRITE_WAIT_MS);
    trace_request(port, request, written);
    if (!written)
        return RequestResult::NotWritten;
    if (!port.waitForReadyRead(FIRST_BYTE_WAIT_MS)) {
        trace_reply(port, reply, port_failed(port) ? ReplyEnd::PortLost : ReplyEnd::NothingCame, gap_ms);
        return RequestResult::NoReply;
    }
    ReplyEnd end = ReplyEnd::QuietGap;
    reply = read_reply(port, gap_ms, &end);
    trace_reply(port, reply, end, gap_ms);
    return RequestResult::Replied;
}

bool port_failed(const QSerialPort& port)
{
    // A wait that merely ran out sets TimeoutError, which falls to the default.
    switch (port.error()) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
        return true;
    default:
        return false;
    }
}

QByteArray reply_text_bytes(const QByteArray& reply)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(reply.constData());
    return reply.left(static_cast<int>(text_reply_length(bytes, static_cast<std::size_t>(reply.size()))));
}
