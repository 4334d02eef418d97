#include "parentconsole.h"

#ifdef _WIN32
#include <cstdio>
#include <windows.h>

namespace {

// A redirected stream has a handle; a plain start from a console has none.
bool has_handle(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void attach_parent_console()
{
    static bool tried = false;
    if (tried)
        return;
    tried = true;
    const bool out = !has_handle(STD_OUTPUT_HANDLE);
    const bool err = !has_handle(STD_ERROR_HANDLE);
    if ((!out && !err) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (out)
        std::freopen("CONOUT$", "w", stdout);
    if (err)
        std::freopen("CONOUT$", "w", stderr);
}
#else
void attach_parent_console() {}
#endif
