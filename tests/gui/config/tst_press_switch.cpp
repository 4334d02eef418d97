// The pressure-compensation switch of an Ultrasentry behind a KB3 host,
// chosen from the row of a scan: the bytes in both link modes, the byte the
// module keeps, and the one message.
#include "configrig.h"

#include "casetable.h"
#include "devicerows.h"

#include "link/commands.h"

#include <QtTest>

using namespace configtest;
using namespace scantest;

namespace {

// Each case sets up a simulated host, scans it, chooses the row's enable or disable entry, then
// compares the boxes shown, the bytes the host received and the byte left in the table. success()
// and failure() build the cases, cases() names them, and switch_once() plays them one by one. The
// other two slots follow one host through two choices, without and with a scan in between. A scan
// has to come before an entry is looked up, because the entries belong to its rows.
const QString ENABLED = result_box("Pressure compensation successfully enabled. Power cycle the device to activate.");
const QString DISABLED = result_box("Pressure compensation successfully disabled. Power cycle the device to activate.");


// The defaults matter: failure() sets neither entry nor stored, so it gets the enable entry and no
// check of the stored byte.
struct SwitchCase {
    Host host;
    const char* entry = ENTRY_ENABLE;
    QStringList boxes;
    QByteArray bytes;
    // -1 cannot be a byte value, so it marks a case that leaves the stored byte unchecked.
    int stored = -1;  // table 4 offset 19 afterwards
};

// make is a function, so the host and its expectations are built afresh when the row runs, not
// when the table is filled.
struct Named {
    const char* name;
    std::function<SwitchCase()> make;
};

// Only bit 0 decides the direction. 0x02 counts as off although it is not zero, so the entry is
// enable and 0x03 is written.
SwitchCase success(bool framed, std::uint8_t pressComp)
{
    SwitchCase c;
    c.host.framed = framed;
    c.host.pressComp = pressComp;
    const bool wasOn = pressComp & 0x01;
    c.entry = wasOn ? ENTRY_DISABLE : ENTRY_ENABLE;
    c.boxes = QStringList{wasOn ? DISABLED : ENABLED};
    // The exclusive or turns bit 0 over and leaves the rest: 0x25 is expected as 0x24, not as
    // 0x00.
    c.bytes = press_switch_requests(framed, pressComp ^ 0x01);
    c.stored = pressComp ^ 0x01;
    return c;
}

// The host keeps its default setting, so the byte sent is 0x01 in each failure. With burnSent
// false the expected bytes end after the write, and a burn sent after a failed write fails the
// row.
SwitchCase failure(bool framed, const Rules& faults, const QString& text, bool burnSent)
{
    SwitchCase c;
    c.host.framed = framed;
    c.host.moduleFaults = faults;
    c.boxes = QStringList{result_box(text)};
    c.bytes = press_switch_requests(framed, 0x01, burnSent);
    return c;
}

const std::vector<Named>& cases()
{
    using sim::Fault;
    // Built once, at the first call. switch_once() finds its case by position in this vector, so
    // the rows and the cases must come from the same list.
    static const std::vector<Named> all = {
        {"framed 0x03: 0x02 sent, disabled", [] { return success(true, 0x03); }},
        {"framed 0x02: 0x03 sent, enabled", [] { return success(true, 0x02); }},
        {"framed 0x00: exact frames",
         [] {
             SwitchCase c = success(true, 0x00);
             // Literal frames replace those from press_switch_requests(), so one row does not
             // depend on that helper being right.
             c.bytes = QByteArray::fromHex("0008770504001300010126aed3f7") + QByteArray::fromHex("0003620504ce08f600");
             return c;
         }},
        {"framed 0x25: bits 1 to 7 kept", [] { return success(true, 0x25); }},
        {"plain 0x00: bare payloads", [] { return success(false, 0x00); }},
        {"plain 0x01: disabled", [] { return success(false, 0x01); }},
        {"plain: any replies give success",
         [] {
             SwitchCase c = success(false, 0x00);
             // The faults touch the replies only: the box, the bytes sent and the stored 0x01
             // remain those of success().
             c.host.moduleFaults = Rules{on('w', Fault::error_status(0x84)), on('w', Fault::extend(3)),
                                         on('b', Fault::error_status(0x99))};
             return c;
         }},
        {"framed write reply in pieces 30 ms apart is gathered",
         [] {
             SwitchCase c = success(true, 0x00);
             c.host.moduleFaults = Rules{on('w', Fault::split(2, 30))};
             return c;
         }},
        {"framed burn answers 0x04",
         [] {
             SwitchCase c = failure(true, {}, "Error burning table", true);
             c.host.burnStatus = 0x04;
             return c;
         }},
        {"framed burn reply of 6 bytes",
         [] { return failure(true, Rules{on('b', Fault::truncate(6))}, "Error burning table", true); }},
        {"framed write refused with 0x84: no burn",
         [] {
             return failure(true, Rules{on('w', Fault::error_status(0x84))}, "Error writing pressure compensation",
                            false);
         }},
        {"framed write reply of 8 bytes: no burn",
         [] { return failure(true, Rules{on('w', Fault::extend(1))}, "Error writing pressure compensation", false); }},
        {"framed write silent: no burn",
         [] { return failure(true, Rules{on('w', Fault::silence())}, "Error waiting for read", false); }},
        {"framed burn silent is reported",
         [] { return failure(true, Rules{on('b', Fault::silence())}, "Error waiting for read", true); }},
        {"plain write silent: no burn",
         [] { return failure(false, Rules{on('w', Fault::silence())}, "Error waiting for read", false); }},
        {"plain burn silent is reported",
         [] { return failure(false, Rules{on('b', Fault::silence())}, "Error waiting for read", true); }},
    };
    return all;
}

}  // namespace

