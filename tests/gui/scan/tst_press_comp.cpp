// read_press_comp and the reply gathering it shares with the scan.
#include "devicecommands.h"
#include "packetbuffer.h"
#include "replyreader.h"
#include "scanrig.h"

#include "link/commands.h"

#include <QSerialPort>
#include <QtTest>

#include <zlib.h>

using namespace scantest;

// Drives a press comp read and the reply gathering beneath it over a real QSerialPort whose far
// end is a simulated bench. Each table row picks the host's framing, the stored value and the
// faults that bend the reply; the test then checks the returned number, the exact bytes the bench
// received and what is still waiting in the port. The bench has to be started before its slave
// path is opened. The gathering tests call send_request directly, so the gap can vary. sim::Fault
// is declared as a metatype because QTest data columns and QFETCH need that.
Q_DECLARE_METATYPE(sim::Fault)

namespace {

using Faults = QList<sim::Fault>;

// A host with modules at CAN IDs 5 and 14. The faults hit the reads of
// table 4 of the module at 5 and at 14.
sim::Port host(bool framed, std::uint8_t value, const Faults& faults)
{
    sim::Port p = port_with("KB3 1.0", "host", framed ? "002" : "000");
    p.framed = framed;
    for (int id : {5, 14}) {
        // Both modules hold the same value and get the same faults, so a row can address CAN ID 5
        // or 14 (0x0E) and expect the same kind of answer.
        sim::Module m = module(id, "VeltrinodeA  0.2.1", "level", value);
        for (const sim::Fault& f : faults)
            m.faults.push_back(rule('r', f, id, TABLE_SETTINGS));
        p.modules.push_back(m);
    }
    return p;
}

// The port settings come after open() in the && chain, so a failure at any step yields false and
// skips the rest.
bool open_line(QSerialPort& port, const std::string& path)
{
    port.setPortName(QString::fromStdString(path));
    return port.open(QIODevice::ReadWrite) && port.setBaudRate(115200) && port.setDataBits(QSerialPort::Data8)
           && port.setParity(QSerialPort::NoParity) && port.setStopBits(QSerialPort::OneStop)
           && port.setFlowControl(QSerialPort::NoFlowControl);
}

// Builds the expected request by hand, so the rows that use it do not depend on the link library's
// own framing. The result is 13 bytes: 2 of length, 7 of payload and 4 of CRC.
QByteArray framed_0e_request()
{
    // 72 0E 04 00 13 00 01 framed: its CRC from zlib.
    const QByteArray payload = QByteArray::fromHex("720e0400130001");
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(payload.constData()), static_cast<uInt>(payload.size()));
    // The length prefix counts the 7 payload bytes only, and the CRC leaves the prefix out.
    QByteArray frame = QByteArray::fromHex("0007") + payload;
    // High byte first: a CRC of 0x11223344 is appended as 11 22 33 44.
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.append(static_cast<char>((crc >> shift) & 0xFF));
    return frame;
}

QByteArray wire(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

}  // namespace

