// The text and the JSON of one port's report, for the outcomes and answers
// that ptys cannot show (a refused line setting, a module that answers 'Q'
// but not 'S', an error status, a failed pressure read): each report made by
// hand, both forms compared whole. And the --port names: which ports they
// select, and what a name that is not UTF-8 is opened by.
#include "console_watch.h"
#include "json_report.h"
#include "modulekinds.h"
#include "port_argument.h"
#include "port_selection.h"
#include "text_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

// Qt Test keeps column values by their meta type, so addColumn and QFETCH need this for
// PortReport. It has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(PortReport)

namespace {

// The port under the hand-made reports. The expected texts and JSON repeat these four values, so a
// change here has to be made in the rows too.
PortEntry ttyusb0()
{
    return {QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("USB Serial"),
            QStringLiteral("FTDI")};
}

// Decodes UTF-8, so a row can write U+009B as the bytes c2 9b.
TextAnswer text(const char* t)
{
    return {TextAnswer::State::Text, QString::fromUtf8(t)};
}
// The two states without a text look different in the reports: this one prints "No response",
// while MISSING prints no line. In the JSON both have a null text and only the state tells them
// apart.
const TextAnswer NO_RESPONSE{TextAnswer::State::NoResponse, QString()};
const TextAnswer MISSING{TextAnswer::State::Missing, QString()};

// A port on which no module was found: module stays unset, which the JSON gives as null. error and
// message are separate because they can differ: for cant-open the error is the system's reason
// alone, while the message has a heading and that reason.
PortReport failed(ScanOutcome outcome, const QString& error, const ScanMessage& message)
{
    PortReport r;
    r.port = ttyusb0();
    r.outcome = outcome;
    r.error = error;
    r.messages = {message};
    return r;
}

// Takes the outcome from the module's name and the speed from its fast flag, 500000 or 115200, so
// that a row can't contradict itself. Both are read before m is moved into the report; after the
// move its fields can no longer be relied on. error is left unset.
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

// Without pressComp the device counts as not asked for its pressure byte. That differs from a
// negative value, which the rows use for a request without a reply.
CanReport can(quint8 id, const char* signature, const char* name, quint8 kind, TextAnswer info,
              std::optional<int> pressComp = std::nullopt)
{
    return {id, QByteArray(signature), QString::fromLatin1(name), kind, std::move(info), pressComp};
}

// The JSON of a port whose only difference from a failed one is its fields.
QByteArray failed_json(const char* result, const char* error)
{
    // The two arguments are pasted in unescaped, so they must not hold a double quote or a
    // backslash. An apostrophe, as in "Can't", is fine.
    return QByteArray(R"({"name": "ttyUSB0", "location": "/dev/ttyUSB0", "description": "USB Serial",
                          "manufacturer": "FTDI", "baud": null, "result": ")")
           + result + R"(", "error": ")" + error + R"(", "module": null})";
}

