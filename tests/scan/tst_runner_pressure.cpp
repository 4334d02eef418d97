// The runner when the system or a receiver gets in its way: a probe thread
// that the system refuses (through the start seam, and under a real address
// space limit in a child process), a receiver that runs a nested event loop
// in the middle of a delivery, and a receiver that restarts the scan while
// the report it was given is still being delivered to the next one.
#include "enginerig.h"

#include "addresslimit.h"
#include "openfailure.h"

#include "probe.h"
#include "scanrunner.h"
#include "threadstart.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <functional>

using namespace enginetest;

namespace {

sim::Port vln(const std::string& status = "Vln")
{
    return port_with("Veltrinode 3.1.4", status, "000");
}

// A start refusal while it lives: `refuse(n)` decides the n-th start (from 1).
class Refusal {
public:
    explicit Refusal(std::function<bool(int)> refuse)
    {
        set_thread_refusal([this, refuse] { return refuse(++starts); });
    }
    ~Refusal() { set_thread_refusal({}); }
    int starts = 0;
};

QStringList outcomes(const QList<PortReport>& reports)
{
    QStringList out;
    for (const PortReport& r : reports)
        out << QString::fromLatin1(outcome_name(r.outcome)) + QLatin1Char(' ') + r.error;
    return out;
}

const QString MODULE = QStringLiteral("module ");
const QString OUT_OF_MEMORY = QStringLiteral("cant-probe Can't probe: out of memory");

// What a scan in the child process (scan_under_limit) gave.
struct ChildScan {
    bool exitedWith0 = false;
    QString output;     // its standard output and error, for a failure's message
    QStringList lines;  // "<result> <error>" a port
    qint64 pid = 0;
};

// `asOtherUser`: the child runs as a user other than root (the process
// limit does not hold for root).
ChildScan scan_in_child(const QString& mode, const QList<PortEntry>& entries, bool asOtherUser = false)
{
    QStringList args{mode};
    for (const PortEntry& e : entries)
        args << e.systemLocation;
    QProcess child;
    if (asOtherUser)
        start_under_thread_limit(child, QStringLiteral(SCAN_UNDER_LIMIT_PATH), args);
    else
        child.start(QStringLiteral(SCAN_UNDER_LIMIT_PATH), args);
    ChildScan out;
    child.waitForStarted(20000);
    out.pid = child.processId();
    const bool ended = child.waitForFinished(30000);
    const QString standard = QString::fromLocal8Bit(child.readAllStandardOutput());
    out.output = standard + QString::fromLocal8Bit(child.readAllStandardError());
    out.exitedWith0 = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    out.lines = standard.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return out;
}
const QString REFUSED = QStringLiteral("cant-probe Can't probe: the system refused a thread");

}  // namespace

