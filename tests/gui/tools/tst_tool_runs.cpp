// The blocking tool runs of the CAN ID change and the I2C address setting,
// with stand-ins for both tools: the window keeps painting during a run and
// is busy meanwhile, the busy dialog's Stop with its question, and a tool
// that reads its input.
#include "toolrig.h"

#include "mainwindow.h"

#include <QAction>
#include <QElapsedTimer>
#include <QPushButton>
#include <QtTest>

using namespace tooltest;

namespace {

// One of the two slots, with its texts.
struct ToolSlot {
    const char* slot;
    QString input;
    QString question;
    QString busy;
    QString success;
    QString failure;
};

const ToolSlot& change_id()
{
    static const ToolSlot s{SLOT(changeID()), "input Change CAN ID | Change ID from 5 to: | 5 in 1..14",
                            "box +0+0 [Yes* No] Do you really want to change ID from 5 to 4?",
                            "busy +0+0 Changing CAN ID... [Stop]",
                            "box +0+0 [Ok*] CAN ID changed successfully. Scan ports to update display.",
                            "box +0+0 [Ok*] Error in changing CAN ID"};
    return s;
}

const ToolSlot& set_i2c()
{
    static const ToolSlot s{SLOT(setI2C()), "input Set I2C address | Set I2C address to: | 1 in 1..12",
                            "box +0+0 [Yes* No] Do you really want to set the I2C address to 4?",
                            "busy +0+0 Setting I2C address... [Stop]",
                            "box +0+0 [Ok*] I2C address set successfully. Power cycle the device to activate.",
                            "box +0+0 [Ok*] Error in setting I2C address"};
    return s;
}

const QString STOP_QUESTION =
    QStringLiteral("box +0+0 [Yes No*] Stop the tool? The module may be left half-configured.");

// Counts the paint events of a widget while it lives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget& w) { w.installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

QPushButton* scan_button(MainWindow& window)
{
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Scan ports"))
            return b;
    return nullptr;
}

}  // namespace

Q_DECLARE_METATYPE(const ToolSlot*)

class TestToolRuns : public QObject
{
    Q_OBJECT

private:
    Standin standin;

    void add_slot_rows()
    {
        QTest::addColumn<const ToolSlot*>("tool");
        QTest::newRow("CAN ID change") << &change_id();
        QTest::newRow("I2C address") << &set_i2c();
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
        standin.forget();
    }

    // During a 3 s run the window repaints, its timers tick, and its scan
    // button and rows are disabled; afterwards they are enabled again.
    void window_paints_during_a_run()
    {
        standin.set("s3000");
        MainWindow window;
        window.show();
        QPushButton* scan = scan_button(window);
        QVERIFY(scan);
        PaintCounter paints(window);
        int ticks = 0;
        int busyTicks = 0;
        qint64 longestGap = 0;
        QElapsedTimer sinceTick;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] {
            if (sinceTick.isValid())
                longestGap = std::max(longestGap, sinceTick.restart());
            else
                sinceTick.start();
            ++ticks;
            if (!scan->isEnabled())
                ++busyTicks;
            window.update();
        });
        DialogScript script(window, {enter(4), click(QMessageBox::Yes), click(QMessageBox::Ok)});
        QElapsedTimer run;
        run.start();
        timer.start(50);
        action_for(window, record("COM3", 115200, 5, 1), change_id().slot)->trigger();
        const qint64 took = run.elapsed();
        timer.stop();
        QVERIFY(script.done());
        QCOMPARE(script.seen.last(), change_id().success);
        QVERIFY2(took >= 3000, qPrintable(QString::number(took)));
        // About 60 ticks; a blocked event loop gives one.
        QVERIFY2(ticks >= 30, qPrintable(QString::number(ticks)));
        QVERIFY2(busyTicks >= 30, qPrintable(QString::number(busyTicks)));
        QVERIFY2(paints.count >= 20, qPrintable(QString::number(paints.count)));
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        QVERIFY(scan->isEnabled());
    }

    // Stop asks first; No lets the tool run on, Yes ends it and waits for
    // it, and the result says it was stopped.
    void stop_data() { add_slot_rows(); }
    void stop()
    {
        QFETCH(const ToolSlot*, tool);
        standin.set("w" + standin.gate());
        MainWindow window;
        window.show();
        DialogScript script(window, {enter(4), click(QMessageBox::Yes), tooltest::stop(), click(QMessageBox::No),
                                     tooltest::stop(), click(QMessageBox::Yes), click(QMessageBox::Ok)});
        QElapsedTimer run;
        run.start();
        action_for(window, record("COM3", 115200, 5, 1), tool->slot)->trigger();
        QVERIFY(script.done());
        QCOMPARE(script.seen, (QStringList{tool->input, tool->question, tool->busy, STOP_QUESTION, tool->busy,
                                           STOP_QUESTION, tool->failure + " (stopped)"}));
        QVERIFY(standin.pid() > 0);
        QVERIFY(!standin.alive());
        QVERIFY2(run.elapsed() < 20000, "the tool was not stopped");
    }

    // A tool that ends while the stop question is shown: its own result.
    void ends_during_the_stop_question()
    {
        standin.set("w" + standin.gate());
        MainWindow window;
        window.show();
        QTimer opener;
        connect(&opener, &QTimer::timeout, this, [&] {
            if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())
                && static_cast<QMessageBox*>(QApplication::activeModalWidget())->text().startsWith("Stop"))
                standin.open_gate();
        });
        opener.start(10);
        DialogScript script(window, {enter(4), click(QMessageBox::Yes), tooltest::stop(), click(QMessageBox::Yes),
                                     click(QMessageBox::Ok)});
        // The answer waits until the tool has ended.
        action_for(window, record("COM3", 115200, 5, 1), change_id().slot)->trigger();
        QVERIFY(script.done());
        QCOMPARE(script.seen.mid(3, 1), QStringList{STOP_QUESTION});
        const QString last = script.seen.last();
        // Either the tool ended before the Yes (its success) or the Yes came
        // first (stopped); never a hang, never both.
        QVERIFY2(last == change_id().success || last == change_id().failure + " (stopped)", qPrintable(last));
        QVERIFY(!standin.alive());
    }

    // The tool's input is closed at its start.
    void input_closed_data() { add_slot_rows(); }
    void input_closed()
    {
        QFETCH(const ToolSlot*, tool);
        standin.set("r");
        MainWindow window;
        window.show();
        DialogScript script(window, {enter(4), click(QMessageBox::Yes), click(QMessageBox::Ok)});
        action_for(window, record("COM3", 115200, 5, 1), tool->slot)->trigger();
        QVERIFY(script.done());
        QCOMPARE(script.seen.last(), tool->success);
    }

    // A tool that writes a lot and then says why it failed.
    void reason_after_much_output()
    {
        standin.set("o" + QString(4000, 'x') + "\\n" + QString("0123456789\\n").repeated(2000) +
                        "|oCAN ID 4 taken\\n|o\\n",
                    "2");
        MainWindow window;
        window.show();
        DialogScript script(window, {enter(4), click(QMessageBox::Yes), click(QMessageBox::Ok)});
        action_for(window, record("COM3", 115200, 5, 1), change_id().slot)->trigger();
        QVERIFY(script.done());
        QCOMPARE(script.seen.last(), change_id().failure + " (exit code 2): CAN ID 4 taken");
    }
};

QTEST_MAIN(TestToolRuns)
#include "tst_tool_runs.moc"
