// The configuration changes of the actions library on the simulated adapter
// and host, called as a console program calls them: the bytes on the wire,
// the pauses between the steps, the module's table 4, how the change ended
// and its text, and the port given back.
#include "changerig.h"
#include "enginerig.h"

#include "configchange.h"
#include "openfailure.h"
#include "portsource.h"
#include "threadstart.h"

#include "link/commands.h"

#include <QSerialPort>
#include <QtTest>

#include <functional>
#include <vector>

using namespace changetest;

namespace {

// Sent without a frame even to a framed adapter, so it is joined to the framed requests as it is.
const QByteArray IDENTIFY("I");

// For code 6 the payload is 77 05 04 00 00 00 01 06, which is 14 bytes on the wire once length and
// CRC are added.
QByteArray baud_write(int code)
{
    return frame(QByteArray::fromHex("77050400000001") + QByteArray(1, static_cast<char>(code)));
}

QByteArray press_write(std::uint8_t value, bool framed)
{
    const QByteArray payload = QByteArray::fromHex("77050400130001") + QByteArray(1, static_cast<char>(value));
    return framed ? frame(payload) : payload;
}

QByteArray burn(bool framed)
{
    return framed ? frame_hex("620504") : QByteArray::fromHex("620504");
}

// `start` comes without its full stop, which is added here.
QString power_cycle(const QString& start)
{
    return start + QStringLiteral(". Power cycle the device to activate.");
}

// One row of change(): the simulated port, the record the change starts from, which call to make,
// and what must be seen afterwards. The rows in cases() are filled by position, so the order of
// the fields matters, above all that of the three neighbouring flags baud, offThread and
// succeeded.
struct ChangeCase {
    const char* name;
    sim::Port port;
    device_stat record;  // its port is set to the rig's
    bool baud = true;    // the baud change, else the pressure switch
    bool offThread = false;
    bool succeeded = false;
    QString text;
    QByteArray bytes;
    // -1 skips the look at the table; the rows of failed changes use it.
    int tableOffset = -1;  // table 4 at this offset afterwards
    int tableValue = 0;
};

// The baud rows pass CAN ID 99 here while their expected bytes carry 5, the ID with which the
// adapter answers 'I'. A request built from the record's ID would therefore fail the comparison.
device_stat record(int baud, int canId, int protocol, std::uint8_t pressComp = 0)
{
    device_stat r;
    r.baud = baud;
    r.canId = static_cast<quint8>(canId);
    r.kind = 5;
    r.protocol = static_cast<quint8>(protocol);
    r.pressComp = pressComp;
    return r;
}

// Called once for the row names and again for every row, so it must give the same cases in the
// same order each time.
std::vector<ChangeCase> cases()
{
    using sim::Fault;
    Adapter fast;
    fast.fast = true;
    Adapter refused;
    refused.moduleFaults = Rules{on('w', Fault::error_status(0x84))};
    Adapter burnsZero;
    // The adapter's good burn status is 0x04 and the host's is 0x00, so each of the two gets the
    // other's value as its failure: 0x00 here, 0x04 in burnsFour.
    burnsZero.burnStatus = 0x00;
    Adapter silentBurn;
    silentBurn.moduleFaults = Rules{on('b', Fault::silence())};
    Host on3;
    // From 0x03 the expected write is 0x02: the lowest bit is cleared and the next one stays. From
    // 0x00 the expected write is 0x01.
    on3.pressComp = 0x03;
    Host plain;
    plain.framed = false;
    Host burnsFour;
    burnsFour.burnStatus = 0x04;
    Host longWrite;
    // A framed reply with a one-byte payload is 2 + 1 + 4 = 7 bytes long; the extra byte makes it
    // 8, and the change must stop before the burn.
    longWrite.moduleFaults = Rules{on('w', Fault::extend(1))};

    const QString to500 = power_cycle(QStringLiteral("Baud rate successfully changed to 500000"));
    const QString enabled = power_cycle(QStringLiteral("Pressure compensation successfully enabled"));
    // The expected bytes show how far a change got. A refused write ends the list before the burn,
    // while a burn that fails or stays silent is still in it, because it was sent.
    return {
        {"baud at 115200: to 500000, code 6", adapter_port({}), record(115200, 99, 1), true, false, true, to500,
         IDENTIFY + baud_write(6) + burn(true), OFFSET_BAUD_CODE, 6},
        {"baud at 500000: to 115200, code 4", adapter_port(fast), record(500000, 99, 1), true, false, true,
         power_cycle(QStringLiteral("Baud rate successfully changed to 115200")), IDENTIFY + baud_write(4) + burn(true),
         OFFSET_BAUD_CODE, 4},
        {"baud off the calling thread", adapter_port({}), record(115200, 99, 1), true, true, true, to500,
         IDENTIFY + baud_write(6) + burn(true), OFFSET_BAUD_CODE, 6},
        {"baud: the link mode of a plain record is not consulted", adapter_port({}), record(115200, 99, 0), true,
         false, true, to500, IDENTIFY + baud_write(6) + burn(true), OFFSET_BAUD_CODE, 6},
        {"baud: write refused, no burn", adapter_port(refused), record(115200, 99, 1), true, false, false,
         TEXT_BAUD_NOT_WRITTEN, IDENTIFY + baud_write(6), -1, 0},
        {"baud: burn answers 0x00", adapter_port(burnsZero), record(115200, 99, 1), true, false, false,
         TEXT_BURN_FAILED, IDENTIFY + baud_write(6) + burn(true), -1, 0},
        {"baud: burn silent", adapter_port(silentBurn), record(115200, 99, 1), true, false, false, TEXT_NO_REPLY,
         IDENTIFY + baud_write(6) + burn(true), -1, 0},
        {"pressure 0x00, framed: enabled", host_port({}), record(115200, 5, 1, 0x00), false, false, true, enabled,
         press_write(0x01, true) + burn(true), OFFSET_PRESS_COMP, 0x01},
        {"pressure 0x03, framed: 0x02, disabled", host_port(on3), record(115200, 5, 1, 0x03), false, false, true,
         power_cycle(QStringLiteral("Pressure compensation successfully disabled")),
         press_write(0x02, true) + burn(true), OFFSET_PRESS_COMP, 0x02},
        {"pressure off the calling thread", host_port({}), record(115200, 5, 1, 0x00), false, true, true, enabled,
         press_write(0x01, true) + burn(true), OFFSET_PRESS_COMP, 0x01},
        {"pressure, plain: bare payloads, any reply", host_port(plain), record(115200, 5, 0, 0x00), false, false,
         true, enabled, press_write(0x01, false) + burn(false), OFFSET_PRESS_COMP, 0x01},
        {"pressure: burn answers 0x04", host_port(burnsFour), record(115200, 5, 1, 0x00), false, false, false,
         TEXT_BURN_FAILED, press_write(0x01, true) + burn(true), -1, 0},
        {"pressure: write reply of 8 bytes, no burn", host_port(longWrite), record(115200, 5, 1, 0x00), false, false,
         false, TEXT_PRESS_NOT_WRITTEN, press_write(0x01, true), -1, 0},
    };
}

// change_off_thread() is given no location, only the record with its port name; change() sets a
// port source that lists this port beforehand. The direct calls take the location as an argument.
ChangeEnd run_case(const ChangeCase& c, const device_stat& record, const QString& location)
{
    if (c.offThread) {
        // Holds `c` and `record` by reference; both belong to change() and outlive this call. The
        // direction of the baud change follows from the record's speed: 115200 goes to 500000, and
        // 500000 to 115200.
        const ChangeExchange exchange = [&](QSerialPort& port) {
            return c.baud ? baud_exchange(port, baud_change_from(record.baud)) : press_comp_exchange(port, record);
        };
        return change_off_thread(record, exchange);
    }
    return c.baud ? change_baud_rate(record, location) : switch_press_comp(record, location);
}

// An open fails while another QSerialPort holds the port's lock, so success means that the change
// has closed its own.
bool reopens(const QString& location)
{
    QSerialPort port;
    port.setPortName(location);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    port.close();
    return true;
}

}  // namespace

