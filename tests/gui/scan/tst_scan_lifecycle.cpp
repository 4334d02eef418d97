// A scan's life: rows of earlier scans are gone, no scan runs nested, no row
// action can start while a scan runs, and the button tells what is going on.
#include "casetable.h"

#include "devicerows.h"
#include "portsource.h"
#include "scan.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>

using namespace scantest;

namespace {

// A framed KB3 host with a Vln and an Ultrasentry, a Vln on its own port and
// an empty port: labels, messages, buttons with one and two entries.
std::vector<CasePort> machine()
{
    sim::Port host = port_with("KB3 4.0", "host", "002", "Veltrinode", "KB3");
    host.framed = true;
    host.modules = {module(1, "Veltrinode 3.0", "vln"), module(2, "VeltrinodeA  0.2.1", "level", 0x01)};
    add_refusing_modules(host, other_ids({1, 2}));
    sim::Port empty;
    empty.attached = false;
    return {simulated(host), simulated(port_with("Veltrinode 2.0", "vln", "000")), simulated(empty)};
}

QPushButton* scan_button(MainWindow& w)
{
    return w.findChild<QPushButton*>();
}

}  // namespace

class TestScanLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void repeated_scans_leave_nothing_behind()
    {
        ScanRig rig(machine());
        MainWindow window;
        window.show();
        const int widgetsBefore = live_widgets();
        const int actionsBefore = live_actions();

        run_scan(window);
        const QStringList first = describe_rows(window);
        const int widgets = live_widgets();
        const int actions = live_actions();
        QCOMPARE(rowButtons.size(), 3);
        QVERIFY(widgets > widgetsBefore);
        // The entries of the three menus, and each menu's own action.
        QCOMPARE(actions - actionsBefore, 2 + 2 + 2 + 3);

        // Everything the first scan made, to see it go.
        QList<QPointer<QObject>> made;
        for (const auto& l : rowLabels) made << l.data();
        for (const auto& l : messageLabels) made << l.data();
        for (const auto& b : rowButtons) {
            made << b.data() << b->menu << b->firstAction << b->secondAction;
        }

        for (int i = 0; i < 3; ++i) {
            run_scan(window);
            QCOMPARE(describe_rows(window), first);
            QCOMPARE(live_widgets(), widgets);
            QCOMPARE(live_actions(), actions);
        }
        for (const QPointer<QObject>& o : made)
            QVERIFY(o.isNull());

        // A machine without ports: the previous rows go, none come.
        set_port_source([] { return QList<PortEntry>{}; });
        run_scan(window);
        QVERIFY(describe_rows(window).isEmpty());
        QVERIFY(rowLabels.isEmpty() && messageLabels.isEmpty() && rowButtons.isEmpty());
        QCOMPARE(live_widgets(), widgetsBefore);
        QCOMPARE(live_actions(), actionsBefore);
        QCOMPARE(scan_button(window)->text(), QStringLiteral("Scan ports"));
    }

    void rows_of_a_closed_window_are_not_touched()
    {
        ScanRig rig({simulated(port_with("Veltrinode 2.0", "vln", "000"))});
        {
            MainWindow first;
            run_scan(first);
            QCOMPARE(rowButtons.size(), 1);
        }  // its rows went with it
        MainWindow second;
        run_scan(second);
        QCOMPARE(describe_rows(second).size(), 3);
    }

    void scan_is_never_nested_and_locks_the_rows()
    {
        ScanRig rig(machine());
        MainWindow window;
        window.show();
        QPushButton* button = scan_button(window);
        QWidget* rows = rows_grid(window)->parentWidget();

        // Once, to have rows and buttons on screen when the next scan starts.
        run_scan(window);
        QVERIFY(!rowButtons.isEmpty());
        const QByteArray before0 = rig.received(0);

        int samples = 0, faults = 0, buttonsSeen = 0;
        QStringList texts;
        QTimer probe;
        probe.setInterval(5);
        connect(&probe, &QTimer::timeout, [&] {
            // Only while the scan runs: on a slow machine (ThreadSanitizer)
            // the timer can still come between the scan's end and the wait's
            // return, when the button is rightly enabled again.
            if (!scan_running()) {
                probe.stop();
                return;
            }
            ++samples;
            texts << button->text();
            if (button->isEnabled() || rows->isEnabled())
                ++faults;
            for (const auto& b : rowButtons) {
                ++buttonsSeen;
                if (b->isEnabled())
                    ++faults;
            }
            // Neither a click on the disabled button nor a direct call may
            // start a second scan.
            QTest::mouseClick(button, Qt::LeftButton);
            start_scan(window);
        });
        probe.start();
        QTest::mouseClick(button, Qt::LeftButton);  // pressed(), then clicked() starts the scan
        QVERIFY(wait_scan_end());
        probe.stop();

        QVERIFY(samples > 5);
        QVERIFY(buttonsSeen > 0);
        QCOMPARE(faults, 0);
        QVERIFY(texts.contains(QStringLiteral("scanning... Please wait.")));
        QCOMPARE(button->text(), QStringLiteral("Scan ports"));
        QVERIFY(button->isEnabled());
        QVERIFY(rows->isEnabled());
        for (const auto& b : rowButtons)
            QVERIFY(b->isEnabled());

        // Exactly one more scan's requests reached each port.
        QCOMPARE(rig.received(0).size(), 2 * before0.size());
        QCOMPARE(rig.received(1), QByteArray("QSF") + QByteArray("QSF"));
        QCOMPARE(rig.received(2), QByteArray("QQ"));
    }
};

QTEST_MAIN(TestScanLifecycle)
#include "tst_scan_lifecycle.moc"
