// The command line of sondex-scan as a table: each line, what it asks for.
#include "command_line.h"
#include "exit_codes.h"
#include "progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Action = console::Options::Action;

// One command line and the options it must give. In a row with an error, json, sequential and
// ports are only placeholders, since Parses stops after the action and the message.
struct LineCase {
    const char* name;
    std::vector<std::string> args;
    Action action;
    bool json;
    bool sequential;
    std::vector<std::string> ports;
    const char* error;  // a piece of the usage error, or nullptr
};

// An unknown option beats help on either side of it, while help beside valid options keeps what
// those set. --port takes the next word whatever it looks like: {"--port", "--json"} gives a port
// named --json and leaves json false.
const LineCase LINE_CASES[] = {
    {"nothing", {}, Action::Scan, false, false, {}, nullptr},
    {"help", {"--help"}, Action::Help, false, false, {}, nullptr},
    {"short_help", {"-h"}, Action::Help, false, false, {}, nullptr},
    {"short_help_beside_options", {"--json", "-h", "--port", "ttyS0"}, Action::Help, true, false, {"ttyS0"}, nullptr},
    {"short_help_beside_a_fault", {"-h", "--bogus"}, Action::Usage, false, false, {}, "unknown option '--bogus'"},
    {"version", {"--version"}, Action::Version, false, false, {}, nullptr},
    {"help_beside_options", {"--json", "--help", "--port", "ttyS0"}, Action::Help, true, false, {"ttyS0"}, nullptr},
    {"json", {"--json"}, Action::Scan, true, false, {}, nullptr},
    {"sequential", {"--sequential"}, Action::Scan, false, true, {}, nullptr},
    {"json_with_sequential", {"--json", "--sequential"}, Action::Scan, true, true, {}, nullptr},
    {"sequential_with_json", {"--sequential", "--json"}, Action::Scan, true, true, {}, nullptr},
    {"one_port", {"--port", "ttyUSB0"}, Action::Scan, false, false, {"ttyUSB0"}, nullptr},
    {"repeated_port_in_order",
     {"--port", "/dev/pts/7", "--json", "--port", "COM3", "--port", "\\\\.\\COM12"},
     Action::Scan, true, false, {"/dev/pts/7", "COM3", "\\\\.\\COM12"}, nullptr},
    {"port_with_equals", {"--port=ttyACM0"}, Action::Scan, false, false, {"ttyACM0"}, nullptr},
    {"port_named_like_an_option", {"--port", "--json"}, Action::Scan, false, false, {"--json"}, nullptr},
    {"port_without_value", {"--port"}, Action::Usage, false, false, {}, "--port needs a port name"},
    {"port_without_value_after_others", {"--json", "--port"}, Action::Usage, false, false, {}, "--port needs"},
    {"port_empty", {"--port", ""}, Action::Usage, false, false, {}, "--port needs a port name"},
    {"port_equals_empty", {"--port="}, Action::Usage, false, false, {}, "--port needs a port name"},
    {"unknown_long", {"--jsn"}, Action::Usage, false, false, {}, "unknown option '--jsn'"},
    {"unknown_short", {"-j"}, Action::Usage, false, false, {}, "unknown option '-j'"},
    {"unknown_beside_help", {"--help", "--bogus"}, Action::Usage, false, false, {}, "unknown option '--bogus'"},
    {"bare_argument", {"ttyUSB0"}, Action::Usage, false, false, {}, "unexpected argument 'ttyUSB0'"},
    {"single_dash", {"-"}, Action::Usage, false, false, {}, "unexpected argument '-'"},
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds no state; it gives TEST_P its parameter type and the table a suite of its own.
class CommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, Parses)
{
    const LineCase& c = GetParam();
    const console::Options o = console::parse_command_line(c.args);
    EXPECT_EQ(o.action, c.action);
    // The error text is matched as a piece, so a row can give just its start, as "--port needs"
    // does.
    if (c.error) {
        EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
        return;
    }
    EXPECT_TRUE(o.error.empty()) << o.error;
    EXPECT_EQ(o.json, c.json);
    EXPECT_EQ(o.sequential, c.sequential);
    EXPECT_EQ(o.ports, c.ports);
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, CommandLine, testing::ValuesIn(LINE_CASES),
                         [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// An empty trace and a null one differ: empty means that no trace was asked for, null that the
// line is refused.
struct TraceCase {
    const char* name;
    std::vector<std::string> args;
    const char* trace;  // the file, or nullptr for a usage error
};

// Like --port, --trace takes the next word even if it looks like an option. Given twice, it keeps
// the later value: a, then b, gives b.
const TraceCase TRACE_CASES[] = {
    {"none", {"--json"}, ""},
    {"file", {"--trace", "scan.trace", "--port", "ttyS0"}, "scan.trace"},
    {"standard_error", {"--trace", "-"}, "-"},
    {"with_equals", {"--trace=/tmp/a b.trace"}, "/tmp/a b.trace"},
    {"file_named_like_an_option", {"--trace", "--json"}, "--json"},
    {"the_later_counts", {"--trace", "a", "--trace", "b"}, "b"},
    {"without_value", {"--port", "ttyS0", "--trace"}, nullptr},
    {"empty", {"--trace", ""}, nullptr},
    {"equals_empty", {"--trace="}, nullptr},
};

// gtest finds this through the argument's namespace, so it has to stay beside TraceCase.
void PrintTo(const TraceCase& c, std::ostream* os)
{
    *os << c.name;
}

class TraceOption : public testing::TestWithParam<TraceCase> {};

TEST_P(TraceOption, Parses)
{
    const TraceCase& c = GetParam();
    const console::Options o = console::parse_command_line(c.args);
    // The refused rows share one message, so the table needs no column for it.
    if (!c.trace) {
        EXPECT_EQ(o.action, Action::Usage);
        EXPECT_NE(o.error.find("--trace needs a file, or - for standard error"), std::string::npos) << o.error;
        return;
    }
    EXPECT_EQ(o.action, Action::Scan) << o.error;
    EXPECT_EQ(o.trace, c.trace);
}

INSTANTIATE_TEST_SUITE_P(Table, TraceOption, testing::ValuesIn(TRACE_CASES),
                         [](const testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

// The usage text must appear in the help as one unbroken piece. An exit code is looked for with
// its layout, two blanks, the code, two blanks and the meaning, so a change of the column widths
// in the help has to be made here too.
TEST(HelpText, ShowsSynopsisEveryOptionAndEveryExitCode)
{
    const std::string help = console::help_text();
    EXPECT_NE(help.find(console::usage_text()), std::string::npos);
    for (const char* option : {"--json", "--sequential", "--trace FILE", "--port NAME", "-h, --help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    for (const console::ExitCodeHelp& e : console::EXIT_CODE_HELP)
        EXPECT_NE(help.find("  " + std::to_string(e.code) + "  " + e.meaning), std::string::npos) << e.code;
}

TEST(WatchOption, SetsWatchBesideTheOtherOptions)
{
    // The switch stands alone, last, first and after a --port= form, to show that its place does
    // not matter and that it leaves the action at Scan.
    const std::vector<std::vector<std::string>> lines = {
        {"--watch"}, {"--json", "--watch"}, {"--watch", "--port", "ttyUSB0", "--json"}, {"--port=ttyS0", "--watch"}};
    for (const std::vector<std::string>& args : lines) {
        const console::Options o = console::parse_command_line(args);
        EXPECT_EQ(o.action, Action::Scan);
        EXPECT_TRUE(o.watch);
    }
    EXPECT_FALSE(console::parse_command_line({"--json"}).watch);
    // A switch takes no value, so the form with an equals sign is a usage error.
    EXPECT_EQ(console::parse_command_line({"--watch=1"}).action, Action::Usage);
    const std::string help = console::help_text();
    EXPECT_NE(help.find("--watch"), std::string::npos);
    // This line of the help has no entry in EXIT_CODE_HELP, whose codes are 0, 1 and 2, so it is
    // checked by its text.
    EXPECT_NE(help.find("128+N  stopped by signal N"), std::string::npos);
}

TEST(RetryOption, OffByDefaultAndSetBesideTheOtherOptions)
{
    EXPECT_FALSE(console::parse_command_line({}).retry500k);
    EXPECT_FALSE(console::parse_command_line({"--json", "--watch"}).retry500k);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--retry-500k"}, {"--json", "--retry-500k", "--port", "ttyUSB0"}, {"--watch", "--retry-500k"}}) {
        const console::Options o = console::parse_command_line(args);
        EXPECT_EQ(o.action, Action::Scan) << o.error;
        EXPECT_TRUE(o.retry500k);
    }
    EXPECT_EQ(console::parse_command_line({"--retry-500k=1"}).action, Action::Usage);
    // A shortened name is refused too: options are not completed from a prefix.
    EXPECT_EQ(console::parse_command_line({"--retry-500"}).action, Action::Usage);
    EXPECT_NE(console::help_text().find("--retry-500k"), std::string::npos);
    EXPECT_NE(console::usage_text().find("[--retry-500k]"), std::string::npos);
}

// The usage names -h beside --help, and no line of the help is wider than
// a terminal's 80 columns.
TEST(HelpText, UsageNamesDashHAndEveryLineFitsIn80Columns)
{
    EXPECT_NE(console::usage_text().find("sondex-scan -h | --help | --version\n"), std::string::npos);
    const std::string help = console::help_text();
    std::size_t start = 0;
    // Each turn measures one line without its newline, so 80 characters pass and 81 fail. The
    // length is in bytes, which equals columns for ASCII text. The ASSERT has to end the test when
    // no newline is found: npos + 1 wraps to 0, and the loop would start again from the top.
    while (start < help.size()) {
        const std::size_t end = help.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the help ends in a newline";
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
        start = end + 1;
    }
}

// Compares order as well as values, so a code added to the table or moved in it has to be changed
// here as well.
TEST(HelpText, ExitCodesAreTheThreeOfTheProgram)
{
    std::vector<int> codes;
    for (const console::ExitCodeHelp& e : console::EXIT_CODE_HELP)
        codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 2}));
}

TEST(VersionText, NamesProgramAndVersion)
{
    // The version is an argument, so the expected text does not change with a release.
    EXPECT_EQ(console::version_text("1.6"), "sondex-scan 1.6\n");
}

struct ProgressCase {
    int done, total;
    const char* text;
};

TEST(ProgressLine, Texts)
{
    // The noun follows the total and not the count done: 0 of 1 port, but 2 of 5 ports.
    const ProgressCase cases[] = {
        {0, 1, "Scanning: 0 of 1 port done"},
        {1, 1, "Scanning: 1 of 1 port done"},
        {2, 5, "Scanning: 2 of 5 ports done"},
        {12, 64, "Scanning: 12 of 64 ports done"},
    };
    for (const ProgressCase& c : cases)
        EXPECT_EQ(console::progress_text(c.done, c.total), c.text);
}

// What a progress line writes for these updates, up to its end. A
// temporary file rather than a memory stream, so that the test runs on
// Windows too.
std::string drawn(bool shown, const std::vector<std::pair<int, int>>& updates)
{
    std::FILE* out = std::tmpfile();
    if (!out)
        return "tmpfile failed";
    {
        // The block ends the line's life before the file is read, because the last clearing is
        // written when the object is destroyed.
        console::ProgressLine line(out, shown);
        for (const auto& [done, total] : updates)
            line.update(done, total);
    }
    std::string written;
    // Going back to the start is also the repositioning that C asks for between writing to a
    // stream and reading from it.
    std::rewind(out);
    char chunk[256];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;)
        written.append(chunk, n);
    std::fclose(out);
    return written;
}

// Redraws in place over a shorter or longer text, and clears at the end.
TEST(ProgressLine, RedrawsInPlaceAndClears)
{
    const std::string first = "Scanning: 9 of 10 ports done";   // 28 characters
    const std::string second = "Scanning: 10 of 10 ports done"; // 29
    const std::string third = "Scanning: 1 of 2 ports done";    // 27, 2 blanks over the rest
    // The second text is longer than the first and covers it without padding. The third has 27
    // characters against 29, so 2 blanks follow it. The clearing then needs only 27 blanks, as the
    // padding has already wiped the other 2, and the last \r leaves the cursor in the first
    // column.
    EXPECT_EQ(drawn(true, {{9, 10}, {10, 10}, {1, 2}}),
              "\r" + first + "\r" + second + "\r" + third + "  " + "\r" + std::string(27, ' ') + "\r");
}

TEST(ProgressLine, NothingWhenNotShown)
{
    // Not even a carriage return or the final clearing may be written.
    EXPECT_EQ(drawn(false, {{1, 2}, {2, 2}}), "");
}

}  // namespace
