// sondex-scan against the simulator: --trace (to a file and to standard
// error), a port lost mid-scan in the text and the JSON, and the spellings
// of a port on the command line (one device three ways, a link to a listed
// port, a relative path).
#include "consolerig.h"
#include "enginerig.h"

#include "port_selection.h"
#include "probe.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

using namespace consoletest;
using namespace enginetest;

namespace {

sim::Port vln_port()
{
    return port_with("Veltrinode 3.1.4", "Vln status", "000");
}

sim::Port kb3_host()
{
    sim::Port p = port_with("KB3 4.12", "KB3 Plus", "002");
    p.framed = true;
    p.modules = {module(3, "Veltrinode 3.1.4", "Vln"), module(5, "Veltrinode 3.1.5", "second Vln")};
    add_refusing_modules(p, other_ids({3, 5}));
    return p;
}

// An LNK-CAN adapter fixed at 500000 baud (garbage at any other speed): it
// is found only through the retry that its manufacturer "FTDI" brings.
sim::Port fast_adapter()
{
    sim::Port p = port_with("LNK_CAN 2.3", "LNK-CAN adapter", "002");
    p.framed = true;
    p.speed = 500000;
    p.manufacturer = "FTDI";
    p.description = "USB Serial Converter";
    add_refusing_modules(p, other_ids({}));
    return p;
}

// The requests of one port in a trace, joined; "" when a line has no form.
QByteArray traced_requests(const QByteArray& trace, const QString& port)
{
    static const QRegularExpression request(QStringLiteral(R"(^ *\d+\.\d{3} (\S+) \d+ > \[\d+\] ((?:[0-9A-F]{2} )*)\|)"));
    QByteArray bytes;
    for (const QByteArray& line : trace.split('\n')) {
        if (line.isEmpty() || line.startsWith('#') || line.contains(" < ["))
            continue;
        const QRegularExpressionMatch m = request.match(QString::fromUtf8(line));
        if (!m.hasMatch())
            return "no form: " + line;
        if (m.captured(1) == port)
            bytes += QByteArray::fromHex(m.captured(2).toLatin1());
    }
    return bytes;
}

}  // namespace

