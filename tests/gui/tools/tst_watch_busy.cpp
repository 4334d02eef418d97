// The window's watch of the ports while a firmware update holds it busy: a
// port plugged in waits and receives nothing until the update has ended,
// and so does the updated module's own port when it is pulled out and comes
// back (a module that restarts after its update); both are probed then.
// Meanwhile the report gives the waiting port as not probed.
#include "toolrig.h"

#include "changingports.h"
#include "devicerows.h"
#include "mainwindow.h"
#include "portwatch.h"
#include "reportactions.h"
#include "scanrig.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QtTest>

using namespace tooltest;
using namespace scantest;

namespace {

constexpr int INTERVAL_MS = 50;

int queries(const ScanRig& rig, int port)
{
    return rig.received(port).count('Q');
}

}  // namespace

class TestWatchBusy : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir files;
    Standin standin;

private slots:
    void initTestCase()
    {
        set_path(standin_path());
        set_watch_interval(INTERVAL_MS);
    }

    void ports_wait_for_the_update()
    {
        const QString firmware = files.filePath("fw.s19");
        QFile f(firmware);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        ScanRig rig({simulated(port_with("Veltrinode 2.0", "Vln 2.0", "000")),
                     simulated(port_with("Veltrinode 3.0", "Vln 3.0", "000"))});
        ChangingPorts ports({rig.entry(0)});
        MainWindow window;
        window.show();
        run_scan(window);
        QCOMPARE(rowButtons.size(), 1);
        QAction* upgrade = rowButtons.first()->menu->actions().first();
        QCOMPARE(upgrade->text(), QStringLiteral("Upgrade firmware"));

        standin.set("o10\\n|w" + standin.gate());
        DialogScript script(window, {choose(firmware), click(QMessageBox::Yes), click(QMessageBox::Ok)});
        upgrade->trigger();
        QTRY_COMPARE(progress_dialog() ? progress_dialog()->value() : -2, 10);

        // Plugged in; then the module's own port goes and comes back.
        ports.set({rig.entry(0), rig.entry(1)});
        QTest::qWait(4 * INTERVAL_MS);
        ports.set({rig.entry(1)});
        QTest::qWait(4 * INTERVAL_MS);
        QTRY_VERIFY(rowLabels.first()->text().endsWith(QStringLiteral(" (unplugged)")));
        ports.set({rig.entry(0), rig.entry(1)});
        QTest::qWait(6 * INTERVAL_MS);
        QCOMPARE(queries(rig, 0), 1);
        QCOMPARE(queries(rig, 1), 0);
        QCOMPARE(rowLabels.size(), 2);
        // The report says so: the module's port as the window shows it, and
        // the port that waits for its probe in its place.
        report_actions(&window)->copy_report();
        QCOMPARE(QApplication::clipboard()->text(),
                 rig.fill(QStringLiteral("Port: %P0 (unplugged)\n    Simulated port Sim\n"
                                         "  Vln [Upgrade firmware, Change CAN ID]\n    Vln 2.0\n"
                                         "\nPort: %P1 (not probed)\n    Simulated port Sim\n")));

        standin.open_gate();
        QTRY_VERIFY_WITH_TIMEOUT(script.done(), 10000);
        QVERIFY(script.seen.last().contains("Firmware updated successfully"));
        QTRY_VERIFY_WITH_TIMEOUT(queries(rig, 0) == 2 && queries(rig, 1) == 1 && rowLabels.size() == 4, 3000);
        QTRY_VERIFY(rowButtons.size() == 2 && rowButtons[0]->isEnabled() && rowButtons[1]->isEnabled());
        QCOMPARE(rowLabels.first()->text(), QStringLiteral("\nPort: ") + rig.name(0));
        QCOMPARE(rowLabels.at(2)->text(), QStringLiteral("\nPort: ") + rig.name(1));
    }
};

QTEST_MAIN(TestWatchBusy)
#include "tst_watch_busy.moc"
