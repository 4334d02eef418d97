#include "displaycheck.h"

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
namespace {

bool is_set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Qt takes "-platform NAME" and "--platform NAME".
bool platform_chosen(int argc, const char* const argv[])
{
    if (is_set("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

}  // namespace
#endif

bool display_missing(int argc, const char* const argv[])
{
#if defined(__linux__)
    return !(is_set("DISPLAY") || is_set("WAYLAND_DISPLAY") || platform_chosen(argc, argv));
#else
    (void)argc;
    (void)argv;
    return false;
#endif
}

std::string missing_display_message(int argc, const char* const argv[])
{
    if (!display_missing(argc, argv))
        return std::string();
    return "sondex: Sondex needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
           "sondex-scan scans the ports without one.\n";
}
