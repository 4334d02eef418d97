// The text and the JSON of one port's report, for the outcomes and answers
// that ptys cannot show (a refused line setting, a module that answers 'Q'
// but not 'S', an error status, a failed pressure read): each report made by
// hand, both forms compared whole.
#include "json_report.h"
#include "port_selection.h"
#include "text_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

Q_DECLARE_METATYPE(PortReport)

namespace {

PortEntry ttyusb0()
{
    return {QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("USB Serial"),
            QStringLiteral("FTDI")};
}

TextAnswer text(const char* t)
{
    return {TextAnswer::State::Text, QString::fromUtf8(t)};
}
const TextAnswer NO_RESPONSE{TextAnswer::State::NoResponse, QString()};
const TextAnswer MISSING{TextAnswer::State::Missing, QString()};

PortReport failed(ScanOutcome outcome, const QString& error, const ScanMessage& message)
{
    PortReport r;
    r.port = ttyusb0();
    r.outcome = outcome;
    r.error = error;
    r.messages = {message};
    return r;
}

PortReport with_module(ModuleReport m, QList<CanReport> can = {}, QList<ScanMessage> messages = {})
{
    PortReport r;
    r.port = ttyusb0();
    r.outcome = m.name == QLatin1String("Unknown device") ? ScanOutcome::UnknownDevice : ScanOutcome::Module;
    r.baud = m.fast ? 500000 : 115200;
    r.module = std::move(m);
    r.can = std::move(can);
    r.messages = std::move(messages);
    return r;
}

CanReport can(quint8 id, const char* signature, const char* name, quint8 kind, TextAnswer info,
              std::optional<int> pressComp = std::nullopt)
{
    return {id, QByteArray(signature), QString::fromLatin1(name), kind, std::move(info), pressComp};
}

// The JSON of a port whose only difference from a failed one is its fields.
QByteArray failed_json(const char* result, const char* error)
{
    return QByteArray(R"({"name": "ttyUSB0", "location": "/dev/ttyUSB0", "description": "USB Serial",
                          "manufacturer": "FTDI", "baud": 115200, "result": ")")
           + result + R"(", "error": ")" + error + R"(", "module": null})";
}

