// A port that goes away in the middle of its probe (an adapter pulled out):
// the report keeps what was found before, nothing more is sent, and it ends
// in "Port lost during the scan" instead of reading as a bus with no more
// modules. A bus that simply has no more modules stays a module.
#include "enginerig.h"

#include <QtTest>

Q_DECLARE_METATYPE(sim::Port)

using namespace enginetest;

namespace {

// The host whose module `canId` makes the port vanish at its read of `table`.
sim::Port host_gone_at(int canId, int table, int count = 0)
{
    sim::Port p = kb3_vln_ultrasentry();
    for (sim::Module& m : p.modules) {
        if (m.canId != canId)
            continue;
        sim::FaultRule r;
        r.command = 'r';
        r.table = table;
        r.fault = sim::Fault::vanish(0, count);
        m.faults.push_back(r);
    }
    return p;
}

sim::Port gone_at(sim::Port p, char command, int count = 0)
{
    p.faults.push_back(rule(command, sim::Fault::vanish(0, count)));
    return p;
}

const char LOST_ROW[] = "M Port lost during the scan | (none)";

// The rows' texts and tooltips, without their menus.
QStringList row_texts(const PortReport& r)
{
    QStringList rows;
    for (const QString& line : row_lines(r))
        rows << line.section(QStringLiteral(" ["), 0, 0);
    return rows;
}

}  // namespace

class TestPortLost : public QObject
{
    Q_OBJECT

private slots:
    void report_data()
    {
        QTest::addColumn<sim::Port>("port");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("module");    // name, or empty for none
        QTest::addColumn<QList<int>>("can");    // the CAN IDs listed
        QTest::addColumn<QStringList>("rows");  // the last rows
        QTest::addColumn<QString>("lastSent");  // the last command the port got

        const sim::Port vln = port_with("Veltrinode 3.1.4", "Vln status", "000");
        QTest::newRow("a bus with no more modules")
            << kb3_vln_ultrasentry() << "module" << "KB3" << QList<int>{3, 5}
            << QStringList{"L CAN ID 05: Ultrasentry | level"} << "r can=14 table=15 offset=0 count=20 framed";
        QTest::newRow("while 'Q' waits") << gone_at(vln, 'Q') << "port-lost" << "" << QList<int>{}
                                         << QStringList{"L bold \\nPort: %P | Simulated port Sim", LOST_ROW} << "Q";
        QTest::newRow("in the middle of the reply to 'Q'")
            << gone_at(vln, 'Q', 5) << "port-lost" << "Unknown device" << QList<int>{}
            << QStringList{"L Unknown device | (none)", LOST_ROW} << "Q";
        QTest::newRow("while 'S' waits") << gone_at(vln, 'S') << "port-lost" << "Vln" << QList<int>{}
                                         << QStringList{LOST_ROW} << "S";
        QTest::newRow("at a CAN signature read")
            << host_gone_at(5, 15) << "port-lost" << "KB3" << QList<int>{3}
            << QStringList{"L CAN ID 03: Vln/CAN-THM+ | Vln", LOST_ROW} << "r can=5 table=15 offset=0 count=20 framed";
        QTest::newRow("at the pressure read")
            << host_gone_at(5, 4) << "port-lost" << "KB3" << QList<int>{3, 5}
            << QStringList{"L CAN ID 05: Ultrasentry | (none)", LOST_ROW} << "r can=5 table=4 offset=19 count=1 framed";
        // Length, status and 4 of the info's bytes came.
        QTest::newRow("in the middle of the last info read")
            << host_gone_at(5, 14, 7) << "port-lost" << "KB3" << QList<int>{3, 5}
            << QStringList{"L CAN ID 05: Ultrasentry | leve", LOST_ROW} << "r can=5 table=14 offset=0 count=60 framed";
    }
    void report()
    {
        QFETCH(sim::Port, port);
        QFETCH(QString, result);
        QFETCH(QString, module);
        QFETCH(QList<int>, can);
        QFETCH(QStringList, rows);
        QFETCH(QString, lastSent);

        BenchRig rig({simulated(port)});
        const Delivery d = run(rig.entries());
        QVERIFY(d.finished);
        const PortReport& r = d.reports.at(0);
        QCOMPARE(QString::fromLatin1(outcome_name(r.outcome)), result);
        QCOMPARE(r.module ? r.module->name : QString(), module);
        QList<int> ids;
        for (const CanReport& c : r.can)
            ids << c.id;
        QCOMPARE(ids, can);
        QCOMPARE(r.error, result == QLatin1String("port-lost") ? QStringLiteral("Port lost during the scan") : QString());

        QStringList expected = rows;
        expected.replaceInStrings(QStringLiteral("%P"), r.port.name);
        const QStringList all = row_texts(r);
        QCOMPARE(all.mid(all.size() - expected.size()), expected);
        // Nothing is sent once the port is gone.
        const QStringList log = rig.log(0);
        QVERIFY(!log.isEmpty());
        QCOMPARE(log.last().section(QLatin1Char('@'), 0, 0), lastSent);
        // The row comes with the last piece, so the window draws it.
        QCOMPARE(d.events.filter(QStringLiteral("piece 0 message")).size(), result == QLatin1String("port-lost") ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestPortLost)
#include "tst_port_lost.moc"
