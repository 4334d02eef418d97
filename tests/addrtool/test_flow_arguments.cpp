// The main flow's argument handling over the scripted port: each mistake is
// named on standard error with its exit code, and none opens the port.
#include "addrtool/addr_flow.h"
#include "addrtool/link_layer.h"
#include "fake_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ArgCase {
    std::vector<const char*> args;  // after the program name
    int exit_code;
    const char* err;
    const char* out_starts;  // the start of standard output
    bool opens;              // whether the port gets opened
};

const ArgCase ARG_CASES[] = {
    {{"COM5", "115200", "0", "7", "0"}, 3, "Bad CAN_ID specified: '0' (use 1..14 only)\n", "", false},
    {{"COM5", "115200", "15", "7", "0"}, 3, "Bad CAN_ID specified: '15' (use 1..14 only)\n", "", false},
    {{"COM5", "115200", "abc", "7", "0"}, 3, "Bad CAN_ID specified: 'abc' (use 1..14 only)\n", "", false},
    {{"COM5", "115200", "271", "7", "0"}, 3, "Bad CAN_ID specified: '271' (use 1..14 only)\n", "", false},
    // The CAN ID is checked first.
    {{"COM5", "115200", "99", "13", "0"}, 3, "Bad CAN_ID specified: '99' (use 1..14 only)\n", "", false},
    {{"COM5", "115200", "14", "13", "0"}, 2, "Bad new_address specified: '13' (use 1..12 only)\n", "", false},
    {{"COM5", "115200", "14", "0", "0"}, 2, "Bad new_address specified: '0' (use 1..12 only)\n", "", false},
    {{"COM5", "115200", "14", "-1", "0"}, 2, "Bad new_address specified: '-1' (use 1..12 only)\n", "", false},
    // Port spec and speed, after the numbers, still before opening.
    {{"COM5:x", "115200", "3", "7", "0"}, 1, "Bad serial mode specified: 'x' (use 'S', 'D' or '?' only)\n", "", false},
    {{"COM5", "1e6", "3", "7", "0"}, 1, "Invalid speed specified (1e6)\n", "", false},
    {{"COM5", "115200abc", "3", "7", "1"}, 1, "Invalid speed specified (115200abc)\n", "", false},
    // Help and version: exit 0, nothing opened. A wrong count stays 4.
    {{"--help"}, 0, "", "Command usage is vlnaddr COMx baud_rate CAN_ID new_address protocol\n", false},
    {{"-h"}, 0, "", "Command usage is vlnaddr COMx baud_rate CAN_ID new_address protocol\n", false},
    {{"-h", "x"}, 4, "", "Command usage is vlnaddr ", false},
    {{"--version"}, 0, "", "vlnaddr " VLNADDR_VERSION "\n", false},
    {{}, 4, "", "Command usage is vlnaddr COMx baud_rate CAN_ID new_address protocol\n", false},
    {{"--help", "x"}, 4, "", "Command usage is vlnaddr ", false},
    {{"--verbose"}, 4, "", "Command usage is vlnaddr ", false},
    {{"COM5", "115200", "3", "7"}, 4, "", "Command usage is vlnaddr ", false},
    // A sound command line does open it (the scripted port then says nothing).
    {{"COM5", "115200", "3", "12", "0"}, 3, "", "Error in getting signature\n", true},
};

TEST(FlowArguments, MistakesAreNamedAndTouchNoPort)
{
    for (const ArgCase& c : ARG_CASES) {
        std::vector<const char*> argv = {"vlnaddr"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string trace;
        for (const char* a : argv)
            trace += std::string(a) + " ";
        SCOPED_TRACE(trace);
        argv.push_back(nullptr);
        fake_port::reset();
        wire_mode = 'D';
        echo_pending = 0;

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(addr_main((int)argv.size() - 1, const_cast<char**>(argv.data())), c.exit_code);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(out.rfind(c.out_starts, 0), 0u) << out;
        EXPECT_EQ(fake_port::state().configures, c.opens ? 1 : 0);
    }
}

TEST(FlowArguments, HelpListsEveryExitCode)
{
    const char* argv[] = {"vlnaddr", "--help", nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(addr_main(2, const_cast<char**>(argv)), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    for (const AddrExitCode& row : ADDR_EXIT_CODES)
        EXPECT_NE(out.find("  " + std::to_string(row.code) + "  " + row.reason + "\n"), std::string::npos) << row.name;
    EXPECT_NE(out.find("-h | --help | --version"), std::string::npos) << out;
}

}  // namespace
