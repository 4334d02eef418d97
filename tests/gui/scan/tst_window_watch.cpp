// The window after its first scan: ports plugged in are probed alone and
// drawn in their place, ports pulled out stay greyed with "(unplugged)",
// come back and are probed again; a port pulled out in the middle of its
// probe; and "Scan ports" still rescans everything.
#include "casetable.h"
#include "changingports.h"

#include "devicerows.h"
#include "portwatch.h"
#include "portwatcher.h"
#include "threadstart.h"

#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

using namespace scantest;

namespace {

constexpr int INTERVAL_MS = 50;

sim::Port vln_port(const std::string& version)
{
    return port_with("Veltrinode " + version, "Vln " + version, "000");
}

// A framed host whose CAN reads come late: its probe takes seconds.
sim::Port slow_host()
{
    sim::Port kb3 = port_with("KB3 4.12", "KB3 Plus", "002");
    kb3.framed = true;
    kb3.modules = {module(0, "KB3 4.12", "KB3 host"), module(3, "Veltrinode 3.1.4", "Vln I/O extension")};
    add_refusing_modules(kb3, other_ids({0, 3}));
    kb3.faults.push_back(rule('r', sim::Fault::delay(150)));
    return kb3;
}

int queries(const ScanRig& rig, int port)
{
    return rig.received(port).count('Q');
}

// Every label and button of the rows, "+" for an enabled one and "-" for a
// disabled one, with the label's text.
QStringList enabled_rows()
{
    QStringList out;
    for (const QPointer<OpenerLabel>& l : rowLabels)
        out << (l->isEnabled() ? QStringLiteral("+") : QStringLiteral("-")) + l->text().trimmed();
    for (const QPointer<MyQToolButton>& b : rowButtons)
        out << (b->isEnabled() ? QStringLiteral("+button") : QStringLiteral("-button"));
    return out;
}

bool all_enabled()
{
    return enabled_rows().filter(QRegularExpression(QStringLiteral("^-"))).isEmpty();
}

}  // namespace

class TestWindowWatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { set_watch_interval(INTERVAL_MS); }

    // Nothing is watched before the first scan.
    void nothing_before_the_first_scan()
    {
        ScanRig rig({simulated(vln_port("1.0"))});
        ChangingPorts ports({});
        MainWindow window;
        window.show();
        ports.set(rig.entries({0}));
        QTest::qWait(4 * INTERVAL_MS);
        QVERIFY(describe_rows(window).isEmpty());
        QCOMPARE(queries(rig, 0), 0);
    }

    // Two ports plugged in at once, between two that were scanned: both
    // probed at once, drawn in port order, the others left alone; the
    // result is what a full scan draws.
    void ports_plugged_in_take_their_place()
    {
        ScanRig rig({simulated(vln_port("1.0")), simulated(vln_port("2.0")), simulated(slow_host()),
                     simulated(vln_port("4.0"))});
        ChangingPorts ports(rig.entries({0, 3}));
        MainWindow window;
        window.show();
        run_scan(window);
        QCOMPARE(rowLabels.size(), 4);

        ports.set(rig.entries({0, 1, 2, 3}));
        // Port 1's rows are drawn while port 2 (a slow host) is still probed.
        QTRY_VERIFY_WITH_TIMEOUT(queries(rig, 1) == 1 && queries(rig, 2) == 1, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(describe_rows(window).join('\n').contains(QStringLiteral("Vln 2.0")), 2000);
        QVERIFY(!rig.received(2).contains(info_read(3, true)));
        const QStringList midway = enabled_rows();
        QVERIFY2(midway.contains(QStringLiteral("-Port: ") + rig.name(2)), qPrintable(midway.join(", ")));
        QVERIFY2(midway.contains(QStringLiteral("+Port: ") + rig.name(1)), qPrintable(midway.join(", ")));
        QVERIFY2(midway.contains(QStringLiteral("+Port: ") + rig.name(0)), qPrintable(midway.join(", ")));

        QTRY_VERIFY_WITH_TIMEOUT(all_enabled() && rig.received(2).contains(info_read(3, true)), 15000);
        const QStringList watched = describe_rows(window);
        QCOMPARE(queries(rig, 0), 1);
        QCOMPARE(queries(rig, 3), 1);
        QVERIFY(watched.filter(QStringLiteral("FAULT")).isEmpty());

        run_scan(window);
        QCOMPARE(describe_rows(window), watched);
        for (int i = 0; i < rig.size(); ++i)
            QCOMPARE(queries(rig, i), 2);
    }

    void port_pulled_out_and_back()
    {
        ScanRig rig({simulated(vln_port("1.0")), simulated(vln_port("2.0"))});
        ChangingPorts ports(rig.entries({0, 1}));
        MainWindow window;
        window.show();
        run_scan(window);
        const QStringList scanned = describe_rows(window);

        ports.set(rig.entries({0}));
        const QString gone = QStringLiteral("\\nPort: %1 (unplugged)").arg(rig.name(1));
        QTRY_VERIFY_WITH_TIMEOUT(describe_rows(window).join('\n').contains(gone), 2000);
        QStringList expected = scanned;
        expected.replaceInStrings(QStringLiteral("\\nPort: ") + rig.name(1) + QStringLiteral(" |"), gone + QStringLiteral(" |"));
        QCOMPARE(describe_rows(window), expected);
        QCOMPARE(enabled_rows(), (QStringList{"+Port: " + rig.name(0), "+Vln", "-Port: " + rig.name(1) + " (unplugged)", "-Vln",
                                              "+button", "-button"}));
        QCOMPARE(queries(rig, 1), 1);

        ports.set(rig.entries({0, 1}));
        QTRY_COMPARE_WITH_TIMEOUT(describe_rows(window), scanned, 2000);
        QTRY_VERIFY(all_enabled());
        QCOMPARE(queries(rig, 1), 2);
        QCOMPARE(queries(rig, 0), 1);
    }

    // Pulled out in the middle of its probe: the probe ends before its next
    // request, the section reads unplugged, the GUI thread is not held.
    void port_pulled_out_mid_probe()
    {
        ScanRig rig({simulated(vln_port("1.0")), simulated(slow_host())});
        ChangingPorts ports(rig.entries({0}));
        MainWindow window;
        window.show();
        run_scan(window);
        ports.set(rig.entries({0, 1}));
        QTRY_VERIFY_WITH_TIMEOUT(rig.log(1).size() >= 5, 3000);

        QElapsedTimer clock;
        clock.start();
        ports.set(rig.entries({0}));
        const QString gone = QStringLiteral("\\nPort: %1 (unplugged)").arg(rig.name(1));
        QTRY_VERIFY_WITH_TIMEOUT(describe_rows(window).join('\n').contains(gone), 2000);
        // Loose, for a loaded machine: a stop that waited would take a request's waits on top.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(enabled_rows().contains(QStringLiteral("-Port: ") + rig.name(1) + QStringLiteral(" (unplugged)")));
        // One request's waits later nothing more is sent.
        QTest::qWait(900);
        const std::size_t sent = rig.log(1).size();
        QTest::qWait(700);
        QCOMPARE(rig.log(1).size(), sent);
        QVERIFY(sent < 3 + 15 + 2);
        QVERIFY(describe_rows(window).filter(QStringLiteral("FAULT")).isEmpty());
    }

    // The system refuses the watcher its thread: the rows area says that
    // nothing is watched, and nothing is.
    void watcher_thread_refused()
    {
        ScanRig rig({simulated(vln_port("1.0")), simulated(vln_port("2.0"))});
        ChangingPorts ports(rig.entries({0}));
        MainWindow window;
        window.show();
        // The scan's one probe gets its thread, the watcher none.
        int starts = 0;
        set_thread_refusal([&starts] { return ++starts > 1; });
        run_scan(window);
        set_thread_refusal({});
        QCOMPARE(starts, 2);
        const QStringList rows = describe_rows(window);
        QVERIFY2(rows.last().endsWith(QStringLiteral(" M ") + QString::fromLatin1(WATCH_REFUSED_TEXT) + QStringLiteral(" | ")),
                 qPrintable(rows.join('\n')));
        ports.set(rig.entries({0, 1}));
        QTest::qWait(6 * INTERVAL_MS);
        QCOMPARE(queries(rig, 1), 0);
        // The next scan, which finds the port, clears the message.
        run_scan(window);
        QVERIFY(describe_rows(window).filter(QString::fromLatin1(WATCH_REFUSED_TEXT)).isEmpty());
        QCOMPARE(queries(rig, 1), 1);
    }
};

QTEST_MAIN(TestWindowWatch)
#include "tst_window_watch.moc"
