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

QString question(int speed)
{
    return QStringLiteral("Do you really want to change baud rate to %1? [Yes No] default Yes at window").arg(speed);
}

QString success(int speed)
{
    return result_box(QStringLiteral("Baud rate successfully changed to %1. Power cycle the device to activate.").arg(speed));
}

// The three requests for CAN ID 5.
const QByteArray IDENTIFY("I");
QByteArray write_code(int code)
{
    return frame(QByteArray::fromHex("77050400000001") + QByteArray(1, static_cast<char>(code)));
}
const QByteArray BURN = frame_hex("620504");

struct BaudCase {
    Adapter adapter;
    int recordBaud = 0;  // 0: the record as the scan made it
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QStringList boxes;
    QByteArray bytes;
    QStringList log;     // empty: not looked at
    int tableCode = -1;  // table 4 offset 0 afterwards
};

struct Named {
    const char* name;
    std::function<BaudCase()> make;
};

const std::vector<Named>& cases()
{
    using sim::Fault;
    static const std::vector<Named> all = {
        {"found at 115200: to 500000, code 6",
         [] {
             BaudCase c;
             c.boxes = QStringList{question(500000), success(500000)};
             c.bytes = IDENTIFY + write_code(6) + BURN;
             c.log = QStringList{"I@115200", "w can=5 table=4 offset=0 count=1 data=06 framed@115200",
                      "b can=5 table=4 framed@115200"};
             c.tableCode = 6;
             return c;
         }},
        {"found at 500000: to 115200, code 4, at 500000",
         [] {
             BaudCase c;
             c.adapter.fast = true;
             c.boxes = QStringList{question(115200), success(115200)};
             c.bytes = IDENTIFY + write_code(4) + BURN;
             c.log = QStringList{"I@500000", "w can=5 table=4 offset=0 count=1 data=04 framed@500000",
                      "b can=5 table=4 framed@500000"};
             c.tableCode = 4;
             return c;
         }},
        {"record at 9600: like 115200, opened at 9600",
         [] {
             BaudCase c;
             c.recordBaud = 9600;
             c.boxes = QStringList{question(500000), success(500000)};
             c.bytes = IDENTIFY + write_code(6) + BURN;
             c.log = QStringList{"I@9600", "w can=5 table=4 offset=0 count=1 data=06 framed@9600", "b can=5 table=4 framed@9600"};
             c.tableCode = 6;
             return c;
         }},
        {"answered No: nothing sent",
         [] {
             BaudCase c;
             c.answer = QMessageBox::No;
             c.boxes = QStringList{question(500000)};
             c.tableCode = 4;
             return c;
         }},
        {"identify reply of two bytes: the first is the CAN ID",
         [] {
             BaudCase c;
             c.adapter.portFaults = Rules{on('I', Fault::trailing(20, "\x07"))};
             c.boxes = QStringList{question(500000), success(500000)};
             c.bytes = IDENTIFY + write_code(6) + BURN;
             c.tableCode = 6;
             return c;
         }},
        {"write reply in pieces 30 ms apart is gathered",
         [] {
             BaudCase c;
             c.adapter.moduleFaults = Rules{on('w', Fault::split(2, 30))};
             c.boxes = QStringList{question(500000), success(500000)};
             c.bytes = IDENTIFY + write_code(6) + BURN;
             c.tableCode = 6;
             return c;
         }},
        {"identify silent: no write",
         [] {
             BaudCase c;
             c.adapter.portFaults = Rules{on('I', Fault::silence())};
             c.boxes = QStringList{question(500000), result_box("Error waiting for read")};
             c.bytes = IDENTIFY;
             c.tableCode = 4;
             return c;
         }},
        {"write silent: no burn",
         [] {
             BaudCase c;
             c.adapter.moduleFaults = Rules{on('w', Fault::silence())};
             c.boxes = QStringList{question(500000), result_box("Error waiting for read")};
             c.bytes = IDENTIFY + write_code(6);
             return c;
         }},
        {"write reply of 8 bytes: no burn",
         [] {
             BaudCase c;
             c.adapter.moduleFaults = Rules{on('w', Fault::extend(1))};
             c.boxes = QStringList{question(500000), result_box("Error writing new baud")};
             c.bytes = IDENTIFY + write_code(6);
             return c;
         }},
        {"write refused with 0x84: no burn",
         [] {
             BaudCase c;
             c.adapter.moduleFaults = Rules{on('w', Fault::error_status(0x84))};
             c.boxes = QStringList{question(500000), result_box("Error writing new baud")};
             c.bytes = IDENTIFY + write_code(6);
             return c;
         }},
        {"burn answers 0x00",
         [] {
             BaudCase c;
             c.adapter.burnStatus = 0x00;
             c.boxes = QStringList{question(500000), result_box("Error burning table")};
             c.bytes = IDENTIFY + write_code(6) + BURN;
             c.tableCode = 6;
             return c;
         }},
        {"burn reply of 8 bytes",
         [] {
             BaudCase c;
             c.adapter.moduleFaults = Rules{on('b', Fault::extend(1))};
             c.boxes = QStringList{question(500000), result_box("Error burning table")};
             c.bytes = IDENTIFY + write_code(6) + BURN;
             return c;
         }},
        {"burn silent is reported",
         [] {
             BaudCase c;
             c.adapter.moduleFaults = Rules{on('b', Fault::silence())};
             c.boxes = QStringList{question(500000), result_box("Error waiting for read")};
             c.bytes = IDENTIFY + write_code(6) + BURN;
             return c;
         }},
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
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < cases().size(); ++i)
            QTest::newRow(cases()[i].name) << static_cast<int>(i);
    }

    void change()
    {
        QFETCH(int, index);
        const BaudCase c = cases()[static_cast<std::size_t>(index)].make();
        ConfigRig rig(adapter_port(c.adapter));
        rig.scan();
        QAction* action = rig.entry(c.adapter.fast ? ENTRY_TO_115200 : ENTRY_TO_500000);
        QVERIFY(action);
        QCOMPARE(record_of(action), rec(PORT_NAME, c.adapter.fast ? 500000 : 115200, 99, 5, 0));
        if (c.recordBaud)
            set_record(action, [&](device_stat& r) { r.baud = c.recordBaud; });

        QCOMPARE(rig.choose(action, c.answer), c.boxes);
        QCOMPARE(rig.received().toHex(' '), c.bytes.toHex(' '));
        if (!c.log.isEmpty())
            QCOMPARE(rig.log(), c.log);
        if (c.tableCode >= 0)
            QCOMPARE(static_cast<int>(static_cast<quint8>(rig.table(5, TABLE_SETTINGS).at(OFFSET_BAUD_CODE))),
                     c.tableCode);
        QVERIFY(rig.reopens());
        // The record is left as the scan made it.
        QCOMPARE(action->text(), QString::fromLatin1(c.adapter.fast ? ENTRY_TO_115200 : ENTRY_TO_500000));
    }
};

QTEST_MAIN(TestChangeBaud)
#include "tst_change_baud.moc"
