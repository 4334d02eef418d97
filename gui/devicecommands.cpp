#include "devicecommands.h"

#include "packetbuffer.h"
#include "replyjudge.h"
#include "replyreader.h"

#include "link/commands.h"
#include "link/frame.h"

#include <QSerialPort>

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

    return press_comp_reply_value(reply, is_framed);
}
