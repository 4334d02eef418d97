// Child of the runner's pressure test: scans the port paths it is given
// after limiting its own address space to what it has mapped, so that the
// system refuses every new thread's stack. Prints one line per report,
// "<result> <error>", and exits 0 once the scan has finished, 3 when it
// hangs.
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
    QList<PortEntry> ports;
    for (const QString& path : app.arguments().mid(1)) {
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
    if (!limit_address_space_to_mapped()) {
        std::perror("setrlimit");
        return 2;
    }
    runner.start(ports);
    return app.exec();
}
