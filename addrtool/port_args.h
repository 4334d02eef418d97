// Parsing of vlnaddr's first two arguments: the port spec and the speed.
//
// A port spec is an optional "COM" prefix (any letter case), a port number
// (decimal, 0x hexadecimal or 0 octal) and optionally one separator
// character followed by one wire-mode character:
//
//   COM7  7  com7:S  COM7!?  0x0A  012
//
// The mode character must be the second character after the number; a single
// character after the number is only the separator. A spec without a number
// names the device itself:
//   Windows  the port spec unchanged (\\.\COM12), mode 'D'
//   POSIX    a path if it starts with '/', './' or '../', else a name under
//            /dev/ (ttyUSB0 -> /dev/ttyUSB0); it may end in ':' plus a mode
//            character S, D or ? (any case), else its mode is 'D'.
// On POSIX, port number n is /dev/ttyS(n-1): COM1 is /dev/ttyS0.
//
// These are pure functions: they touch no port and print nothing.
#pragma once

#include <string>

enum PortStyle {
    PORT_STYLE_WINDOWS,
    PORT_STYLE_POSIX,
};

struct PortSpec {
    int number = 0;     // the port number read, 0 when there is none
    char mode = 'D';    // the wire-mode character as written ('D' when absent)
    std::string device; // what to open
    std::string name;   // the port's name in messages and, on Windows, for the default config
};

// Fills `out` from `spec`. Never fails: anything that is not a port number
// is taken as a device.
void port_spec_parse(const char* spec, PortStyle style, PortSpec* out);

// The speed text as a plain unsigned decimal number: digits only, nothing
// before or after them ("1e6" and "115200abc" are no speeds), from 1 up to
// 4294967295. Returns 0 and sets *baud, or -1 and leaves *baud alone.
int port_speed_parse(const char* text, unsigned* baud);
