// vlnaddr's port-spec and speed parsers on any text (up to its first NUL).
#include "addrtool/port_args.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* spec = text.c_str();
    for (PortStyle style : {PORT_STYLE_WINDOWS, PORT_STYLE_POSIX}) {
        PortSpec out;
        port_spec_parse(spec, style, &out);
        if (out.number < 0)
            std::abort();
    }
    unsigned baud = 0;
    if (port_speed_parse(spec, &baud) != 0 && baud != 0)
        std::abort();  // a refused speed leaves the result alone
    return 0;
}
