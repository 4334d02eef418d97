// The window's probes of the ports that come after a scan: a probe held in
// an open (heldopen.h) neither keeps the program from ending when the window
// closes nor holds the GUI thread when "Scan ports" is pressed; under
// --sequential the ports that come are probed one after another; a port
// that comes before udev has set it up (its node still refused, its
// properties missing) is probed once it has, and an open refused while the
// port is new is tried again.
#include "changingports.h"
#include "mainwindow.h"
#include "portwatch.h"
#include "scan.h"
#include "scanrig.h"
#include "scanrunner.h"
#include "udevready.h"

#include "devicerows.h"
#include "heldopen.h"
#include "leftthreads.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace scantest;

namespace {

constexpr int INTERVAL_MS = 50;
const char CHILD[] = "--as-the-program";

sim::Port vln_port(const std::string& version)
{
    return port_with("Veltrinode " + version, "Vln " + version, "000");
}

// A framed host whose CAN reads come late: its probe takes about 2 s.
sim::Port slow_host()
{
    sim::Port kb3 = port_with("KB3 4.12", "KB3 Plus", "002");
    kb3.framed = true;
    kb3.modules = {module(0, "KB3 4.12", "KB3 host")};
    add_refusing_modules(kb3, other_ids({0}));
    kb3.faults.push_back(rule('r', sim::Fault::delay(120)));
    return kb3;
}

// The longest time between two ticks of a 10 ms timer while it lives.
struct GapMeter {
    QTimer ticker;
    QElapsedTimer since;
    qint64 longest = 0;
    GapMeter()
    {
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [this] {
            if (since.isValid())
                longest = std::max(longest, since.restart());
            else
                since.start();
        });
        ticker.start(10);
    }
};

// The program's own run: a scan of port 0, then port 1 plugged in with its
// open held for a minute; once the watch's probe is held, the window is
// closed and the program ends as its entry does. Prints "closed <ms>".
int run_as_the_program(int argc, char* argv[])
{
    QApplication app(argc, argv);
    set_watch_interval(INTERVAL_MS);
    ScanRig rig({simulated(vln_port("1.0")), simulated(vln_port("2.0"))});
    ChangingPorts ports(rig.entries({0}));
    MainWindow window;
    window.show();
    QTimer::singleShot(0, &window, [&] { start_scan(window); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (!scan_running() && held_opens() == 0 && rowLabels.size() == 2) {
            block_open_of(rig.systemLocation(1), 60000);
            ports.set(rig.entries({0, 1}));
        }
        if (held_opens() > 0) {
            poll.stop();
            QElapsedTimer clock;
            clock.start();
            window.close();
            std::printf("closed %lld\n", static_cast<long long>(clock.elapsed()));
            std::fflush(stdout);
        }
    });
    poll.start(20);
    return end_of_program(app.exec());
}

// (start, end) of the requests a port got, in seconds of the bench.
std::pair<double, double> busy_span(const ScanRig& rig, int port)
{
    const std::vector<sim::LogEntry> log = rig.log(port);
    if (log.empty())
        return {-1, -1};
    return {log.front().t, log.back().t};
}

// Where udev and sysfs are looked for, in a directory of the test's own.
struct FakeUdev {
    QTemporaryDir dir;
    explicit FakeUdev(bool running)
    {
        QDir(dir.path()).mkpath(QStringLiteral("udev/data"));
        QDir(dir.path()).mkpath(QStringLiteral("sys/dev/char"));
        if (running) {
            QFile control(dir.filePath(QStringLiteral("udev/control")));
            control.open(QIODevice::WriteOnly);
        }
        set_udev_roots(dir.filePath(QStringLiteral("udev")), dir.filePath(QStringLiteral("sys")));
    }
    ~FakeUdev() { set_udev_roots(QString(), QString()); }
    static QString number(const QString& node)
    {
        struct stat st {};
        ::stat(QFile::encodeName(node).constData(), &st);
        return QStringLiteral("%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
    }
    // The port's device in sysfs, as a USB adapter has one.
    void add_device(const QString& node)
    {
        QDir(dir.path()).mkpath(QStringLiteral("sys/dev/char/") + number(node) + QStringLiteral("/device"));
    }
    // udev is done with the port: its entry in the database.
    void set_up(const QString& node)
    {
        QFile entry(dir.filePath(QStringLiteral("udev/data/c") + number(node)));
        entry.open(QIODevice::WriteOnly);
    }
};

}  // namespace

