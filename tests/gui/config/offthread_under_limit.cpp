// Child of the configuration changes' pressure test: runs a piece of work
// off the GUI thread after limiting its own address space to what it has
// mapped, so that the system refuses the worker's thread. Prints "ran" or
// "refused" and exits 0; exits 3 when it hangs.
#include "addresslimit.h"
#include "offthread.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTimer::singleShot(15000, &app, [] { std::_Exit(3); });
    if (!limit_address_space_to_mapped()) {
        std::perror("setrlimit");
        return 2;
    }
    std::atomic<bool> worked{false};
    const bool ran = run_off_gui_thread([&] { worked = true; });
    std::printf("%s%s\n", ran ? "ran" : "refused", ran == worked.load() ? "" : " (wrong)");
    return 0;
}
