// The link layer's reply judgements on any bytes. The first byte is the
// status a store demands; the rest is the reply.
#include "link/commands.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t demanded = data[0];
    const std::uint8_t* reply = data + 1;
    const std::size_t n = size - 1;
    if (text_reply_length(reply, n) > n)
        std::abort();
    protocol_reply_is_framed(reply, n);
    identify_reply_can_id(reply, n);
    store_reply_accepted(reply, n, demanded);
    return 0;
}
