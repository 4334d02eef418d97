// The firmware update end to end with the stand-in vlnload: the dialogs and
// their texts, the loader's command line, the progress bar fed by the
// loader's output in each style, the result with the loader's reason, a
// loader that cannot be started, one that reads its input, a second update
// while one runs, closing the window during an update, and the slots
// without a sending action.
#include "toolrig.h"

#include "firmwaretarget.h"
#include "mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

using namespace tooltest;

namespace {

const QString FILE_DIALOG = QStringLiteral("file Select firmware file | ");
const QString FILTER = QStringLiteral(" | Firmware files (*.s19)");
const QString CONFIRM = QStringLiteral("box +0+0 [Yes* No] Do you really want to update with firmware ");
const QString RESULT = QStringLiteral("box +20+20 [Ok*] ");
// The module line of the records on COM2, CAN ID 3, that most cases use.
const QString ON_COM2 = QStringLiteral("\nModule: " TOOL_MODULE ", CAN ID 3, on COM2");

// Calls `seen` with every widget that is shown while it lives.
class ShowWatch : public QObject
{
public:
    explicit ShowWatch(std::function<void(QWidget*)> seen) : seen(std::move(seen)) { qApp->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType())
            seen(static_cast<QWidget*>(o));
        return false;
    }

private:
    std::function<void(QWidget*)> seen;
};

}  // namespace

class TestFirmwareUpdate : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir files;    // the firmware files
    QTemporaryDir workDir;  // the current directory
    QTemporaryDir emptyDir; // a PATH without the tools
    Standin standin;
    QString firmware;       // a firmware file whose path holds spaces

    QString make_file(const QString& relative)
    {
        const QString path = files.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("S00600004844521B\n");
        return path;
    }

    // Starts an update from an action with `record`, choosing `file` and
    // answering Yes, then the answers in `rest`. Returns the dialogs seen
    // (the first, the file dialog, only checked for its caption) once all
    // answers are used; `values` gets each value the progress bar takes.
    QStringList update(MainWindow& window, const device_stat& rec, const QString& file, QList<Answer> rest,
                       QList<int>* values = nullptr)
    {
        QList<Answer> answers{choose(file), click(QMessageBox::Yes)};
        answers += rest;
        DialogScript script(window, answers);
        action_for(window, rec, SLOT(getfilename()))->trigger();
        if (values) {
            if (QProgressDialog* p = progress_dialog())
                if (auto* bar = p->findChild<QProgressBar*>())
                    connect(bar, &QProgressBar::valueChanged, this, [values](int v) {
                        if (v >= 0)
                            *values << v;
                    });
        }
        if (!QTest::qWaitFor([&] { return script.done(); }, 20000))
            return QStringList{"timed out"} + script.seen;
        flush_deletions();
        QStringList seen = script.seen;
        if (!seen.isEmpty() && seen.first().startsWith(FILE_DIALOG))
            seen.first() = FILE_DIALOG;
        return seen;
    }

