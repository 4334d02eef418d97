// Child of the runner's pressure test: scans the port paths it is given
// after limiting its own address space to what it has mapped, so that the
// system refuses every new thread's stack. Prints one line per report,
// "<result> <error>", and exits 0 once the scan has finished, 3 when it
// hangs.
#include "probe.h"
#include "scanrunner.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

// VmSize of this process, in bytes.
rlim_t mapped_bytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return static_cast<rlim_t>(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
    return 0;
}

}  // namespace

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

    // Room on this thread's heap that the limit does not take away: small
    // allocations come from it, none is mapped anew.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    std::free(std::malloc(16 << 20));
    const rlimit limit{mapped_bytes(), RLIM_INFINITY};
    if (limit.rlim_cur == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
        std::perror("setrlimit");
        return 2;
    }
    runner.start(ports);
    return app.exec();
}
