// sondex-scan end to end against the simulator on ptys, through --port:
// its text and its JSON for a bench of a framed KB3 host, a plain KB2 host,
// a silent port and a port that cannot be opened; the bytes each port gets,
// against the window's scan of the same bench; the progress line; and what
// it does when its output cannot be written.
#include "consolerig.h"

#include "mainwindow.h"

#include "../gui/scan/scanrig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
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
    "    No such file or directory\n";

struct CanExpect {
    int id;
    const char* name;
    int kind;
    std::string signature;
    QJsonValue info;
    QJsonValue pressComp;
    QStringList actions;
};

struct PortExpect {
    const char* result;
    QJsonValue error;
    bool hasModule;
    const char* name;
    int kind;
    std::string signature;
    QJsonValue statusText;
    bool framed;
    QList<CanExpect> can;
};

QList<PortExpect> bench_expectations()
{
    const QStringList both = {"Upgrade firmware", "Change CAN ID"};
    return {
        {"module", QJsonValue::Null, true, "KB3", 0, "KB3 4.12", "KB3 Plus, firmware 4.12", true,
         {{0, "KB3/Max/Plus", 0, "KB3 4.12", "KB3 host", QJsonValue::Null, {}},
          {3, "Vln/CAN-THM+", 1, "Veltrinode 3.1.4", "Vln I/O extension", QJsonValue::Null, both},
          {5, "Ultrasentry", 9, "VeltrinodeA  0.2.10", "Ultrasentry level sensor", 3,
           {"Upgrade firmware", "Disable pressure compensation"}},
          {9, "Vln/CAN-THM+", 1, ODD_SIGNATURE, "Odd signature", QJsonValue::Null, both}}},
        {"module", QJsonValue::Null, true, "KB2", 0, "KB2 3.07", "KB2/nK\x1b[2J", false,
         {{0, "KB2/nK/nKM", 0, "KB2 3.07", "KB2 host", QJsonValue::Null, {}},
          {2, "Vln (Bootloader)", 6, "Veltr Bootloadr 1.3", "", QJsonValue::Null, {"Upgrade firmware"}}}},
        {"no-device", "No device detected", false, nullptr, 0, {}, {}, false, {}},
        {"cant-open", "No such file or directory", false, nullptr, 0, {}, {}, false, {}},
    };
}

QStringList strings(const QJsonValue& array)
{
    QStringList list;
    for (const QJsonValue& v : array.toArray())
        list << v.toString();
    return list;
}

QString latin1(const std::string& bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size()));
}

// A pty whose slave takes the program's standard error as a terminal would.
struct Terminal {
    int master = -1, slave = -1;
    QString path;
    Terminal()
    {
        char name[128];
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Terminal()
    {
        close(master);
        close(slave);
    }
    QByteArray read_all() const
    {
        QByteArray all;
        char buf[4096];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
            all.append(buf, static_cast<int>(n));
        return all;
    }
};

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
            QCOMPARE(p.value("description"), QJsonValue(QString()));
            QCOMPARE(p.value("manufacturer"), QJsonValue(QString()));
            QCOMPARE(p.value("baud"), QJsonValue(115200));
            QCOMPARE(p.value("result").toString(), QString::fromLatin1(e.result));
            QVERIFY2(p.value("error") == e.error, qPrintable(where));
            if (!e.hasModule) {
                QVERIFY2(p.value("module").isNull(), qPrintable(where));
                continue;
            }
            const QJsonObject m = p.value("module").toObject();
            QCOMPARE(m.value("name").toString(), QString::fromLatin1(e.name));
            QCOMPARE(m.value("kind"), QJsonValue(e.kind));
            QCOMPARE(m.value("signature").toString(), latin1(e.signature));
            QCOMPARE(m.value("status_text"), e.statusText);
            QCOMPARE(m.value("framed"), QJsonValue(e.framed));
            QCOMPARE(strings(m.value("actions")), QStringList());
            const QJsonArray can = m.value("can").toArray();
            QCOMPARE(can.size(), e.can.size());
            for (int j = 0; j < can.size(); ++j) {
                const QJsonObject c = can[j].toObject();
                const CanExpect& ce = e.can[j];
                QCOMPARE(c.value("id"), QJsonValue(ce.id));
                QCOMPARE(c.value("name").toString(), QString::fromLatin1(ce.name));
                QCOMPARE(c.value("kind"), QJsonValue(ce.kind));
                QCOMPARE(c.value("signature").toString(), latin1(ce.signature));
                QCOMPARE(c.value("info"), ce.info);
                QCOMPARE(c.value("press_comp"), ce.pressComp);
                QCOMPARE(strings(c.value("actions")), ce.actions);
            }
        }
    }

    // 0x01 goes out as \u0001 and 0xFF as the character U+00FF; both come
    // back as the bytes the module sent.
    void json_signature_round_trips_control_and_high_bytes()
    {
        ScanRig rig(bench_ports());
        const ScanRun r = run_scan_program({"--json", "--port", rig.systemLocation(0)});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains("\"Veltrinode \\u0001\xC3\xBF\""), r.out.constData());
        const QJsonArray can = QJsonDocument::fromJson(r.out)
                                   .object()["ports"].toArray()[0].toObject()["module"].toObject()["can"].toArray();
        QCOMPARE(can.size(), 4);
        const QByteArray signature = can[3].toObject()["signature"].toString().toLatin1();
        QCOMPARE(signature, QByteArray(ODD_SIGNATURE.data(), static_cast<int>(ODD_SIGNATURE.size())));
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
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: sondex-scan [--json] [--sequential] [--watch] [--port NAME]..."
                              << "";
        QTest::newRow("help lists exit codes") << QStringList{"--help"} << 0 << "  2  a bad command line" << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "sondex-scan " SONDEX_VERSION "\n" << "";
        QTest::newRow("unknown option") << QStringList{"--verbose"} << 2 << ""
                                        << "sondex-scan: unknown option '--verbose'\n";
        QTest::newRow("usage on error") << QStringList{"--verbose"} << 2 << "" << "Usage: sondex-scan";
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

    // The same port given twice, once by its path and once by its name, is
    // scanned once.
    void a_port_named_twice_is_scanned_once()
    {
        ScanRig rig(bench_ports());
        const ScanRun r = run_scan_program(
            {"--port", rig.systemLocation(2), "--port", rig.name(2), "--port", rig.systemLocation(2)});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out), fill(rig, QStringLiteral("Port: %P2\n  No device detected\n")));
    }
};

QTEST_MAIN(TestConsoleScan)
#include "tst_console_scan.moc"