class TestPressSwitch : public QObject
{
    Q_OBJECT

private slots:
    // A row carries just an index, which spares SwitchCase from being registered as a metatype.
    void switch_once_data()
    {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < cases().size(); ++i)
            QTest::newRow(cases()[i].name) << static_cast<int>(i);
    }

    void switch_once()
    {
        QFETCH(int, index);
        const SwitchCase c = cases()[static_cast<std::size_t>(index)].make();
        ConfigRig rig(host_port(c.host));
        rig.scan();
        QAction* action = rig.entry(QString::fromLatin1(c.entry));
        QVERIFY(action);
        // The record must hold the scanned setting, since the byte to write is derived from it.
        QCOMPARE(record_of(action), rec(PORT_NAME, 115200, 5, 9, c.host.framed ? 1 : 0, c.host.pressComp));

        QCOMPARE(rig.choose(action), c.boxes);
        // Compared as spaced hex, so a mismatch prints readable bytes.
        QCOMPARE(rig.received().toHex(' '), c.bytes.toHex(' '));
        // at() gives a char, which may be signed. Without the step through quint8, a byte such as
        // 0x84 could come out as -124.
        if (c.stored >= 0)
            QCOMPARE(static_cast<int>(static_cast<quint8>(rig.table(5, TABLE_SETTINGS).at(OFFSET_PRESS_COMP))),
                     c.stored);
        // Asked after failures as well as successes: no outcome may leave the port held.
        QVERIFY(rig.reopens());
    }

    // The record is not updated: a second choice writes the same byte.
    void same_entry_twice()
    {
        ConfigRig rig(host_port(Host{}));
        rig.scan();
        QAction* action = rig.entry(ENTRY_ENABLE);
        QVERIFY(action);
        QCOMPARE(rig.choose(action), QStringList{ENABLED});
        QVERIFY(rig.reopens());
        QCOMPARE(rig.choose(action), QStringList{ENABLED});
        const QByteArray once = press_switch_requests(true, 0x01);
        // With no scan in between, received() holds the traffic of both choices. Each starts from
        // the recorded 0x00 and so sends 0x01.
        QCOMPARE(rig.received().toHex(' '), (once + once).toHex(' '));
        QCOMPARE(action->text(), QString::fromLatin1(ENTRY_ENABLE));
        QVERIFY(rig.reopens());
    }

    // The module keeps the burnt byte, so the next scan offers the opposite.
    void rescan_offers_the_opposite()
    {
        ConfigRig rig(host_port(Host{}));
        rig.scan();
        QAction* enable = rig.entry(ENTRY_ENABLE);
        QVERIFY(enable);
        QCOMPARE(rig.choose(enable), QStringList{ENABLED});

        // The new scan reads 0x01 from the module, so the row now has the disable entry in place
        // of the enable one.
        rig.scan();
        QVERIFY(!rig.entry(ENTRY_ENABLE));
        QAction* disable = rig.entry(ENTRY_DISABLE);
        QVERIFY(disable);
        QCOMPARE(record_of(disable), rec(PORT_NAME, 115200, 5, 9, 1, 0x01));
        QCOMPARE(rig.choose(disable), QStringList{DISABLED});
        // Only the second choice is expected here: received() no longer holds the first one after
        // the new scan.
        QCOMPARE(rig.received().toHex(' '), press_switch_requests(true, 0x00).toHex(' '));
    }
};

QTEST_MAIN(TestPressSwitch)
#include "tst_press_switch.moc"