// The rows of report_data(). Out of the test class: moc does not read raw
// string literals inside a class.
void add_report_rows()
{
    // Each row has to stream its values in this order and with these types. A plain literal is
    // taken as a QString, which suits the text column, but the JSON has to be given as a
    // QByteArray.
    QTest::addColumn<PortReport>("report");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("json");  // the port object

    // The reason gets a line of its own, indented deeper than the heading, and it alone is the
    // JSON's error.
    QTest::newRow("cant-open: the system's reason")
        << failed(ScanOutcome::CantOpen, "Permission denied",
                  {"Can't open ttyUSB0", QStringLiteral("Permission denied"), false})
        << "Port: ttyUSB0\n    USB Serial FTDI\n  Can't open ttyUSB0\n    Permission denied\n"
        << failed_json("cant-open", "Permission denied");
    // With no detail in the message there is no deeper line, and the error is the heading itself.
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
        // The retry at 500000 found nothing: no speed to give. A port the
        // system does not describe has null description and manufacturer.
        PortReport r = failed(ScanOutcome::NoDevice, "No device detected", {"No device detected", {}, false});
        // The text still names the 500k speed in its first line; only the JSON gives null for it.
        r.baud = 500000;
        r.port.description.clear();
        r.port.manufacturer.clear();
        QTest::newRow("no-device after the retry, port not described")
            << r << "Port: ttyUSB0 (500k baud)\n  No device detected\n"
            << QByteArray(R"({"name": "ttyUSB0", "location": "/dev/ttyUSB0", "description": null,
                "manufacturer": null, "baud": null, "result": "no-device", "error": "No device detected",
                "module": null})");
    }
    {
        ModuleReport m{QByteArray("ZZ\x01 9"), "Unknown device", 0, true, text("odd"), false};
        QTest::newRow("unknown-device after the retry at 500000")
            << with_module(m) << "Port: ttyUSB0 (500k baud)\n    USB Serial FTDI\n  Unknown device\n    odd\n"
            << QByteArray(R"({"name": "ttyUSB0", "location": "/dev/ttyUSB0", "description": "USB Serial",
                "manufacturer": "FTDI", "baud": 500000, "result": "unknown-device", "error": null,
                "module": {"name": "Unknown device", "kind": 0, "kind_name": "none",
                           "model": null, "firmware_version": null, "signature": "ZZ\u0001 9",
                           "signature_hex": "5a5a012039", "status": {"state": "text", "text": "odd"},
                           "framed": false, "actions": [], "can": []}})");
    }
    {
        // 'S' not written: the extra row, the module without status text.
        ModuleReport m{QByteArray("VeltrinodeT 1.4"), "PicoVln", 2, false, MISSING, false};
        // with_module() sets no error, so the JSON has to take "Transmission problem" from the
        // message. The result stays "module", because the module itself was identified.
        QTest::newRow("module whose 'S' was not written")
            << with_module(m, {}, {{"Transmission problem", std::nullopt, true}})
            << "Port: ttyUSB0\n    USB Serial FTDI\n  PicoVln [Upgrade firmware, Change CAN ID]\n"
               "  Transmission problem\n"
            << QByteArray(R"({"name": "ttyUSB0", "location": "/dev/ttyUSB0", "description": "USB Serial",
                "manufacturer": "FTDI", "baud": 115200, "result": "module", "error": "Transmission problem",
                "module": {"name": "PicoVln", "kind": 2, "kind_name": "picovln",
                           "model": null, "firmware_version": null, "signature": "VeltrinodeT 1.4",
                           "signature_hex": "56656c7472696e6f64655420312e34",
                           "status": {"state": "missing", "text": null}, "framed": false,
                           "actions": [{"id": "upgrade-firmware", "label": "Upgrade firmware"},
                                       {"id": "change-can-id", "label": "Change CAN ID"}], "can": []}})");
    }
    {
        // Kind 0 offers no actions, so no brackets follow the name in the text and the JSON list
        // is empty. Model and version come last in the initializer; rows that leave them out
        // expect null for both.
        ModuleReport m{QByteArray("KB3 4.12"), "KB3", 0, false, NO_RESPONSE, true, "kb3", QStringLiteral("4.12")};
        // Four cases of the pressure byte. Only 0x02 gets into the JSON, as press_comp 2, and
        // brings an action, Enable. 0x84, -3 and the value left out all give null and leave just
        // the firmware upgrade. The text of device 4 becomes two indented lines in the report but
        // stays one string with \n in the JSON.
        QList<CanReport> bus = {
            can(2, "VeltrinodeA  0.2.10", "Ultrasentry", 9, NO_RESPONSE, 0x02),
            can(3, "VeltrinodeA  0.2.10", "Ultrasentry", 9, MISSING, 0x84),  // error status
            can(4, "VeltrinodeA  0.2.10", "Ultrasentry", 9, text("two\nlines"), -3),  // no reply
            can(5, "VeltrinodeA  0.1.10", "Ultrasentry", 9, text("old"))};   // not asked
        // Only the first device gets a model and a version, so one document shows both filled and
        // null values. The text report is the same with or without them.
        bus[0].model = QStringLiteral("ultrasentry");
        bus[0].firmwareVersion = QStringLiteral("0.2.10");
        QTest::newRow("answers and pressure bytes")
            << with_module(m, bus)
            << "Port: ttyUSB0\n    USB Serial FTDI\n  KB3\n    No response\n"
               "  CAN ID 02: Ultrasentry [Upgrade firmware, Enable pressure compensation]\n    No response\n"
               "  CAN ID 03: Ultrasentry [Upgrade firmware]\n"
               "  CAN ID 04: Ultrasentry [Upgrade firmware]\n    two\n    lines\n"
               "  CAN ID 05: Ultrasentry [Upgrade firmware]\n    old\n"
            << QByteArray(R"({"name": "ttyUSB0", "location": "/dev/ttyUSB0", "description": "USB Serial",
                "manufacturer": "FTDI", "baud": 115200, "result": "module", "error": null,
                "module": {"name": "KB3", "kind": 0, "kind_name": "none", "model": "kb3", "firmware_version": "4.12",
                           "signature": "KB3 4.12",
                           "signature_hex": "4b423320342e3132", "status": {"state": "no-response", "text": null},
                           "framed": true, "actions": [], "can": [
                  {"id": 2, "name": "Ultrasentry", "kind": 9, "kind_name": "ultrasentry", "model": "ultrasentry",
                   "firmware_version": "0.2.10",
                   "signature": "VeltrinodeA  0.2.10", "signature_hex": "56656c7472696e6f6465412020302e322e3130",
                   "info": {"state": "no-response", "text": null}, "press_comp": 2,
                   "actions": [{"id": "upgrade-firmware", "label": "Upgrade firmware"},
                               {"id": "enable-pressure-compensation", "label": "Enable pressure compensation"}]},
                  {"id": 3, "name": "Ultrasentry", "kind": 9, "kind_name": "ultrasentry",
                   "model": null, "firmware_version": null,
                   "signature": "VeltrinodeA  0.2.10", "signature_hex": "56656c7472696e6f6465412020302e322e3130",
                   "info": {"state": "missing", "text": null}, "press_comp": null,
                   "actions": [{"id": "upgrade-firmware", "label": "Upgrade firmware"}]},
                  {"id": 4, "name": "Ultrasentry", "kind": 9, "kind_name": "ultrasentry",
                   "model": null, "firmware_version": null,
                   "signature": "VeltrinodeA  0.2.10", "signature_hex": "56656c7472696e6f6465412020302e322e3130",
                   "info": {"state": "text", "text": "two\nlines"}, "press_comp": null,
                   "actions": [{"id": "upgrade-firmware", "label": "Upgrade firmware"}]},
                  {"id": 5, "name": "Ultrasentry", "kind": 9, "kind_name": "ultrasentry",
                   "model": null, "firmware_version": null,
                   "signature": "VeltrinodeA  0.1.10", "signature_hex": "56656c7472696e6f6465412020302e312e3130",
                   "info": {"state": "text", "text": "old"}, "press_comp": null,
                   "actions": [{"id": "upgrade-firmware", "label": "Upgrade firmware"}]}]}})");
    }
    {
        // The adapter found at 500000 offers the way back; behind it, an
        // Ultrasentry with compensation on and a bootloader.
        ModuleReport m{QByteArray("LNK_CAN 2.3"), "LNK-CAN", 5, true, text("adapter"), true};
        // The entry with ID 1 has the adapter's own name and signature but kind 0, and it offers
        // nothing, while the module with kind 5 offers the change of speed: the actions follow the
        // kind and not the name. Device 5 has the byte 0x01 and offers Disable, where 0x02 in the
        // row before offers Enable.
        const QList<CanReport> bus = {can(1, "LNK_CAN 2.3", "LNK-CAN", 0, MISSING),
                                      can(5, "VeltrinodeA  0.2.10", "Ultrasentry", 9, MISSING, 0x01),
                                      can(8, "Veltr CAN-QX Bootloadr", "CAN-QX (Bootloader)", 8, MISSING)};
        // The JSON holds a closing parenthesis followed by a quote, after "Bootloader", which
        // would end a plain raw string there. Hence the delimiter j.
        QTest::newRow("speed, pressure and bootloader entries")
            << with_module(m, bus)
            << "Port: ttyUSB0 (500k baud)\n    USB Serial FTDI\n  LNK-CAN [Change to 115200 baud]\n    adapter\n"
               "  CAN ID 01: LNK-CAN\n"
               "  CAN ID 05: Ultrasentry [Upgrade firmware, Disable pressure compensation]\n"
               "  CAN ID 08: CAN-QX (Bootloader) [Upgrade firmware]\n"
            << QByteArray(R"j({"name": "ttyUSB0", "location": "/dev/ttyUSB0", "description": "USB Serial",
                "manufacturer": "FTDI", "baud": 500000, "result": "module", "error": null,
                "module": {"name": "LNK-CAN", "kind": 5, "kind_name": "lnk-can",
                           "model": null, "firmware_version": null, "signature": "LNK_CAN 2.3",
                           "signature_hex": "4c4e4b5f43414e20322e33", "status": {"state": "text", "text": "adapter"},
                           "framed": true,
                           "actions": [{"id": "change-to-115200-baud", "label": "Change to 115200 baud"}], "can": [
                  {"id": 1, "name": "LNK-CAN", "kind": 0, "kind_name": "none",
                   "model": null, "firmware_version": null, "signature": "LNK_CAN 2.3",
                   "signature_hex": "4c4e4b5f43414e20322e33", "info": {"state": "missing", "text": null},
                   "press_comp": null, "actions": []},
                  {"id": 5, "name": "Ultrasentry", "kind": 9, "kind_name": "ultrasentry",
                   "model": null, "firmware_version": null,
                   "signature": "VeltrinodeA  0.2.10", "signature_hex": "56656c7472696e6f6465412020302e322e3130",
                   "info": {"state": "missing", "text": null}, "press_comp": 1,
                   "actions": [{"id": "upgrade-firmware", "label": "Upgrade firmware"},
                               {"id": "disable-pressure-compensation", "label": "Disable pressure compensation"}]},
                  {"id": 8, "name": "CAN-QX (Bootloader)", "kind": 8, "kind_name": "orbo-can-qx-bootloader",
                   "model": null, "firmware_version": null,
                   "signature": "Veltr CAN-QX Bootloadr",
                   "signature_hex": "56656c74722043414e2d515820426f6f746c6f616472",
                   "info": {"state": "missing", "text": null}, "press_comp": null,
                   "actions": [{"id": "upgrade-firmware", "label": "Upgrade firmware"}]}]}})j");
    }
    {
        // The same adapter with the fast flag off: the speed is 115200, the first line of the text
        // names no speed, and the action offers the other direction, 500000.
        ModuleReport m{QByteArray("LNK_CAN 2.3"), "LNK-CAN", 5, false, text("adapter"), false};
        QTest::newRow("adapter at 115200")
            << with_module(m) << "Port: ttyUSB0\n    USB Serial FTDI\n  LNK-CAN [Change to 500000 baud]\n    adapter\n"
            << QByteArray(R"({"name": "ttyUSB0", "location": "/dev/ttyUSB0", "description": "USB Serial",
                "manufacturer": "FTDI", "baud": 115200, "result": "module", "error": null,
                "module": {"name": "LNK-CAN", "kind": 5, "kind_name": "lnk-can",
                           "model": null, "firmware_version": null, "signature": "LNK_CAN 2.3",
                           "signature_hex": "4c4e4b5f43414e20322e33", "status": {"state": "text", "text": "adapter"},
                           "framed": false,
                           "actions": [{"id": "change-to-500000-baud", "label": "Change to 500000 baud"}],
                           "can": []}})");
    }
    {
        // Escape sequences, DEL, a C1 control, a bidirectional override and
        // a module's own "\x1B" never reach the terminal as they are; the
        // JSON keeps them. A signature is UTF-8 as the window shows texts,
        // its bytes in signature_hex.
        ModuleReport m{QByteArray("Gearo \xc3\xa9\xff"), "Gearo Controller", 0, false,
                       text("\x1b]0;pwned\x07 \x7f \xc2\x9b \\x1B \xe2\x80\xae""evil"), false};
        // In the signature c3 a9 decodes to é, while ff is not valid UTF-8 and becomes U+FFFD, so
        // only the hex form keeps the byte. In the text a backslash sent by the module is doubled;
        // otherwise its literal \x1B would look the same as an escaped ESC. The device text is
        // split before "evil" because e is a hex digit and would be read as part of \xae.
        QTest::newRow("control characters")
            << with_module(m)
            << "Port: ttyUSB0\n    USB Serial FTDI\n  Gearo Controller\n"
               "    \\x1B]0;pwned\\x07 \\x7F \\x9B \\\\x1B \\u202Eevil\n"
            << QByteArray(R"({"name": "ttyUSB0", "location": "/dev/ttyUSB0", "description": "USB Serial",
                "manufacturer": "FTDI", "baud": 115200, "result": "module", "error": null,
                "module": {"name": "Gearo Controller", "kind": 0, "kind_name": "none",
                           "model": null, "firmware_version": null,
                           "signature": "Gearo \u00e9\ufffd", "signature_hex": "476561726f20c3a9ff",
                           "status": {"state": "text", "text": "\u001b]0;pwned\u0007 \u007f \u009b \\x1B \u202eevil"},
                           "framed": false, "actions": [], "can": []}})");
    }
}