class TestRunnerPressure : public QObject
{
    Q_OBJECT

private slots:
    // The scan always ends: a refused port waits for a running probe and is
    // started after it, or, with nothing running, gets a report that says so.
    void refused_threads_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<int>>("refused");  // which starts are refused (from 1); -1: all
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("starts");
        // Each refused port tries once more when the one before it is drained.
        QTest::newRow("every start") << 32 << QList<int>{-1} << QStringList{REFUSED, REFUSED, REFUSED} << 5;
        QTest::newRow("the first, nothing running")
            << 32 << QList<int>{1} << QStringList{REFUSED, MODULE, MODULE} << 3;
        QTest::newRow("the third, two running: waits")
            << 32 << QList<int>{3} << QStringList{MODULE, MODULE, MODULE} << 4;
        // The retry after the first probe's end, the second still running.
        QTest::newRow("the third and its retry: waits again")
            << 32 << QList<int>{3, 4} << QStringList{MODULE, MODULE, MODULE} << 5;
        QTest::newRow("one at a time, the second")
            << 1 << QList<int>{2} << QStringList{MODULE, REFUSED, MODULE} << 3;
    }
    void refused_threads()
    {
        QFETCH(int, limit);
        QFETCH(QList<int>, refused);
        QFETCH(QStringList, expected);
        QFETCH(int, starts);
        // The second port is the slowest, so that the first ends alone.
        sim::Port slow = vln();
        slow.faults.push_back(rule('S', sim::Fault::delay(300)));
        BenchRig rig({simulated(vln()), simulated(slow), simulated(vln())});
        Refusal refusal([refused](int n) { return refused.contains(-1) || refused.contains(n); });
        const Delivery d = run(rig.entries(), limit, 20000);
        QVERIFY(d.finished);
        QCOMPARE(outcomes(d.reports), expected);
        // The third port started after a probe had ended.
        if (QByteArray(QTest::currentDataTag()).contains("waits"))
            QCOMPARE(d.mostAtOnce, 2);
        QCOMPARE(refusal.starts, starts);
        for (int i = 0; i < 3; ++i) {
            const bool probed = expected.at(i) == MODULE;
            QCOMPARE(rig.log(i), probed ? (QStringList{"Q@115200", "S@115200", "F@115200"}) : QStringList{});
        }
        // The refused port's rows: its port row and the message.
        for (const PortReport& r : d.reports)
            if (r.outcome == ScanOutcome::CantProbe)
                QCOMPARE(row_lines(r).size(), 2);
        QCOMPARE(d.events.filter(QStringLiteral("progress")).size(), 3);
    }

    // Under a real limit, in a child process: one that may map no more
    // memory once its application is made, so that the system would refuse
    // every thread's stack (the probes at once follow the address space
    // left: none is started, and each port says why), and one whose user may
    // start no more processes (threads count as processes): every thread is
    // refused.
    void under_a_system_limit_data()
    {
        QTest::addColumn<bool>("nproc");
        QTest::newRow("address space") << false;
        QTest::newRow("process count, another user") << true;
    }
    void under_a_system_limit()
    {
        QFETCH(bool, nproc);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        if (!nproc)
            QSKIP("the sanitizers' shadow memory does not go with an address space limit");
#endif
        BenchRig rig({simulated(vln()), simulated(vln())});
        const ChildScan child = scan_in_child(nproc ? QStringLiteral("nproc") : QStringLiteral("mapped"),
                                              rig.entries(), nproc);
        QVERIFY2(child.exitedWith0, qPrintable(child.output));
        const QString expected = nproc ? REFUSED : OUT_OF_MEMORY;
        QCOMPARE(child.lines, (QStringList{expected, expected}));
        QVERIFY(rig.log(0).isEmpty() && rig.log(1).isEmpty());
    }

    // A user's limits on 32 ports (ulimit -v, ulimit -n): the process ends
    // normally, every port is probed, and no lock file is left behind.
    // Without the arena cap, the probes following the address space and
    // one probe at a time on few descriptors, the first cases aborted
    // (std::bad_alloc in a probe, "GSlice: failed to allocate") and the
    // last reported every port "Too many open files" untried.
    void under_a_user_limit_data()
    {
        QTest::addColumn<QString>("limit");
        // What the programs map at start is about 50 MB: ulimit -v 400000,
        // 200000 and 60000.
        QTest::newRow("address space, 340 MB to spare") << "room=340";
        QTest::newRow("address space, 145 MB to spare") << "room=145";
        QTest::newRow("address space, 8 MB to spare") << "room=8";
        QTest::newRow("16 descriptors") << "files=16";
        QTest::newRow("20 descriptors") << "files=20";
        QTest::newRow("24 descriptors") << "files=24";
    }
    void under_a_user_limit()
    {
        QFETCH(QString, limit);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        if (limit.startsWith(QLatin1String("room")))
            QSKIP("the sanitizers' shadow memory does not go with an address space limit");
#endif
        std::vector<RigPort> ports;
        for (int i = 0; i < 32; ++i)
            ports.push_back(simulated(vln()));
        BenchRig rig(ports);
        const ChildScan child = scan_in_child(limit, rig.entries());
        QVERIFY2(child.exitedWith0, qPrintable(child.output));
        QStringList modules;
        for (int i = 0; i < 32; ++i)
            modules << MODULE;
        QCOMPARE(child.lines, modules);
        for (const PortEntry& e : rig.entries()) {
            const QString lock = port_lock_file(e.systemLocation);
            QFile file(lock);
            QVERIFY2(lock.isEmpty() || !file.open(QIODevice::ReadOnly) || lock_file_pid(file.readAll()) != child.pid,
                     qPrintable(lock));
        }
    }

    // A receiver that runs a nested event loop (a box, a processEvents) in
    // the middle of a delivery: every piece and report comes once and in
    // order, and finished() once at the end.
    void nested_event_loop_in_a_receiver_data()
    {
        QTest::addColumn<QString>("in");
        QTest::newRow("the first piece") << "piece 0 port";
        QTest::newRow("the first report") << "report 0";
        QTest::newRow("a progress") << "progress 1/4";
    }
    void nested_event_loop_in_a_receiver()
    {
        QFETCH(QString, in);
        BenchRig rig({simulated(vln("0")), simulated(vln("1")), simulated(vln("2")), simulated(vln("3"))});
        ScanRunner runner;
        QStringList events;
        int finished = 0;
        bool nested = false;
        const auto seen = [&](const QString& event) {
            events << event;
            if (event == in && !nested) {
                nested = true;
                // Long enough for every probe to end and hand over.
                QTest::qWait(400);
            }
        };
        connect(&runner, &ScanRunner::piece, this, [&](int i, const PortReport&, ReportPiece p) {
            seen(QStringLiteral("piece %1 %2").arg(i).arg(p == ReportPiece::PortRow ? "port" : "other"));
        });
        connect(&runner, &ScanRunner::portReport, this, [&](int i, const PortReport& r) {
            QCOMPARE(r.module->status.text, QString::number(i));
            seen(QStringLiteral("report %1").arg(i));
        });
        connect(&runner, &ScanRunner::progress, this,
                [&](int done, int total) { seen(QStringLiteral("progress %1/%2").arg(done).arg(total)); });
        connect(&runner, &ScanRunner::finished, this, [&] { ++finished; });
        runner.start(rig.entries());
        QTRY_VERIFY_WITH_TIMEOUT(finished > 0, 10000);
        QTest::qWait(50);
        QVERIFY(nested);
        QCOMPARE(finished, 1);
        QCOMPARE(events.filter(QStringLiteral("progress")),
                 (QStringList{"progress 1/4", "progress 2/4", "progress 3/4", "progress 4/4"}));
        const QStringList deliveries = events.filter(QRegularExpression(QStringLiteral("^(piece|report)")));
        QStringList expected;
        for (int i = 0; i < 4; ++i)
            expected << QStringLiteral("piece %1 port").arg(i) << QStringLiteral("piece %1 other").arg(i)
                     << QStringLiteral("report %1").arg(i);
        QCOMPARE(deliveries, expected);
        QCOMPARE(runner.reports().size(), 4);
    }

    // The first receiver of a report starts a new scan; the second still
    // gets the whole report it was meant to get (freed memory under ASan).
    void restart_by_a_receiver()
    {
        BenchRig rig({simulated(vln("first")), simulated(vln("second"))});
        ScanRunner runner;
        QStringList secondSaw;
        bool restarted = false, finished = false;
        connect(&runner, &ScanRunner::portReport, this, [&](int, const PortReport&) {
            if (!restarted) {
                restarted = true;
                runner.start({rig.entries().at(1)});
            }
        });
        connect(&runner, &ScanRunner::portReport, this, [&](int i, const PortReport& r) {
            secondSaw << QStringLiteral("%1 %2 %3").arg(i).arg(r.port.name, r.module->status.text);
        });
        connect(&runner, &ScanRunner::finished, this, [&] { finished = true; });
        runner.start(rig.entries());
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        QCOMPARE(secondSaw, (QStringList{QStringLiteral("0 %1 first").arg(rig.entries().at(0).name),
                                         QStringLiteral("0 %1 second").arg(rig.entries().at(1).name)}));
    }
};

QTEST_GUILESS_MAIN(TestRunnerPressure)
#include "tst_runner_pressure.moc"
