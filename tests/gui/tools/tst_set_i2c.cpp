// The I2C address setting end to end: setI2C() runs the real vlnaddr on a
// simulated port, and the module's table 16 shows what it did.
#include "toolrig.h"

#include "mainwindow.h"
#include "scanrig.h"

#include <QAction>
#include <QTemporaryDir>
#include <QtTest>

using namespace tooltest;

namespace {

// DialogScript records each dialog as one line, and end_to_end() compares it whole, so a changed
// title, label, start value or range in the address dialog breaks that test.
const QString INPUT = QStringLiteral("input Set I2C address | Set I2C address to: | 1 in 1..12");
// After the exit code comes the reason text for code 3, in the form "failed (exit code N): reason"
// that outcome_text() builds.
const QString NO_MODULE = QStringLiteral(
    "box +0+0 [Ok*] Error in setting I2C address (exit code 3): the CAN ID is not within 1..14, or no whole "
    "signature came from that CAN ID (no answer, or a short one)");
const QString SUCCESS =
    QStringLiteral("box +0+0 [Ok*] I2C address set successfully. Power cycle the device to activate.");
constexpr int MODULE_ID = 3;

// One port with a single module on it, at MODULE_ID. The record handed to the window must name the
// same framing, which is why end_to_end() derives both from one column.
sim::Port bus(bool framed)
{
    sim::Port p;
    p.name = "kb3";
    p.framed = framed;
    p.modules.push_back(scantest::module(MODULE_ID, "IOEXT8 v2.04 sim"));
    return p;
}

}  // namespace

class TestSetI2C : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir emptyDir;

private slots:
    void initTestCase()
    {
        track_objects();
        set_path({VLNADDR_DIR});
    }

    // Qt Test runs this after each data row too. tool_missing() leaves an empty directory as the
    // path, and without the reset here a later test would look for vlnaddr there.
    void cleanup()
    {
        QCOMPARE(leftovers(), QString());
        set_path({VLNADDR_DIR});
    }

    void end_to_end_data()
    {
        QTest::addColumn<bool>("framed");
        QTest::addColumn<int>("canId");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("result");
        // Read from module 3 even when the row addresses another CAN ID: rows 99 and 5 expect 0,
        // so a failed run must not have written to the module that is there.
        QTest::addColumn<int>("table16");  // of the module at CAN ID 3 afterwards

        QTest::newRow("framed bus, CAN ID 3") << true << MODULE_ID << 7 << SUCCESS << 7;
        QTest::newRow("plain bus, CAN ID 3, highest address") << false << MODULE_ID << 12 << SUCCESS << 12;
        QTest::newRow("module on the port itself (99)") << true << 99 << 7 << NO_MODULE << 0;
        QTest::newRow("no module at CAN ID 5") << true << 5 << 7 << NO_MODULE << 0;
    }

    void end_to_end()
    {
        QFETCH(bool, framed);
        QFETCH(int, canId);
        QFETCH(int, address);
        QFETCH(QString, result);
        QFETCH(int, table16);

        scantest::ScanRig rig({scantest::simulated(bus(framed))});
        MainWindow window;
        window.show();
        // Must exist before trigger(), because the dialogs open and are answered inside that call.
        // For the same reason done() can be checked right after it, without waiting.
        DialogScript script(window, {enter(address), click(QMessageBox::Yes), click(QMessageBox::Ok)});
        action_for(window, record(rig.name(0), 115200, canId, framed ? 1 : 0), SLOT(setI2C()))->trigger();
        QVERIFY(script.done());
        QCOMPARE(script.seen,
                 (QStringList{INPUT,
                              QStringLiteral("box +0+0 [Yes* No] Do you really want to set the I2C address to %1?")
                                  .arg(address),
                              result}));
        // Taken from the simulated module and not from the result box, so a success message
        // without the write would still fail.
        const std::vector<std::uint8_t> table = rig.bench().table(0, MODULE_ID, 16);
        QCOMPARE(table.size(), std::size_t(1));
        QCOMPARE(int(table[0]), table16);
    }

    void tool_missing()
    {
        set_path({emptyDir.path()});
        MainWindow window;
        window.show();
        DialogScript script(window, {enter(4), click(QMessageBox::Yes), click(QMessageBox::Ok)});
        action_for(window, record("pts/99", 115200, 3, 1), SLOT(setI2C()))->trigger();
        QVERIFY(script.done());
        // No exit code stands in the text, since a tool that was not found never ran. value(2)
        // gives an empty string if fewer dialogs came, so the comparison fails instead of reading
        // past the end.
        QCOMPARE(script.seen.value(2), QStringLiteral("box +0+0 [Ok*] Error in setting I2C address"));
    }

    void stops_before_the_tool_data()
    {
        QTest::addColumn<bool>("cancelInput");
        QTest::newRow("address dialog cancelled") << true;
        QTest::newRow("confirmation answered No") << false;
    }

    void stops_before_the_tool()
    {
        QFETCH(bool, cancelInput);
        scantest::ScanRig rig({scantest::simulated(bus(true))});
        MainWindow window;
        window.show();
        QList<Answer> answers{cancel()};
        if (!cancelInput)
            answers = {enter(5), click(QMessageBox::No)};
        DialogScript script(window, answers);
        action_for(window, record(rig.name(0), 115200, MODULE_ID, 1), SLOT(setI2C()))->trigger();
        QVERIFY(script.done());
        QCOMPARE(script.seen.size(), cancelInput ? 1 : 2);
        // Not one byte reached the port, which shows that the action stopped before the tool could
        // talk to the module.
        QVERIFY(rig.bench().received(0).empty());
    }
};

QTEST_MAIN(TestSetI2C)
#include "tst_set_i2c.moc"
