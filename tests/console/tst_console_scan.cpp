// sondex-scan end to end against the simulator on ptys, through --port:
// its text and its JSON for a bench of a framed KB3 host, a plain KB2 host,
// a silent port and a port that cannot be opened; the bytes each port gets,
// against the window's scan of the same bench; the progress line; and what
// it does when its output cannot be written.
#include "consolerig.h"

#include "mainwindow.h"
#include "openfailure.h"

#include "../gui/scan/scanrig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace consoletest;
using namespace scantest;

namespace {

// A signature with a control byte and a byte above 0x7F: still "Vln" by its
// first eleven bytes.
const std::string ODD_SIGNATURE("Veltrinode \x01\xFF", 13);

std::vector<CasePort> bench_ports()
{
    sim::Port kb3 = port_with("KB3 4.12", "KB3 Plus, firmware 4.12", "002", "", "");
    kb3.framed = true;
    kb3.modules = {module(0, "KB3 4.12", "KB3 host"), module(3, "Veltrinode 3.1.4", "Vln I/O extension"),
                   module(5, "VeltrinodeA  0.2.10", "Ultrasentry level sensor", 0x03),
                   module(9, ODD_SIGNATURE, "Odd signature")};
    add_refusing_modules(kb3, other_ids({0, 3, 5, 9}));

    // A status text that would clear the screen if printed as it is.
    sim::Port kb2 = port_with("KB2 3.07", "KB2/nK\x1b[2J", "000", "", "");
    kb2.modules = {module(0, "KB2 3.07", "KB2 host"), module(2, "Veltr Bootloadr 1.3", "")};

    sim::Port silent;
    silent.name = "silent";
    silent.attached = false;
    return {simulated(kb3), simulated(kb2), simulated(silent), missing_port()};
}

// %L0, %L1, ... become the ports' system locations, %P0, ... their names.
QString fill(const ScanRig& rig, QString text)
{
    for (int i = rig.size() - 1; i >= 0; --i) {
        text.replace(QStringLiteral("%L%1").arg(i), rig.systemLocation(i));
        text.replace(QStringLiteral("%P%1").arg(i), rig.name(i));
    }
    return text;
}

QStringList all_locations(const ScanRig& rig)
{
    QStringList l;
    for (int i = 0; i < rig.size(); ++i)
        l << rig.systemLocation(i);
    return l;
}

// The bench as text: the window's rows, a tooltip under its row. The missing
// port is given by its path, so that is its name.
const char BENCH_TEXT[] =
    "Port: %P0\n"
    "  KB3\n"
    "    KB3 Plus, firmware 4.12\n"
    "  CAN ID 00: KB3/Max/Plus\n"
    "    KB3 host\n"
    "  CAN ID 03: Vln/CAN-THM+ [Upgrade firmware, Change CAN ID]\n"
    "    Vln I/O extension\n"
    "  CAN ID 05: Ultrasentry [Upgrade firmware, Disable pressure compensation]\n"
    "    Ultrasentry level sensor\n"
    "  CAN ID 09: Vln/CAN-THM+ [Upgrade firmware, Change CAN ID]\n"
    "    Odd signature\n"
    "\n"
    "Port: %P1\n"
    "  KB2\n"
    "    KB2/nK\\x1B[2J\n"
    "  CAN ID 00: KB2/nK/nKM\n"
    "    KB2 host\n"
    "  CAN ID 02: Vln (Bootloader) [Upgrade firmware]\n"
    "\n"
    "Port: %P2\n"
    "  No device detected\n"
    "\n"
    "Port: %L3\n"
    "  Can't open %L3\n"
    "    %L3: No such file or directory\n";

// A text answer as the JSON gives it.
QJsonValue said(const char* text)
{
    return QJsonObject{{"state", "text"}, {"text", QString::fromUtf8(text)}};
}

struct CanExpect {
    int id;
    const char* name;
    int kind;
    const char* kindName;
    std::string signature;
    QJsonValue info;
    QJsonValue pressComp;
    QStringList actions;  // the ids
    const char* model;
    QJsonValue firmwareVersion;
};

struct PortExpect {
    const char* result;
    QJsonValue error;
    bool hasModule;
    const char* name;
    int kind;
    const char* kindName;
    std::string signature;
    QJsonValue status;
    bool framed;
    QList<CanExpect> can;
    const char* model;
    QJsonValue firmwareVersion;
};

QList<PortExpect> bench_expectations()
{
    const QStringList both = {"upgrade-firmware", "change-can-id"};
    return {
        {"module", QJsonValue::Null, true, "KB3", 0, "none", "KB3 4.12", said("KB3 Plus, firmware 4.12"), true,
         {{0, "KB3/Max/Plus", 0, "none", "KB3 4.12", said("KB3 host"), QJsonValue::Null, {}, "kb3", "4.12"},
          {3, "Vln/CAN-THM+", 1, "vln", "Veltrinode 3.1.4", said("Vln I/O extension"), QJsonValue::Null, both,
           "vln", "3.1.4"},
          {5, "Ultrasentry", 9, "ultrasentry", "VeltrinodeA  0.2.10", said("Ultrasentry level sensor"), 3,
           {"upgrade-firmware", "disable-pressure-compensation"}, "ultrasentry", "0.2.10"},
          {9, "Vln/CAN-THM+", 1, "vln", ODD_SIGNATURE, said("Odd signature"), QJsonValue::Null, both, "vln",
           QJsonValue::Null}},
         "kb3", "4.12"},
        {"module", QJsonValue::Null, true, "KB2", 0, "none", "KB2 3.07", said("KB2/nK\x1b[2J"), false,
         {{0, "KB2/nK/nKM", 0, "none", "KB2 3.07", said("KB2 host"), QJsonValue::Null, {}, "kb2", "3.07"},
          {2, "Vln (Bootloader)", 6, "vln-bootloader", "Veltr Bootloadr 1.3", said(""), QJsonValue::Null,
           {"upgrade-firmware"}, "vln-bootloader", QJsonValue::Null}},
         "kb2", "3.07"},
        {"no-device", "No device detected", false, nullptr, 0, nullptr, {}, {}, false, {}, nullptr, {}},
        {"cant-open", "%L3: No such file or directory", false, nullptr, 0, nullptr, {}, {}, false, {}, nullptr, {}},
    };
}

// The ids of a list of actions; each must carry a label as well.
QStringList action_ids(const QJsonValue& array)
{
    QStringList list;
    for (const QJsonValue& v : array.toArray())
        list << v.toObject().value("id").toString()
                    + (v.toObject().value("label").toString().isEmpty() ? "(no label)" : "");
    return list;
}

QByteArray bytes_of(const std::string& bytes)
{
    return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

// A signature as the JSON gives it: the text and the bytes.
void check_signature(const QJsonObject& o, const std::string& signature)
{
    QCOMPARE(o.value("signature").toString(), QString::fromUtf8(bytes_of(signature)));
    QCOMPARE(o.value("signature_hex").toString(), QString::fromLatin1(bytes_of(signature).toHex()));
}

}  // namespace

class TestConsoleScan : public QObject
{
    Q_OBJECT

private slots:
    void text_shows_the_rows_of_every_port_in_the_order_given()
    {
        ScanRig rig(bench_ports());
        const ScanRun r = run_scan_program(port_args(all_locations(rig)));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out), fill(rig, QString::fromUtf8(BENCH_TEXT)));
        // Standard error is no terminal here: no progress line, nothing.
        QCOMPARE(r.err, QByteArray());
    }

    void text_in_another_order_follows_the_command_line()
    {
        ScanRig rig(bench_ports());
        const ScanRun r = run_scan_program(port_args({rig.systemLocation(2), rig.systemLocation(1)}));
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), fill(rig, QStringLiteral("Port: %P2")));
        QCOMPARE(lines.count(fill(rig, QStringLiteral("Port: %P1"))), 1);
        QVERIFY(lines.indexOf(fill(rig, QStringLiteral("Port: %P1"))) > 0);
    }

    void json_matches_the_bench_data()
    {
        QTest::addColumn<bool>("sequential");
        QTest::newRow("all at once") << false;
        QTest::newRow("sequential") << true;
    }
    void json_matches_the_bench()
    {
        QFETCH(bool, sequential);
        ScanRig rig(bench_ports());
        QStringList args = port_args(all_locations(rig)) << QStringLiteral("--json");
        if (sequential)
            args << QStringLiteral("--sequential");
        const ScanRun r = run_scan_program(args);
        QCOMPARE(r.exitCode, 0);

        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QCOMPARE(doc.object().value(QStringLiteral("format")), QJsonValue(1));
        QCOMPARE(doc.object().value(QStringLiteral("version")).toString(), QStringLiteral(SONDEX_VERSION));
        const QJsonArray ports = doc.object().value(QStringLiteral("ports")).toArray();
        const QList<PortExpect> expected = bench_expectations();
        QCOMPARE(ports.size(), expected.size());

        for (int i = 0; i < ports.size(); ++i) {
            const QJsonObject p = ports[i].toObject();
            const PortExpect& e = expected[i];
            const QString where = QStringLiteral("port %1").arg(i);
            QCOMPARE(p.value("name").toString(), i == 3 ? rig.systemLocation(i) : rig.name(i));
            QCOMPARE(p.value("location").toString(), rig.systemLocation(i));
            // Ports the system does not list have no description or manufacturer.
            QCOMPARE(p.value("description"), QJsonValue(QJsonValue::Null));
            QCOMPARE(p.value("manufacturer"), QJsonValue(QJsonValue::Null));
            // The speed the module answered at; no module, no speed.
            QCOMPARE(p.value("baud"), e.hasModule ? QJsonValue(115200) : QJsonValue(QJsonValue::Null));
            QCOMPARE(p.value("result").toString(), QString::fromLatin1(e.result));
            const QJsonValue error = e.error.isString() ? QJsonValue(fill(rig, e.error.toString())) : e.error;
            QVERIFY2(p.value("error") == error, qPrintable(where));
            if (!e.hasModule) {
                QVERIFY2(p.value("module").isNull(), qPrintable(where));
                continue;
            }
            const QJsonObject m = p.value("module").toObject();
            QCOMPARE(m.value("name").toString(), QString::fromLatin1(e.name));
            QCOMPARE(m.value("kind"), QJsonValue(e.kind));
            QCOMPARE(m.value("kind_name").toString(), QString::fromLatin1(e.kindName));
            QCOMPARE(m.value("model").toString(), QString::fromLatin1(e.model));
            QCOMPARE(m.value("firmware_version"), e.firmwareVersion);
            check_signature(m, e.signature);
            QCOMPARE(m.value("status"), e.status);
            QCOMPARE(m.value("framed"), QJsonValue(e.framed));
            QCOMPARE(action_ids(m.value("actions")), QStringList());
            const QJsonArray can = m.value("can").toArray();
            QCOMPARE(can.size(), e.can.size());
            for (int j = 0; j < can.size(); ++j) {
                const QJsonObject c = can[j].toObject();
                const CanExpect& ce = e.can[j];
                QCOMPARE(c.value("id"), QJsonValue(ce.id));
                QCOMPARE(c.value("name").toString(), QString::fromLatin1(ce.name));
                QCOMPARE(c.value("kind"), QJsonValue(ce.kind));
                QCOMPARE(c.value("kind_name").toString(), QString::fromLatin1(ce.kindName));
                QCOMPARE(c.value("model").toString(), QString::fromLatin1(ce.model));
                QCOMPARE(c.value("firmware_version"), ce.firmwareVersion);
                check_signature(c, ce.signature);
                QCOMPARE(c.value("info"), ce.info);
                QCOMPARE(c.value("press_comp"), ce.pressComp);
                QCOMPARE(action_ids(c.value("actions")), ce.actions);
            }
        }
    }

    // 0x01 goes out as \u0001 and 0xFF, not UTF-8, as U+FFFD, as the
    // window decodes a module's texts; signature_hex keeps the bytes the
    // module sent.
    void json_signature_keeps_control_and_high_bytes()
    {
        ScanRig rig(bench_ports());
        const ScanRun r = run_scan_program({"--json", "--port", rig.systemLocation(0)});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains("\"Veltrinode \\u0001\xEF\xBF\xBD\""), r.out.constData());
        const QJsonArray can = QJsonDocument::fromJson(r.out)
                                   .object()["ports"].toArray()[0].toObject()["module"].toObject()["can"].toArray();
        QCOMPARE(can.size(), 4);
        const QByteArray signature = QByteArray::fromHex(can[3].toObject()["signature_hex"].toString().toLatin1());
        QCOMPARE(signature, bytes_of(ODD_SIGNATURE));
    }

    // A port path that is not UTF-8 (here a link named in Latin-1, as bash
    // passes it on) is the port it names, not a missing file.
    void port_path_that_is_not_utf8()
    {
        ScanRig rig(bench_ports());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray link = QFile::encodeName(dir.path()) + "/port-\xe9";
        QCOMPARE(::symlink(QFile::encodeName(rig.systemLocation(2)).constData(), link.constData()), 0);
        const ScanRun r = run_scan_redirected({"--port"}, "'" + dir.path() + "'/port-?");
        ::unlink(link.constData());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out), fill(rig, QStringLiteral("Port: %P2\n  No device detected\n")));
    }

    // Every port gets the very bytes that the window's scan sends it.
    void each_port_receives_the_bytes_of_the_windows_scan()
    {
        ScanRig console(bench_ports());
        QCOMPARE(run_scan_program(port_args(all_locations(console))).exitCode, 0);

        ScanRig window(bench_ports());
        MainWindow w;
        run_scan(w);
        for (int i = 0; i < console.size(); ++i) {
            QVERIFY2(i == 3 || !console.received(i).isEmpty(), qPrintable(QString::number(i)));
            QCOMPARE(console.received(i).toHex(' '), window.received(i).toHex(' '));
        }
    }

    // On a terminal: "Scanning: N of M ports done", redrawn in place and
    // wiped at the end; never on standard output.
    void progress_line_on_a_terminal()
    {
        ScanRig rig(bench_ports());
        Terminal tty;
        QVERIFY(!tty.path.isEmpty());
        const ScanRun r = run_scan_program(port_args({rig.systemLocation(2), rig.systemLocation(3)}), tty.path);
        QCOMPARE(r.exitCode, 0);
        const QByteArray shown = tty.read_all();
        QVERIFY2(shown.startsWith("\rScanning: 0 of 2 ports done"), shown.constData());
        QVERIFY2(shown.contains("\rScanning: 1 of 2 ports done"), shown.constData());
        QVERIFY2(shown.contains("\rScanning: 2 of 2 ports done"), shown.constData());
        QVERIFY2(shown.endsWith("\r" + QByteArray(27, ' ') + "\r"), shown.constData());
        QVERIFY(!r.out.contains("Scanning"));
        QVERIFY(r.out.startsWith("Port: "));
    }

    void output_failure_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<QString>("reason");
        const QStringList none;
        const QStringList json = {"--json"};
        QTest::newRow("closed, json") << json << ">&-" << "standard output is closed";
        QTest::newRow("closed, text") << none << ">&-" << "standard output is closed";
        QTest::newRow("closed, help") << QStringList{"--help"} << ">&-" << "standard output is closed";
        QTest::newRow("full, json") << json << ">/dev/full" << "No space left on device";
        QTest::newRow("full, text") << none << ">/dev/full" << "No space left on device";
        QTest::newRow("full, version") << QStringList{"--version"} << ">/dev/full" << "No space left on device";
        // The reader is gone long before the scan's silent port has answered.
        QTest::newRow("closed pipe, json") << json << "| true" << "Broken pipe";
        QTest::newRow("closed pipe, text") << none << "| true" << "Broken pipe";
    }
    void output_failure()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, redirect);
        QFETCH(QString, reason);
        ScanRig rig(bench_ports());
        if (!args.contains("--help") && !args.contains("--version"))
            args << port_args({rig.systemLocation(2)});
        const ScanRun r = run_scan_redirected(args, redirect);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(QString::fromUtf8(r.err), "sondex-scan: cannot write the output: " + reason + "\n");
    }

    // A closed standard output ends the program before any port is opened:
    // no port may take its descriptor and get the report.
    void closed_output_opens_no_port()
    {
        ScanRig rig(bench_ports());
        QCOMPARE(run_scan_redirected(port_args({rig.systemLocation(0)}), QStringLiteral(">&-")).exitCode, 1);
        QCOMPARE(rig.received(0), QByteArray());
    }

    void command_line_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");  // a piece of standard output
        QTest::addColumn<QString>("err");  // a piece of standard error
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: sondex-scan [--json] [--sequential] [--retry-500k] [--watch]\n"
                                 "                   [--trace FILE] [--port NAME]...\n"
                                 "       sondex-scan -h | --help | --version\n"
                              << "";
        QTest::newRow("help lists exit codes") << QStringList{"--help"} << 0 << "  2  a bad command line" << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "sondex-scan " SONDEX_VERSION "\n" << "";
        QTest::newRow("unknown option") << QStringList{"--verbose"} << 2 << ""
                                        << "sondex-scan: unknown option '--verbose'\n";
        QTest::newRow("-h as --help") << QStringList{"-h"} << 0 << "Usage: sondex-scan [--json] [--sequential] [--retry-500k] [--watch]\n"
                                 "                   [--trace FILE] [--port NAME]...\n"
                                 "       sondex-scan -h | --help | --version\n"
                                      << "";
        QTest::newRow("port without value") << QStringList{"--json", "--port"} << 2 << ""
                                            << "sondex-scan: option --port needs a port name";
        QTest::newRow("bare argument") << QStringList{"ttyUSB0"} << 2 << "" << "unexpected argument 'ttyUSB0'";
    }
    void command_line()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const ScanRun r = run_scan_program(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(r.out).contains(out), r.out.constData());
        QVERIFY2(QString::fromUtf8(r.err).contains(err), r.err.constData());
        if (exitCode != 0)
            QCOMPARE(r.out, QByteArray());
        else
            QCOMPARE(r.err, QByteArray());
    }

    // A bad command line: what is wrong and where the help is, two lines in
    // all, nothing on standard output.
    void bad_command_line_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        QTest::newRow("unknown option") << QStringList{"--verbose", "--json"}
                                        << "sondex-scan: unknown option '--verbose'\n";
        QTest::newRow("unknown short option") << QStringList{"-x"} << "sondex-scan: unknown option '-x'\n";
        QTest::newRow("port without value")
            << QStringList{"--port"} << "sondex-scan: option --port needs a port name (--port ttyUSB0)\n";
    }
    void bad_command_line()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        const ScanRun r = run_scan_program(args);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(QString::fromUtf8(r.err), err + QStringLiteral("Try 'sondex-scan --help'.\n"));
        QCOMPARE(r.out, QByteArray());
    }

    // No display, no platform named, plugin loading traced: the scan runs
    // and no GUI plugin is looked for.
    void runs_without_display_and_loads_no_gui_plugin()
    {
        ScanRig rig(bench_ports());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
        const ScanRun r = run_scan_program(port_args({rig.systemLocation(2)}), QString(), env);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out), fill(rig, QStringLiteral("Port: %P2\n  No device detected\n")));
        QVERIFY2(!r.err.contains("platforms"), r.err.constData());
    }

    // Under a low descriptor limit (`ulimit -n` sets the soft and the hard
    // one) every port is still probed, fewer at a time: the program never
    // aborts for want of a descriptor, and no lock file stays behind.
    void low_descriptor_limit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("ulimit -n 64") << 64;
        QTest::newRow("ulimit -n 128") << 128;
    }
    void low_descriptor_limit()
    {
        QFETCH(int, limit);
        constexpr int PORTS = 40;
        std::vector<CasePort> ports;
        for (int i = 0; i < PORTS; ++i)
            ports.push_back(simulated(port_with("Veltrinode 3.1.4", "Vln status " + std::to_string(i), "000")));
        ScanRig rig(ports);
        const ScanRun r = run_scan_with_file_limit(port_args(all_locations(rig)), limit);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QString out = QString::fromUtf8(r.out);
        QVERIFY2(!out.contains(QLatin1String("Can't open")), qPrintable(out));
        for (int i = 0; i < PORTS; ++i) {
            QVERIFY2(out.contains(QStringLiteral("    Vln status %1\n").arg(i)), qPrintable(out));
            QCOMPARE(port_lock_file(rig.systemLocation(i)), QString());
        }
    }

    // One device spelled three ways (its path, the path with a doubled
    // slash, a link to it), and once more by its path, is scanned once.
    void a_port_named_twice_is_scanned_once()
    {
        ScanRig rig(bench_ports());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("silent"));
        QVERIFY(QFile::link(rig.systemLocation(2), link));
        QString doubled = rig.systemLocation(2);
        doubled.insert(doubled.indexOf(QLatin1Char('/'), 1), QLatin1Char('/'));
        const ScanRun r = run_scan_program(port_args({rig.systemLocation(2), doubled, link, rig.systemLocation(2)}));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out), fill(rig, QStringLiteral("Port: %P2\n  No device detected\n")));
    }

    // An LNK-CAN adapter that answers only at 500000 (a simulated port has
    // no manufacturer, so no FTDI retry): found with --retry-500k, "No
    // device detected" without.
    void retry_500k_finds_an_adapter_set_to_500000()
    {
        sim::Port adapter = port_with("LNK_CAN 2.3", "adapter", "002", "", "");
        adapter.framed = true;
        adapter.speed = 500000;
        adapter.wrongSpeed = sim::WrongSpeed::Silent;
        adapter.modules = {module(1, "LNK_CAN 2.3", "adapter")};
        add_refusing_modules(adapter, other_ids({1}));
        ScanRig rig({simulated(adapter)});

        const ScanRun plain = run_scan_program(port_args({rig.systemLocation(0)}) << QStringLiteral("--json"));
        QCOMPARE(plain.exitCode, 0);
        const QJsonObject before = QJsonDocument::fromJson(plain.out).object()["ports"].toArray()[0].toObject();
        QCOMPARE(before["result"].toString(), QStringLiteral("no-device"));

        const ScanRun retried = run_scan_program(port_args({rig.systemLocation(0)}) << QStringLiteral("--json")
                                                                                   << QStringLiteral("--retry-500k"));
        QCOMPARE(retried.exitCode, 0);
        const QJsonObject p = QJsonDocument::fromJson(retried.out).object()["ports"].toArray()[0].toObject();
        QCOMPARE(p["result"].toString(), QStringLiteral("module"));
        QCOMPARE(p["baud"], QJsonValue(500000));
        QCOMPARE(p["module"].toObject()["model"].toString(), QStringLiteral("lnk-can"));
        QCOMPARE(p["module"].toObject()["firmware_version"].toString(), QStringLiteral("2.3"));

        const ScanRun text = run_scan_program(port_args({rig.systemLocation(0)}) << QStringLiteral("--retry-500k"));
        const QString rows = QStringLiteral("Port: %P0 (500k baud)\n  LNK-CAN [Change to 115200 baud]\n");
        QVERIFY2(text.out.startsWith(fill(rig, rows).toUtf8()), text.out.constData());
    }
};

QTEST_MAIN(TestConsoleScan)
#include "tst_console_scan.moc"
