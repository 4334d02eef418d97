#include "devicecommands.h"

#include "packetbuffer.h"
#include "replyreader.h"

#include "link/commands.h"
#include "link/frame.h"

#include <QSerialPort>

namespace {
constexpr int PRESS_COMP_FRAMED_REPLY_SIZE = 8;  // length, status, value, CRC
}

int read_press_comp(QSerialPort& port, int can_id, int framed)
{
    const bool is_framed = (framed & 0xFF) != 0;
    const LinkMode mode = is_framed ? FRAMED_MODE : PLAIN_MODE;
    const QByteArray request =
        packet_bytes(cmd_press_comp_read(packet_buffer(), mode, static_cast<std::uint8_t>(can_id & 0xFF)));

    QByteArray reply;
    switch (send_request(port, request, SCAN_REPLY_GAP_MS, reply)) {
    case RequestResult::NotWritten:
        return PRESS_COMP_NOT_WRITTEN;
    case RequestResult::NoReply:
        return PRESS_COMP_NO_REPLY;
    case RequestResult::Replied:
        break;
    }

    if (is_framed) {
        if (reply.size() > static_cast<int>(FRAME_STATUS_OFFSET)) {
            const auto status = static_cast<quint8>(reply.at(FRAME_STATUS_OFFSET));
            if (status & 0x80)
                return status;
        }
        if (reply.size() != PRESS_COMP_FRAMED_REPLY_SIZE)
            return PRESS_COMP_BAD_FRAMED;
        return static_cast<quint8>(reply.at(FRAME_DATA_OFFSET));
    }
    if (reply.size() != 1)
        return PRESS_COMP_BAD_PLAIN;
    return static_cast<quint8>(reply.at(0));
}
