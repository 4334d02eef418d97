// Port watch benchmark (bench/README.md), against the simulator on ptys:
//  - the window: from a port appearing in the port source to its first row
//    drawn and to its last row drawn, against the watch interval plus the
//    probe's own time;
//  - sondex-scan --watch: from a --port path appearing (a link to a pty) to
//    its report printed, against the same;
//  - CPU while watching 0, 16 and 64 ports with nothing changing: a
//    PortWatcher alone, the window after its scan, sondex-scan --watch;
//  - the GUI thread's longest gap between 10 ms ticks while a port is added
//    in front of 32 scanned ports, with a slow host being probed meanwhile.
// Figures are printed, never asserted.
#include "changingports.h"
#include "devicerows.h"
#include "mainwindow.h"
#include "portsource.h"
#include "portwatch.h"
#include "portwatcher.h"
#include "scan.h"
#include "scanrunner.h"

#include "sim/bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int TICK_MS = 10;
constexpr int ROUNDS = 5;
// How often run_until looks at what it waits for.
constexpr int POLL_MS = 5;

sim::Port vln_port()
{
    sim::Port p;
    p.manufacturer = "Sim";
    p.description = "Simulated port";
    p.q = "Veltrinode 3.1.4";
    p.s = "Vln I/O extension";
    p.f = "000";
    return p;
}

// A framed host with slow CAN reads: its probe draws rows for seconds.
sim::Port slow_host()
{
    sim::Port p = vln_port();
    p.q = "KB3 4.12";
    p.s = "KB3 Plus";
    p.f = "002";
    p.framed = true;
    for (int id = 0; id <= 14; ++id)
        p.modules.push_back(sim::make_module(static_cast<std::uint8_t>(id), "Veltrinode 3.1.4", "Vln"));
    sim::FaultRule slow;
    slow.command = 'r';
    slow.fault = sim::Fault::delay(60);
    p.faults.push_back(slow);
    return p;
}

std::unique_ptr<sim::Bench> bench_of(std::vector<sim::Port> ports)
{
    sim::BenchConfig config;
    config.name = "watch bench";
    config.ports = std::move(ports);
    auto bench = std::make_unique<sim::Bench>(config);
    bench->set_keep_log(false);
    bench->start();
    return bench;
}

PortEntry entry_of(const sim::Bench& bench, std::size_t i)
{
    const QString path = QString::fromStdString(bench.slave_path(i));
    return {path.mid(5), path, QStringLiteral("Simulated port"), QStringLiteral("Sim")};
}

// Runs the event loop until `done` or the timeout; between events the loop
// waits, as the program's does (spinning would distort the GUI thread's
// figures), and `done` is looked at every POLL_MS.
void run_until(const std::function<bool()>& done, int timeoutMs = 60000)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    poll.start(POLL_MS);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