class TestPressComp : public QObject
{
    Q_OBJECT

private slots:
    void result_data()
    {
        QTest::addColumn<bool>("framedHost");
        // An int apart from framedHost, so that a row can pass a flag such as 0x100, which a bool
        // could not carry.
        QTest::addColumn<int>("framedArg");
        QTest::addColumn<int>("canId");
        QTest::addColumn<int>("value");
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<QByteArray>("request");  // empty: as the link library builds it
        // The value or error status read, or a negative code: in these rows -1 goes with a framed
        // reply of the wrong size, -2 with a plain reply of more than one byte and -3 with no
        // reply.
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("leftover");  // bytes that arrive after the reply; -1: not looked at

        using sim::Fault;
        QTest::newRow("framed value 1") << true << 1 << 5 << 0x01 << Faults{} << QByteArray() << 1 << 0;
        QTest::newRow("framed value 0") << true << 1 << 5 << 0x00 << Faults{} << QByteArray() << 0 << 0;
        QTest::newRow("framed CRC not compared") << true << 1 << 5 << 0x01 << Faults{Fault::bad_crc()} << QByteArray() << 1 << 0;
        // 0x81 has its top bit set and must come back as 129, not sign-extended to a negative
        // number that would look like an error code.
        QTest::newRow("framed value 0x81 as it is") << true << 1 << 5 << 0x81 << Faults{} << QByteArray() << 129 << 0;
        QTest::newRow("framed error status 0x84") << true << 1 << 5 << 0x01 << Faults{Fault::error_status(0x84)}
                                                  << QByteArray() << 132 << 0;
        // The error status wins over the length: five extra bytes still give 132, while one extra
        // byte without an error status gives -1 below.
        QTest::newRow("framed error status in a longer reply")
            << true << 1 << 5 << 0x01 << Faults{Fault::error_status(0x84), Fault::extend(5)} << QByteArray() << 132 << 0;
        QTest::newRow("framed 7 bytes status 0") << true << 1 << 5 << 0x01 << Faults{Fault::truncate(7)} << QByteArray() << -1 << 0;
        QTest::newRow("framed 2 bytes") << true << 1 << 5 << 0x01 << Faults{Fault::truncate(2)} << QByteArray() << -1 << 0;
        QTest::newRow("framed 1 byte") << true << 1 << 5 << 0x01 << Faults{Fault::truncate(1)} << QByteArray() << -1 << 0;
        QTest::newRow("framed 9 bytes") << true << 1 << 5 << 0x01 << Faults{Fault::extend(1)} << QByteArray() << -1 << 0;
        QTest::newRow("framed pieces 40 ms apart gathered") << true << 1 << 5 << 0x01 << Faults{Fault::split(2, 40)}
                                                            << QByteArray() << 1 << 0;
        QTest::newRow("framed pieces 60 ms apart gathered") << true << 1 << 5 << 0x01 << Faults{Fault::split(2, 60)}
                                                            << QByteArray() << 1 << 0;
        // The 8-byte reply is split in half. The second half comes after gathering has stopped, so
        // the first 4 bytes alone give -1 and the other 4 stay in the port.
        QTest::newRow("framed piece 100 ms later left in the port")
            << true << 1 << 5 << 0x01 << Faults{Fault::split(2, 100)} << QByteArray() << -1 << 4;
        QTest::newRow("framed piece 150 ms later left in the port")
            << true << 1 << 5 << 0x01 << Faults{Fault::split(2, 150)} << QByteArray() << -1 << 4;
        QTest::newRow("framed no reply") << true << 1 << 5 << 0x01 << Faults{Fault::silence()} << QByteArray() << -3 << 0;
        // Leftover is -1 because the drain loop in result() waits for silence, which an endless
        // reply never gives.
        QTest::newRow("framed endless reply") << true << 1 << 5 << 0x01 << Faults{Fault::stream()} << QByteArray() << -1 << -1;
        QTest::newRow("CAN ID 0x0E framed") << true << 1 << 0x0E << 0x03 << Faults{} << framed_0e_request() << 3 << 0;
        // 0x10E & 0xFF is 0x0E, so the request is the same as in the row above and the module at
        // 14 answers.
        QTest::newRow("CAN ID 0x10E: low byte sent") << true << 1 << 0x10E << 0x03 << Faults{} << framed_0e_request() << 3 << 0;
        QTest::newRow("plain value 1") << false << 0 << 5 << 0x01 << Faults{} << QByteArray() << 1 << 0;
        QTest::newRow("plain value 2") << false << 0 << 5 << 0x02 << Faults{} << QByteArray() << 2 << 0;
        QTest::newRow("plain two bytes") << false << 0 << 5 << 0x01 << Faults{Fault::extend(1)} << QByteArray() << -2 << 0;
        QTest::newRow("plain byte 40 ms later gathered") << false << 0 << 5 << 0x01 << Faults{Fault::trailing(40)}
                                                         << QByteArray() << -2 << 0;
        // The first byte is already a complete plain reply, so the result is 1 and the late byte
        // is left unread.
        QTest::newRow("plain byte 150 ms later left in the port")
            << false << 0 << 5 << 0x01 << Faults{Fault::trailing(150)} << QByteArray() << 1 << 1;
        QTest::newRow("plain no reply") << false << 0 << 5 << 0x01 << Faults{Fault::silence()} << QByteArray() << -3 << 0;
        QTest::newRow("CAN ID 0x0E plain") << false << 0 << 0x0E << 0x01 << Faults{}
                                           << QByteArray::fromHex("720e0400130001") << 1 << 0;
        // 0x100 is nonzero, but its low byte is 0; the plain host must still receive a plain
        // request.
        QTest::newRow("framed flag 0x100 means plain") << false << 0x100 << 5 << 0x01 << Faults{} << QByteArray() << 1 << 0;
    }