class TestConsoleTrace : public QObject
{
    Q_OBJECT

private slots:
    // The trace holds every byte each port got, the report is the same as
    // without it, and nothing else is written.
    void trace_to_a_file()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("scan.trace"));
        QByteArray outputs[2];
        for (bool traced : {false, true}) {
            BenchRig rig({simulated(kb3_host()), simulated(silent_port())});
            QStringList args = port_args({rig.entries().at(0).systemLocation, rig.entries().at(1).systemLocation});
            if (traced)
                args << QStringLiteral("--trace") << file;
            ScanRun r = run_scan_program(args);
            QCOMPARE(r.exitCode, 0);
            QCOMPARE(r.err, QByteArray());
            // The ptys differ between the two benches: compare without their names.
            for (int i = 0; i < 2; ++i)
                r.out.replace(rig.entries().at(i).name.toUtf8(), "P" + QByteArray::number(i));
            outputs[traced] = r.out;
            if (!traced) {
                QVERIFY(!QFile::exists(file));
                continue;
            }
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray trace = f.readAll();
            QVERIFY(trace.startsWith("# sondex-scan " SONDEX_VERSION " wire trace\n"));
            for (int i = 0; i < 2; ++i)
                QCOMPARE(traced_requests(trace, rig.entries().at(i).name).toHex(' '), rig.received(i).toHex(' '));
            QVERIFY(trace.contains(" < [0] || nothing within 500 ms\n"));
        }
        QCOMPARE(outputs[1], outputs[0]);
        QVERIFY2(outputs[0].contains("CAN ID 05: Vln"), outputs[0].constData());
    }

    // "-": the trace goes to standard error, whole lines only; the progress
    // line that a terminal would get is left out.
    void trace_to_standard_error()
    {
        BenchRig rig({simulated(vln_port())});
        Terminal tty;
        QVERIFY(!tty.path.isEmpty());
        const ScanRun r = run_scan_program(port_args({rig.entries().at(0).systemLocation}) << "--trace"
                                                                                            << "-",
                                           tty.path);
        QCOMPARE(r.exitCode, 0);
        const QByteArray shown = tty.read_all();
        QVERIFY2(!shown.contains("Scanning"), shown.constData());
        // A terminal turns each newline into CR LF; no other CR is there.
        QByteArray lines = shown;
        lines.replace("\r\n", "\n");
        QVERIFY2(!lines.contains('\r'), shown.constData());
        QCOMPARE(traced_requests(lines, rig.entries().at(0).name), QByteArray("QSF"));
        QVERIFY(r.out.startsWith("Port: "));
    }

    void trace_file_that_cannot_be_written()
    {
        BenchRig rig({simulated(vln_port())});
        const ScanRun r = run_scan_program(port_args({rig.entries().at(0).systemLocation})
                                           << "--trace" << "/nonexistent/dir/scan.trace");
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, "sondex-scan: cannot write the trace to /nonexistent/dir/scan.trace: " +
                            QByteArray(std::strerror(ENOENT)) + "\n");
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(rig.received(0), QByteArray());
    }

    // A scan stopped by SIGINT while its trace cannot be written exits with
    // the signal's code; the trace's failure is still told.
    void stop_signal_wins_over_a_failed_trace()
    {
        sim::Port slow = kb3_host();
        slow.faults.push_back(rule('r', sim::Fault::delay(150)));
        BenchRig rig({simulated(slow)});
        QProcess p;
        p.start(QStringLiteral(SONDEX_SCAN_PATH), port_args({rig.entries().at(0).systemLocation})
                                                      << QStringLiteral("--trace") << QStringLiteral("/dev/full"));
        QVERIFY(p.waitForStarted(10000));
        // In the middle of its CAN listing ('Q', 'S', 'F' and a CAN read).
        QVERIFY(rig.bench().wait_for_log(4, 15000));
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(15000));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 128 + SIGINT);
        QCOMPARE(err, "sondex-scan: the trace in /dev/full is incomplete: " + QByteArray(std::strerror(ENOSPC)) +
                          "\n");
    }

    // A trace file whose name is not UTF-8 gets that name, as --port keeps
    // such bytes: not the name with U+FFFD in their place.
    void trace_file_name_keeps_its_bytes()
    {
        BenchRig rig({simulated(vln_port())});
        QTemporaryDir dir;
        const ScanRun r = run_scan_redirected(port_args({rig.entries().at(0).systemLocation}),
                                              QStringLiteral("--trace '%1'/$'bad\\xff\\xfe'").arg(dir.path()));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray());
        const QByteArray base = QFile::encodeName(dir.path()) + "/";
        // The only file there, by its bytes (Qt's listing cannot name it).
        QList<QByteArray> names;
        if (DIR* d = ::opendir(base.constData())) {
            while (const dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, ".."))
                    names << QByteArray(e->d_name);
            ::closedir(d);
        }
        ::unlink((base + "bad\xff\xfe").constData());
        QCOMPARE(names, QList<QByteArray>{QByteArray("bad\xff\xfe")});
    }

    // The adapter goes at the signature read of CAN ID 5: the text ends in
    // the message row, the JSON says "port-lost" and keeps what was found.
    void port_lost_in_text_and_json()
    {
        sim::Port host = kb3_host();
        for (sim::Module& m : host.modules)
            if (m.canId == 5)
                m.faults.push_back(rule('r', sim::Fault::vanish()));
        for (bool json : {false, true}) {
            BenchRig rig({simulated(host)});
            QStringList args = port_args({rig.entries().at(0).systemLocation});
            if (json)
                args << QStringLiteral("--json");
            const ScanRun r = run_scan_program(args);
            QCOMPARE(r.exitCode, 0);
            if (!json) {
                QVERIFY2(r.out.endsWith("  CAN ID 03: Vln/CAN-THM+ [Upgrade firmware, Change CAN ID]\n    Vln\n"
                                        "  Port lost during the scan\n"),
                         r.out.constData());
                continue;
            }
            const QJsonObject port =
                QJsonDocument::fromJson(r.out).object().value(QStringLiteral("ports")).toArray().at(0).toObject();
            QCOMPARE(port.value("result").toString(), QStringLiteral("port-lost"));
            QCOMPARE(port.value("error").toString(), QStringLiteral("Port lost during the scan"));
            const QJsonObject module = port.value("module").toObject();
            QCOMPARE(module.value("name").toString(), QStringLiteral("KB3"));
            const QJsonArray can = module.value("can").toArray();
            QCOMPARE(can.size(), 1);
            QCOMPARE(can.at(0).toObject().value("id").toInt(), 3);
        }
    }

    // One device three ways, and once more: scanned once, where first named.
    void one_device_spelled_three_ways()
    {
        BenchRig rig({simulated(vln_port())});
        const QString location = rig.entries().at(0).systemLocation;
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("vln"));
        QVERIFY(QFile::link(location, link));
        const QString doubled = QString(location).replace(QStringLiteral("/dev/"), QStringLiteral("/dev//"));
        const ScanRun r = run_scan_program(port_args({doubled, location, link, doubled}));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.count("Port: "), 1);
        QVERIFY2(r.out.startsWith("Port: " + doubled.mid(5).toUtf8() + "\n  Vln"), r.out.constData());
        QCOMPARE(rig.log(0), QStringList({"Q@115200", "S@115200", "F@115200"}));
    }

    // The spellings of a listed FTDI port take its description and
    // manufacturer, so that the adapter is found at 500000; the same link
    // with nothing listed is an unknown device at 115200.
    void spellings_of_a_listed_port_data()
    {
        QTest::addColumn<QString>("spelling");  // %L the port, %D a directory with a link "by-id" to it
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("shownName");
        QTest::newRow("a link, as in /dev/serial/by-id") << "%D/by-id" << true << "%D/by-id";
        QTest::newRow("a doubled slash") << "/dev//%N" << true << "/%N";
        QTest::newRow("a relative path") << "links/by-id" << true << "links/by-id";
        QTest::newRow("a link to a port not listed") << "%D/by-id" << false << "%D/by-id";
    }
    void spellings_of_a_listed_port()
    {
        QFETCH(QString, spelling);
        QFETCH(bool, listed);
        QFETCH(QString, shownName);
        BenchRig rig({simulated(fast_adapter())});
        PortEntry known = rig.entries().at(0);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("links")));
        QVERIFY(QFile::link(known.systemLocation, dir.filePath(QStringLiteral("by-id"))));
        QVERIFY(QFile::link(known.systemLocation, dir.filePath(QStringLiteral("links/by-id"))));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const auto fill = [&](QString s) {
            return s.replace(QStringLiteral("%D"), dir.path()).replace(QStringLiteral("%N"), known.name);
        };

        const QList<PortEntry> chosen = select_ports({fill(spelling)}, listed ? QList<PortEntry>{known} : QList<PortEntry>{});
        QCOMPARE(chosen.size(), 1);
        const PortReport r = probe_port(chosen.at(0));
        QDir::setCurrent(before);
        QCOMPARE(r.port.name, fill(shownName));
        QCOMPARE(r.port.manufacturer, listed ? QStringLiteral("FTDI") : QString());
        QCOMPARE(r.baud, listed ? 500000 : 115200);
        QCOMPARE(r.module ? r.module->name : QString(), listed ? QStringLiteral("LNK-CAN") : QStringLiteral("Unknown device"));
    }

    // A relative path is opened as a path, and a failed open names it.
    void relative_path_that_does_not_open()
    {
        const QList<PortEntry> chosen = select_ports({QStringLiteral("links/none")}, {});
        QCOMPARE(chosen.size(), 1);
        const PortReport r = probe_port(chosen.at(0));
        QCOMPARE(r.outcome, ScanOutcome::CantOpen);
        QCOMPARE(r.messages.at(0).text, QStringLiteral("Can't open links/none"));
        QCOMPARE(r.error, QStringLiteral("./links/none: No such file or directory"));
    }
};

QTEST_GUILESS_MAIN(TestConsoleTrace)
#include "tst_console_trace.moc"
