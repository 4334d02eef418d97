// Child of the runner's pressure test: scans the port paths it is given
// under a limit that it sets itself, as a user's shell would, and as the
// programs do it caps the malloc arenas and raises the descriptor limit
// first. Prints one line per report, "<result> <error>", and exits 0 once
// the scan has finished, 3 when it hangs.
//   scan_under_limit mapped PATH...      address space: what is mapped once
//                                        the application is made, so that
//                                        the system refuses every thread
//   scan_under_limit nproc PATH...       processes: none more for its user
//                                        (run it as another user than root),
//                                        so that every thread is refused
//   scan_under_limit room=MB PATH...     address space: what is mapped at
//                                        start plus MB (ulimit -v)
//   scan_under_limit files=N PATH...     descriptors: soft and hard limit N
//                                        (ulimit -n)
#include "addressspace.h"
#include "probe.h"
#include "probelimit.h"
#include "scanrunner.h"

#include "addresslimit.h"

#include <QCoreApplication>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    const char* mode = argv[1];
    if (std::strncmp(mode, "room=", 5) == 0) {
        const rlim_t room = static_cast<rlim_t>(std::atoll(mode + 5)) << 20;
        const rlimit limit{static_cast<rlim_t>(mapped_bytes()) + room, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            std::perror("setrlimit");
            return 2;
        }
    } else if (std::strncmp(mode, "files=", 6) == 0) {
        const rlim_t n = static_cast<rlim_t>(std::atoll(mode + 6));
        const rlimit limit{n, n};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            std::perror("setrlimit");
            return 2;
        }
    } else if (std::strcmp(mode, "mapped") != 0 && std::strcmp(mode, "nproc") != 0) {
        return 2;
    }
    cap_malloc_arenas();
    raise_descriptor_limit();
    QCoreApplication app(argc, argv);
    QList<PortEntry> ports;
    for (const QString& path : app.arguments().mid(2)) {
        PortEntry e;
        e.name = path.mid(5);
        e.systemLocation = path;
        ports << e;
    }
    ScanRunner runner;
    QObject::connect(&runner, &ScanRunner::finished, &app, [&] {
        for (const PortReport& r : runner.reports())
            std::printf("%s %s\n", outcome_name(r.outcome), qPrintable(r.error));
        std::fflush(stdout);
        app.exit(0);
    });
    QTimer::singleShot(15000, &app, [] { std::_Exit(3); });
    const bool mapped = std::strcmp(mode, "mapped") == 0, nproc = std::strcmp(mode, "nproc") == 0;
    if ((mapped && !limit_address_space_to_mapped()) || (nproc && !limit_threads_to_none())) {
        std::perror("setrlimit");
        return 2;
    }
    runner.start(ports);
    return app.exec();
}