// Texts that a terminal would act on or show reordered, as the two writers
// give them.
void add_escape_rows()
{
    // These rows serve two tests, escapes() and watch_events_escape(). The second writes only JSON
    // and does not fetch the text column.
    QTest::addColumn<QString>("device");  // a text from a module
    QTest::addColumn<QString>("text");    // as the text report shows it
    QTest::addColumn<QByteArray>("json"); // as the JSON bytes give it

    // Only the ESC is replaced; the [2J after it stays, as it does nothing without the ESC. The
    // text report writes upper-case hex digits, the JSON lower-case ones.
    QTest::newRow("ESC") << QStringLiteral("a\x1b[2Jb") << "a\\x1B[2Jb" << QByteArray(R"("a\u001b[2Jb")");
    QTest::newRow("DEL") << QStringLiteral("\x7f") << "\\x7F" << QByteArray(R"("\u007f")");
    // U+009B alone starts a control sequence, just as ESC [ does, so escaping ESC would not be
    // enough.
    QTest::newRow("C1 CSI") << QString(QChar(0x9b)) << "\\x9B" << QByteArray(R"("\u009b")");
    // The ends of the range U+0080 to U+009F. U+00A0, the next character, is in the last row and
    // stays as it is.
    QTest::newRow("C1 first and last") << QString(QChar(0x80)) + QChar(0x9f) << "\\x80\\x9F"
                                       << QByteArray(R"("\u0080\u009f")");
    QTest::newRow("a module's own \\x1B") << QStringLiteral("\\x1B") << "\\\\x1B" << QByteArray(R"("\\x1B")");
    QTest::newRow("LRE and RLO") << QString(QChar(0x202a)) + QChar(0x202e) << "\\u202A\\u202E"
                                 << QByteArray(R"("\u202a\u202e")");
    // The ends of the second bidirectional range, U+2066 to U+2069; U+206A after it stays as it
    // is.
    QTest::newRow("isolates") << QString(QChar(0x2066)) + QChar(0x2069) << "\\u2066\\u2069"
                              << QByteArray(R"("\u2066\u2069")");
    // Just outside the ranges: as they are.
    QTest::newRow("letters and marks stay")
        << QString(QChar(0xa0)) + QChar(0xe9) + QChar(0x2029) + QChar(0x202f) + QChar(0x206a)
        << QString(QChar(0xa0)) + QChar(0xe9) + QChar(0x2029) + QChar(0x202f) + QChar(0x206a)
        << QByteArray("\"\xc2\xa0\xc3\xa9\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xaa\"");
}

}  // namespace

