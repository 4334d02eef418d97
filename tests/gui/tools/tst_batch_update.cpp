// "Upgrade all N NAME modules...": the entry where the window shows two or
// more modules of one model, the one file dialog and question, the loaders
// (one port's modules one after another, ports at once), the progress
// window, Stop, the result box, the close of the main window meanwhile, and
// the ports left alone until the end. The bench: two framed KB3 hosts (Vln
// at CAN IDs 3 and 5 with an Orbo at 4; a Vln at 7) and a Vln on a port of
// its own; the stand-in loader logs when each run starts and ends.
#include "toolrig.h"

#include "batchprogress.h"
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
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

using namespace tooltest;
using namespace scantest;

namespace {

constexpr int INTERVAL_MS = 50;

sim::Port host(const QList<std::pair<int, std::string>>& modules)
{
    sim::Port p = port_with("KB3 4.12", "KB3 Plus", "002");
    p.framed = true;
    QList<int> ids;
    for (const auto& m : modules) {
        p.modules.push_back(module(m.first, m.second, "m" + std::to_string(m.first)));
        ids << m.first;
    }
    add_refusing_modules(p, other_ids(ids));
    return p;
}

std::vector<CasePort> bench()
{
    return {simulated(host({{3, "Veltrinode 3.1.4"}, {4, "KB Ext_CANTHM 1.0"}, {5, "Veltrinode 3.1.4"}})),
            simulated(host({{7, "Veltrinode 3.1.4"}})),
            simulated(port_with("Veltrinode 2.0", "Vln 2.0", "000")),
            simulated(port_with("Veltrinode 2.0", "Vln 2.0", "000"))};
}

// The texts of a row menu as it opens.
QStringList opened(MyQToolButton* button)
{
    emit button->menu->aboutToShow();
    QStringList texts;
    for (QAction* a : button->menu->actions())
        texts << a->text();
    return texts;
}

void close_menu(MyQToolButton* button)
{
    emit button->menu->aboutToHide();
    QCoreApplication::processEvents();
}

// The batch entry of `button`'s menu, opened the second time (the first
// opening and closing must leave the entry working).
QAction* batch_entry(MyQToolButton* button)
{
    emit button->menu->aboutToShow();
    close_menu(button);
    emit button->menu->aboutToShow();
    const QList<QAction*> actions = button->menu->actions();
    return actions.size() > 1 && actions.at(1)->text().startsWith(QLatin1String("Upgrade all")) ? actions.at(1)
                                                                                                : nullptr;
}

BatchProgress* batch_window()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = dynamic_cast<BatchProgress*>(w))
            return p;
    return nullptr;
}

QStringList states()
{
    QStringList out;
    if (BatchProgress* p = batch_window())
        for (QLabel* l : p->findChildren<QLabel*>(QString::fromLatin1(BatchProgress::STATE_NAME)))
            out << l->text();
    return out;
}

struct Run {
    QStringList arguments;
    qint64 pid = 0, start = 0, end = 0;
};

QList<Run> runs(const QString& log)
{
    QList<Run> out;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QStringList w = QString::fromUtf8(line).split(QLatin1Char(' '));
        if (w.size() >= 4 && w[0] == QLatin1String("start"))
            out << Run{w.mid(4), w[2].toLongLong(), w[1].toLongLong(), 0};
        else if (w.size() == 3 && w[0] == QLatin1String("end"))
            for (Run& r : out)
                if (r.pid == w[2].toLongLong())
                    r.end = w[1].toLongLong();
    }
    return out;
}

const Run* run_of(const QList<Run>& all, const QString& port, const QString& canId)
{
    for (const Run& r : all)
        if (r.arguments.size() >= 3 && r.arguments[0] == port && r.arguments[2] == canId)
            return &r;
    return nullptr;
}

int queries(const ScanRig& rig, int port)
{
    return rig.received(port).count('Q');
}

}  // namespace

class TestBatchUpdate : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir files;
    Standin standin;
    QString firmware;
    QString log;

    // Scans the first three ports of `rig` in `window`.
    void scan(MainWindow& window)
    {
        window.show();
        run_scan(window);
        QCOMPARE(rowButtons.size(), 5);
    }

