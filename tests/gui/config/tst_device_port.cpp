// Opening a port for a configuration change, and what the two slots do
// when the port cannot be opened, when they are not reached through a row
// action, and when a scan is running.
#include "configrig.h"

#include "casetable.h"
#include "devicecommands.h"
#include "devicerows.h"
#include "portsource.h"
#include "scan.h"

#include <QPushButton>
#include <QSerialPort>
#include <QtTest>

using namespace configtest;
using namespace scantest;

namespace {

const char MISSING_NAME[] = "ttyNOSUCH9";

QString question_500000()
{
    return QStringLiteral("Do you really want to change baud rate to 500000? [Yes No] default Yes at window");
}

// Each slot with the bench it is chosen on and its entry there.
struct SlotUnderTest {
    const char* slot;     // normalised signature, as SLOT() gives it after its code
    const char* entry;
    bool asks;            // asks a question before it opens the port
};

const SlotUnderTest BAUD{"change_baud()", ENTRY_TO_500000, true};
const SlotUnderTest PRESS{"press_comp()", ENTRY_ENABLE, false};

sim::Port bench_for(const SlotUnderTest& s)
{
    return s.asks ? adapter_port(Adapter{}) : host_port(Host{});
}

// What the user sees when the port cannot be opened: the slot's question
// first, if it has one.
QStringList open_failure(const SlotUnderTest& s, const QString& name)
{
    QStringList boxes;
    if (s.asks)
        boxes << question_500000();
    boxes << open_failure_box(name);
    return boxes;
}

// The slot's own string-based connection target.
QByteArray slot_member(const SlotUnderTest& s)
{
    return QByteArray("1") + s.slot;
}

}  // namespace

Q_DECLARE_METATYPE(const SlotUnderTest*)

