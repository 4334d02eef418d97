#include "addrtool/serial.h"

#include "addrtool/link_layer.h"
#include "addrtool/port.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::uint8_t PROBE_BYTE = 0xA5;

}  // namespace

void probe_single_wire()
{
    port_purge();
    wire_mode = 'D';
    const std::uint8_t probe = PROBE_BYTE;
    if (port_write(&probe, 1) != 1)
        return;
    std::uint8_t back = 0;
    if (port_read(&back, 1) == 1 && back == PROBE_BYTE) {
        std::printf("RS232 single wire mode detected.\n");
        wire_mode = 'S';
    }
}

int serial_open(const char* spec, const char* speed)
{
    int result = port_configure(spec, speed);
    if (result < 0)
        return result;
    const char written = wire_mode;
    if (wire_mode == '?')
        probe_single_wire();
    else
        wire_mode = (char)std::toupper((unsigned char)wire_mode);
    if (wire_mode == 'S' || wire_mode == 'D')
        return 0;
    port_close();
    std::fprintf(stderr, "Bad serial mode specified: '%c' (use 'S', 'D' or '?' only)\n", written);
    return -1;
}

int serial_close()
{
    return port_close();
}
