// The runner: the same requests and reports as one port after the other,
// reports in port order, faults that stay on their own port, 64 ports with
// at most 32 probes at a time, a stop in the middle, and no thread or file
// descriptor left behind; as many probes at once as the descriptors allow,
// on small stacks. An open that blocks for seconds is held by the open64 of
// heldopen.h, as a Bluetooth serial port's open does; the same open64 notes
// the stack size of the thread that opens a chosen device.
#include "enginerig.h"
#include "heldopen.h"

#include "openfailure.h"
#include "probe.h"
#include "probelimit.h"
#include "rowmodel.h"
#include "scanrunner.h"
#include "sparelimit.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QtTest>

#include <string>

using namespace enginetest;

namespace {

sim::Port vln(const std::string& status = "Vln I/O extension")
{
    return port_with("Veltrinode 3.1.4", status, "000");
}

sim::Port faulty(sim::Port p, char command, sim::Fault fault)
{
    p.faults.push_back(rule(command, std::move(fault)));
    return p;
}

using sparelimit::SpareDescriptors;

struct Baseline {
    int threads = thread_count();
    int fds = fd_count();
};

// The pid of a process that has ended, for a stale lock file.
qint64 ended_pid()
{
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    ended.waitForStarted();
    const qint64 pid = ended.processId();
    ended.waitForFinished();
    return pid;
}

}  // namespace

