/*
 * Builds one request in a packet buffer, sends it and waits for the reply, then returns either a
 * negative code for a failed exchange or the value judged from the reply.
 */
#include "presscomp.h"

#include "packetbuffer.h"
#include "replyjudge.h"
#include "replyreader.h"

#include "link/commands.h"

#include <QSerialPort>

int read_press_comp(QSerialPort& port, int can_id, int framed, PacketBuffer& buffer)
{
    // Only the low byte counts: 256 selects plain mode, 257 framed.
    const bool is_framed = (framed & 0xFF) != 0;
    const LinkMode mode = is_framed ? FRAMED_MODE : PLAIN_MODE;
    const QByteArray request =
        buffer.bytes(cmd_press_comp_read(buffer.data(), mode, static_cast<std::uint8_t>(can_id & 0xFF)));

    QByteArray reply;
    // This bypasses Probe::ask, so list_can_id() must call note_loss() itself afterwards.
    switch (send_request(port, request, SCAN_REPLY_GAP_MS, reply)) {
    case RequestResult::NotWritten:
        return PRESS_COMP_NOT_WRITTEN;
    case RequestResult::NoReply:
        return PRESS_COMP_NO_REPLY;
    case RequestResult::Replied:
        break;
    }

    return press_comp_reply_value(reply, is_framed);
}

int read_press_comp(QSerialPort& port, int can_id, int framed)
{
    PacketBuffer buffer;
    return read_press_comp(port, can_id, framed, buffer);
}
