#include "commandline.h"

#include "parentconsole.h"
#include "version.h"

#include <cstdio>
#include <cstring>

StartRequest start_request(int argc, const char* const argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return StartRequest::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            return StartRequest::Version;
    }
    return StartRequest::Window;
}

namespace {

bool has_argument(int argc, const char* const argv[], const char* option)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

}  // namespace

bool sequential_requested(int argc, const char* const argv[])
{
    return has_argument(argc, argv, "--sequential");
}

bool retry_500k_requested(int argc, const char* const argv[])
{
    return has_argument(argc, argv, "--retry-500k");
}

std::string help_text()
{
    return "Usage: sondex [--sequential] [--retry-500k] [--trace FILE] [--help | --version]\n"
           "\n"
           "Finds the serial and CAN-bus modules on this machine's serial ports and\n"
           "updates or configures them. Without an option it opens its window.\n"
           "\n"
           "  --sequential  probe one port at a time (for a hub or driver that\n"
           "                misbehaves under parallel opens)\n"
           "  --retry-500k  ask every port that gives no answer, or one that names no\n"
           "                module, once more at 500000 baud (an LNK-CAN adapter\n"
           "                whose chip does not report FTDI)\n"
           "  --trace FILE  write every request and reply of the scans and the\n"
           "                configuration changes to FILE, one line each (- for\n"
           "                standard error)\n"
           "  -h, --help    print this help and exit\n"
           "  --version     print the version and exit\n"
           "\n"
           "Firmware updates and CAN ID changes run vlnload and vlnident from the\n"
           "module maker's tool set, looked for beside sondex and then on PATH.\n";
}

std::string version_text()
{
    return "sondex " SONDEX_VERSION "\n";
}

void print_to_console(const std::string& text)
{
    attach_parent_console();
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

void print_error(const std::string& text)
{
    attach_parent_console();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}
