// The adapter's baud-rate change, chosen from the row of a scan: the
// question, the bytes on the wire, the module's table 4 and the one message.
#include "configrig.h"

#include "casetable.h"
#include "devicerows.h"

#include "link/commands.h"

#include <QtTest>

using namespace configtest;
using namespace scantest;

namespace {

// A BoxRecorder line spelled out in full, so the match covers the buttons, the default and the
// position as well as the wording.
QString question(int speed)
{
    return QStringLiteral("Do you really want to change baud rate to %1? [Yes No] default Yes at window").arg(speed);
}

QString success(int speed)
{
    return result_box(QStringLiteral("Baud rate successfully changed to %1. Power cycle the device to activate.").arg(speed));
}


// One row of the test. `boxes` and `bytes` are compared in each case, so leaving `bytes` empty
// demands that nothing was sent, whereas an empty `log` or a `tableCode` of -1 skips that check.
struct BaudCase {
    Adapter adapter;
    int recordBaud = 0;  // 0: the record as the scan made it
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QStringList boxes;
    QByteArray bytes;
    QStringList log;     // empty: not looked at
    int tableCode = -1;  // table 4 offset 0 afterwards
};

// Holds a maker rather than a finished case: change_data() needs just the name, and change()
// builds the one case it runs.
struct Named {
    const char* name;
    std::function<BaudCase()> make;
};

// A change that succeeds. `lineSpeed`: the speed the port is opened at, the
// record's; the adapter found at 500000 is switched to 115200, any other
// speed to 500000.
BaudCase changed(bool fast, int lineSpeed)
{
    // A `lineSpeed` of 500000 gives speed 115200 and code 4; 115200 and 9600 both give 500000 and
    // code 6.
    const int speed = lineSpeed == 500000 ? 115200 : 500000;
    const int code = speed == 115200 ? 4 : 6;
    BaudCase c;
    c.adapter.fast = fast;
    c.boxes = QStringList{question(speed), success(speed)};
    c.bytes = baud_change_requests(code);
    // The log carries the old speed throughout: for 9600 the identify is expected as "I@9600",
    // since the change itself is sent at the speed the record names.
    const QString at = QStringLiteral("@%1").arg(lineSpeed);
    c.log = QStringList{"I" + at, QStringLiteral("w can=5 table=4 offset=0 count=1 data=0%1 framed").arg(code) + at,
                        "b can=5 table=4 framed" + at};
    c.tableCode = code;
    return c;
}

// A change from 115200 that ends with `text` after `sent` requests (1: the
// identify, 2: and the write, 3: and the burn).
BaudCase failed(const Rules& portFaults, const Rules& moduleFaults, const char* text, int sent)
{
    // `log` and `tableCode` keep their skip values here; a case that knows what table 4 must hold
    // afterwards sets `tableCode` itself.
    BaudCase c;
    c.adapter.portFaults = portFaults;
    c.adapter.moduleFaults = moduleFaults;
    c.boxes = QStringList{question(500000), result_box(text)};
    c.bytes = baud_change_requests(6, sent);
    return c;
}

const std::vector<Named>& cases()
{
    using sim::Fault;
    // Built once, so an index stored by change_data() means the same case when change() looks it
    // up.
    static const std::vector<Named> all = {
        {"found at 115200: to 500000, code 6", [] { return changed(false, 115200); }},
        {"found at 500000: to 115200, code 4, at 500000", [] { return changed(true, 500000); }},
        {"record at 9600: like 115200, opened at 9600",
         [] {
             // Passing 9600 just shapes the expected log; `recordBaud` is what makes the test put
             // 9600 into the action's record.
             BaudCase c = changed(false, 9600);
             c.recordBaud = 9600;
             return c;
         }},
        {"answered No: nothing sent",
         [] {
             // With 0 requests `bytes` stays empty. The boxes are replaced because a No ends the
             // change without a result box, and code 4 shows the module's setting untouched.
             BaudCase c = failed({}, {}, "", 0);
             c.answer = QMessageBox::No;
             c.boxes = QStringList{question(500000)};
             c.tableCode = 4;
             return c;
         }},
        {"identify reply of two bytes: the first is the CAN ID",
         [] {
             BaudCase c = changed(false, 115200);
             // The expected log still says can=5, so taking the extra 0x07 as the ID would fail
             // the case.
             c.adapter.portFaults = Rules{on('I', Fault::trailing(20, "\x07"))};
             return c;
         }},
        {"identify reply 0x85: that byte is the CAN ID, nobody answers",
         [] {
             BaudCase c = failed(Rules{on('I', Fault::error_status(0x85))}, {}, "Error waiting for read", 1);
             // The helper's write goes to CAN ID 5, so this one is built by hand: 77 is 'w', 85
             // the ID, 04 the table, 0000 the offset, 0001 the count and 06 the code.
             c.bytes += frame(QByteArray::fromHex("7785040000000106"));
             return c;
         }},
        {"write reply in pieces 30 ms apart is gathered",
         [] {
             BaudCase c = changed(false, 115200);
             c.adapter.moduleFaults = Rules{on('w', Fault::split(2, 30))};
             return c;
         }},
        {"identify silent: no write",
         [] {
             BaudCase c = failed(Rules{on('I', Fault::silence())}, {}, "Error waiting for read", 1);
             c.tableCode = 4;
             return c;
         }},
        {"write silent: no burn",
         [] { return failed({}, Rules{on('w', Fault::silence())}, "Error waiting for read", 2); }},
        {"write reply of 8 bytes: no burn",
         [] { return failed({}, Rules{on('w', Fault::extend(1))}, "Error writing new baud", 2); }},
        {"write refused with 0x84: no burn",
         [] { return failed({}, Rules{on('w', Fault::error_status(0x84))}, "Error writing new baud", 2); }},
        {"burn answers 0x00",
         [] {
             // The write went through before the burn failed, hence code 6 in the table despite
             // the error box.
             BaudCase c = failed({}, {}, "Error burning table", 3);
             c.adapter.burnStatus = 0x00;
             c.tableCode = 6;
             return c;
         }},
        {"burn reply of 8 bytes", [] { return failed({}, Rules{on('b', Fault::extend(1))}, "Error burning table", 3); }},
        {"burn silent is reported",
         [] { return failed({}, Rules{on('b', Fault::silence())}, "Error waiting for read", 3); }},
    };
    return all;
}

}  // namespace

