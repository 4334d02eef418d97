// ScanRunner::request_stop(): it returns at once, the running probes end
// before their next request and close their ports, the ports not started
// are left out, and finished() still comes.
#include "enginerig.h"

#include "scanrunner.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace enginetest;

namespace {

// A framed host whose CAN reads come late: its listing takes seconds.
sim::Port slow_host()
{
    sim::Port p = port_with("KB3 4.12", "KB3 Plus", "002");
    p.framed = true;
    p.modules = {module(3, "Veltrinode 3.1.4", "Vln")};
    p.faults.push_back(rule('r', sim::Fault::delay(150)));
    return p;
}

}  // namespace

class TestRunnerRequestStop : public QObject
{
    Q_OBJECT

private slots:
    void stops_without_waiting()
    {
        BenchRig rig({simulated(slow_host()), simulated(slow_host()), simulated(port_with("Veltrinode 3.1.4"))});
        const int threads = thread_count(), fds = fd_count();
        ScanRunner runner;
        runner.set_limit(2);
        QStringList reports;
        bool finished = false;
        connect(&runner, &ScanRunner::portReport,
                [&](int index, const PortReport& r) { reports << QStringLiteral("%1 %2").arg(index).arg(r.port.name); });
        connect(&runner, &ScanRunner::finished, [&] { finished = true; });
        runner.start(rig.entries());
        QTest::qWait(700);

        QElapsedTimer clock;
        clock.start();
        runner.request_stop();
        QVERIFY2(clock.elapsed() < 50, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(runner.running());
        QTRY_VERIFY_WITH_TIMEOUT(finished, 3000);
        QVERIFY2(clock.elapsed() < 1600, qPrintable(QString::number(clock.elapsed())));

        // The two that ran, as far as they got; the third never started.
        QCOMPARE(reports, (QStringList{"0 " + rig.entries().at(0).name, "1 " + rig.entries().at(1).name}));
        QCOMPARE(runner.total(), 2);
        QVERIFY(rig.received(2).isEmpty());
        QVERIFY(rig.log(0).filter(QStringLiteral("table=15")).size() < 15);
        QVERIFY(back_to(threads, fds));
    }

    void nothing_to_stop()
    {
        ScanRunner runner;
        runner.request_stop();
        bool finished = false;
        connect(&runner, &ScanRunner::finished, [&] { finished = true; });
        runner.start({});
        runner.request_stop();
        QTRY_VERIFY(finished);
        runner.request_stop();
        QVERIFY(!runner.running());
    }
};

QTEST_GUILESS_MAIN(TestRunnerRequestStop)
#include "tst_runner_request_stop.moc"