class TestConfigChange : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, also when a check has ended it early, so no
    // port source leaks into the next one.
    void cleanup() { set_port_source({}); }

    // A row carries just its index into cases(), and the case's name serves as the row's tag.
    void change_data()
    {
        QTest::addColumn<int>("index");
        const std::vector<ChangeCase> all = cases();
        for (std::size_t i = 0; i < all.size(); ++i)
            QTest::newRow(all[i].name) << static_cast<int>(i);
    }

    void change()
    {
        QFETCH(int, index);
        // A copy, because the vector that cases() returns is gone at the end of this statement.
        const ChangeCase c = cases()[static_cast<std::size_t>(index)];
        enginetest::BenchRig rig({enginetest::simulated(c.port)});
        const PortEntry entry = rig.entries().at(0);
        // The source stays set until cleanup(), after this function's locals are gone, so it must
        // own its copy of the entry.
        set_port_source([entry] { return QList<PortEntry>{entry}; });
        device_stat r = c.record;
        r.port = entry.name;

        const ChangeEnd end = run_case(c, r, entry.systemLocation);
        QCOMPARE(end.text, c.text);
        QCOMPARE(end.succeeded, c.succeeded);
        QVERIFY(!end.openFailed);
        // Compares everything the port received, in order, so a missing, repeated or additional
        // command fails too. Hex with spaces keeps a mismatch readable.
        QCOMPARE(rig.received(0).toHex(' '), c.bytes.toHex(' '));
        // Every command at the record's speed.
        for (const QString& line : rig.log(0))
            QVERIFY2(line.endsWith(QStringLiteral("@%1").arg(r.baud)), qPrintable(line));
        if (c.tableOffset >= 0) {
            // Read from the simulated module itself, not through the port: port 0, CAN ID 5.
            const std::vector<std::uint8_t> table = rig.bench().table(0, 5, TABLE_SETTINGS);
            QCOMPARE(static_cast<int>(table.at(static_cast<std::size_t>(c.tableOffset))), c.tableValue);
        }
        QVERIFY(reopens(entry.systemLocation));
    }

    // The module is given CONFIG_PAUSE_MS after each reply before the next
    // command.
    void pauses_between_steps()
    {
        enginetest::BenchRig rig({enginetest::simulated(adapter_port({}))});
        const PortEntry entry = rig.entries().at(0);
        device_stat r = record(115200, 99, 1);
        r.port = entry.name;
        QVERIFY(change_baud_rate(r, entry.systemLocation).succeeded);
        const std::vector<sim::LogEntry> log = rig.bench().log();
        // Identify, write and burn, which leaves two gaps for the loop below.
        QCOMPARE(log.size(), std::size_t(3));
        // Measured from command to command, so the time the reply takes counts as part of the gap.
        // The log is in seconds, the constant in milliseconds.
        for (std::size_t i = 1; i < log.size(); ++i)
            QVERIFY2(log[i].t - log[i - 1].t >= CONFIG_PAUSE_MS / 1000.0,
                     qPrintable(QString::number(log[i].t - log[i - 1].t)));
    }

    // A port that does not open: nothing is sent, the text names the
    // record's port, and the system's error comes with it.
    void port_that_does_not_open()
    {
        device_stat r = record(115200, 99, 1);
        // The name and the location differ on purpose of the check: the text must show the name,
        // not the path.
        r.port = QStringLiteral("ttyNONE9");
        const ChangeEnd end = change_baud_rate(r, QStringLiteral("/nonexistent/ttyNONE9"));
        QVERIFY(end.openFailed);
        QVERIFY(!end.succeeded);
        QCOMPARE(end.text, QStringLiteral("Can't open ttyNONE9"));
        QVERIFY(end.openError != QSerialPort::NoError);
        QVERIFY(!end.openErrorText.isEmpty());
    }

    // A port that another holder has open and locked: refused at the open,
    // nothing sent, and the reason says that the port is in use.
    void port_held_elsewhere()
    {
        enginetest::BenchRig rig({enginetest::simulated(host_port({}))});
        const PortEntry entry = rig.entries().at(0);
        QSerialPort holder;
        holder.setPortName(entry.systemLocation);
        // The holder must have the port before the change starts, and keeps it until the reason
        // has been worked out.
        QVERIFY(holder.open(QIODevice::ReadWrite));

        device_stat r = record(115200, 5, 1, 0x00);
        r.port = entry.name;
        const ChangeEnd end = switch_press_comp(r, entry.systemLocation);
        // The reason reads the holder's lock file.
        const QString reason = open_failure_reason(end.openError, end.openErrorText, entry.systemLocation);
        holder.close();
        QVERIFY(end.openFailed);
        QCOMPARE(end.text, QStringLiteral("Can't open ") + entry.name);
        QVERIFY2(reason.startsWith(QStringLiteral("Port in use by another program")), qPrintable(reason));
        QVERIFY(rig.received(0).isEmpty());
    }

    // No thread for the worker: nothing is sent, and the text says why.
    void thread_refused()
    {
        enginetest::BenchRig rig({enginetest::simulated(adapter_port({}))});
        const PortEntry entry = rig.entries().at(0);
        set_port_source([entry] { return QList<PortEntry>{entry}; });
        device_stat r = record(115200, 99, 1);
        r.port = entry.name;
        set_thread_refusal([] { return true; });
        const ChangeEnd end =
            change_off_thread(r, [&](QSerialPort& port) { return baud_exchange(port, baud_change_from(r.baud)); });
        // Lifted before the first check: a failing QCOMPARE returns at once, and cleanup() resets
        // only the port source, so later tests would be refused their threads as well.
        set_thread_refusal({});
        QCOMPARE(end.text, QString::fromLatin1(TEXT_NO_THREAD));
        QVERIFY(!end.succeeded);
        // A refused thread is not reported as a port that failed to open, though nothing was sent
        // in either case.
        QVERIFY(!end.openFailed);
        QVERIFY(rig.received(0).isEmpty());
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestConfigChange)
#include "tst_config_change.moc"