// The rows of report_data(). Out of the test class: moc does not read raw
// string literals inside a class.
void add_report_rows()
{
    QTest::addColumn<PortReport>("report");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("json");  // the port object

    QTest::newRow("cant-open: the system's reason")
        << failed(ScanOutcome::CantOpen, "Permission denied",
                  {"Can't open ttyUSB0", QStringLiteral("Permission denied"), false})
        << "Port: ttyUSB0\n    USB Serial FTDI\n  Can't open ttyUSB0\n    Permission denied\n"
        << failed_json("cant-open", "Permission denied");
    QTest::newRow("cant-set-line: the row text")
        << failed(ScanOutcome::CantSetLine, "Can't set 8 data bits to port ttyUSB0",
                  {"Can't set 8 data bits to port ttyUSB0", std::nullopt, false})
        << "Port: ttyUSB0\n    USB Serial FTDI\n  Can't set 8 data bits to port ttyUSB0\n"
        << failed_json("cant-set-line", "Can't set 8 data bits to port ttyUSB0");
    QTest::newRow("transmission-problem")
        << failed(ScanOutcome::TransmissionProblem, "Transmission problem", {"Transmission problem", {}, false})
        << "Port: ttyUSB0\n    USB Serial FTDI\n  Transmission problem\n"
        << failed_json("transmission-problem", "Transmission problem");

    {
        ModuleReport m{QByteArray("ZZ\x01 9"), "Unknown device", 0, true, text("odd"), false};
        QTest::newRow("unknown-device after the retry at 500000")
            << with_module(m) << "Port: ttyUSB0 (500k baud)\n    USB Serial FTDI\n  Unknown device\n    odd\n"
            << QByteArray(R"({"name": "ttyUSB0", "location": "/dev/ttyUSB0", "description": "USB Serial",
                "manufacturer": "FTDI", "baud": 500000, "result": "unknown-device", "error": null,
                "module": {"name": "Unknown device", "kind": 0, "signature": "ZZ\u0001 9",
                           "status_text": "odd", "framed": false, "actions": [], "can": []}})");
    }
    {
        // 'S' not written: the extra row, the module without status text.
        ModuleReport m{QByteArray("VeltrinodeT 1.4"), "PicoVln", 2, false, MISSING, false};
        QTest::newRow("module whose 'S' was not written")
            << with_module(m, {}, {{"Transmission problem", std::nullopt, true}})
            << "Port: ttyUSB0\n    USB Serial FTDI\n  PicoVln [Upgrade firmware, Change CAN ID]\n"
               "  Transmission problem\n"
            << QByteArray(R"({"name": "ttyUSB0", "location": "/dev/ttyUSB0", "description": "USB Serial",
                "manufacturer": "FTDI", "baud": 115200, "result": "module", "error": "Transmission problem",
                "module": {"name": "PicoVln", "kind": 2, "signature": "VeltrinodeT 1.4", "status_text": null,
                           "framed": false, "actions": ["Upgrade firmware", "Change CAN ID"], "can": []}})");
    }
    {
        ModuleReport m{QByteArray("KB3 4.12"), "KB3", 0, false, NO_RESPONSE, true};
        const QList<CanReport> bus = {
            can(2, "VeltrinodeA  0.2.10", "Ultrasentry", 9, NO_RESPONSE, 0x02),
            can(3, "VeltrinodeA  0.2.10", "Ultrasentry", 9, MISSING, 0x84),  // error status
            can(4, "VeltrinodeA  0.2.10", "Ultrasentry", 9, text("two\nlines"), -3),  // no reply
            can(5, "VeltrinodeA  0.1.10", "Ultrasentry", 9, text("old"))};   // not asked
        QTest::newRow("answers and pressure bytes")
            << with_module(m, bus)
            << "Port: ttyUSB0\n    USB Serial FTDI\n  KB3\n    No response\n"
               "  CAN ID 02: Ultrasentry [Upgrade firmware, Enable pressure compensation]\n    No response\n"
               "  CAN ID 03: Ultrasentry [Upgrade firmware]\n"
               "  CAN ID 04: Ultrasentry [Upgrade firmware]\n    two\n    lines\n"
               "  CAN ID 05: Ultrasentry [Upgrade firmware]\n    old\n"
            << QByteArray(R"({"name": "ttyUSB0", "location": "/dev/ttyUSB0", "description": "USB Serial",
                "manufacturer": "FTDI", "baud": 115200, "result": "module", "error": null,
                "module": {"name": "KB3", "kind": 0, "signature": "KB3 4.12", "status_text": null,
                           "framed": true, "actions": [], "can": [
                  {"id": 2, "name": "Ultrasentry", "kind": 9, "signature": "VeltrinodeA  0.2.10", "info": null,
                   "press_comp": 2, "actions": ["Upgrade firmware", "Enable pressure compensation"]},
                  {"id": 3, "name": "Ultrasentry", "kind": 9, "signature": "VeltrinodeA  0.2.10", "info": null,
                   "press_comp": null, "actions": ["Upgrade firmware"]},
                  {"id": 4, "name": "Ultrasentry", "kind": 9, "signature": "VeltrinodeA  0.2.10",
                   "info": "two\nlines", "press_comp": null, "actions": ["Upgrade firmware"]},
                  {"id": 5, "name": "Ultrasentry", "kind": 9, "signature": "VeltrinodeA  0.1.10",
                   "info": "old", "press_comp": null, "actions": ["Upgrade firmware"]}]}})");
    }
    {
        // Escape sequences, DEL and a C1 control from a module never
        // reach the terminal as they are; the JSON keeps them.
        ModuleReport m{QByteArray("Gearo 1"), "Gearo Controller", 0, false,
                       text("\x1b]0;pwned\x07 \x7f \xc2\x9b"), false};
        QTest::newRow("control characters")
            << with_module(m)
            << "Port: ttyUSB0\n    USB Serial FTDI\n  Gearo Controller\n    \\x1B]0;pwned\\x07 \\x7F \\x9B\n"
            << QByteArray(R"({"name": "ttyUSB0", "location": "/dev/ttyUSB0", "description": "USB Serial",
                "manufacturer": "FTDI", "baud": 115200, "result": "module", "error": null,
                "module": {"name": "Gearo Controller", "kind": 0, "signature": "Gearo 1",
                           "status_text": "\u001b]0;pwned\u0007 \u007f \u009b", "framed": false,
                           "actions": [], "can": []}})");
    }
}

}  // namespace

