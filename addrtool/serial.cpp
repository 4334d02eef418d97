#include "addrtool/serial.h"

#include "addrtool/link_layer.h"
#include "addrtool/port.h"
#include "addrtool/port_args.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::uint8_t PROBE_BYTE = 0xA5;

bool mode_known(char mode)
{
    const char upper = (char)std::toupper((unsigned char)mode);
    return upper == 'S' || upper == 'D' || mode == '?';
}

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
    // Both arguments are judged in full before the port is touched: opening
    // it already drops DTR and applies line settings, which resets many
    // boards, so a typo must not get that far.
    PortSpec port;
    port_spec_parse(spec, port_style(), &port);
    if (!mode_known(port.mode)) {
        std::fprintf(stderr, "Bad serial mode specified: '%c' (use 'S', 'D' or '?' only)\n", port.mode);
        return -1;
    }
    unsigned baud = 0;
    if (port_speed_parse(speed, &baud) < 0) {
        std::fprintf(stderr, "Invalid speed specified (%s)\n", speed);
        return -1;
    }

    wire_mode = port.mode;
    if (port_configure(port, baud, speed) < 0)
        return -1;
    if (wire_mode == '?')
        probe_single_wire();
    else
        wire_mode = (char)std::toupper((unsigned char)wire_mode);
    return 0;
}

int serial_close()
{
    return port_close();
}
