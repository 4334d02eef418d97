// Child of the configuration changes' pressure test: runs a piece of work
// off the GUI thread under a limit that makes the system refuse the
// worker's thread: its address space limited to what it has mapped, or with
// --nproc a process limit of none for its user (run it as another user than
// root). Prints "ran" or "refused" and exits 0; exits 3 when it hangs.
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
    const bool nproc = app.arguments().contains(QStringLiteral("--nproc"));
    if (!(nproc ? limit_threads_to_none() : limit_address_space_to_mapped())) {
        std::perror("setrlimit");
        return 2;
    }
    std::atomic<bool> worked{false};
    const bool ran = run_off_gui_thread([&] { worked = true; });
    std::printf("%s%s\n", ran ? "ran" : "refused", ran == worked.load() ? "" : " (wrong)");
    return 0;
}
