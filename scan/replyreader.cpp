#include "replyreader.h"

#include "link/commands.h"

#include <QElapsedTimer>
#include <QSerialPort>

#include <algorithm>

QByteArray read_reply(QSerialPort& port, int gap_ms)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray reply = port.read(REPLY_MAX_BYTES);
    while (reply.size() < REPLY_MAX_BYTES) {
        const qint64 left = REPLY_MAX_MS - clock.elapsed();
        if (left <= 0)
            break;
        if (!port.waitForReadyRead(static_cast<int>(std::min<qint64>(gap_ms, left))))
            break;
        reply.append(port.read(REPLY_MAX_BYTES - reply.size()));
    }
    return reply;
}

RequestResult send_request(QSerialPort& port, const QByteArray& request, int gap_ms, QByteArray& reply)
{
    reply.clear();
    port.write(request);
    if (!port.waitForBytesWritten(WRITE_WAIT_MS))
        return RequestResult::NotWritten;
    if (!port.waitForReadyRead(FIRST_BYTE_WAIT_MS))
        return RequestResult::NoReply;
    reply = read_reply(port, gap_ms);
    return RequestResult::Replied;
}

QByteArray reply_text_bytes(const QByteArray& reply)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(reply.constData());
    return reply.left(static_cast<int>(text_reply_length(bytes, static_cast<std::size_t>(reply.size()))));
}
