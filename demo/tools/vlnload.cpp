// Stand-in for the firmware loader, for the demo: checks its command line
// and every record of the S-record file, then reports progress 0..100 on
// standard output while the records are "written", over about three
// seconds. Nothing is sent to any port.
//
//   vlnload PORT BAUD CAN_ID FILE PROTOCOL
//
// Exit codes: 0 written, 2 bad command line, 3 file not readable, 4 file
// not a sound S-record file.
#include "srecord.h"
#include "toolargs.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr const char* PROGRAM = "vlnload";
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_UNREADABLE = 3;
constexpr int EXIT_BAD_FILE = 4;
constexpr int WRITE_TIME_MS = 3000;

void progress(int percent)
{
    // One number per write, flushed at once: the GUI reads each portion of
    // output as one number.
    std::printf("%d\n", percent);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 6)
        return toolargs::complain(PROGRAM, "usage: vlnload PORT BAUD CAN_ID FILE PROTOCOL", EXIT_USAGE);
    if (const int bad = toolargs::check_link_args(PROGRAM, argv[1], argv[2], argv[5], EXIT_USAGE))
        return bad;
    if (!toolargs::is_current_can_id(argv[3]))
        return toolargs::complain(PROGRAM, std::string("bad CAN ID ") + argv[3], EXIT_USAGE);

    const char* path = argv[4];
    // A directory opens as a stream on some systems, and reads as empty.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        return toolargs::complain(PROGRAM, std::string("cannot read ") + path + ": it is a directory",
                                  EXIT_UNREADABLE);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return toolargs::complain(PROGRAM, std::string("cannot open ") + path + ": " + std::strerror(errno),
                                  EXIT_UNREADABLE);
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return toolargs::complain(PROGRAM, std::string("cannot read ") + path, EXIT_UNREADABLE);

    // Every record is checked before the first one is written: a bad file
    // never leaves half a firmware behind.
    const srec::ParseResult parsed = srec::parse_text(text.str());
    if (!parsed.error.empty()) {
        std::string where = path;
        if (parsed.errorLine > 0)
            where += ": line " + std::to_string(parsed.errorLine);
        return toolargs::complain(PROGRAM, where + ": " + parsed.error, EXIT_BAD_FILE);
    }

    const std::size_t total = parsed.records.size();
    const auto pause = std::chrono::milliseconds(WRITE_TIME_MS / static_cast<int>(total));
    progress(0);
    int shown = 0;
    for (std::size_t i = 1; i <= total; ++i) {
        std::this_thread::sleep_for(pause);
        const int percent = static_cast<int>(i * 100 / total);
        if (percent != shown) {
            progress(percent);
            shown = percent;
        }
    }
    return 0;
}