    void result()
    {
        QFETCH(bool, framedHost);
        QFETCH(int, framedArg);
        QFETCH(int, canId);
        QFETCH(int, value);
        QFETCH(Faults, faults);
        QFETCH(QByteArray, request);
        QFETCH(int, expected);
        QFETCH(int, leftover);

        sim::BenchConfig config;
        config.ports.push_back(host(framedHost, static_cast<std::uint8_t>(value), faults));
        sim::Bench bench(config);
        bench.start();
        QSerialPort port;
        QVERIFY(open_line(port, bench.slave_path(0)));

        PacketBuffer buffer;
        QCOMPARE(read_press_comp(port, canId, framedArg, buffer), expected);

        // Follows framedHost rather than framedArg, since the 0x100 row expects the plain request.
        // The mask matches the single byte sent for the CAN ID.
        if (request.isEmpty())
            request = press_comp_read(canId & 0xFF, framedHost);
        QCOMPARE(wire(bench.received(0)).toHex(' '), request.toHex(' '));
        // Built in the caller's packet buffer.
        QCOMPARE(buffer.bytes(static_cast<std::size_t>(request.size())).toHex(' '), request.toHex(' '));

        // The 300 ms wait outlasts the longest delay in the table, 150 ms, so a late piece is seen
        // before the count is compared.
        if (leftover >= 0) {
            QByteArray late;
            while (port.waitForReadyRead(300))
                late += port.readAll();
            // waitForReadyRead() reports new data only; this picks up bytes that were already
            // buffered when it timed out.
            late += port.readAll();
            QCOMPARE(late.size(), leftover);
        }
    }

    void not_written()
    {
        QSerialPort closed;
        // Has to be set before the call. It also makes the test fail if the warning never appears.
        QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QSerialPort): device not open");
        QCOMPARE(read_press_comp(closed, 5, 1), PRESS_COMP_NOT_WRITTEN);
        // Pins the number itself, so that changing the constant does not go unnoticed.
        QCOMPARE(PRESS_COMP_NOT_WRITTEN, -4);
    }

    // The gathering helper itself: its gap, and its caps for a reply that
    // does not end.
    void gathering_data()
    {
        QTest::addColumn<int>("gap");
        QTest::addColumn<sim::Fault>("fault");
        QTest::addColumn<int>("expected");  // bytes gathered; -1: fewer than the reply, more than one piece

        // The info read's reply is 67 bytes framed.
        QTest::newRow("75 ms: pieces 40 ms apart") << SCAN_REPLY_GAP_MS << sim::Fault::split(3, 40) << 67;
        // Splitting 67 bytes in two gives 34 and 33; only the first piece arrives within the gap.
        QTest::newRow("75 ms: piece 150 ms later") << SCAN_REPLY_GAP_MS << sim::Fault::split(2, 150) << 34;
        QTest::newRow("50 ms: pieces 20 ms apart") << CONFIG_REPLY_GAP_MS << sim::Fault::split(3, 20) << 67;
        QTest::newRow("50 ms: piece 120 ms later") << CONFIG_REPLY_GAP_MS << sim::Fault::split(2, 120) << 34;
        QTest::newRow("endless stream ends at 4096 bytes") << SCAN_REPLY_GAP_MS << sim::Fault::stream() << REPLY_MAX_BYTES;
        // 67 one-byte pieces 60 ms apart would take 4 s: cut after 1 s.
        QTest::newRow("trickle ends after 1 s") << SCAN_REPLY_GAP_MS << sim::Fault::split(67, 60) << -1;
    }

    void gathering()
    {
        QFETCH(int, gap);
        QFETCH(sim::Fault, fault);
        QFETCH(int, expected);

        sim::Port p = host(true, 0, {});
        // The fault goes on the info table of the first module only, the one at CAN ID 5 that the
        // request below addresses.
        p.modules[0].faults.push_back(rule('r', fault, 5, TABLE_INFO));
        sim::BenchConfig config;
        config.ports.push_back(p);
        sim::Bench bench(config);
        bench.start();
        QSerialPort port;
        QVERIFY(open_line(port, bench.slave_path(0)));

        QByteArray reply;
        QCOMPARE(send_request(port, info_read(5, true), gap, reply), RequestResult::Replied);
        if (expected >= 0) {
            QCOMPARE(reply.size(), expected);
        } else {
            // The exact count depends on timing, about 17 pieces in one second. More than 1 shows
            // that gathering went on past the first piece, fewer than 67 that it was cut short.
            QVERIFY2(reply.size() > 1 && reply.size() < 67, QByteArray::number(reply.size()));
        }
    }

    void no_reply_and_not_written()
    {
        sim::Port p = host(true, 0, {});
        // The port still opens and takes the write, but nothing answers.
        p.attached = false;
        sim::BenchConfig config;
        config.ports.push_back(p);
        sim::Bench bench(config);
        bench.start();
        QSerialPort port;
        QVERIFY(open_line(port, bench.slave_path(0)));
        // Old content shows that send_request empties the reply even when nothing arrives.
        QByteArray reply("old");
        QCOMPARE(send_request(port, query('Q'), SCAN_REPLY_GAP_MS, reply), RequestResult::NoReply);
        QVERIFY(reply.isEmpty());
        // Closing the same port makes the next write fail, which must be told apart from a missing
        // reply.
        port.close();
        QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QSerialPort): device not open");
        QCOMPARE(send_request(port, query('Q'), SCAN_REPLY_GAP_MS, reply), RequestResult::NotWritten);
    }
};

QTEST_MAIN(TestPressComp)
#include "tst_press_comp.moc"