class TestConsoleReports : public QObject
{
    Q_OBJECT

private slots:
    void report_data() { add_report_rows(); }
    void report()
    {
        QFETCH(PortReport, report);
        QFETCH(QString, text);
        QFETCH(QByteArray, json);
        QCOMPARE(port_text(report), text);
        QJsonParseError error;
        const QJsonDocument expected = QJsonDocument::fromJson(json, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        const QByteArray actual = QJsonDocument(port_json(report)).toJson(QJsonDocument::Compact);
        QCOMPARE(actual, expected.toJson(QJsonDocument::Compact));
    }

    void ports_are_separated_by_a_blank_line()
    {
        const PortReport a = failed(ScanOutcome::NoDevice, "No device detected", {"No device detected", {}, false});
        PortReport b = a;
        b.port.name = QStringLiteral("ttyUSB1");
        b.port.description.clear();
        b.port.manufacturer.clear();
        QCOMPARE(scan_text({a, b}), QStringLiteral("Port: ttyUSB0\n    USB Serial FTDI\n  No device detected\n"
                                                   "\n"
                                                   "Port: ttyUSB1\n  No device detected\n"));
        const QJsonDocument doc = QJsonDocument::fromJson(scan_json({a, b}, QStringLiteral("1.6")));
        QCOMPARE(doc.object().value("version").toString(), QStringLiteral("1.6"));
        QCOMPARE(doc.object().value("ports").toArray().size(), 2);
    }

    // --port names: a listed port by name or path gets its entry; others are
    // opened as the system does, each scanned once, in the order given.
    void port_selection_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("picked");  // "name location manufacturer" each

        QTest::newRow("none: every listed port") << QStringList() << QStringList{"ttyUSB0 /dev/ttyUSB0 FTDI",
                                                                                 "ttyS0 /dev/ttyS0 "};
        QTest::newRow("listed by name") << QStringList{"ttyUSB0"} << QStringList{"ttyUSB0 /dev/ttyUSB0 FTDI"};
        QTest::newRow("listed by path") << QStringList{"/dev/ttyUSB0"} << QStringList{"ttyUSB0 /dev/ttyUSB0 FTDI"};
        QTest::newRow("a pty") << QStringList{"/dev/pts/5"} << QStringList{"pts/5 /dev/pts/5 "};
        QTest::newRow("a bare name not listed") << QStringList{"ttyACM3"} << QStringList{"ttyACM3 /dev/ttyACM3 "};
        QTest::newRow("a path outside /dev") << QStringList{"./ttyX"} << QStringList{"./ttyX ./ttyX "};
        QTest::newRow("a relative path") << QStringList{"links/KB3"} << QStringList{"links/KB3 ./links/KB3 "};
        QTest::newRow("order given, repeats once")
            << QStringList{"ttyS0", "/dev/pts/5", "/dev/ttyS0", "/dev//pts/5", "ttyUSB0"}
            << QStringList{"ttyS0 /dev/ttyS0 ", "pts/5 /dev/pts/5 ", "ttyUSB0 /dev/ttyUSB0 FTDI"};
    }
    void port_selection()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, picked);
        const QList<PortEntry> listed = {ttyusb0(), {"ttyS0", "/dev/ttyS0", "Communications Port", ""}};
        QStringList got;
        for (const PortEntry& p : select_ports(names, listed))
            got << p.name + QLatin1Char(' ') + p.systemLocation + QLatin1Char(' ') + p.manufacturer;
        QCOMPARE(got, picked);
    }
};

QTEST_GUILESS_MAIN(TestConsoleReports)
#include "tst_console_reports.moc"