class TestDevicePort : public QObject
{
    Q_OBJECT

private:
    void add_slot_rows(const char* what)
    {
        QTest::addColumn<const SlotUnderTest*>("slot");
        QTest::addRow("baud: %s", what) << &BAUD;
        QTest::addRow("press: %s", what) << &PRESS;
    }

private slots:
    // All six steps succeed: no box, the port open at the speed, 8N1.
    void open_succeeds_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<bool>("listed");  // the source lists the name; else the name is the path itself
        QTest::newRow("115200, by the source's location") << 115200 << true;
        QTest::newRow("500000, by the source's location") << 500000 << true;
        QTest::newRow("115200, unlisted name opened as it is") << 115200 << false;
    }

    void open_succeeds()
    {
        QFETCH(int, baud);
        QFETCH(bool, listed);
        ConfigRig rig(host_port(Host{}));
        const QString name = listed ? QString::fromLatin1(PORT_NAME) : rig.location();
        QSerialPort port;
        int result = 1;
        {
            BoxRecorder boxes(rig.window());
            result = open_device_port(port, name, baud);
            QCOMPARE(boxes.seen(), QStringList());
        }
        QCOMPARE(result, 0);
        QVERIFY(port.isOpen());
        QCOMPARE(port.openMode(), QIODevice::ReadWrite);
        QCOMPARE(port.baudRate(), baud);
        QCOMPARE(port.dataBits(), QSerialPort::Data8);
        QCOMPARE(port.parity(), QSerialPort::NoParity);
        QCOMPARE(port.stopBits(), QSerialPort::OneStop);
        QCOMPARE(port.flowControl(), QSerialPort::NoFlowControl);
        QVERIFY(!rig.reopens());  // held exclusively while open
        port.close();
        QVERIFY(rig.reopens());
        QCOMPARE(rig.received(), QByteArray());
    }

    void open_fails()
    {
        ConfigRig rig(host_port(Host{}));
        QSerialPort port;
        BoxRecorder boxes(rig.window());
        QCOMPARE(open_device_port(port, QString::fromLatin1(MISSING_NAME), 500000), -1);
        QCOMPARE(boxes.seen(), QStringList{open_failure_box(MISSING_NAME)});
        QVERIFY(!port.isOpen());
    }

    // A record that names a port that does not exist.
    void missing_port_data() { add_slot_rows("port that does not exist"); }
    void missing_port()
    {
        QFETCH(const SlotUnderTest*, slot);
        ConfigRig rig(bench_for(*slot));
        rig.scan();
        QAction* action = rig.entry(QString::fromLatin1(slot->entry));
        QVERIFY(action);
        set_record(action, [](device_stat& r) { r.port = QString::fromLatin1(MISSING_NAME); });
        QCOMPARE(rig.choose(action), open_failure(*slot, MISSING_NAME));
        QCOMPARE(rig.received(), QByteArray());
        QVERIFY(rig.reopens());
    }

    // The adapter is unplugged between the scan and the choice: its name is
    // no longer listed and leads nowhere.
    void unplugged_data() { add_slot_rows("unplugged since the scan"); }
    void unplugged()
    {
        QFETCH(const SlotUnderTest*, slot);
        ConfigRig rig(bench_for(*slot));
        rig.scan();
        QAction* action = rig.entry(QString::fromLatin1(slot->entry));
        QVERIFY(action);
        rig.unplug();
        QCOMPARE(rig.choose(action), open_failure(*slot, PORT_NAME));
        QCOMPARE(rig.received(), QByteArray());
    }

    // Not reached through a row action: nothing is shown and nothing sent.
    // An action without a record gets the empty one, whose port (no name)
    // cannot be opened.
    void without_record_data()
    {
        QTest::addColumn<const SlotUnderTest*>("slot");
        QTest::addColumn<QString>("sender");  // "name", "button", "action"
        QTest::addColumn<QStringList>("boxes");
        for (const SlotUnderTest* s : {&BAUD, &PRESS}) {
            const char* tag = s->asks ? "baud" : "press";
            QTest::addRow("%s: invoked by name", tag) << s << "name" << QStringList();
            QTest::addRow("%s: a button's signal", tag) << s << "button" << QStringList();
            QTest::addRow("%s: an action with no record", tag) << s << "action" << open_failure(*s, QString());
        }
    }

    void without_record()
    {
        QFETCH(const SlotUnderTest*, slot);
        QFETCH(QString, sender);
        QFETCH(QStringList, boxes);
        ConfigRig rig(bench_for(*slot));
        rig.scan();
        const QByteArray member = slot_member(*slot);
        const QByteArray method = QByteArray(slot->slot).left(static_cast<int>(qstrlen(slot->slot)) - 2);

        BoxRecorder recorder(rig.window());
        if (sender == QLatin1String("name")) {
            QVERIFY(QMetaObject::invokeMethod(&rig.window(), method.constData(), Qt::DirectConnection));
        } else if (sender == QLatin1String("button")) {
            QPushButton button;
            QVERIFY(QObject::connect(&button, SIGNAL(clicked()), &rig.window(), member.constData()));
            button.click();
        } else {
            QAction action(nullptr);
            QVERIFY(QObject::connect(&action, SIGNAL(triggered()), &rig.window(), member.constData()));
            action.trigger();
        }
        QCOMPARE(recorder.seen(), boxes);
        QCOMPARE(rig.received(), QByteArray());
    }

    // A choice that arrives while a scan pumps events is refused: no box, no
    // request of its own among the scan's.
    void during_scan_data() { add_slot_rows("chosen during a scan"); }
    void during_scan()
    {
        QFETCH(const SlotUnderTest*, slot);
        ConfigRig rig(bench_for(*slot));
        rig.scan();
        QAction* scanned = rig.entry(QString::fromLatin1(slot->entry));
        QVERIFY(scanned);
        // The next scan deletes the rows: keep a copy of the action.
        QAction action(nullptr);
        action.setData(scanned->data());
        QVERIFY(QObject::connect(&action, SIGNAL(triggered()), &rig.window(), slot_member(*slot).constData()));

        bool triggeredInScan = false;
        QTimer::singleShot(0, [&] {
            triggeredInScan = scan_running();
            action.trigger();
        });
        BoxRecorder recorder(rig.window());
        run_scan(rig.window());
        QVERIFY(triggeredInScan);
        QCOMPARE(recorder.seen(), QStringList());
        for (const QString& line : rig.log())
            QVERIFY2(!line.startsWith('I') && !line.startsWith('w') && !line.startsWith('b'), qPrintable(line));
        QVERIFY(rig.reopens());
    }
};

QTEST_MAIN(TestDevicePort)
#include "tst_device_port.moc"
