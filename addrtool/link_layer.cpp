#include "addrtool/link_layer.h"

#include "addrtool/port.h"

#include <cstdio>
#include <cstring>
#include <vector>

char wire_mode = 'D';
std::int32_t echo_pending = 0;
std::uint8_t use_framing = 0;
std::uint8_t frame_buffer[FRAME_MAX_SIZE];
std::int32_t receive_count = 0;
int reply_result = REPLY_NOTHING;

namespace {

// Further single-byte reads after a first that brought nothing: the first
// byte of a frame gets three read time-outs in all.
constexpr int FIRST_BYTE_RETRIES = 2;

}  // namespace

int link_write(const std::uint8_t* data, int n)
{
    if (wire_mode == 'S')
        echo_pending += n;
    return port_write(data, n);
}

int link_read(std::uint8_t* buffer, int n)
{
    if (echo_pending != 0) {
        std::vector<std::uint8_t> echo(echo_pending);
        int got = port_read(echo.data(), echo_pending);
        if (got <= 0)
            return got;
        echo_pending -= got;
        if (echo_pending != 0)
            return 0;
    }
    return port_read(buffer, n);
}

int frame_send(int n)
{
    if (n <= 0 || n > (int)FRAME_MAX_PAYLOAD || !frame_build(frame_buffer, (std::size_t)n))
        return 0;
    return link_write(frame_buffer, n + (int)FRAME_OVERHEAD) - (int)FRAME_OVERHEAD;
}

int frame_receive(int want)
{
    if (want > (int)FRAME_MAX_SIZE)
        want = (int)FRAME_MAX_SIZE;
    receive_count = 0;
    int retries = 0;
    while (receive_count < want) {
        int got = link_read(frame_buffer + receive_count, 1);
        if (got > 0) {
            ++receive_count;
            continue;
        }
        // A failed read will not recover within the next time-out: the
        // frame ends with what has been stored.
        if (got < 0 || receive_count != 0 || retries == FIRST_BYTE_RETRIES)
            break;
        ++retries;
    }
    return receive_count;
}

int command_send(const std::uint8_t* data, int n)
{
    if (!use_framing)
        return link_write(data, n);
    if (n <= 0 || n > (int)FRAME_MAX_PAYLOAD) {
        std::printf("Invalid length\n");
        return 0;
    }
    std::memcpy(frame_buffer + FRAME_PAYLOAD_OFFSET, data, (std::size_t)n);
    return frame_send(n);
}

int reply_receive(std::uint8_t* buffer, int n)
{
    if (!use_framing) {
        int got = link_read(buffer, n);
        int kept = got > 0 ? got : 0;
        std::memset(buffer + kept, 0, (std::size_t)(n - kept));
        return got;
    }

    int received = frame_receive(n + (int)FRAME_DATA_OFFSET + 4);
    int data = received - (int)FRAME_DATA_OFFSET - 4;
    if (data < 0)
        data = 0;
    if (data > n)
        data = n;
    reply_result = REPLY_NOTHING;
    if (received > 0) {
        reply_result = frame_check(frame_buffer, (std::size_t)received);
        char line[64];
        std::fputs(frame_result_text(reply_result, line, sizeof line), stdout);
        std::memcpy(buffer, frame_buffer + FRAME_DATA_OFFSET, (std::size_t)data);
    }
    std::memset(buffer + data, 0, (std::size_t)(n - data));
    return data;
}

void link_reset()
{
    // The echo of the last command may still be on its way; read it back
    // first, so that it cannot pass for the echo or the reply of the next.
    if (echo_pending > 0) {
        std::vector<std::uint8_t> echo(echo_pending);
        port_read(echo.data(), echo_pending);
    }
    echo_pending = 0;
    port_purge();
}
