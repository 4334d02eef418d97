/*
 * Checks command-line arguments as text and turns a rejection into a message and an exit code. The
 * number checks all rest on parse_int; check_link_args stops at the first bad argument and reports
 * it through complain.
 */
#include "toolargs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace toolargs {

bool parse_int(const char* text, long low, long high, long* out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an older error would reject a good
    // number.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    if (out)
        *out = value;
    return true;
}

bool is_speed(const char* text)
{
    long baud = 0;
    return parse_int(text, 0, 1000000, &baud) && (baud == 115200 || baud == 500000);
}

bool is_current_can_id(const char* text)
{
    long id = 0;
    // The range alone would let 15 to 98 through.
    return parse_int(text, 0, 99, &id) && (id <= 14 || id == 99);
}

int complain(const char* program, const std::string& text, int exit_code)
{
    std::fprintf(stderr, "%s: %s\n", program, text.c_str());
    return exit_code;
}

int check_link_args(const char* program, const char* port, const char* baud, const char* protocol, int exit_code)
{
    if (!*port)
        return complain(program, "empty port name", exit_code);
    if (!is_speed(baud))
        return complain(program, std::string("bad baud rate ") + baud, exit_code);
    if (!parse_int(protocol, 0, 255, nullptr))
        return complain(program, std::string("bad protocol ") + protocol, exit_code);
    return 0;
}

}  // namespace toolargs
