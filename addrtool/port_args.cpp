#include "addrtool/port_args.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

const char WIN_DEVICE_PREFIX[] = "\\\\.\\";  // \\.\ before a Windows device name

bool starts_with(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// Reads an unsigned integer in C notation (0x hex, leading 0 octal, else
// decimal) from *p. Advances *p past it and returns its value, or returns -1
// and leaves *p alone when no number starts there or it exceeds INT_MAX.
// The value is kept in 64 bits and checked before each step, so that the
// test holds where a long has 32 bits (Windows): there COM4294967301 would
// otherwise wrap to COM5.
int read_port_number(const char** p)
{
    const char* s = *p;
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && digit_value(s[2]) < 16) {
        base = 16;
        s += 2;
    } else if (s[0] == '0') {
        base = 8;
    }
    if (digit_value(*s) >= base)
        return -1;
    std::int64_t value = 0;
    for (; digit_value(*s) < base; ++s) {
        const int digit = digit_value(*s);
        if (value > (INT_MAX - digit) / base)
            return -1;
        value = value * base + digit;
    }
    *p = s;
    return static_cast<int>(value);
}

bool is_device_mode(char c)
{
    return c == 'S' || c == 's' || c == 'D' || c == 'd' || c == '?';
}

void posix_device(const char* spec, PortSpec* out)
{
    std::string device = spec;
    std::size_t len = device.size();
    if (len >= 2 && device[len - 2] == ':' && is_device_mode(device[len - 1])) {
        out->mode = device[len - 1];
        device.resize(len - 2);
    }
    if (starts_with(spec, "/") || starts_with(spec, "./") || starts_with(spec, "../"))
        out->device = device;
    else
        out->device = "/dev/" + device;
    out->name = out->device;
}

}  // namespace

void port_spec_parse(const char* spec, PortStyle style, PortSpec* out)
{
    *out = PortSpec();
    const char* p = spec;
    if (std::strlen(p) >= 3 && std::toupper((unsigned char)p[0]) == 'C' &&
        std::toupper((unsigned char)p[1]) == 'O' && std::toupper((unsigned char)p[2]) == 'M')
        p += 3;

    const int number = read_port_number(&p);
    if (number > 0) {
        out->number = number;
        // One separator, then the mode character, each only if present.
        if (p[0] != '\0' && p[1] != '\0')
            out->mode = p[1];
    }

    if (style == PORT_STYLE_WINDOWS) {
        out->device = out->number ? WIN_DEVICE_PREFIX + ("COM" + std::to_string(out->number)) : spec;
        out->name = starts_with(out->device.c_str(), WIN_DEVICE_PREFIX) ? out->device.substr(4) : out->device;
        return;
    }
    if (out->number) {
        out->device = "/dev/ttyS" + std::to_string(out->number - 1);
        out->name = out->device;
        return;
    }
    posix_device(spec, out);
}

int port_speed_parse(const char* text, unsigned* baud)
{
    if (*text == '\0')
        return -1;
    unsigned long long value = 0;
    for (const char* s = text; *s; ++s) {
        if (!std::isdigit((unsigned char)*s))
            return -1;
        value = value * 10 + (unsigned)(*s - '0');
        if (value > 0xFFFFFFFFull)
            return -1;
    }
    // 0 is no line speed; on POSIX it would even mean "hang up".
    if (value == 0)
        return -1;
    *baud = (unsigned)value;
    return 0;
}