void wait_events(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Shows the window, presses "Scan ports" and waits for that scan to end
// (with `rows`, also for its first row), then `settleMs` more.
void first_scan(MainWindow& window, bool rows, int settleMs)
{
    window.show();
    QMetaObject::invokeMethod(&window, "scan_ports");
    run_until([rows] { return !scan_running() && (!rows || !rowLabels.isEmpty()); });
    wait_events(settleMs);
}

// The probe of one port alone, from the runner's start to its report.
double probe_ms(const PortEntry& port)
{
    ScanRunner runner;
    bool done = false;
    QObject::connect(&runner, &ScanRunner::finished, [&] { done = true; });
    QElapsedTimer t;
    t.start();
    runner.start({port});
    run_until([&] { return done; });
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
           + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU time of this process over `ms` of waiting, as a share of one core.
double idle_cpu_percent(int ms)
{
    const double before = cpu_seconds();
    QElapsedTimer t;
    t.start();
    wait_events(ms);
    return 100.0 * (cpu_seconds() - before) / (static_cast<double>(t.elapsed()) / 1000.0);
}

double process_cpu_seconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void window_first_rows(double intervalMs)
{
    // A port that is there, and a new one for each round.
    auto bench = bench_of(std::vector<sim::Port>(ROUNDS + 1, vln_port()));
    QList<PortEntry> ports{entry_of(*bench, 0)};
    const double alone = probe_ms(entry_of(*bench, 1));
    scantest::ChangingPorts source(ports);
    MainWindow window;
    first_scan(window, true, 200);

    double firstSum = 0, lastSum = 0, firstMax = 0, lastMax = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        const int rowsBefore = rowLabels.size();
        ports << entry_of(*bench, static_cast<std::size_t>(round + 1));
        QElapsedTimer t;
        t.start();
        source.set(ports);
        run_until([&] { return rowLabels.size() > rowsBefore; });
        const double first = static_cast<double>(t.nsecsElapsed()) / 1e6;
        run_until([&] { return rowButtons.size() == round + 2 && rowButtons.last()->isEnabled(); });
        const double last = static_cast<double>(t.nsecsElapsed()) / 1e6;
        firstSum += first;
        lastSum += last;
        firstMax = std::max(firstMax, first);
        lastMax = std::max(lastMax, last);
        wait_events(static_cast<int>(intervalMs) / 3 + round * 137 % static_cast<int>(intervalMs));
    }
    std::printf("window: port appearing -> first row   mean %7.1f ms  max %7.1f ms   (interval %.0f ms)\n",
                firstSum / ROUNDS, firstMax, intervalMs);
    std::printf("window: port appearing -> all rows    mean %7.1f ms  max %7.1f ms   goal <= interval + probe "
                "(%.1f ms) + 50 = %.1f ms\n",
                lastSum / ROUNDS, lastMax, alone, intervalMs + alone + 50);
}

void console_report_printed(double intervalMs)
{
    auto bench = bench_of({vln_port(), vln_port()});
    const PortEntry a = entry_of(*bench, 0), b = entry_of(*bench, 1);
    const double alone = probe_ms(b);
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyWATCH"));
    QProcess scan;
    scan.start(QStringLiteral(SONDEX_SCAN_PATH),
               {"--watch", "--json", "--port", a.systemLocation, "--port", link});
    scan.waitForStarted();
    QByteArray out;
    const auto wait_lines = [&](int n) {
        QElapsedTimer t;
        t.start();
        while (out.count('\n') < n && t.elapsed() < 30000) {
            scan.waitForReadyRead(5);
            out += scan.readAllStandardOutput();
        }
    };
    wait_lines(1);
    double sum = 0, most = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        const int lines = out.count('\n');
        QElapsedTimer t;
        t.start();
        QFile::link(b.systemLocation, link);
        wait_lines(lines + 1);
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        sum += ms;
        most = std::max(most, ms);
        QFile::remove(link);
        wait_lines(lines + 2);
        QThread::msleep(static_cast<unsigned long>(intervalMs / 3 + round * 137 % static_cast<int>(intervalMs)));
    }
    scan.terminate();
    scan.waitForFinished();
    std::printf("sondex-scan: path appearing -> report printed  mean %7.1f ms  max %7.1f ms   goal <= interval + "
                "probe (%.1f ms) + 50 = %.1f ms\n",
                sum / ROUNDS, most, alone, intervalMs + alone + 50);
}

