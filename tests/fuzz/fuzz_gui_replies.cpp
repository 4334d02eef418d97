// The GUI's handling of reply bytes that needs no port: text cut at its
// first NUL, the status byte of a framed reply, the pressure-compensation
// judgement in both link modes.
#include "devicecommands.h"
#include "replyjudge.h"
#include "replyreader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QByteArray text = reply_text_bytes(reply);
    if (text.size() > reply.size() || text.contains('\0'))
        std::abort();
    device_text(reply);
    framed_status(reply);
    for (bool framed : {false, true}) {
        const int v = press_comp_reply_value(reply, framed);
        if (v > 255 || (v < 0 && v != PRESS_COMP_BAD_FRAMED && v != PRESS_COMP_BAD_PLAIN))
            std::abort();
    }
    return 0;
}
