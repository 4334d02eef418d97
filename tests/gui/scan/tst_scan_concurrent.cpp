// The window's scan with every port probed at once: the same rows as one
// port after the other, drawn in port order as they come, a window that
// keeps handling events meanwhile, and a window closed mid-scan.
#include "casetable.h"

#include "devicerows.h"
#include "enginerig.h"
#include "scan.h"

#include <QElapsedTimer>
#include <QMoveEvent>
#include <QPointer>

#include <algorithm>

using namespace scantest;

namespace {

// The rows with the ports' names as %P<n>, so that two benches compare.
QStringList generic(QStringList rows, const ScanRig& rig)
{
    QList<int> order;
    for (int i = 0; i < rig.size(); ++i)
        order << i;
    // Longest names first: pts/1 is the start of pts/12.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return rig.name(a).size() > rig.name(b).size(); });
    for (QString& row : rows)
        for (int i : order)
            row.replace(rig.name(i), QStringLiteral("%P%1").arg(i));
    return rows;
}

// A framed host whose 'S' reply comes in pieces (slow), and a Vln (fast).
std::vector<CasePort> slow_then_fast()
{
    sim::Port host = port_with("KB3 4.0", "host", "002", "Veltrinode", "KB3");
    host.framed = true;
    host.modules = {module(1, "Veltrinode 3.0", "vln"), module(2, "VeltrinodeA  0.2.1", "level", 0x01)};
    add_refusing_modules(host, other_ids({1, 2}));
    host.faults.push_back(rule('S', sim::Fault::split(6, 60)));
    return {simulated(host), simulated(port_with("Veltrinode 2.0", "vln", "000"))};
}

// The texts of the row labels and messages drawn so far, in grid order.
QStringList drawn_texts(MainWindow& window)
{
    QStringList out;
    for (const QString& line : describe_rows(window))
        if (!line.contains(QLatin1String(" button: ")))
            out << line.section(QLatin1String(" | "), 0, 0);
    return out;
}

}  // namespace

class TestScanConcurrent : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { set_scan_limit(SCAN_PROBES_AT_ONCE); }

    // Every shipped bench, on a fresh bench each time: the rows after a scan
    // of all ports at once equal those of one port after the other, as data
    // (texts, tooltips, fonts, grid rows, buttons, entries, slots, records),
    // and so do the requests each port received.
    void same_rows_as_one_after_the_other_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* const* f = enginetest::SHIPPED_BENCHES; *f; ++f)
            QTest::newRow(*f) << QString::fromLatin1(*f);
    }
    void same_rows_as_one_after_the_other()
    {
        QFETCH(QString, file);
        QStringList rows[2];
        QList<QStringList> logs[2];
        const int limits[2] = {1, SCAN_PROBES_AT_ONCE};
        for (int pass = 0; pass < 2; ++pass) {
            ScanRig rig(bench_file(file));
            MainWindow window;
            window.show();
            set_scan_limit(limits[pass]);
            run_scan(window);
            rows[pass] = generic(describe_rows(window), rig);
            for (int i = 0; i < rig.size(); ++i)
                logs[pass] << log_lines(rig, i);
        }
        QVERIFY(!rows[0].isEmpty());
        QCOMPARE(rows[1], rows[0]);
        QCOMPARE(logs[1], logs[0]);
    }

    // The slow first port's rows come first and as they come; the fast
    // second port's rows wait for them. At every moment the rows on screen
    // are the start of the final rows.
    void rows_in_port_order_as_they_come()
    {
        ScanRig rig(slow_then_fast());
        MainWindow window;
        window.show();
        QList<QStringList> seen;
        QTimer sampler;
        sampler.setInterval(5);
        connect(&sampler, &QTimer::timeout, [&] {
            const QStringList now = drawn_texts(window);
            if (seen.isEmpty() || seen.last() != now)
                seen << now;
        });
        sampler.start();
        run_scan(window);
        sampler.stop();
        const QStringList final = drawn_texts(window);
        QCOMPARE(final, rig.fill(QStringList{"1 L bold \\nPort: %P0", "2 L KB3", "3 L CAN ID 01: Vln/CAN-THM+",
                                             "4 L CAN ID 02: Ultrasentry", "5 L bold \\nPort: %P1", "6 L Vln"}));
        for (const QStringList& s : seen)
            QCOMPARE(s, final.mid(0, s.size()));
        // Drawn in steps: the first port's rows before the second port's.
        QVERIFY2(seen.size() >= 3, qPrintable(QString::number(seen.size())));
        QVERIFY(std::any_of(seen.begin(), seen.end(), [](const QStringList& s) { return s.size() == 1; }));
    }

    // During a scan a 10 ms timer keeps ticking, and a move of the window is
    // handled at once.
    void window_responds_during_a_scan()
    {
        ScanRig rig(slow_then_fast());
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        struct MoveWatch : QObject {
            int moves = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Move && scan_running())
                    ++moves;
                return false;
            }
        } watch;
        window.installEventFilter(&watch);

        QElapsedTimer sinceTick;
        qint64 longest = 0;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.restart());
            ++ticks;
        });
        sinceTick.start();
        ticker.start();
        QElapsedTimer scan;
        scan.start();
        start_scan(window);
        QVERIFY(scan_running());
        QTest::qWait(200);
        const QPoint from = window.pos();
        window.move(from + QPoint(40, 30));
        QTRY_VERIFY(watch.moves > 0);
        QVERIFY(scan_running());
        QVERIFY(wait_scan_end());
        ticker.stop();
        // Generous bounds for a loaded machine; the goal (50 ms) is measured
        // by the benchmark.
        QVERIFY2(longest < 250, qPrintable(QString::number(longest)));
        QVERIFY2(ticks > scan.elapsed() / 10 / 4, qPrintable(QString::number(ticks)));
    }

    // A window closed and deleted mid-scan ends its probes: no crash, no
    // thread or descriptor left, and the next window scans as usual.
    void window_closed_mid_scan()
    {
        ScanRig rig(slow_then_fast());
        const int threads = enginetest::thread_count();
        const int fds = enginetest::fd_count();
        auto* window = new MainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<MainWindow> guard(window);
        window->show();
        start_scan(*window);
        QTest::qWait(300);
        QVERIFY(scan_running());
        QVERIFY(!rowLabels.isEmpty());
        window->close();
        QTRY_VERIFY(guard.isNull());
        QVERIFY(!scan_running());
        QVERIFY2(enginetest::back_to(threads, fds),
                 qPrintable(QStringLiteral("threads %1 -> %2, fds %3 -> %4")
                                .arg(threads).arg(enginetest::thread_count()).arg(fds).arg(enginetest::fd_count())));

        MainWindow next;
        next.show();
        run_scan(next);
        QCOMPARE(drawn_texts(next).size(), 6);
    }
};

QTEST_MAIN(TestScanConcurrent)
#include "tst_scan_concurrent.moc"