void idle_cpu(int ms)
{
    for (int count : {0, 16, 64}) {
        std::unique_ptr<sim::Bench> bench;
        QList<PortEntry> ports;
        if (count > 0) {
            bench = bench_of(std::vector<sim::Port>(static_cast<std::size_t>(count), vln_port()));
            for (int i = 0; i < count; ++i)
                ports << entry_of(*bench, static_cast<std::size_t>(i));
        }
        scantest::ChangingPorts source(ports);
        // The bench's own serving thread is idle too; measured alone first.
        const double benchOnly = idle_cpu_percent(ms);

        double watcherOnly = 0;
        {
            PortWatcher watcher;
            QList<WatchedPort> present;
            for (const PortEntry& p : ports)
                present.append({p, QString()});
            watcher.start(present);
            watcherOnly = idle_cpu_percent(ms);
        }

        double windowCpu = 0;
        {
            MainWindow window;
            first_scan(window, false, 300);
            windowCpu = idle_cpu_percent(ms);
        }

        QStringList args{"--watch"};
        for (const PortEntry& p : ports)
            args << "--port" << p.systemLocation;
        if (ports.isEmpty())
            args << "--port" << QStringLiteral("/nonexistent/ttyNONE");
        QProcess scan;
        scan.start(QStringLiteral(SONDEX_SCAN_PATH), args);
        scan.waitForStarted();
        wait_events(count * 5 + 1500);  // its scan
        const double before = process_cpu_seconds(scan.processId());
        QElapsedTimer t;
        t.start();
        wait_events(ms);
        const double consoleCpu =
            100.0 * (process_cpu_seconds(scan.processId()) - before) / (static_cast<double>(t.elapsed()) / 1000.0);
        scan.terminate();
        scan.waitForFinished();

        std::printf("idle CPU, %2d unchanged ports: bench alone %.2f %%, PortWatcher %.2f %%, window %.2f %%, "
                    "sondex-scan --watch --port x%d %.2f %% of a core (goal < 0.5 %%)\n",
                    count, benchOnly, watcherOnly, windowCpu, std::max(count, 1), consoleCpu);
    }
    // The system's list, as the watcher reads it without a replaced source:
    // the first read, then the reads while no tty device changes (on Linux
    // only the tty devices' names are read then).
    const double before = cpu_seconds();
    QElapsedTimer t;
    t.start();
    const qsizetype listed = watched_ports().size();
    const double firstWall = static_cast<double>(t.nsecsElapsed()) / 1e6;
    const double firstCpu = 1000.0 * (cpu_seconds() - before);
    const double again = cpu_seconds();
    t.restart();
    const int n = 200;
    for (int i = 0; i < n; ++i)
        watched_ports();
    std::printf("the system's port list (%lld ports): first read %.2f ms wall, %.2f ms CPU; unchanged since: "
                "%.3f ms wall, %.3f ms CPU a read\n",
                static_cast<long long>(listed), firstWall, firstCpu, static_cast<double>(t.nsecsElapsed()) / 1e6 / n,
                1000.0 * (cpu_seconds() - again) / n);
    {
        PortWatcher watcher;
        watcher.start(watched_ports());
        std::printf("idle CPU, PortWatcher on the system's list: %.2f %% of a core\n", idle_cpu_percent(ms));
    }
}

void gui_gap(double intervalMs)
{
    std::vector<sim::Port> ports(32, vln_port());
    ports.push_back(slow_host());
    ports.push_back(vln_port());
    auto bench = bench_of(ports);
    QList<PortEntry> scanned;
    for (std::size_t i = 0; i < 32; ++i)
        scanned << entry_of(*bench, i);
    const PortEntry host = entry_of(*bench, 32), added = entry_of(*bench, 33);
    scantest::ChangingPorts source(scanned);
    MainWindow window;
    first_scan(window, true, 300);

    // The host comes at the end and draws its CAN rows; meanwhile a port
    // comes in front of all, which moves every row below it.
    source.set(QList<PortEntry>(scanned) << host);
    run_until([] { return rowLabels.size() > 64 + 2; });
    double longest = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(TICK_MS);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();
    source.set(QList<PortEntry>{added} << scanned << host);
    run_until(
        [] { return rowButtons.size() >= 34 && rowButtons.first()->isEnabled() && rowButtons.last()->isEnabled(); },
        30000);
    ticker.stop();
    std::printf("GUI thread while a port is added in front of 32 (%d rows) with a host probed: longest gap "
                "between %d ms ticks %.1f ms (goal <= 50 ms; interval %.0f ms)\n",
                static_cast<int>(rowLabels.size() + messageLabels.size()), TICK_MS, longest, intervalMs);
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    int idleMs = 10000;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--idle-ms")
            idleMs = QByteArray(argv[i + 1]).toInt();
    const double interval = PORT_WATCH_INTERVAL_MS;
    std::printf("port watch benchmark (interval %.0f ms, %d rounds each)\n", interval, ROUNDS);
    window_first_rows(interval);
    console_report_printed(interval);
    gui_gap(interval);
    idle_cpu(idleMs);
    return 0;
}
