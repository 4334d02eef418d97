// Child of the runner's pressure test: scans the port paths it is given
// under a limit that makes the system refuse every new thread: its address
// space limited to what it has mapped (no stack for a thread), or with
// --nproc a process limit of none for its user (run it as another user than
// root). Prints one line per report, "<result> <error>", and exits 0 once
// the scan has finished, 3 when it hangs.
#include "probe.h"
#include "scanrunner.h"

#include "addresslimit.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList paths = app.arguments().mid(1);
    const bool nproc = !paths.isEmpty() && paths.first() == QLatin1String("--nproc");
    if (nproc)
        paths.removeFirst();
    QList<PortEntry> ports;
    for (const QString& path : paths) {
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
    if (!(nproc ? limit_threads_to_none() : limit_address_space_to_mapped())) {
        std::perror("setrlimit");
        return 2;
    }
    runner.start(ports);
    return app.exec();
}