private slots:
    void initTestCase()
    {
        track_objects();
        QVERIFY(QDir::setCurrent(workDir.path()));
        firmware = make_file("dir with spaces/fw one.s19");
        set_path(standin_path());
    }

    void cleanup()
    {
        QCOMPARE(leftovers(), QString());
        set_path(standin_path());
        standin.forget();
    }

    void arguments_data()
    {
        QTest::addColumn<device_stat>("rec");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("target");
        QTest::newRow("port module, path with spaces")
            << record("ttyUSB0", 115200, 99, 0) << "dir with spaces/fw one.s19"
            << QStringList{"ttyUSB0", "115200", "99", "{file}", "0"} << "Module: " TOOL_MODULE ", on ttyUSB0";
        QTest::newRow("module behind a framed host at 500000")
            << record("COM3", 500000, 7, 1) << "fw.s19" << QStringList{"COM3", "500000", "7", "{file}", "1"}
            << "Module: " TOOL_MODULE ", CAN ID 7, on COM3";
        QTest::newRow("CAN ID 0") << record("pts/4", 115200, 0, 1) << "fw.s19"
                                  << QStringList{"pts/4", "115200", "0", "{file}", "1"}
                                  << "Module: " TOOL_MODULE ", CAN ID 0, on pts/4";
    }

    // The five arguments as a list, the tool found on PATH and started by
    // that path, and the confirmation ending with the path itself.
    void arguments()
    {
        QFETCH(device_stat, rec);
        QFETCH(QString, file);
        QFETCH(QStringList, args);
        QFETCH(QString, target);
        const QString path = make_file(file);
        args.replaceInStrings("{file}", path);
        standin.set("o100\\n");
        MainWindow window;
        window.show();
        const QStringList seen = update(window, rec, path, {click(QMessageBox::Ok)});
        QCOMPARE(seen, (QStringList{FILE_DIALOG, CONFIRM + path + "\n" + target,
                                    RESULT + "Firmware updated successfully | progress hidden"}));
        QCOMPARE(standin.lastRun(), QStringList{QString(STANDIN_DIR "/vlnload")} + args);
    }

    // The line that names the module, also for an action that carries no
    // module name.
    void module_line_data()
    {
        QTest::addColumn<device_stat>("rec");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::newRow("behind a host") << record("COM3", 500000, 7, 1) << "Ultrasentry"
                                       << "Module: Ultrasentry, CAN ID 7, on COM3";
        QTest::newRow("on the port") << record("ttyUSB0", 115200, 99, 0) << "PicoVln" << "Module: PicoVln, on ttyUSB0";
        QTest::newRow("no name, CAN ID 0") << record("pts/4", 115200, 0, 1) << "" << "Module: CAN ID 0, on pts/4";
        QTest::newRow("no name, on the port") << record("COM1", 115200, 99, 0) << "" << "Module: on COM1";
    }

    void module_line()
    {
        QFETCH(device_stat, rec);
        QFETCH(QString, name);
        QFETCH(QString, line);
        QCOMPARE(firmware_target(rec, name), line);
    }

    // Each dialog opens at the file chosen last; a cancelled one empties the
    // remembered path, so the next opens in the current directory.
    void file_dialog_start()
    {
        MainWindow window;
        window.show();
        QAction* action = action_for(window, record("COM1", 115200, 99, 0), SLOT(getfilename()));
        DialogScript script(window, {choose(firmware), click(QMessageBox::No), cancel(), cancel(), cancel()});
        for (int i = 0; i < 4; ++i)
            action->trigger();
        QVERIFY(script.done());
        const QString dir = QFileInfo(firmware).absolutePath();
        QCOMPARE(script.seen.mid(1), (QStringList{CONFIRM + firmware + "\nModule: " TOOL_MODULE ", on COM1",
                                                  FILE_DIALOG + dir + FILTER,
                                                  FILE_DIALOG + QDir::currentPath() + FILTER,
                                                  FILE_DIALOG + QDir::currentPath() + FILTER}));
        QVERIFY(standin.lastRun().isEmpty());
    }

    void confirmation_closed()
    {
        MainWindow window;
        window.show();
        DialogScript script(window, {choose(firmware), cancel()});
        action_for(window, record("COM1", 115200, 99, 0), SLOT(getfilename()))->trigger();
        QVERIFY(script.done());
        QCOMPARE(script.seen.size(), 2);
        QVERIFY(standin.lastRun().isEmpty());
        QVERIFY(!progress_dialog());
    }

    void progress_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QList<int>>("values");  // the bar's values after the start
        QTest::addColumn<QString>("atResult");   // the progress dialog when the result shows

        QTest::newRow("0, 5, 5 in reads of their own")
            << "o0\\n|s150|o5\\n|s150|o5\\n|s150" << QList<int>{5} << "progress 5";
        QTest::newRow("41 and 42 in one read give 42")
            << "o10\\n|s150|o41\\n42\\n|s150" << QList<int>{10, 42} << "progress 42";
        QTest::newRow("output without a number leaves the bar")
            << "o10\\n|s150|ogarbage\\n|s150|ox7 12abc -5 101\\n|s150" << QList<int>{10} << "progress 10";
        QTest::newRow("each read is taken on its own")
            << "o4|s150|o2\\n|s150" << QList<int>{4, 2} << "progress 2";
        QTest::newRow("a last number without a line end")
            << "o30\\n|s150|o60" << QList<int>{30, 60} << "progress 60";
        QTest::newRow("standard error is read as well") << "e25\\n|s150" << QList<int>{25} << "progress 25";
        QTest::newRow("100 hides the dialog before the end")
            << "o50\\n|s150|o100\\n|s150" << QList<int>{50, 100} << "progress hidden";
    }

    void progress()
    {
        QFETCH(QString, script);
        QFETCH(QList<int>, values);
        QFETCH(QString, atResult);
        standin.set(script);
        MainWindow window;
        window.show();
        QList<int> got;
        const QStringList seen = update(window, record("COM2", 115200, 3, 1), firmware, {click(QMessageBox::Ok)}, &got);
        QCOMPARE(seen, (QStringList{FILE_DIALOG, CONFIRM + firmware + ON_COM2,
                                    RESULT + "Firmware updated successfully | " + atResult}));
        QCOMPARE(got, values);
    }

    void exit_codes_data()
    {
        QTest::addColumn<QString>("exit");
        QTest::addColumn<QString>("output");  // after "20"
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << "0" << "" << "Firmware updated successfully";
        QTest::newRow("3") << "3" << "" << "Error in updating firmware 3";
        QTest::newRow("255") << "255" << "" << "Error in updating firmware 255";
        QTest::newRow("4 with the loader's reason")
            << "4" << "|oline 12: bad checksum\\n|o20\\n" << "Error in updating firmware 4: line 12: bad checksum";
        QTest::newRow("the success text keeps no reason") << "0" << "|odone\\n" << "Firmware updated successfully";
        QTest::newRow("a crash is no exit code")
            << "crash" << "|oflashing\\n" << "Error in updating firmware (the tool crashed)";
    }

    void exit_codes()
    {
        QFETCH(QString, exit);
        QFETCH(QString, output);
        QFETCH(QString, text);
        standin.set("o20\\n" + output + "|s100", exit);
        MainWindow window;
        window.show();
        const QStringList seen = update(window, record("COM2", 115200, 3, 1), firmware, {click(QMessageBox::Ok)});
        QCOMPARE(seen, (QStringList{FILE_DIALOG, CONFIRM + firmware + ON_COM2, RESULT + text + " | progress 20"}));
    }

    // The three ways a loader may write its numbers, each number a flushed
    // write of its own: each moves the bar while the loader runs.
    void loader_styles_data()
    {
        QTest::addColumn<QString>("after");  // what follows each number
        QTest::newRow("a line end") << "\\n";
        QTest::newRow("a blank") << " ";
        QTest::newRow("nothing") << "";
    }

    void loader_styles()
    {
        QFETCH(QString, after);
        standin.set(QStringLiteral("o10%1|s150|o20%1|s150|o30%1|w%2").arg(after, standin.gate()));
        MainWindow window;
        window.show();
        DialogScript script(window, {choose(firmware), click(QMessageBox::Yes), click(QMessageBox::Ok)});
        action_for(window, record("COM2", 115200, 3, 1), SLOT(getfilename()))->trigger();
        QProgressDialog* p = progress_dialog();
        QVERIFY(p);
        QList<int> values;
        connect(p->findChild<QProgressBar*>(), &QProgressBar::valueChanged, this, [&values](int v) { values << v; });
        QTRY_COMPARE(p->value(), 30);
        QCOMPARE(values, (QList<int>{10, 20, 30}));
        QVERIFY(standin.alive());
        standin.open_gate();
        QTRY_VERIFY(script.done());
        QCOMPARE(script.seen.last(), RESULT + "Firmware updated successfully | progress 30");
    }

    // The loader's input is closed at its start: one that reads it sees its
    // end instead of waiting for ever (the stand-in gives up after 5 s).
    void input_closed()
    {
        standin.set("r|o50\\n");
        MainWindow window;
        window.show();
        const QStringList seen = update(window, record("COM2", 115200, 3, 1), firmware, {click(QMessageBox::Ok)});
        QCOMPARE(seen.value(2), RESULT + "Firmware updated successfully | progress 50");
    }

    // The progress dialog as it is first shown: before the loader starts,
    // with its label, without a cancel button, 20 pixels right of and below
    // the window, with no parent and no modality.
    void progress_dialog_setup()
    {
        standin.set("o10\\n");
        MainWindow window;
        window.show();
        window.move(130, 70);
        QStringList atShow;
        ShowWatch watch([&](QWidget* w) {
            auto* p = qobject_cast<QProgressDialog*>(w);
            if (!p)
                return;
            QStringList buttons;
            for (QPushButton* b : p->findChildren<QPushButton*>())
                if (!b->isHidden())
                    buttons << b->text();
            const QPoint d = p->geometry().topLeft() - window.geometry().topLeft();
            atShow << QStringLiteral("%1 | buttons [%2] | +%3+%4 | parent %5 | modal %6 | loader %7")
                          .arg(p->labelText(), buttons.join(' '))
                          .arg(d.x())
                          .arg(d.y())
                          .arg(p->parent() ? "yes" : "no", p->windowModality() == Qt::NonModal ? "no" : "yes",
                               standin.lastRun().isEmpty() && live_objects("QProcess") == 0 ? "not started"
                                                                                            : "started");
        });
        const QStringList seen = update(window, record("COM2", 115200, 3, 1), firmware, {click(QMessageBox::Ok)});
        QCOMPARE(seen.value(2), RESULT + "Firmware updated successfully | progress 10");
        QCOMPARE(atShow, QStringList{"Updating firmware..." + ON_COM2 + " | buttons [] | +20+20 | parent no | modal no | loader not started"});
    }

    // Closing the window during an update asks first; No keeps the update,
    // Yes ends the loader and waits for it, and frees its dialog and process.
    void close_during_update()
    {
        standin.set("o10\\n|w" + standin.gate());
        MainWindow window;
        window.show();
        DialogScript script(window, {choose(firmware), click(QMessageBox::Yes), click(QMessageBox::No),
                                     click(QMessageBox::Yes)});
        action_for(window, record("COM2", 115200, 3, 1), SLOT(getfilename()))->trigger();
        QTRY_COMPARE(progress_dialog() ? progress_dialog()->value() : -2, 10);
        QVERIFY(standin.alive());

        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QVERIFY(standin.alive());
        QVERIFY(progress_dialog() && progress_dialog()->isVisible());

        QVERIFY(window.close());
        QVERIFY(script.done());
        const QString question = QStringLiteral(
            "box +0+0 [Yes No*] A firmware update is still running. Closing Sondex stops it and may leave the "
            "module without firmware. Close anyway? | progress 10");
        QCOMPARE(script.seen.mid(2), (QStringList{question, question}));
        QVERIFY(!standin.alive());
        QVERIFY(!progress_dialog());
        QCOMPARE(live_objects("QProcess"), 0);
        QTest::qWait(100);
        QCOMPARE(script.seen.size(), 4);  // no result box
    }

    // A window destroyed during an update takes its loader with it.
    void destroyed_during_update()
    {
        standin.set("o10\\n|w" + standin.gate());
        auto window = std::make_unique<MainWindow>();
        window->show();
        DialogScript script(*window, {choose(firmware), click(QMessageBox::Yes)});
        action_for(*window, record("COM2", 115200, 3, 1), SLOT(getfilename()))->trigger();
        QTRY_COMPARE(progress_dialog() ? progress_dialog()->value() : -2, 10);
        QVERIFY(standin.alive());
        window.reset();
        QVERIFY(!standin.alive());
        QVERIFY(!progress_dialog());
        QCOMPARE(live_objects("QProcess"), 0);
    }

    // A loader's -1 (as Windows reports it) arrives through the slot with its
    // minus sign; the loader itself is still running then.
    void negative_exit_code()
    {
        standin.set("o20\\n|w" + standin.gate());
        MainWindow window;
        window.show();
        DialogScript script(window, {choose(firmware), click(QMessageBox::Yes), click(QMessageBox::Ok)});
        action_for(window, record("COM2", 115200, 3, 1), SLOT(getfilename()))->trigger();
        QTRY_COMPARE(progress_dialog() ? progress_dialog()->value() : -2, 20);
        standin.open_gate();
        QMetaObject::invokeMethod(&window, "slot_finished_proc", Qt::DirectConnection, Q_ARG(int, -1));
        QVERIFY(script.done());
        QCOMPARE(script.seen.last(), RESULT + "Error in updating firmware -1 | progress 20");
        flush_deletions();
    }

    // Not found on PATH nor beside the test: started by its bare name, which
    // fails; the error box, then neither dialog nor process is left.
    void loader_not_found()
    {
        set_path({emptyDir.path()});
        MainWindow window;
        window.show();
        DialogScript script(window, {choose(firmware), click(QMessageBox::Yes), click(QMessageBox::Ok)});
        action_for(window, record("COM2", 115200, 3, 1), SLOT(getfilename()))->trigger();
        QVERIFY(script.done());
        QCOMPARE(script.seen.mid(1), (QStringList{CONFIRM + firmware + ON_COM2,
                                                  "box +0+0 [Ok*] Error in starting firmware update | progress 0"}));
        QVERIFY(!progress_dialog());
        QCOMPARE(live_objects("QProcess"), 0);
    }

    // While a loader runs, "Upgrade firmware" is turned away; the running
    // update keeps its dialog and goes on to its result.
    void second_update_refused()
    {
        standin.set("o10\\n|w" + standin.gate());
        MainWindow window;
        window.show();
        QAction* first = action_for(window, record("COM2", 115200, 3, 1), SLOT(getfilename()));
        QAction* second = action_for(window, record("COM5", 500000, 99, 0), SLOT(getfilename()));
        DialogScript script(window, {choose(firmware), click(QMessageBox::Yes), click(QMessageBox::Ok),
                                     click(QMessageBox::Ok)});
        first->trigger();
        QProgressDialog* running = progress_dialog();
        QVERIFY(running);
        QTRY_COMPARE(running->value(), 10);
        const QStringList firstRun = standin.lastRun();

        second->trigger();
        QCOMPARE(script.seen.size(), 3);
        QCOMPARE(script.seen.last(),
                 "box +0+0 [Ok*] A firmware update is already running. Wait until it has ended. | progress 10");
        QCOMPARE(progress_dialog(), running);
        QVERIFY(running->isVisible());
        QCOMPARE(live_objects("QProcess"), 1);
        QCOMPARE(standin.lastRun(), firstRun);

        standin.open_gate();
        QTRY_VERIFY_WITH_TIMEOUT(script.done(), 10000);
        QCOMPARE(script.seen.last(), RESULT + "Firmware updated successfully | progress 10");
        QCOMPARE(standin.lastRun().value(1), QString("COM2"));
    }

    // Invoked by name, with no action behind them, the slots do nothing.
    void without_sending_action_data()
    {
        QTest::addColumn<QString>("slot");
        for (const char* slot : {"getfilename", "changeID", "setI2C", "slot_read_output"})
            QTest::newRow(slot) << slot;
    }

    void without_sending_action()
    {
        QFETCH(QString, slot);
        MainWindow window;
        window.show();
        DialogScript script(window, {});
        QVERIFY(QMetaObject::invokeMethod(&window, slot.toLatin1().constData(), Qt::DirectConnection));
        QMetaObject::invokeMethod(&window, "slot_finished_proc", Qt::DirectConnection, Q_ARG(int, 0));
        QTest::qWait(100);
        QCOMPARE(script.seen, QStringList());
        QVERIFY(standin.lastRun().isEmpty());
    }
};

QTEST_MAIN(TestFirmwareUpdate)
#include "tst_firmware_update.moc"