// Qt Test runs each private slot as a test, and one that has a partner ending in _data once for
// each row of that partner. The class has no data members, so no test depends on what another one
// left behind.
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
        // The row's JSON is parsed and written again in compact form, as the report is, so blanks,
        // line breaks and key order in the rows don't count. A typing error in a row is reported
        // as a parse error and not as a difference between reports.
        const QJsonDocument expected = QJsonDocument::fromJson(json, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        const QByteArray actual = QJsonDocument(port_json(report)).toJson(QJsonDocument::Compact);
        QCOMPARE(actual, expected.toJson(QJsonDocument::Compact));
    }

    void escapes_data() { add_escape_rows(); }
    void escapes()
    {
        QFETCH(QString, device);
        QFETCH(QString, text);
        QFETCH(QByteArray, json);
        QCOMPARE(terminal_safe(device), text);
        ModuleReport m{QByteArray("Gearo 1"), "Gearo Controller", 0, false, {TextAnswer::State::Text, device}, false};
        const QByteArray line = json_line(port_json(with_module(m)));
        // The json value includes its quotes, so the match covers the string from start to end:
        // nothing may stand before or after the expected escapes.
        QVERIFY2(line.contains("\"text\":" + json), line.constData());
        QVERIFY(line.endsWith("}\n"));
        // Together with the check before it, this means that the only newline is the last byte, so
        // a reader can take the output line by line.
        QCOMPARE(line.count('\n'), 1);
        // Still the same text once read back.
        const QJsonObject status = QJsonDocument::fromJson(line).object()["module"].toObject()["status"].toObject();
        QCOMPARE(status["text"].toString(), device);
    }

    // sondex-scan --watch --json escapes as the scan's document does: a
    // module's text in a port event, a port's name in an unplugged one.
    void watch_events_escape_data() { add_escape_rows(); }
    void watch_events_escape()
    {
        QFETCH(QString, device);
        QFETCH(QByteArray, json);
        ModuleReport m{QByteArray("Gearo 1"), "Gearo Controller", 0, false, {TextAnswer::State::Text, device}, false};
        // The same text as in escapes(), now inside an event line. It is searched by its bytes
        // because reading the JSON back would turn an escape and the raw character into the same
        // string.
        const QByteArray portLine = port_event(with_module(m), true, true);
        QVERIFY2(portLine.contains("\"text\":" + json), portLine.constData());
        QCOMPARE(portLine.count('\n'), 1);
        QVERIFY(portLine.endsWith("}\n"));

        PortEntry port = ttyusb0();
        // Here the port's name carries the characters to escape, while the location and the other
        // fields keep their plain values.
        port.name = device;
        const QByteArray unplugged = unplugged_event(port, true, true);
        QVERIFY2(unplugged.contains("\"name\":" + json), unplugged.constData());
        QCOMPARE(unplugged.count('\n'), 1);
        // Escaping must not change the value: once parsed, the name is the original text again.
        QCOMPARE(QJsonDocument::fromJson(unplugged).object()["name"].toString(), device);
    }

    void every_kind_has_a_name()
    {
        QStringList names;
        // Kinds 0 to 11 each need a name that is neither null nor empty and that no lower kind
        // has, since the name is what kind_name gives in the JSON. A new kind moves this bound and
        // the 12 below.
        for (int kind = 0; kind <= 11; ++kind) {
            const char* name = module_kind_name(static_cast<quint8>(kind));
            QVERIFY2(name && *name, qPrintable(QString::number(kind)));
            QVERIFY2(!names.contains(QLatin1String(name)), name);
            names << QLatin1String(name);
        }
        // The first number after the known kinds and one far beyond them: both give null, not a
        // substitute name.
        QCOMPARE(module_kind_name(12), nullptr);
        QCOMPARE(module_kind_name(99), nullptr);
    }

    void ports_are_separated_by_a_blank_line()
    {
        const PortReport a = failed(ScanOutcome::NoDevice, "No device detected", {"No device detected", {}, false});
        // A copy of the first report with another name and no description, so that the two blocks
        // of text differ and the second lacks the indented line.
        PortReport b = a;
        b.port.name = QStringLiteral("ttyUSB1");
        b.port.description.clear();
        b.port.manufacturer.clear();
        // The blank line stands between the two ports only; none follows the last one.
        QCOMPARE(scan_text({a, b}), QStringLiteral("Port: ttyUSB0\n    USB Serial FTDI\n  No device detected\n"
                                                   "\n"
                                                   "Port: ttyUSB1\n  No device detected\n"));
        const QByteArray json = scan_json({a, b}, QStringLiteral("1.6"));
        QVERIFY(json.endsWith("}\n"));
        const QJsonDocument doc = QJsonDocument::fromJson(json);
        // keys() returns the names sorted, so this checks which members there are and not the
        // order in which they are written.
        QCOMPARE(doc.object().keys(), (QStringList{"format", "ports", "version"}));
        // Compared as a JSON value, so the number 1 passes and a string "1" would not.
        QCOMPARE(doc.object().value("format"), QJsonValue(1));
        QCOMPARE(doc.object().value("version").toString(), QStringLiteral("1.6"));
        const QJsonArray ports = doc.object().value("ports").toArray();
        QCOMPARE(ports.size(), 2);
        // A port in the whole document must be the same object that port_json() gives for it
        // alone.
        QCOMPARE(ports[1].toObject(), port_json(b));
    }

    // A --port path whose bytes are not UTF-8 still names its file: by the
    // link's target, or by a descriptor of the file itself.
    void port_argument_data()
    {
        QTest::addColumn<QByteArray>("name");    // in the temporary folder
        QTest::addColumn<QString>("opened_as");  // "given", "target", "descriptor" or "lossy"
        // The name is valid UTF-8, so the path comes back unchanged even though no such file
        // exists.
        QTest::newRow("UTF-8, missing: as given") << QByteArray("caf\xc3\xa9") << "given";
        // In Latin-1 the byte e9 is é, but in UTF-8 it begins a sequence of three bytes that
        // doesn't follow here, so a QString can't carry this name. The link's target has a plain
        // name and can stand for it.
        QTest::newRow("Latin-1 link: its target") << QByteArray("link-\xe9") << "target";
#ifdef O_PATH
        // Expects a path below /proc/self/fd, so the row is added only where fcntl.h defines
        // O_PATH.
        QTest::newRow("Latin-1 file: a descriptor") << QByteArray("file-\xe9") << "descriptor";
#endif
        // There is no link to follow and no file to open, so what remains is the text with U+FFFD
        // in place of the byte.
        QTest::newRow("Latin-1, missing: lossy text") << QByteArray("gone-\xe9") << "lossy";
    }
    void port_argument()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows ports are COMn: no path of bytes to keep");
