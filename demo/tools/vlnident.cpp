// Stand-in for the CAN-ID tool, for the demo: checks its command line and
// says what it would do. Nothing is sent to any port.
//
//   vlnident PORT BAUD CURRENT_CAN_ID NEW_CAN_ID PROTOCOL
//
// Exit codes: 0 done, 2 bad command line.
#include "toolargs.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr const char* PROGRAM = "vlnident";
constexpr int EXIT_USAGE = 2;
constexpr int WORK_TIME_MS = 500;  // about what the real exchange takes

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 6)
        return toolargs::complain(PROGRAM, "usage: vlnident PORT BAUD CURRENT_CAN_ID NEW_CAN_ID PROTOCOL",
                                  EXIT_USAGE);
    if (const int bad = toolargs::check_link_args(PROGRAM, argv[1], argv[2], argv[5], EXIT_USAGE))
        return bad;
    if (!toolargs::is_current_can_id(argv[3]))
        return toolargs::complain(PROGRAM, std::string("bad current CAN ID ") + argv[3], EXIT_USAGE);
    if (!toolargs::parse_int(argv[4], 1, 14, nullptr))
        return toolargs::complain(PROGRAM, std::string("bad new CAN ID ") + argv[4], EXIT_USAGE);

    std::this_thread::sleep_for(std::chrono::milliseconds(WORK_TIME_MS));
    std::printf("%s: CAN ID %s -> %s on %s (simulated)\n", PROGRAM, argv[3], argv[4], argv[1]);
    return 0;
}
