// Argument checks shared by the demo's stand-in tools, which take the same
// five-argument command lines as the real console tools.
#pragma once

#include <string>

namespace toolargs {

// A whole decimal number (optional minus sign) in [low, high].
bool parse_int(const char* text, long low, long high, long* out);

// One of the two speeds a module runs at: 115200 or 500000.
bool is_speed(const char* text);

// A CAN ID as the GUI passes it: 0..14, or 99 for the module on the port.
bool is_current_can_id(const char* text);

// Checks the arguments that both tools take alike: a port name, one of the
// two speeds, a protocol number. Returns 0, or prints the reason and
// returns `exit_code`.
int check_link_args(const char* program, const char* port, const char* baud, const char* protocol, int exit_code);

// Prints "PROGRAM: TEXT" on standard error, as one line, and returns
// `exit_code`.
int complain(const char* program, const std::string& text, int exit_code);

}  // namespace toolargs