#else
        QFETCH(QByteArray, name);
        QFETCH(QString, opened_as);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The folder is turned into bytes and joined as bytes, because the name would lose its e9
        // on the way through a QString.
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray path = folder + '/' + name;
        // QTemporaryDir cannot remove a name that is not UTF-8.
        struct Unlink {
            QByteArray path;
            // Being declared after dir, this object is destroyed before it, so the name is gone
            // when the folder is removed, also when a failed check returns early. For the rows
            // that create no file the call fails, and its result is ignored.
            ~Unlink() { ::unlink(path.constData()); }
        } unlink{path};
        const QString target = dir.path() + QStringLiteral("/target");
        {
            // The block closes the file, so its content is written before the path under test is
            // resolved. The file is made for each row, though only the link points to it.
            QFile t(target);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write("target");
        }
        if (opened_as == QLatin1String("target"))
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), path.constData()), 0);
        if (opened_as == QLatin1String("descriptor")) {
            // Closed again before the call, so that the descriptor in the result has to be one
            // that port_argument() opened and left open.
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "itself", 6), ssize_t(6));
            ::close(fd);
        }
        // The path goes in as a std::string, which keeps its bytes as they are; the result is a
        // QString that Qt can open.
        const QString got = ::port_argument(path.toStdString());
        if (opened_as == QLatin1String("given")) {
            QCOMPARE(got, QString::fromUtf8(path));
        } else if (opened_as == QLatin1String("target")) {
            // Compared in canonical form, because the temporary folder may itself be reached
            // through a link.
            QCOMPARE(got, QFileInfo(target).canonicalFilePath());
        } else if (opened_as == QLatin1String("descriptor")) {
            // The descriptor's number can't be known beforehand, so only the start of the path is
            // compared. Reading "itself" through it then proves that it leads to this file and not
            // to the target, which holds another text.
            QVERIFY2(got.startsWith(QLatin1String("/proc/self/fd/")), qPrintable(got));
            QFile f(got);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("itself"));
        } else {
            QVERIFY2(got.contains(QChar(0xfffd)), qPrintable(got));
        }
