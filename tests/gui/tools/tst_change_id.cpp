// The CAN ID change with the stand-in vlnident: the dialogs for each kind of
// record, the tool's command line, and the result for each way a run ends.
#include "toolrig.h"

#include "mainwindow.h"

#include <QAction>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(QList<tooltest::Answer>)

using namespace tooltest;

namespace {
const QString SUCCESS = QStringLiteral("box +0+0 [Ok*] CAN ID changed successfully. Scan ports to update display.");
}

class TestChangeId : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir emptyDir;
    Standin standin;

    // The window lives only for this call. The dialogs are answered while `trigger()` runs, so the
    // list is read straight after it without waiting.
    QStringList change(const device_stat& rec, QList<Answer> answers)
    {
        MainWindow window;
        window.show();
        DialogScript script(window, answers);
        action_for(window, rec, SLOT(changeID()))->trigger();
        QStringList seen = script.seen;
        // An answer that no dialog took leaves an extra entry, which matches no expected dialog
        // text.
        if (!script.done())
            seen << "answers left";
        return seen;
    }

private slots:
    void initTestCase()
    {
        track_objects();
        set_path(standin_path());
    }

    void cleanup()
    {
        QCOMPARE(leftovers(), QString());
        set_path(standin_path());
        // Cases that must not reach the tool expect `lastRun()` to be empty, so a run recorded by
        // an earlier case has to go.
        standin.forget();
    }

    void dialogs_and_arguments_data()
    {
        QTest::addColumn<device_stat>("rec");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QStringList>("args");

        // With ID 99 the prompt names no old ID and starts at 1, yet 99 still goes to the tool as
        // its third argument.
        QTest::newRow("module on the port (99)")
            << record("ttyUSB0", 115200, 99, 0) << 4
            << QStringList{"input Change CAN ID | Change ID to: | 1 in 1..14",
                           "box +0+0 [Yes* No] Do you really want to change ID to 4?"}
            << QStringList{"ttyUSB0", "115200", "99", "4", "0"};
        QTest::newRow("CAN ID 5, chosen again")
            << record("COM3", 500000, 5, 1) << 5
            << QStringList{"input Change CAN ID | Change ID from 5 to: | 5 in 1..14",
                           "box +0+0 [Yes* No] Do you really want to change ID from 5 to 5?"}
            << QStringList{"COM3", "500000", "5", "5", "1"};
        // The old ID 0 lies below the range 1..14, so the input starts at 1, while the question
        // and the tool still get 0.
        QTest::newRow("CAN ID 0 starts at 1")
            << record("pts/3", 115200, 0, 1) << 2
            << QStringList{"input Change CAN ID | Change ID from 0 to: | 1 in 1..14",
                           "box +0+0 [Yes* No] Do you really want to change ID from 0 to 2?"}
            << QStringList{"pts/3", "115200", "0", "2", "1"};
        // Entering 15 gives 14 in both the question and the tool's fourth argument.
        QTest::newRow("a choice above 14 is held at 14")
            << record("COM3", 115200, 14, 1) << 15
            << QStringList{"input Change CAN ID | Change ID from 14 to: | 14 in 1..14",
                           "box +0+0 [Yes* No] Do you really want to change ID from 14 to 14?"}
            << QStringList{"COM3", "115200", "14", "14", "1"};
    }

    void dialogs_and_arguments()
    {
        QFETCH(device_stat, rec);
        QFETCH(int, choice);
        QFETCH(QStringList, dialogs);
        QFETCH(QStringList, args);
        standin.set("o5\\n");
        const QStringList seen = change(rec, {enter(choice), click(QMessageBox::Yes), click(QMessageBox::Ok)});
        QCOMPARE(seen, dialogs + QStringList{SUCCESS});
        // The first entry of a recorded run is the tool's own path; the arguments follow it.
        QCOMPARE(standin.lastRun(), QStringList{QString(STANDIN_DIR "/vlnident")} + args);
    }

    // An action without a record runs with an empty port and zero numbers.
    void action_without_record()
    {
        standin.set("");
        MainWindow window;
        window.show();
        auto* action = new QAction(QStringLiteral("bare"), &window);
        connect(action, SIGNAL(triggered()), &window, SLOT(changeID()));
        DialogScript script(window, {enter(1), click(QMessageBox::Yes), click(QMessageBox::Ok)});
        action->trigger();
        QVERIFY(script.done());
        // The prompt says "from 0" although the last argument is 0 as for the port module: the
        // wording follows the ID 99, not that flag.
        QCOMPARE(script.seen.value(0), QStringLiteral("input Change CAN ID | Change ID from 0 to: | 1 in 1..14"));
        QCOMPARE(standin.lastRun().mid(1), (QStringList{"", "0", "0", "1", "0"}));
    }

    void outcome_data()
    {
        QTest::addColumn<QString>("exit");
        QTest::addColumn<bool>("toolThere");
        QTest::addColumn<QString>("result");
        QTest::newRow("exit 0") << "0" << true << SUCCESS;
        QTest::newRow("exit 1, with the tool's last line")
            << "1" << true << "box +0+0 [Ok*] Error in changing CAN ID (exit code 1): working";
        QTest::newRow("crash") << "crash" << true << "box +0+0 [Ok*] Error in changing CAN ID (the tool crashed)";
        QTest::newRow("tool missing") << "0" << false << "box +0+0 [Ok*] Error in changing CAN ID";
    }

    void outcome()
    {
        QFETCH(QString, exit);
        QFETCH(bool, toolThere);
        QFETCH(QString, result);
        // The tool writes "working" whenever it runs, but just the exit code 1 case shows it in
        // the result.
        standin.set("s50|eworking\\n", exit);
        // A path holding nothing but an empty directory makes the start fail, so the result has
        // neither exit code nor reason.
        if (!toolThere)
            set_path({emptyDir.path()});
        const QStringList seen =
            change(record("COM3", 115200, 5, 1), {enter(7), click(QMessageBox::Yes), click(QMessageBox::Ok)});
        QCOMPARE(seen.value(2), result);
        QCOMPARE(seen.size(), 3);
        QCOMPARE(standin.lastRun().isEmpty(), !toolThere);
    }

    void stops_before_the_tool_data()
    {
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("ID dialog cancelled") << QList<Answer>{cancel()} << 1;
        QTest::newRow("confirmation answered No") << QList<Answer>{enter(3), click(QMessageBox::No)} << 2;
        // Closing the question counts as No: the tool is not started.
        QTest::newRow("confirmation closed") << QList<Answer>{enter(3), cancel()} << 2;
    }

    void stops_before_the_tool()
    {
        QFETCH(QList<Answer>, answers);
        QFETCH(int, dialogs);
        const QStringList seen = change(record("COM3", 115200, 5, 1), answers);
        QCOMPARE(seen.size(), dialogs);
        QVERIFY(standin.lastRun().isEmpty());
    }
};

QTEST_MAIN(TestChangeId)
#include "tst_change_id.moc"
