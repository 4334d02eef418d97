// Child of tests/wine/thread_refusal.sh: a Windows program that, once told
// on standard input that the system now refuses every thread (a process
// limit set on it from outside), starts a plain thread, a scan of two
// ports and, where the window's code is built, a piece of work off the GUI
// thread, and prints what each start gave:
//   ready                        before reading the line
//   start refused|started        start_thread() on a plain thread
//   <result> <error>             one line per port of the scan
//   off-thread refused|ran       run_off_gui_thread()
// Exits 0 once all have ended, 3 when one hangs.
#include "probe.h"
#include "scanrunner.h"
#include "threadstart.h"
#ifdef SONDEX_WITH_OFF_THREAD
#include "offthread.h"
#endif

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return 2;
    // A coarse timer: Windows serves it without a thread of its own.
    QTimer::singleShot(15000, &app, [] {
        std::printf("hangs\n");
        std::fflush(stdout);
        std::_Exit(3);
    });

    {
        QThread plain;
        std::printf("start %s\n", start_thread(plain) ? "started" : "refused");
        plain.wait();
    }

    QList<PortEntry> ports;
    for (const char* name : {"COM201", "COM202"}) {
        PortEntry e;
        e.name = QString::fromLatin1(name);
        e.systemLocation = QStringLiteral("\\\\.\\") + e.name;
        ports << e;
    }
    ScanRunner runner;
    QObject::connect(&runner, &ScanRunner::finished, &app, [&] {
        for (const PortReport& r : runner.reports())
            std::printf("%s %s\n", outcome_name(r.outcome), qPrintable(r.error));
#ifdef SONDEX_WITH_OFF_THREAD
        bool worked = false;
        const bool ran = run_off_gui_thread([&] { worked = true; });
        std::printf("off-thread %s%s\n", ran ? "ran" : "refused", ran == worked ? "" : " (wrong)");
#endif
        std::fflush(stdout);
        app.exit(0);
    });
    runner.start(ports);
    return app.exec();
}
