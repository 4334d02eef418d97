// The port-spec, speed and number parsers of vlnaddr.
#include "addrtool/addr_flow.h"
#include "addrtool/port_args.h"

#include <gtest/gtest.h>

namespace {

// One spec with what each platform style must make of it. `number` is shared, because both styles
// must agree on whether the text is a port number; it is 0 where the whole text is taken as a
// device name.
struct SpecCase {
    const char* spec;
    int number;
    // Expected under the Windows style. It differs from `posix_mode` for "ttyUSB0:d", which
    // Windows keeps whole with the default 'D' while POSIX splits off 'd'.
    char mode;           // as written; serial_open upper-cases and judges it
    const char* windows; // device opened on Windows
    const char* windows_name;
    char posix_mode;
    // Also the expected `name` under POSIX, where the two must be equal.
    const char* posix;   // device opened on POSIX
};

// A numbered port n opens as \\.\COMn on Windows and as /dev/ttyS(n-1) on POSIX, so COM5 gives
// ttyS4. Numbers follow C prefixes: "0x0A" and octal "012" are both 10. After a number the mode
// letter is kept unjudged ("COM5:x" gives 'x'), but after a device name an unknown letter stays in
// the name. 0x100000005 and octal 040000000005 are both 2^32 + 5, and 18446744073709551621 is 2^64
// + 5, so either width of wrapping would show up as COM5.
const SpecCase SPEC_CASES[] = {
    {"COM5", 5, 'D', "\\\\.\\COM5", "COM5", 'D', "/dev/ttyS4"},
    {"com5:s", 5, 's', "\\\\.\\COM5", "COM5", 's', "/dev/ttyS4"},
    {"5,D", 5, 'D', "\\\\.\\COM5", "COM5", 'D', "/dev/ttyS4"},
    {"COM5S", 5, 'D', "\\\\.\\COM5", "COM5", 'D', "/dev/ttyS4"},  // S is the separator
    {"COM5:x", 5, 'x', "\\\\.\\COM5", "COM5", 'x', "/dev/ttyS4"},
    {"COM5:?", 5, '?', "\\\\.\\COM5", "COM5", '?', "/dev/ttyS4"},
    {"COM7!?", 7, '?', "\\\\.\\COM7", "COM7", '?', "/dev/ttyS6"},
    {"COM1", 1, 'D', "\\\\.\\COM1", "COM1", 'D', "/dev/ttyS0"},
    {"0x0A", 10, 'D', "\\\\.\\COM10", "COM10", 'D', "/dev/ttyS9"},
    {"012", 10, 'D', "\\\\.\\COM10", "COM10", 'D', "/dev/ttyS9"},
    {"COM12:S", 12, 'S', "\\\\.\\COM12", "COM12", 'S', "/dev/ttyS11"},
    {"\\\\.\\COM12", 0, 'D', "\\\\.\\COM12", "COM12", 'D', "/dev/\\\\.\\COM12"},
    {"/dev/pts/7:S", 0, 'D', "/dev/pts/7:S", "/dev/pts/7:S", 'S', "/dev/pts/7"},
    {"/dev/pts/7", 0, 'D', "/dev/pts/7", "/dev/pts/7", 'D', "/dev/pts/7"},
    {"./ttyX", 0, 'D', "./ttyX", "./ttyX", 'D', "./ttyX"},
    {"../ttyY:?", 0, 'D', "../ttyY:?", "../ttyY:?", '?', "../ttyY"},
    {"ttyUSB0", 0, 'D', "ttyUSB0", "ttyUSB0", 'D', "/dev/ttyUSB0"},
    {"ttyUSB0:d", 0, 'D', "ttyUSB0:d", "ttyUSB0:d", 'd', "/dev/ttyUSB0"},
    {"ttyUSB0:x", 0, 'D', "ttyUSB0:x", "ttyUSB0:x", 'D', "/dev/ttyUSB0:x"},  // not a mode: part of the name
    {"COM0", 0, 'D', "COM0", "COM0", 'D', "/dev/COM0"},  // no port 0: a device name
    {"COM-5", 0, 'D', "COM-5", "COM-5", 'D', "/dev/COM-5"},
    // The largest port number, and numbers past it: refused, never wrapped
    // (2^32 + 5 must not become COM5 where a long has 32 bits).
    {"COM2147483647", 2147483647, 'D', "\\\\.\\COM2147483647", "COM2147483647", 'D', "/dev/ttyS2147483646"},
    {"COM2147483648", 0, 'D', "COM2147483648", "COM2147483648", 'D', "/dev/COM2147483648"},
    {"COM4294967301", 0, 'D', "COM4294967301", "COM4294967301", 'D', "/dev/COM4294967301"},
    {"COM4294967301:S", 0, 'D', "COM4294967301:S", "COM4294967301:S", 'S', "/dev/COM4294967301"},
    {"0x100000005", 0, 'D', "0x100000005", "0x100000005", 'D', "/dev/0x100000005"},
    {"0x7FFFFFFF", 2147483647, 'D', "\\\\.\\COM2147483647", "COM2147483647", 'D', "/dev/ttyS2147483646"},
    {"040000000005", 0, 'D', "040000000005", "040000000005", 'D', "/dev/040000000005"},
    {"COM18446744073709551621", 0, 'D', "COM18446744073709551621", "COM18446744073709551621", 'D',
     "/dev/COM18446744073709551621"},
};

TEST(PortSpec, MapsEveryFormOnBothPlatforms)
{
    for (const SpecCase& c : SPEC_CASES) {
        // The expectations below don't stop the loop, so the trace is what ties a failure to its
        // spec.
        SCOPED_TRACE(c.spec);
        PortSpec win;
        // The style is passed in rather than taken from port_style(), so both mappings are checked
        // on whichever system runs the test.
        port_spec_parse(c.spec, PORT_STYLE_WINDOWS, &win);
        EXPECT_EQ(win.number, c.number);
        EXPECT_EQ(win.mode, c.mode);
        EXPECT_EQ(win.device, c.windows);
        EXPECT_EQ(win.name, c.windows_name);

        PortSpec posix;
        port_spec_parse(c.spec, PORT_STYLE_POSIX, &posix);
        EXPECT_EQ(posix.number, c.number);
        EXPECT_EQ(posix.mode, c.posix_mode);
        EXPECT_EQ(posix.device, c.posix);
        EXPECT_EQ(posix.name, c.posix);
    }
}

TEST(PortSpeed, AcceptsOnlyAPlainUnsignedDecimal)
{
    // Anything else is refused before the port is opened: a prefix parse
    // would run "1e6" at 1 baud and "115200abc" at 115200.
    struct {
        const char* text;
        int result;
        unsigned baud;  // 7 stands for "left alone"
    } cases[] = {
        {"115200", 0, 115200}, {"500000", 0, 500000}, {"1", 0, 1}, {"0115200", 0, 115200},
        {"4294967295", 0, 4294967295u},
        {"1e6", -1, 7},        {"115200abc", -1, 7},  {"250000x", -1, 7},  {"  9600", -1, 7},
        {"9600 ", -1, 7},      {"+9600", -1, 7},      {"-115200", -1, 7},  {"0x1C200", -1, 7},
        {"115200.0", -1, 7},   {"0", -1, 7},          {"000", -1, 7},      {"abc", -1, 7},
        {"", -1, 7},           {"4294967296", -1, 7}, {"99999999999999999999999", -1, 7},
    };
    // Accepted are leading zeros, still read as decimal (0115200 is 115200), and values up to
    // 4294967295, the largest 32-bit number. One more is refused rather than wrapped to 0, and
    // zero is refused in each spelling.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // 7 is not the result of any accepted row, so finding it afterwards proves that a refusal
        // did not write to the output.
        unsigned baud = 7;
        EXPECT_EQ(port_speed_parse(c.text, &baud), c.result);
        EXPECT_EQ(baud, c.baud);
    }
}

// The value is reduced modulo 256: 270 - 256 = 14 and -242 + 256 = 14. Text without leading digits
// gives 0, and trailing text is ignored. A number too long for any integer type must give 255, the
// low byte of a largest positive value such as 0x7FFFFFFF.
TEST(ArgLowByte, ReadsLikeAtoiAndKeepsTheLowByte)
{
    struct {
        const char* text;
        int value;
    } cases[] = {
        {"14", 14}, {"270", 14}, {"256", 0}, {"abc", 0}, {"", 0}, {"  +3", 3}, {"-242", 14},
        {"12x", 12}, {"0012", 12}, {"99999999999999999999", 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(arg_low_byte(c.text), c.value);
    }
}

}  // namespace
