#include "commandline.h"

#include "version.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

StartRequest start_request(int argc, const char* const argv[])
{
    // Starts at 1 because argv[0] is the program's name. The first match returns, so "--version
    // -h" gives Version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return StartRequest::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            return StartRequest::Version;
    }
    return StartRequest::Window;
}

std::string help_text()
{
    return "Usage: sondex [--trace FILE] [--help | --version]\n"
           "\n"
           "Finds the serial and CAN-bus modules on this machine's serial ports and\n"
           "updates or configures them. Without an option it opens its window.\n"
           "\n"
           "  --trace FILE write every request and reply of the scans and the\n"
           "               configuration changes to FILE, one line each (- for\n"
           "               standard error)\n"
           "  -h, --help   print this help and exit\n"
           "  --version    print the version and exit\n"
           "\n"
           "Firmware updates and CAN ID changes run vlnload and vlnident from the\n"
           "module maker's tool set, looked for beside sondex and then on PATH.\n";
}

std::string version_text()
{
    // SONDEX_VERSION has to be a string literal, as the compiler joins it with its neighbours.
    return "sondex " SONDEX_VERSION "\n";
}

void print_to_console(const std::string& text)
{
#ifdef _WIN32
    // Output redirected to a file or pipe has a handle; a plain GUI start
    // from a console has none.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS))
        std::freopen("CONOUT$", "w", stdout);
#endif
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}