class TestChangeBaud : public QObject
{
    Q_OBJECT

private slots:
    void change_data()
    {
        // The column holds an index because a BaudCase would have to be declared as a metatype to
        // be a column.
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < cases().size(); ++i)
            QTest::newRow(cases()[i].name) << static_cast<int>(i);
    }

    void change()
    {
        QFETCH(int, index);
        const BaudCase c = cases()[static_cast<std::size_t>(index)].make();
        ConfigRig rig(adapter_port(c.adapter));
        // Must come before the choice: it creates the row actions and clears what the bench
        // received, leaving just the change's bytes to compare.
        rig.scan();
        QAction* action = rig.entry(c.adapter.fast ? ENTRY_TO_115200 : ENTRY_TO_500000);
        QVERIFY(action);
        // Checked before the record is altered, so the 9600 case expects 115200 here too.
        QCOMPARE(record_of(action), rec(PORT_NAME, c.adapter.fast ? 500000 : 115200, 99, 5, 0));
        if (c.recordBaud)
            set_record(action, [&](device_stat& r) { r.baud = c.recordBaud; });

        QCOMPARE(rig.choose(action, c.answer), c.boxes);
        QCOMPARE(rig.received().toHex(' '), c.bytes.toHex(' '));
        if (!c.log.isEmpty())
            QCOMPARE(rig.log(), c.log);
        // `at` returns a char, which may be signed; going through quint8 keeps a byte of 0x80 or
        // more from comparing as negative.
        if (c.tableCode >= 0)
            QCOMPARE(static_cast<int>(static_cast<quint8>(rig.table(5, TABLE_SETTINGS).at(OFFSET_BAUD_CODE))),
                     c.tableCode);
        // Holds for refused and failed changes as well: whichever way the change ended, the port
        // must be released.
        QVERIFY(rig.reopens());
        // The record is left as the scan made it.
        QCOMPARE(action->text(), QString::fromLatin1(c.adapter.fast ? ENTRY_TO_115200 : ENTRY_TO_500000));
    }
};

QTEST_MAIN(TestChangeBaud)
#include "tst_change_baud.moc"