class TestWatchProbes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { set_watch_interval(INTERVAL_MS); }
    void cleanup()
    {
        block_open_of(QString(), 0);
        refuse_open_of(QString(), 0);
        set_scan_limit(SCAN_PROBES_AT_ONCE);
        QVERIFY(wait_for_left_threads(10000));
    }

    // Closed while the watch's probe is held in an open: the window goes
    // at once, and its end does not wait for the probe either.
    void close_while_a_watch_probe_is_held()
    {
        ScanRig rig({simulated(vln_port("1.0")), simulated(vln_port("2.0"))});
        ChangingPorts ports(rig.entries({0}));
        auto window = std::make_unique<MainWindow>();
        window->show();
        run_scan(*window);
        const int heldBefore = held_opens();
        block_open_of(rig.systemLocation(1), 3000);
        ports.set(rig.entries({0, 1}));
        QTRY_VERIFY_WITH_TIMEOUT(held_opens() > heldBefore, 3000);

        GapMeter gaps;
        QElapsedTimer clock;
        clock.start();
        window->close();
        window.reset();
        const qint64 endMs = clock.elapsed();
        QTest::qWait(100);
        QVERIFY2(endMs < 300, qPrintable(QString::number(endMs)));
        QVERIFY2(gaps.longest < 300, qPrintable(QString::number(gaps.longest)));
        // The probe ends by itself once the open returns, before its first request.
        QVERIFY(wait_for_left_threads(6000));
        QCOMPARE(rig.received(1), QByteArray());
    }

    // Held for good: the program still ends, within the probes' waits.
    void an_open_that_never_returns()
    {
        QProcess child;
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(CHILD)});
        const bool ended = child.waitForFinished(20000);
        const qint64 ms = clock.elapsed();
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        QVERIFY2(ended, qPrintable(out));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList words = out.trimmed().split(QLatin1Char(' '));
        QCOMPARE(words.size(), 2);
        QVERIFY2(words.at(1).toInt() < 300, qPrintable(out));
        // Start-up and the scan, the 2 s wait, and a margin.
        QVERIFY2(ms < PROBES_END_WAIT_MS + 8000, qPrintable(QString::number(ms)));
    }

    // "Scan ports" while the watch's probe is held: the GUI thread goes on,
    // the scan waits for that probe to close its port and then scans every
    // port as a scan does.
    void scan_while_a_watch_probe_is_held()
    {
        ScanRig rig({simulated(vln_port("1.0")), simulated(vln_port("2.0"))});
        ChangingPorts ports(rig.entries({0, 1}));
        MainWindow window;
        window.show();
        run_scan(window);
        const QStringList scanned = describe_rows(window);

        ports.set(rig.entries({0}));
        QTRY_VERIFY_WITH_TIMEOUT(describe_rows(window).join('\n').contains(QStringLiteral("(unplugged)")), 3000);
        const int heldBefore = held_opens();
        block_open_of(rig.systemLocation(1), 1500);
        ports.set(rig.entries({0, 1}));
        QTRY_VERIFY_WITH_TIMEOUT(held_opens() > heldBefore, 3000);
        block_open_of(QString(), 0);

        GapMeter gaps;
        QElapsedTimer clock;
        clock.start();
        start_scan(window);
        const qint64 pressMs = clock.elapsed();
        QVERIFY(wait_scan_end());
        QVERIFY2(pressMs < 300, qPrintable(QString::number(pressMs)));
        QVERIFY2(gaps.longest < 300, qPrintable(QString::number(gaps.longest)));
        QCOMPARE(describe_rows(window), scanned);
        QCOMPARE(rig.received(1).count('Q'), 2);
    }

    // Two ports plugged in at once: with --sequential the second is opened
    // only once the first is done; without, both at once.
    void sequential_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("--sequential") << 1;
        QTest::newRow("all at once") << SCAN_PROBES_AT_ONCE;
    }
    void sequential()
    {
        QFETCH(int, limit);
        set_scan_limit(limit);
        ScanRig rig({simulated(vln_port("1.0")), simulated(slow_host()), simulated(slow_host())});
        ChangingPorts ports(rig.entries({0}));
        MainWindow window;
        window.show();
        run_scan(window);
        ports.set(rig.entries({0, 1, 2}));
        QTRY_VERIFY_WITH_TIMEOUT(rig.received(1).contains(info_read(0, true))
                                     && rig.received(2).contains(info_read(0, true)) && rowLabels.size() == 8
                                     && std::all_of(rowLabels.begin(), rowLabels.end(),
                                                    [](const QPointer<OpenerLabel>& l) { return l->isEnabled(); }),
                                 20000);
        const auto first = busy_span(rig, 1);
        const auto second = busy_span(rig, 2);
        const bool apart = first.second < second.first || second.second < first.first;
        QVERIFY2(apart == (limit == 1), qPrintable(QStringLiteral("%1-%2 and %3-%4")
                                                       .arg(first.first).arg(first.second)
                                                       .arg(second.first).arg(second.second)));
        QVERIFY(describe_rows(window).filter(QStringLiteral("FAULT")).isEmpty());
    }

    // A port that comes before udev has set it up: its node refuses the
    // open (EACCES, or ENOENT before its link is made) and the system does
    // not give its manufacturer yet.
    void before_udev_is_done_data()
    {
        QTest::addColumn<bool>("udev");        // udev runs, and the port has a device in sysfs
        QTest::addColumn<int>("refusal");      // the open's error until the port is set up; 0: a missing link
        QTest::addColumn<int>("setUpMs");      // when it is, -1: never
        QTest::addColumn<QString>("portRow");  // the port's row once probed
        QTest::addColumn<QString>("nameRow");
        QTest::newRow("udev: waited for, properties read again") << true << EACCES << 300 << " (500k baud)"
                                                                 << "Unknown device";
        QTest::newRow("no udev: refused open tried again") << false << EACCES << 300 << "" << "Unknown device";
        QTest::newRow("no udev: missing node tried again") << false << 0 << 300 << "" << "Unknown device";
        QTest::newRow("refused for good: tried for 2 s") << false << EACCES << -1 << "" << "Can't open %P1";
    }
    void before_udev_is_done()
    {
        QFETCH(bool, udev);
        QFETCH(int, refusal);
        QFETCH(int, setUpMs);
        QFETCH(QString, portRow);
        QFETCH(QString, nameRow);
        FakeUdev fake(udev);
        ScanRig rig({simulated(vln_port("1.0")), simulated(port_with("Odd 1.0"))});
        QTemporaryDir links;
        PortEntry late = rig.entry(1);
        late.manufacturer.clear();
        PortEntry ready = rig.entry(1);
        ready.manufacturer = QStringLiteral("FTDI");
        if (refusal == 0) {
            late.systemLocation = ready.systemLocation = links.filePath(QStringLiteral("ttyUSB7"));
        }
        if (udev)
            fake.add_device(rig.systemLocation(1));
        ChangingPorts ports(rig.entries({0}));
        MainWindow window;
        window.show();
        run_scan(window);

        if (refusal != 0)
            refuse_open_of(rig.systemLocation(1), refusal);
        const int refusedBefore = refused_opens();
        QElapsedTimer clock;
        clock.start();
        ports.set({rig.entry(0), late});
        if (setUpMs >= 0) {
            QTimer::singleShot(setUpMs, this, [&] {
                refuse_open_of(QString(), 0);
                if (refusal == 0)
                    QFile::link(rig.systemLocation(1), ready.systemLocation);
                if (udev)
                    fake.set_up(rig.systemLocation(1));
                ports.set({rig.entry(0), ready});
            });
        }
        const QString name = rig.fill(nameRow);
        QTRY_VERIFY_WITH_TIMEOUT(describe_rows(window).join('\n').contains(name), 6000);
        const qint64 ms = clock.elapsed();
        const QStringList rows = describe_rows(window);
        QVERIFY2(rows.join('\n').contains(QStringLiteral("\\nPort: ") + rig.name(1) + portRow + QStringLiteral(" |")),
                 qPrintable(rows.join('\n')));
        if (setUpMs >= 0) {
            QVERIFY2(rows.filter(QStringLiteral("Can't open")).isEmpty(), qPrintable(rows.join('\n')));
            QVERIFY(rig.received(1).startsWith('Q'));
        } else {
            // Tried again until the port was 2 s old, then reported.
            QVERIFY2(ms >= PORT_SET_UP_WAIT_MS - 200, qPrintable(QString::number(ms)));
            QVERIFY(refused_opens() - refusedBefore >= 5);
            QCOMPARE(rig.received(1), QByteArray());
        }
        // With udev, nothing opens the port before udev is done.
        if (udev)
            QCOMPARE(refused_opens(), refusedBefore);
    }
};

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], CHILD) == 0)
        return run_as_the_program(argc, argv);
    QApplication app(argc, argv);
    TestWatchProbes test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_watch_probes.moc"