private slots:
    void initTestCase()
    {
        set_path(standin_path());
        set_watch_interval(INTERVAL_MS);
        firmware = files.filePath(QStringLiteral("fw one.s19"));
        QFile f(firmware);
        QVERIFY(f.open(QIODevice::WriteOnly));
        log = files.filePath(QStringLiteral("runs.log"));
        qputenv("STANDIN_LOG", QFile::encodeName(log));
    }

    void init()
    {
        QFile::remove(log);
        qunsetenv("STANDIN_EXIT_FOR");
        set_path(standin_path());
    }

    // Only a model with two or more modules shown gets the entry, greyed
    // rows do not count, and the menu is its own again once closed; the
    // report knows nothing of it.
    void entry_for_a_model_shown_twice_or_more()
    {
        ScanRig rig(bench());
        ChangingPorts ports(rig.entries({0, 1, 2}));
        MainWindow window;
        scan(window);
        MyQToolButton* vln3 = rowButtons.at(0);
        MyQToolButton* orbo = rowButtons.at(1);
        MyQToolButton* vlnPort = rowButtons.at(4);
        QCOMPARE(opened(vln3), (QStringList{"Upgrade firmware", "Upgrade all 4 Vln/CAN-THM+ modules...",
                                            "Change CAN ID"}));
        close_menu(vln3);
        QCOMPARE(vln3->menu->actions().size(), 2);
        QCOMPARE(opened(orbo), (QStringList{"Upgrade firmware", "Change CAN ID"}));
        close_menu(orbo);
        QCOMPARE(opened(vlnPort), (QStringList{"Upgrade firmware", "Upgrade all 4 Vln modules...", "Change CAN ID"}));
        close_menu(vlnPort);
        report_actions(&window)->copy_report();
        QVERIFY(!QApplication::clipboard()->text().contains(QLatin1String("Upgrade all")));

        // The port of the second host goes: its row is greyed and does not count.
        ports.set(rig.entries({0, 2}));
        QTRY_VERIFY(!rowButtons.at(3)->isEnabled());
        QCOMPARE(opened(vln3).value(1), QStringLiteral("Upgrade all 3 Vln/CAN-THM+ modules..."));
        close_menu(vln3);
        // Then the Vln on its port: one is left on the first bus... two.
        ports.set(rig.entries({0}));
        QTRY_VERIFY(!rowButtons.at(4)->isEnabled());
        QCOMPARE(opened(vln3).value(1), QStringLiteral("Upgrade all 2 Vln/CAN-THM+ modules..."));
        close_menu(vln3);
    }

    void results_data()
    {
        QTest::addColumn<QString>("exitFor");
        QTest::addColumn<bool>("loaderThere");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("all succeed") << QString() << true << QStringLiteral("Firmware updated successfully")
                                     << QStringList{"done", "done", "done", "done"};
        QTest::newRow("one fails") << QStringLiteral("3:5=3") << true
                                   << QStringLiteral("Firmware updated in 3 of 4 modules.\nFailed (1):\n"
                                                     "Vln/CAN-THM+, CAN ID 5, on %P0: Error in updating firmware 3")
                                   << QStringList{"done", "Error in updating firmware 3", "done", "done"};
        QTest::newRow("no loader") << QString() << false
                                   << QStringLiteral("Firmware updated in 0 of 4 modules.\nFailed (4):\n"
                                                     "Vln/CAN-THM+, CAN ID 3, on %P0: Error in starting firmware update\n"
                                                     "Vln/CAN-THM+, CAN ID 5, on %P0: Error in starting firmware update\n"
                                                     "Vln/CAN-THM+, CAN ID 7, on %P1: Error in starting firmware update\n"
                                                     "Vln, on %P2: Error in starting firmware update")
                                   << QStringList{"Error in starting firmware update", "Error in starting firmware update",
                                                  "Error in starting firmware update", "Error in starting firmware update"};
    }

    // One file dialog and one question for all; the five arguments of each
    // loader; one port's modules one after another, the ports at once; the
    // lines and the result box; the ports probed again afterwards.
    void results()
    {
        QFETCH(QString, exitFor);
        QFETCH(bool, loaderThere);
        QFETCH(QString, result);
        QFETCH(QStringList, lines);
        ScanRig rig(bench());
        ChangingPorts ports(rig.entries({0, 1, 2}));
        MainWindow window;
        scan(window);
        qputenv("STANDIN_EXIT_FOR", exitFor.toLocal8Bit());
        if (!loaderThere)
            set_path({QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
        standin.set(QStringLiteral("o0\\n|s150|o50\\n|s150|o100\\n"));

        QAction* entry = batch_entry(rowButtons.at(2));
        QVERIFY(entry);
        // The result box is answered here: the lines as they are while it
        // is shown, its place and its text.
        QStringList seenLines;
        QString resultSeen;
        QTimer resultBox;
        connect(&resultBox, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !box->button(QMessageBox::Ok) || !resultSeen.isEmpty())
                return;
            seenLines = states();
            const QPoint d = box->geometry().topLeft() - window.geometry().topLeft();
            resultSeen = QStringLiteral("+%1+%2 ").arg(d.x()).arg(d.y()) + box->text();
            box->button(QMessageBox::Ok)->click();
        });
        resultBox.start(20);
        DialogScript script(window, {choose(firmware), click(QMessageBox::Yes)});
        entry->trigger();
        close_menu(rowButtons.at(2));
        QTRY_VERIFY_WITH_TIMEOUT(!resultSeen.isEmpty(), 15000);
        resultBox.stop();
        QCOMPARE(seenLines, lines);
        QCOMPARE(resultSeen, "+20+20 " + rig.fill(result));
        QCOMPARE(script.seen.size(), 2);
        QVERIFY2(script.seen[0].startsWith("file Select firmware file | "), qPrintable(script.seen[0]));
        QVERIFY(script.seen[0].endsWith(" | Firmware files (*.s19)"));
        QCOMPARE(script.seen[1], rig.fill("box +0+0 [Yes No*] Do you really want to update these 4 modules\n"
                                          "Module: Vln/CAN-THM+, CAN ID 3, on %P0\n"
                                          "Module: Vln/CAN-THM+, CAN ID 5, on %P0\n"
                                          "Module: Vln/CAN-THM+, CAN ID 7, on %P1\n"
                                          "Module: Vln, on %P2\nwith firmware ") + firmware);

        if (loaderThere) {
            const QList<Run> all = runs(log);
            QCOMPARE(all.size(), 4);
            const Run* a3 = run_of(all, rig.name(0), "3");
            const Run* a5 = run_of(all, rig.name(0), "5");
            const Run* b7 = run_of(all, rig.name(1), "7");
            const Run* c = run_of(all, rig.name(2), "99");
            QVERIFY(a3 && a5 && b7 && c);
            // The log splits at blanks; the last run's own record keeps
            // each argument whole (the file's name has a blank).
            const QString space(QLatin1Char(' '));
            QCOMPARE(a3->arguments.join(space), (QStringList{rig.name(0), "115200", "3", firmware, "1"}).join(space));
            QCOMPARE(a5->arguments.join(space), (QStringList{rig.name(0), "115200", "5", firmware, "1"}).join(space));
            QCOMPARE(b7->arguments.join(space), (QStringList{rig.name(1), "115200", "7", firmware, "1"}).join(space));
            QCOMPARE(c->arguments.join(space), (QStringList{rig.name(2), "115200", "99", firmware, "0"}).join(space));
            QCOMPARE(standin.lastRun().size(), 6);
            QCOMPARE(standin.lastRun().at(4), firmware);
            QVERIFY2(a5->start >= a3->end, "one port's modules one after another");
            QVERIFY2(b7->start < a3->end && c->start < a3->end, "the ports at once");
        }
        QCOMPARE(batch_window(), static_cast<BatchProgress*>(nullptr));
        // The ports written are probed again; the rows come back enabled.
        QTRY_VERIFY_WITH_TIMEOUT(queries(rig, 0) == 2 && queries(rig, 1) == 2 && queries(rig, 2) == 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(rowButtons.size() == 5 && rowButtons.at(0)->isEnabled()
                                     && rowButtons.at(3)->isEnabled(), 10000);
        QVERIFY(window.findChild<QScrollArea*>()->widget()->isEnabled());
    }

    // While the modules are written nothing reaches a port: a scan and
    // another action are turned away, a port plugged in waits. Stop starts
    // no further module; the running loaders end by themselves.
    void stop_after_the_current_modules()
    {
        ScanRig rig(bench());
        ChangingPorts ports(rig.entries({0, 1, 2}));
        MainWindow window;
        scan(window);
        standin.set("o10\\n|w" + standin.gate() + "|o100\\n");
        const QString refused = QStringLiteral("box +0+0 [Ok*] A firmware update is already running. Wait until it has ended.");

        QAction* entry = batch_entry(rowButtons.at(0));
        QVERIFY(entry);
        DialogScript script(window, {choose(firmware), click(QMessageBox::Yes), click(QMessageBox::Ok),
                                     click(QMessageBox::Ok), click(QMessageBox::Ok)});
        entry->trigger();
        close_menu(rowButtons.at(0));
        QTRY_COMPARE_WITH_TIMEOUT(states(), (QStringList{"10 %", "waiting", "10 %", "10 %"}), 10000);
        QVERIFY(!window.findChild<QPushButton*>()->isEnabled());

        QMetaObject::invokeMethod(&window, "scan_ports");
        QTRY_COMPARE(script.seen.size(), 3);
        QCOMPARE(script.seen[2], refused);
        rowButtons.at(1)->menu->actions().first()->trigger();  // the Orbo's own update
        QTRY_COMPARE(script.seen.size(), 4);
        QCOMPARE(script.seen[3], refused);
        ports.set(rig.entries({0, 1, 2, 3}));
        QTest::qWait(6 * INTERVAL_MS);
        for (int port = 0; port < 4; ++port)
            QCOMPARE(queries(rig, port), port < 3 ? 1 : 0);

        QPushButton* stop = nullptr;
        for (QPushButton* b : batch_window()->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Stop after the current modules"))
                stop = b;
        QVERIFY(stop);
        stop->click();
        QCOMPARE(states(), (QStringList{"10 %", "not started", "10 %", "10 %"}));
        QVERIFY(!stop->isEnabled());
        QTest::qWait(100);
        QCOMPARE(runs(log).size(), 3);
        standin.open_gate();
        QTRY_VERIFY_WITH_TIMEOUT(script.done(), 10000);
        QCOMPARE(script.seen[4].section(QLatin1String(" | "), 0, 0),
                 rig.fill("box +20+20 [Ok*] Firmware updated in 3 of 4 modules.\nNot started (1):\n"
                          "Vln/CAN-THM+, CAN ID 5, on %P0"));
        const QList<Run> all = runs(log);
        QCOMPARE(all.size(), 3);
        QVERIFY(!run_of(all, rig.name(0), "5"));
        for (const Run& r : all)
            QVERIFY2(r.end > 0, "a loader ends by itself");
        // Afterwards the port that came is probed, and those written again.
        QTRY_VERIFY_WITH_TIMEOUT(queries(rig, 0) == 2 && queries(rig, 1) == 2 && queries(rig, 2) == 2
                                     && queries(rig, 3) == 1, 10000);
    }

    // Closing the main window asks; No changes nothing. On Yes the window
    // goes, no further module starts, the progress window stays until the
    // running loaders have ended, and then the program's event loop ends.
    void close_during_the_updates()
    {
        ScanRig rig(bench());
        ChangingPorts ports(rig.entries({0, 1, 2}));
        MainWindow window;
        scan(window);
        standin.set("o10\\n|w" + standin.gate() + "|o100\\n");
        const QString question = QStringLiteral(
            "box +0+0 [Yes No*] 3 firmware updates are running. Sondex will close when they have ended; no "
            "further module starts. Close then?");

        QAction* entry = batch_entry(rowButtons.at(0));
        QVERIFY(entry);
        DialogScript script(window, {choose(firmware), click(QMessageBox::Yes), click(QMessageBox::No),
                                     click(QMessageBox::Yes)});
        entry->trigger();
        close_menu(rowButtons.at(0));
        QTRY_COMPARE_WITH_TIMEOUT(states(), (QStringList{"10 %", "waiting", "10 %", "10 %"}), 10000);

        QVERIFY(!window.close());
        QCOMPARE(script.seen.value(2), question);
        QVERIFY(window.isVisible());
        QCOMPARE(states(), (QStringList{"10 %", "waiting", "10 %", "10 %"}));

        QVERIFY(window.close());
        QCOMPARE(script.seen.value(3), question);
        QVERIFY(!window.isVisible());
        QVERIFY(batch_window() && batch_window()->isVisible());
        QCOMPARE(states(), (QStringList{"10 %", "not started", "10 %", "10 %"}));
        batch_window()->close();
        QVERIFY2(batch_window()->isVisible(), "the progress window stays while loaders run");

        QTimer::singleShot(200, this, [this] { standin.open_gate(); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, this, [] { QCoreApplication::exit(7); });
        watchdog.start(15000);
        QCOMPARE(QApplication::exec(), 0);
        watchdog.stop();
        QVERIFY(!batch_window() || !batch_window()->isVisible());
        QCOMPARE(script.seen.size(), 4);
        const QList<Run> all = runs(log);
        QCOMPARE(all.size(), 3);
        for (const Run& r : all)
            QVERIFY2(r.end > 0, "a loader ends by itself");
    }
};

QTEST_MAIN(TestBatchUpdate)
#include "tst_batch_update.moc"