#endif
    }

    // --port names: a listed port by name or path gets its entry; others are
    // opened as the system does, each scanned once, in the order given.
    void port_selection_data()
    {
        QTest::addColumn<QStringList>("names");
        // The parts are joined by blanks, so an entry without a manufacturer ends in one, as in
        // "ttyS0 /dev/ttyS0 ".
        QTest::addColumn<QStringList>("picked");  // "name location manufacturer" each

#ifdef Q_OS_WIN
        // Windows names its ports COMn, at \\.\COMn.
        QTest::newRow("none: every listed port") << QStringList() << QStringList{"COM3 \\\\.\\COM3 FTDI",
                                                                                 "COM1 \\\\.\\COM1 "};
        QTest::newRow("listed by name") << QStringList{"COM3"} << QStringList{"COM3 \\\\.\\COM3 FTDI"};
        QTest::newRow("listed by path") << QStringList{"\\\\.\\COM3"} << QStringList{"COM3 \\\\.\\COM3 FTDI"};
        QTest::newRow("a name not listed") << QStringList{"COM12"} << QStringList{"COM12 \\\\.\\COM12 "};
        QTest::newRow("a path of the other form") << QStringList{"//./COM7"} << QStringList{"//./COM7 //./COM7 "};
        // Five names, three ports: \\.\COM1 repeats COM1, and COM12 repeats \\.\COM12. The first
        // mention decides the place, whichever form it has.
        QTest::newRow("order given, repeats once")
            << QStringList{"COM1", "\\\\.\\COM12", "\\\\.\\COM1", "COM12", "COM3"}
            << QStringList{"COM1 \\\\.\\COM1 ", "COM12 \\\\.\\COM12 ", "COM3 \\\\.\\COM3 FTDI"};
#else
        // With no names the listed ports come back in the order of the list.
        QTest::newRow("none: every listed port") << QStringList() << QStringList{"ttyUSB0 /dev/ttyUSB0 FTDI",
                                                                                 "ttyS0 /dev/ttyS0 "};
        QTest::newRow("listed by name") << QStringList{"ttyUSB0"} << QStringList{"ttyUSB0 /dev/ttyUSB0 FTDI"};
        QTest::newRow("listed by path") << QStringList{"/dev/ttyUSB0"} << QStringList{"ttyUSB0 /dev/ttyUSB0 FTDI"};
        // Not in the list, so it has no manufacturer, and its name is the path without /dev/.
        QTest::newRow("a pty") << QStringList{"/dev/pts/5"} << QStringList{"pts/5 /dev/pts/5 "};
        // A bare name is looked for below /dev, although the list doesn't have it.
        QTest::newRow("a bare name not listed") << QStringList{"ttyACM3"} << QStringList{"ttyACM3 /dev/ttyACM3 "};
        QTest::newRow("a path outside /dev") << QStringList{"./ttyX"} << QStringList{"./ttyX ./ttyX "};
        // The location gets ./ in front while the name stays as given. In the row before, the path
        // already starts with ./ and is left alone.
        QTest::newRow("a relative path") << QStringList{"links/KB3"} << QStringList{"links/KB3 ./links/KB3 "};
        // Five names, three ports: /dev/ttyS0 repeats ttyS0, and /dev//pts/5 is the same port as
        // /dev/pts/5 despite the doubled slash. ttyS0 comes first here but second in the list,
        // which shows that the order of the names counts.
        QTest::newRow("order given, repeats once")
            << QStringList{"ttyS0", "/dev/pts/5", "/dev/ttyS0", "/dev//pts/5", "ttyUSB0"}
            << QStringList{"ttyS0 /dev/ttyS0 ", "pts/5 /dev/pts/5 ", "ttyUSB0 /dev/ttyUSB0 FTDI"};
#endif
    }
    void port_selection()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, picked);
#ifdef Q_OS_WIN
        const QList<PortEntry> listed = {{"COM3", "\\\\.\\COM3", "USB Serial", "FTDI"},
                                         {"COM1", "\\\\.\\COM1", "Communications Port", ""}};
#else
        // One port with a manufacturer and one without, so a picked entry shows whether it was
        // taken from the list or made up from the name alone.
        const QList<PortEntry> listed = {ttyusb0(), {"ttyS0", "/dev/ttyS0", "Communications Port", ""}};
#endif
        QStringList got;
        for (const PortEntry& p : select_ports(names, listed))
            got << p.name + QLatin1Char(' ') + p.systemLocation + QLatin1Char(' ') + p.manufacturer;
        QCOMPARE(got, picked);
    }
};

// Runs the tests under a QCoreApplication, so they need no display. The moc file has to be
// included after this class, since Q_OBJECT stands in a .cpp file and not in a header.
QTEST_GUILESS_MAIN(TestConsoleReports)
#include "tst_console_reports.moc"
