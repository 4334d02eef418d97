// The row builders on their own: the entries each kind gets, the records
// they carry, where the button goes, and the record's meta-type.
#include "casetable.h"

#include "devicerows.h"
#include "portsource.h"

#include <QMetaType>

using namespace scantest;

// `press` of a CAN button case: the result of the pressure-compensation
// query, NOT_SENT when the scan sent none (it sends it only for an
// Ultrasentry whose version has it).
constexpr int NOT_SENT = -100;

// Calls the builders directly on the grid of a real MainWindow, whose slots the entries are
// connected to; no bench and no scan take part. Each _data slot lists the kinds with the one line
// that describe_rows must give, and the slot of the same name without _data builds and compares
// it.
class TestDeviceRows : public QObject
{
    Q_OBJECT

private:
    // Name and location differ, so that a record carrying the location instead of "COM7" would
    // show.
    PortEntry port{"COM7", "/nonexistent/COM7", "d", "m"};

    // Two labels first, so that the button must land in row 2.
    QStringList build(MainWindow& window, const std::function<void(QGridLayout*)>& builder)
    {
        // The row lists are global, not per window: rows left by an earlier test would be missing
        // from this grid and come out as faults.
        clear_rows();
        QGridLayout* grid = rows_grid(window);
        add_row_label(grid, QStringLiteral("port"));
        add_message_row(grid, QStringLiteral("name"));
        builder(grid);
        const QStringList rows = describe_rows(window);
        // The rows are read before this, and cleared while the window still exists.
        clear_rows();
        // Drops the lines of the two labels. FAULT lines about the lists come last and stay in, so
        // they fail the comparison with a single line.
        return rows.mid(2);
    }

private slots:
    void port_button_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<QString>("expected");
        // Five kinds at two speeds make ten cases. A device directly on the port is expected to
        // carry CAN ID 99 and protocol 0 in its record.
        const int kinds[] = {1, 2, 3, 4, 11};
        for (int kind : kinds)
            for (bool fast : {false, true})
                QTest::addRow("kind %d%s", kind, fast ? " at 500000" : "")
                    << kind << fast << upgrade_and_change(2, rec("COM7", fast ? 500000 : 115200, 99, kind, 0));
        for (int kind : {6, 7, 8})
            QTest::addRow("bootloader kind %d", kind) << kind << true << upgrade_only(2, rec("COM7", 500000, 99, kind, 0));
        // The entry names the speed to change to, while the record carries the present one: at
        // 115200 the text says 500000.
        QTest::newRow("LNK-CAN at 115200") << 5 << false
                                           << button(2, {"Change to 500000 baud -> change_baud() " + rec("COM7", 115200, 99, 5, 0)});
        QTest::newRow("LNK-CAN at 500000") << 5 << true
                                           << button(2, {"Change to 115200 baud -> change_baud() " + rec("COM7", 500000, 99, 5, 0)});
    }

    void port_button()
    {
        QFETCH(int, kind);
        QFETCH(bool, fast);
        QFETCH(QString, expected);
        MainWindow window;
        // Capturing by reference is fine, since build() calls the lambda before it returns.
        const QStringList rows = build(window, [&](QGridLayout* grid) {
            add_port_button(grid, &window, port, static_cast<quint8>(kind), fast);
        });
        QCOMPARE(rows, QStringList{expected});
    }

    void can_button_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("framed");
        QTest::addColumn<int>("press");
        QTest::addColumn<QString>("expected");
        // `framed` shows up as the record's last but one number, 1 or 0. The speed is 115200 in
        // every case here, as can_button passes false for the fast flag.
        for (int kind : {1, 2, 3, 4, 11})
            QTest::addRow("kind %d", kind) << kind << true << NOT_SENT
                                           << upgrade_and_change(2, rec("COM7", 115200, 3, kind, 1));
        for (int kind : {6, 7, 8, 10})
            QTest::addRow("bootloader kind %d", kind) << kind << false << NOT_SENT
                                                      << upgrade_only(2, rec("COM7", 115200, 3, kind, 0));
        // Every failure and error code, and a byte with bit 7 set, give no entry.
        const QString ultra = upgrade_only(2, rec("COM7", 115200, 3, 9, 1));
        QTest::newRow("Ultrasentry, not asked") << 9 << true << NOT_SENT << ultra;
        for (int failed : {-4, -3, -2, -1, 0x81, 0x85, 0xFF})
            QTest::addRow("Ultrasentry, read gives %d", failed) << 9 << true << failed << ultra;
        // The upgrade entry keeps 0 in the pressure field; only the press_comp() entry carries the
        // byte that was read.
        const QString r2 = rec("COM7", 115200, 3, 9, 1), r3 = rec("COM7", 115200, 3, 9, 1, 3);
        // The bytes of this case and the next differ only in bit 0: 3 offers Disable, 2 offers
        // Enable. The record holds the byte as read, not the value to be written.
        QTest::newRow("Ultrasentry 0x03") << 9 << true << 3
                                          << button(2, {upgrade_entry(r2),
                                                        "Disable pressure compensation -> press_comp() " + r3});
        QTest::newRow("Ultrasentry 0x02 plain")
            << 9 << false << 2
            << button(2, {upgrade_entry(rec("COM7", 115200, 3, 9, 0)),
                          "Enable pressure compensation -> press_comp() " + rec("COM7", 115200, 3, 9, 0, 2)});
    }

    void can_button()
    {
        QFETCH(int, kind);
        QFETCH(bool, framed);
        QFETCH(int, press);
        QFETCH(QString, expected);
        MainWindow window;
        // NOT_SENT becomes an empty optional. It must stay apart from the failure codes above,
        // which are passed on as results.
        const std::optional<int> pressComp = press == NOT_SENT ? std::nullopt : std::optional<int>(press);
        const QStringList rows = build(window, [&](QGridLayout* grid) {
            add_can_button(grid, &window, port, false, 3, static_cast<quint8>(kind), framed, pressComp);
        });
        QCOMPARE(rows, QStringList{expected});
    }

    void record_meta_type()
    {
        // Comes before the lookups by name, since Qt finds a custom type by its name only once it
        // is registered.
        const int id = device_stat_type();
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        QCOMPARE(QMetaType::fromName("device_stat").id(), id);
#else
        QCOMPARE(QMetaType::type("device_stat"), id);
#endif
        QCOMPARE(qMetaTypeId<device_stat>(), id);
        // The numbers all differ, so two fields swapped on the way through the QVariant would be
        // noticed.
        device_stat r;
        r.port = QStringLiteral("COM3");
        r.baud = 500000;
        r.canId = 14;
        r.kind = 9;
        r.protocol = 1;
        r.pressComp = 0xFE;
        const QVariant v = QVariant::fromValue(r);
        QCOMPARE(QString::fromLatin1(v.typeName()), QStringLiteral("device_stat"));
        const device_stat back = v.value<device_stat>();
        QCOMPARE(back.port, r.port);
        QCOMPARE(back.baud, r.baud);
        QCOMPARE(back.canId, r.canId);
        QCOMPARE(back.kind, r.kind);
        QCOMPARE(back.protocol, r.protocol);
        QCOMPARE(back.pressComp, r.pressComp);
    }

    // A round trip: what set_plain_tooltip() stores must read back, as a user sees it, as the very
    // text given, tags and double spaces included.
    void markup_is_shown_as_text()
    {
        QLabel label;
        for (const QString& text : {QStringLiteral("<b>x</b>"), QStringLiteral("a  <br> b"), QStringLiteral("plain & simple"),
                                    QStringLiteral("<qt>rich</qt>")}) {
            set_plain_tooltip(&label, text);
            QCOMPARE(shown_text(label.toolTip()), text);
        }
        set_plain_tooltip(&label, QStringLiteral("KB3 Plus, firmware 4.12"));
        QCOMPARE(label.toolTip(), QStringLiteral("KB3 Plus, firmware 4.12"));  // plain text stays as it is
    }
};

// Creates the application object that widgets need before any test runs. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDeviceRows)
#include "tst_device_rows.moc"