class TestScanRunner : public QObject
{
    Q_OBJECT

private slots:
    // Every shipped bench, probed all at once and one port after the other,
    // each on a fresh bench: the same commands at the same line speeds on
    // every port, the same reports and the same rows.
    void same_as_one_after_the_other_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* const* f = SHIPPED_BENCHES; *f; ++f)
            QTest::newRow(*f) << QString::fromLatin1(*f);
    }
    void same_as_one_after_the_other()
    {
        QFETCH(QString, file);
        const sim::BenchConfig config = shipped(qPrintable(file));
        std::vector<RigPort> ports;
        for (const sim::Port& p : config.ports)
            ports.push_back(simulated(p));

        QList<QStringList> logs[2];
        QList<QByteArray> bytes[2];
        QList<QStringList> reports[2], rows[2];
        const int limits[2] = {1, SCAN_PROBES_AT_ONCE};
        for (int pass = 0; pass < 2; ++pass) {
            BenchRig rig(ports);
            const Delivery d = run(rig.entries(), limits[pass]);
            QVERIFY(d.finished);
            QCOMPARE(d.reports.size(), rig.size());
            for (int i = 0; i < rig.size(); ++i) {
                logs[pass] << rig.log(i);
                bytes[pass] << rig.received(i);
                // The names differ between the benches (other ptys): compare without them.
                PortReport r = d.reports.at(i);
                r.port.name = r.port.systemLocation = QStringLiteral("P");
                reports[pass] << report_lines(r);
                QStringList rowText = row_lines(r);
                rows[pass] << rowText;
            }
        }
        for (int i = 0; i < logs[0].size(); ++i) {
            QCOMPARE(logs[1].at(i), logs[0].at(i));
            QCOMPARE(bytes[1].at(i).toHex(' '), bytes[0].at(i).toHex(' '));
            QCOMPARE(reports[1].at(i), reports[0].at(i));
            QCOMPARE(rows[1].at(i), rows[0].at(i));
        }
    }

    // A slow first port (a late reply) and a fast second one: the second
    // ends first, but its pieces wait until the first is delivered. The
    // reply comes whole after its delay: pieces a few ms short of the quiet
    // gap apart would be cut wherever a loaded machine lets one come late.
    void later_ports_wait_for_earlier_ones()
    {
        BenchRig rig({simulated(faulty(kb3_vln_ultrasentry(), 'S', sim::Fault::delay(400))), simulated(vln())});
        const Delivery d = run(rig.entries());
        QVERIFY(d.finished);
        const QStringList expected = {
            "piece 0 port", "progress 1/2", "piece 0 name", "piece 0 can", "piece 0 can", "report 0",
            "piece 1 port", "piece 1 name", "report 1",     "progress 2/2",
        };
        // The second port's end is reported as it happens, before the first's rows.
        const int secondEnded = d.events.indexOf(QStringLiteral("progress 1/2"));
        const int firstDelivered = d.events.indexOf(QStringLiteral("report 0"));
        QVERIFY2(secondEnded >= 0 && secondEnded < firstDelivered, qPrintable(d.events.join(", ")));
        QStringList withoutProgress = d.events.filter(QRegularExpression(QStringLiteral("^(piece|report)")));
        QStringList expectedOrder = expected.filter(QRegularExpression(QStringLiteral("^(piece|report)")));
        QCOMPARE(withoutProgress, expectedOrder);
        QCOMPARE(d.reports.at(0).port.name, rig.entries().at(0).name);
        QCOMPARE(d.reports.at(1).port.name, rig.entries().at(1).name);
        QCOMPARE(d.reports.at(1).module->name, QStringLiteral("Vln"));
    }

    // A fault keeps to its own port: the ports beside it get the same
    // requests and reports as without it, the scan takes no longer than its
    // slowest port, and nothing is left behind.
    void faults_stay_on_their_port_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("a port that streams data") << 0;
        QTest::newRow("a port that vanishes mid-reply") << 1;
        QTest::newRow("a port that cannot be opened") << 2;
        QTest::newRow("a port whose open blocks for 3 s") << 3;
    }
    void faults_stay_on_their_port()
    {
        QFETCH(int, fault);
        RigPort bad;
        switch (fault) {
        case 0:
            bad = simulated(faulty(vln(), 'Q', sim::Fault::stream()));
            break;
        case 1:
            // 5 bytes of the reply to 'S' ("KB3 Plus"), then the port is gone.
            bad = simulated(faulty(kb3_vln_ultrasentry(), 'S', sim::Fault::vanish(0, 5)));
            break;
        case 2:
            bad = missing();
            break;
        case 3:
            bad = simulated(vln());
            break;
        }
        // The faulty port between two good ones.
        const std::vector<RigPort> good = {simulated(kb3_vln_ultrasentry()), simulated(vln())};
        QStringList aloneLogs[2], aloneReports[2];
        qint64 aloneMs = 0;
        {
            BenchRig rig(good);
            const Delivery d = run(rig.entries());
            QVERIFY(d.finished);
            aloneMs = d.ms;
            for (int i = 0; i < 2; ++i) {
                aloneLogs[i] = rig.log(i);
                PortReport r = d.reports.at(i);
                r.port.name = r.port.systemLocation = QStringLiteral("P");
                aloneReports[i] = report_lines(r);
            }
        }

        BenchRig rig({good[0], bad, good[1]});
        const Baseline before;
        if (fault == 3)
            block_open_of(rig.entries().at(1).systemLocation, 3000);
        const int blockedBefore = held_opens();
        const Delivery d = run(rig.entries());
        block_open_of(QString(), 0);
        QVERIFY(d.finished);
        QCOMPARE(d.reports.size(), 3);
        for (int i : {0, 2}) {
            QCOMPARE(rig.log(i), aloneLogs[i / 2]);
            PortReport r = d.reports.at(i);
            r.port.name = r.port.systemLocation = QStringLiteral("P");
            QCOMPARE(report_lines(r), aloneReports[i / 2]);
        }
        const PortReport& b = d.reports.at(1);
        switch (fault) {
        case 0:
            QCOMPARE(b.outcome, ScanOutcome::UnknownDevice);
            break;
        case 1:
            // What came before the port went, and then the port's loss.
            QCOMPARE(b.outcome, ScanOutcome::PortLost);
            QCOMPARE(b.module->status.text, QStringLiteral("KB3 P"));
            QVERIFY(b.can.isEmpty());
            QCOMPARE(row_lines(b).last(), QStringLiteral("M Port lost during the scan | (none)"));
            break;
        case 2:
            QCOMPARE(b.outcome, ScanOutcome::CantOpen);
            QVERIFY(!b.error.isEmpty());
            break;
        case 3:
            QCOMPARE(held_opens() - blockedBefore, 1);
            QCOMPARE(b.outcome, ScanOutcome::Module);
            // The good ports were probed meanwhile: both ended while the
            // open was held (the third port's end comes before the second's).
            QVERIFY2(d.events.indexOf(QStringLiteral("progress 2/3")) < d.events.indexOf(QStringLiteral("piece 1 name")),
                     qPrintable(d.events.join(", ")));
            break;
        }
        // No longer than the slowest port: the host's listing, or a stream's
        // capped replies, or the held open with a Vln's three queries. The
        // two runs are timed at different moments of a machine that may be
        // loaded: half as long again and a second more, which a port held up
        // behind the faulty one would still exceed.
        const qint64 slowest = fault == 3 ? std::max<qint64>(aloneMs, 3000 + 300) : aloneMs;
        QVERIFY2(d.ms < slowest * 3 / 2 + 1000 + 4000 * (fault == 0),
                 qPrintable(QStringLiteral("%1 ms, alone %2 ms").arg(d.ms).arg(aloneMs)));
        QVERIFY2(back_to(before.threads, before.fds),
                 qPrintable(QStringLiteral("threads %1 -> %2, fds %3 -> %4")
                                .arg(before.threads).arg(thread_count()).arg(before.fds).arg(fd_count())));
    }

    // 64 ports at once: every report arrives, never more than 32 probes at a
    // time, and no descriptor or thread stays.
    void sixty_four_ports()
    {
        std::vector<RigPort> ports;
        for (int i = 0; i < 64; ++i)
            ports.push_back(simulated(vln("Vln " + std::to_string(i))));
        BenchRig rig(ports);
        const Baseline before;
        const Delivery d = run(rig.entries());
        QVERIFY(d.finished);
        QCOMPARE(d.reports.size(), 64);
        for (int i = 0; i < 64; ++i) {
            QCOMPARE(d.reports.at(i).port.name, rig.entries().at(i).name);
            QCOMPARE(d.reports.at(i).outcome, ScanOutcome::Module);
            QCOMPARE(d.reports.at(i).module->status.text, QStringLiteral("Vln %1").arg(i));
            QCOMPARE(rig.log(i), (QStringList{"Q@115200", "S@115200", "F@115200"}));
        }
        // All at once: the descriptors allow it.
        QCOMPARE(d.mostAtOnce, 64);
        QVERIFY2(back_to(before.threads, before.fds), qPrintable(QString::number(fd_count())));
    }

    // The probes at once follow the descriptors that the process may still
    // open. While one probe's descriptors are free, the ports are probed
    // one at a time, however little the reserve for the rest of the
    // program leaves; with less than that, no thread is started that could
    // abort the process for want of its wake-up descriptor, and every port
    // is reported without being tried, saying what is short (not "Too many
    // open files": no open failed).
    void probes_at_once_follow_the_free_descriptors_data()
    {
        QTest::addColumn<int>("spare");
        QTest::addColumn<int>("atOnce");
        QTest::newRow("room for 4 probes") << DESCRIPTOR_RESERVE + 4 * PROBE_DESCRIPTORS << 4;
        QTest::newRow("room for 1 probe beside the reserve") << DESCRIPTOR_RESERVE + PROBE_DESCRIPTORS << 1;
        QTest::newRow("only the reserve free") << DESCRIPTOR_RESERVE << 1;
        QTest::newRow("one probe's descriptors free") << PROBE_DESCRIPTORS << 1;
        QTest::newRow("less than one probe's") << PROBE_DESCRIPTORS - 1 << 0;
        QTest::newRow("no descriptor free") << 0 << 0;
    }
    void probes_at_once_follow_the_free_descriptors()
    {
        QFETCH(int, spare);
        QFETCH(int, atOnce);
        std::vector<RigPort> ports;
        for (int i = 0; i < 12; ++i)
            ports.push_back(simulated(vln("Vln " + std::to_string(i))));
        BenchRig rig(ports);
        const Baseline before;
        Delivery d;
        {
            const SpareDescriptors limit(spare);
            d = run(rig.entries());
        }
        QVERIFY(d.finished);
        QCOMPARE(d.reports.size(), 12);
        QCOMPARE(d.mostAtOnce, atOnce);
        for (int i = 0; i < 12; ++i) {
            const PortReport& r = d.reports.at(i);
            if (atOnce > 0) {
                QCOMPARE(r.outcome, ScanOutcome::Module);
                QCOMPARE(r.module->status.text, QStringLiteral("Vln %1").arg(i));
            } else {
                QCOMPARE(outcome_name(r.outcome), "cant-probe");
                QCOMPARE(r.error, QString::fromLatin1(NO_DESCRIPTORS_TEXT));
                QCOMPARE(row_lines(r).mid(1), QStringList{QStringLiteral("M %1 | (none)").arg(NO_DESCRIPTORS_TEXT)});
                QVERIFY(rig.log(i).isEmpty());
            }
        }
        QVERIFY(back_to(before.threads, before.fds));
    }

    // A probe whose allocation fails (Qt throws std::bad_alloc, here from
    // the open of the port's lock file or of the device) reports its port
    // "Can't probe: out of memory" and leaves no lock file behind; the other
    // ports are probed as ever, and the scan ends. A stale lock of another
    // process, which the failed open never got to, stays as it was.
    void probe_out_of_memory_data()
    {
        QTest::addColumn<bool>("lockFile");
        QTest::addColumn<bool>("staleLock");
        QTest::newRow("the lock file's open") << true << false;
        QTest::newRow("the lock file's open, a stale lock there") << true << true;
        QTest::newRow("the device's open") << false << false;
    }
    void probe_out_of_memory()
    {
#if defined(__SANITIZE_ADDRESS__)
        // Qt's SerialPort library is built without exceptions: the throw
        // skips its clean-ups and leaks its QLockFile, which LeakSanitizer
        // reports at the end (by frames that it cannot name).
        QSKIP("a throw through QSerialPort::open leaks Qt's QLockFile");
#endif
        QFETCH(bool, lockFile);
        QFETCH(bool, staleLock);
        BenchRig rig({simulated(vln("Vln 0")), simulated(vln("Vln 1")), simulated(vln("Vln 2"))});
        const PortEntry& failing = rig.entries().at(1);
        // QSerialPort's lock file of the port: LCK..pts_N.
        const QString lockName = QStringLiteral("LCK..") + QString(failing.name).replace(QLatin1Char('/'), QLatin1Char('_'));
        const QString staleLockPath = QStringLiteral("/var/lock/") + lockName;
        const QByteArray staleContents = QByteArray::number(ended_pid()) + "\nsondex\nhost\n";
        const auto removeStale = qScopeGuard([&] {
            if (staleLock)
                QFile::remove(staleLockPath);
        });
        if (staleLock) {
            QFile stale(staleLockPath);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write(staleContents);
        }
        const Baseline before;
        fail_open_of(lockFile ? QStringLiteral("/") + lockName : failing.systemLocation);
        const Delivery d = run(rig.entries());
        fail_open_of(QString());
        QVERIFY(d.finished);
        QCOMPARE(d.reports.size(), 3);
        QCOMPARE(d.reports.at(0).outcome, ScanOutcome::Module);
        QCOMPARE(d.reports.at(2).outcome, ScanOutcome::Module);
        const PortReport& r = d.reports.at(1);
        QCOMPARE(outcome_name(r.outcome), "cant-probe");
        QCOMPARE(r.error, QStringLiteral("Can't probe: out of memory"));
        QCOMPARE(row_lines(r).mid(1), QStringList{QStringLiteral("M Can't probe: out of memory | (none)")});
        QVERIFY(rig.log(1).isEmpty());
        // No lock file of ours is left. One of another process may be (a
        // stale one of an earlier pty of that number, which the failed open
        // never got to remove); it is read and closed before the count.
        const QString lock = port_lock_file(failing.systemLocation);
        {
            QFile f(lock);
            QVERIFY2(lock.isEmpty() || !f.open(QIODevice::ReadOnly)
                         || lock_file_pid(f.readAll()) != QCoreApplication::applicationPid(),
                     qPrintable(lock));
        }
        if (staleLock) {
            QFile stale(staleLockPath);
            QVERIFY2(stale.open(QIODevice::ReadOnly) && stale.readAll() == staleContents,
                     "the stale lock of another process was changed");
        }
        QVERIFY(back_to(before.threads, before.fds));
    }

    // A probe whose open finds no descriptor free gives the system's reason.
    void open_without_a_free_descriptor_gives_the_system_reason()
    {
        BenchRig rig({simulated(vln())});
        PortReport r;
        {
            const SpareDescriptors limit(0);
            r = probe_port(rig.entries().at(0));
        }
        // The reason names the path that was tried.
        const QString reason = rig.entries().at(0).systemLocation + QStringLiteral(": Too many open files");
        QCOMPARE(outcome_name(r.outcome), "cant-open");
        QCOMPARE(r.error, reason);
        QCOMPARE(r.messages.size(), 1);
        QCOMPARE(r.messages.at(0).text, QStringLiteral("Can't open ") + rig.entries().at(0).name);
        QCOMPARE(r.messages.at(0).tooltip, std::optional<QString>(reason));
    }

    // A probe thread runs on a small stack, not the default 8 MiB.
    void probe_threads_have_small_stacks()
    {
        BenchRig rig({simulated(vln())});
        measure_stack_of(rig.entries().at(0).systemLocation);
        const Delivery d = run(rig.entries());
        measure_stack_of(QString());
        QVERIFY(d.finished);
        QCOMPARE(d.reports.at(0).outcome, ScanOutcome::Module);
        // The size read back may include the thread's static TLS, which
        // ThreadSanitizer's runtime makes some 400 KiB larger.
        QVERIFY2(measured_stack() > 0 && measured_stack() < 2 * static_cast<long long>(PROBE_STACK_BYTES),
                 qPrintable(QString::number(measured_stack())));
    }

    void one_at_a_time()
    {
        BenchRig rig({simulated(vln()), simulated(vln()), simulated(vln())});
        const Delivery d = run(rig.entries(), 1);
        QVERIFY(d.finished);
        QCOMPARE(d.mostAtOnce, 1);
        QCOMPARE(d.events.filter(QStringLiteral("progress")),
                 (QStringList{"progress 1/3", "progress 2/3", "progress 3/3"}));
    }

    void no_ports()
    {
        const Delivery d = run({});
        QVERIFY(d.finished);
        QVERIFY(d.events.isEmpty());
    }

    // A runner that goes in the middle of a scan (also one held in an open)
    // ends its probes first: no thread, no descriptor, no late signal.
    void stop_in_the_middle_data()
    {
        QTest::addColumn<bool>("heldOpen");
        QTest::newRow("probing") << false;
        QTest::newRow("held in an open") << true;
    }
    void stop_in_the_middle()
    {
        QFETCH(bool, heldOpen);
        // Hosts whose every bus read comes 120 ms late: their listing takes
        // some 6 s, far longer than any stop may.
        const sim::Port slowHost = faulty(kb3_vln_ultrasentry(), 'r', sim::Fault::delay(120));
        BenchRig rig({simulated(slowHost), simulated(slowHost), simulated(vln())});
        const Baseline before;
        if (heldOpen)
            block_open_of(rig.entries().at(2).systemLocation, 2000);
        QElapsedTimer stopping;
        {
            auto runner = std::make_unique<ScanRunner>();
            int pieces = 0;
            connect(runner.get(), &ScanRunner::piece, [&] { ++pieces; });
            runner->start(rig.entries());
            QTest::qWait(700);
            QVERIFY(runner->running());
            QTRY_VERIFY_WITH_TIMEOUT(pieces > 0, 3000);
            stopping.start();
            runner.reset();
        }
        const qint64 stopMs = stopping.elapsed();
        block_open_of(QString(), 0);
        // At most one request's waits (1.5 s), or what is left of the held
        // open (1.3 s), with room for a loaded machine; the rest of the scan
        // would take seconds more.
        QVERIFY2(stopMs < (heldOpen ? 3500 : 3000), qPrintable(QString::number(stopMs)));
        QVERIFY(back_to(before.threads, before.fds));
        // The bus listing stopped: no host got all 15 signature reads.
        QVERIFY(rig.log(0).filter(QStringLiteral("table=15")).size() < 15);
    }

    // start() while a scan runs begins anew: only the new scan's reports come.
    void start_again_while_running()
    {
        BenchRig rig({simulated(kb3_vln_ultrasentry()), simulated(vln())});
        ScanRunner runner;
        QStringList reports;
        bool finished = false;
        connect(&runner, &ScanRunner::portReport, [&](int i, const PortReport&) { reports << QString::number(i); });
        connect(&runner, &ScanRunner::finished, [&] { finished = true; });
        runner.start(rig.entries());
        QTest::qWait(300);
        runner.start({rig.entries().at(1)});
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        QCOMPARE(reports, QStringList{"0"});
        QCOMPARE(runner.reports().size(), 1);
        QCOMPARE(runner.reports().at(0).port.name, rig.entries().at(1).name);
    }
};

QTEST_GUILESS_MAIN(TestScanRunner)
#include "tst_scan_runner.moc"
