/*
 * Turns raw reply bytes into text, a status byte or a pressure-compensation value, checking the
 * size before indexing into them.
 */
#include "replyjudge.h"

#include "presscomp.h"
#include "replyreader.h"

#include "link/frame.h"

namespace {
constexpr int PRESS_COMP_FRAMED_REPLY_SIZE = 8;  // length, status, value, CRC
}

QString device_text(const QByteArray& reply)
{
    return QString::fromUtf8(reply_text_bytes(reply));
}

quint8 framed_status(const QByteArray& reply)
{
    return reply.size() > static_cast<int>(FRAME_STATUS_OFFSET)
               ? static_cast<quint8>(reply.at(FRAME_STATUS_OFFSET))
               : 0;
}

int press_comp_reply_value(const QByteArray& reply, bool framed)
{
    if (framed) {
        // The status is tested before the size, so a short error reply keeps its code: status 0x81
        // gives 129, not PRESS_COMP_BAD_FRAMED.
        const quint8 status = framed_status(reply);
        if (status & 0x80)
            return status;
        if (reply.size() != PRESS_COMP_FRAMED_REPLY_SIZE)
            return PRESS_COMP_BAD_FRAMED;
        return static_cast<quint8>(reply.at(FRAME_DATA_OFFSET));
    }
    if (reply.size() != 1)
        return PRESS_COMP_BAD_PLAIN;
    return static_cast<quint8>(reply.at(0));
}
