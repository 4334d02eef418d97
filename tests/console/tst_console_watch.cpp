// sondex-scan --watch end to end: ports that appear and vanish while it
// runs (links to simulated ptys, made and removed by the test), as text and
// as JSON Lines; and a scan stopped by SIGINT, SIGTERM or SIGHUP, with and
// without --watch, which must leave every pty's line settings as they were
// and no lock file behind.
#include "consolerig.h"
#include "openfailure.h"

#include "../gui/scan/scanrig.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

using namespace consoletest;
using namespace scantest;

namespace {

constexpr int WAIT_MS = 15000;

// The line settings of a pty slave, as text to compare.
QString line_settings(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return QStringLiteral("cannot open: ") + QString::fromLocal8Bit(strerror(errno));
    termios t{};
    const int got = tcgetattr(fd, &t);
    ::close(fd);
    if (got != 0)
        return QStringLiteral("no settings");
    QString s = QStringLiteral("i%1 o%2 c%3 l%4 speed %5/%6 cc")
                    .arg(t.c_iflag, 0, 16).arg(t.c_oflag, 0, 16).arg(t.c_cflag, 0, 16).arg(t.c_lflag, 0, 16)
                    .arg(cfgetispeed(&t)).arg(cfgetospeed(&t));
    for (cc_t c : t.c_cc)
        s += QLatin1Char(' ') + QString::number(c);
    return s;
}

// sondex-scan running, its output read as it comes.
class Watching {
public:
    explicit Watching(const QStringList& args)
    {
        process.start(QStringLiteral(SONDEX_SCAN_PATH), args);
        process.waitForStarted();
    }
    ~Watching()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Waits until the output holds `text` (`times` times).
    bool wait_for(const QByteArray& text, int times = 1)
    {
        QElapsedTimer clock;
        clock.start();
        while (out.count(text) < times) {
            if (clock.elapsed() > WAIT_MS || process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        return true;
    }
    // Sends `signalNumber` and returns the exit code (-1 for a crash or no end).
    int stop(int signalNumber)
    {
        ::kill(static_cast<pid_t>(process.processId()), signalNumber);
        if (!process.waitForFinished(WAIT_MS))
            return -1;
        out += process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QProcess process;
    QByteArray out;
};

sim::Port vln_port(const std::string& version)
{
    return port_with("Veltrinode " + version, "Vln " + version, "000", "Sim", "Simulated port");
}

// A framed KB3 host whose every CAN read comes late: a scan of a few of
// them takes seconds, time to stop it in the middle.
sim::Port slow_host(int delayMs = 120)
{
    sim::Port kb3 = port_with("KB3 4.12", "KB3 Plus", "002", "", "");
    kb3.framed = true;
    kb3.modules = {module(0, "KB3 4.12", "KB3 host"), module(3, "Veltrinode 3.1.4", "Vln I/O extension")};
    add_refusing_modules(kb3, other_ids({0, 3}));
    kb3.faults.push_back(rule('r', sim::Fault::delay(delayMs)));
    return kb3;
}

// An event's time: UTC, RFC 3339 with milliseconds.
const QRegularExpression EVENT_TIME(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));

// Checks that every event has a time and that the times never go back;
// returns the events without their times.
QList<QJsonObject> without_times(const QList<QJsonObject>& lines)
{
    QList<QJsonObject> events;
    QDateTime last;
    for (QJsonObject line : lines) {
        const QString time = line.take(QStringLiteral("time")).toString();
        if (!EVENT_TIME.match(time).hasMatch()) {
            events << QJsonObject{{"bad time", time}};
            continue;
        }
        const QDateTime at = QDateTime::fromString(time, Qt::ISODateWithMs);
        if (last.isValid() && at < last)
            events << QJsonObject{{"time went back", time}};
        last = at;
        events << line;
    }
    return events;
}

QList<QJsonObject> json_lines(const QByteArray& out)
{
    QList<QJsonObject> lines;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        lines << (doc.isObject() ? doc.object() : QJsonObject{{"unparsed", QString::fromUtf8(line)}});
    }
    return lines;
}

}  // namespace

class TestConsoleWatch : public QObject
{
    Q_OBJECT

private slots:
    // Port a is there from the start, b comes while it watches, then a goes.
    void ports_that_come_and_go_as_text()
    {
        ScanRig rig({simulated(vln_port("1.0")), simulated(vln_port("2.0"))});
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("ttyA")), b = dir.filePath(QStringLiteral("ttyB"));
        QVERIFY(QFile::link(rig.systemLocation(0), a));
        Watching scan({"--watch", "--port", a, "--port", b});
        QVERIFY(scan.wait_for("Vln 1.0"));

        QVERIFY(QFile::link(rig.systemLocation(1), b));
        QVERIFY2(scan.wait_for("Vln 2.0"), scan.out.constData());
        QVERIFY(QFile::remove(a));
        const QByteArray gone = "Port: " + a.toUtf8() + " unplugged\n";
        QVERIFY2(scan.wait_for(gone), scan.out.constData());
        QCOMPARE(scan.stop(SIGTERM), 0);

        // Each port's report as a scan of it alone prints it, a blank line
        // between two events.
        QVERIFY(QFile::link(rig.systemLocation(0), a));
        const ScanRun aloneA = run_scan_program({"--port", a});
        const ScanRun aloneB = run_scan_program({"--port", b});
        QCOMPARE(aloneA.exitCode, 0);
        QCOMPARE(aloneB.exitCode, 0);
        QCOMPARE(QString::fromUtf8(scan.out), QString::fromUtf8(aloneA.out + "\n" + aloneB.out + "\n" + gone));
        QCOMPARE(rig.received(1).left(1), QByteArray("Q"));

        // The other events are lines on standard error, each beginning with
        // its time: ready after the first scan, then b's probe.
        const QStringList err = QString::fromUtf8(scan.process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(err.size(), 2);
        const QStringList expected{QStringLiteral("Watching for ports..."), QStringLiteral("Probing ") + b + "..."};
        for (int i = 0; i < err.size(); ++i) {
            const int space = err[i].indexOf(' ');
            QVERIFY2(EVENT_TIME.match(err[i].left(space)).hasMatch(), qPrintable(err[i]));
            QCOMPARE(err[i].mid(space + 1), expected[i]);
        }
    }

    void json_lines_one_event_each()
    {
        ScanRig rig({simulated(vln_port("1.0")), simulated(vln_port("2.0")), simulated(vln_port("3.0"))});
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("ttyA")), b = dir.filePath(QStringLiteral("ttyB")),
                      c = dir.filePath(QStringLiteral("ttyC"));
        QVERIFY(QFile::link(rig.systemLocation(0), a));
        Watching scan({"--watch", "--json", "--port", a, "--port", b, "--port", c});
        QVERIFY2(scan.wait_for("{\"event\":\"ready\""), scan.out.constData());
        // Two ports at once: both probed.
        QVERIFY(QFile::link(rig.systemLocation(1), b));
        QVERIFY(QFile::link(rig.systemLocation(2), c));
        QVERIFY2(scan.wait_for("{\"event\":\"port\"", 3), scan.out.constData());
        QVERIFY(QFile::remove(b));
        QVERIFY2(scan.wait_for("{\"event\":\"unplugged\""), scan.out.constData());
        QCOMPARE(scan.stop(SIGINT), 0);

        // In order, each with its time: the first scan's port, ready, then
        // for each port that came its probing before its report.
        const QList<QJsonObject> lines = json_lines(scan.out);
        const QList<QJsonObject> events = without_times(lines);
        QCOMPARE(events.size(), 7);
        QCOMPARE(events[0].value("event").toString(), QStringLiteral("port"));
        QCOMPARE(events[0].value("port").toObject().value("location").toString(), a);
        QCOMPARE(events[1], (QJsonObject{{"event", "ready"}}));
        QStringList probing, came;
        for (int i = 2; i < 6; ++i) {
            const QString event = events[i].value("event").toString();
            if (event == QLatin1String("probing")) {
                const QString location = events[i].value("location").toString();
                QCOMPARE(events[i], (QJsonObject{{"event", "probing"}, {"name", location}, {"location", location}}));
                probing << location;
            } else {
                QCOMPARE(event, QStringLiteral("port"));
                const QString location = events[i].value("port").toObject().value("location").toString();
                QVERIFY2(probing.contains(location), qPrintable(location + " reported before its probing"));
                came << location;
            }
        }
        came.sort();
        probing.sort();
        QCOMPARE(came, (QStringList{b, c}));
        QCOMPARE(probing, (QStringList{b, c}));
        QCOMPARE(events[6], (QJsonObject{{"event", "unplugged"}, {"name", b}, {"location", b}}));

        // The port object is the one of the scan's document.
        const QJsonDocument doc = QJsonDocument::fromJson(run_scan_program({"--json", "--port", c}).out);
        const QJsonObject inDocument = doc.object().value("ports").toArray().first().toObject();
        for (const QJsonObject& line : lines)
            if (line.value("port").toObject().value("location").toString() == c)
                QCOMPARE(line.value("port").toObject(), inDocument);
    }

    // Nothing there at the start: no report, no fault; a port that comes is
    // printed first, with no blank line before it.
    void watch_from_nothing()
    {
        ScanRig rig({simulated(vln_port("1.0"))});
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("ttyA"));
        Watching scan({"--watch", "--port", a});
        QTest::qWait(300);
        QVERIFY(QFile::link(rig.systemLocation(0), a));
        QVERIFY2(scan.wait_for("Vln 1.0"), scan.out.constData());
        QCOMPARE(scan.stop(SIGHUP), 0);
        QVERIFY(scan.out.startsWith("Port: " + a.toUtf8() + "\n"));
    }

    // The watch probes a port that comes with --retry-500k as the scan does.
    void watch_honours_retry_500k()
    {
        sim::Port adapter = vln_port("1.0");
        adapter.speed = 500000;
        adapter.wrongSpeed = sim::WrongSpeed::Silent;
        ScanRig rig({simulated(adapter)});
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("ttyA"));
        Watching scan({"--watch", "--json", "--retry-500k", "--port", a});
        QVERIFY2(scan.wait_for("\"ready\""), scan.out.constData());
        QVERIFY(QFile::link(rig.systemLocation(0), a));
        QVERIFY2(scan.wait_for("\"event\":\"port\""), scan.out.constData());
        QCOMPARE(scan.stop(SIGTERM), 0);
        for (const QJsonObject& line : json_lines(scan.out))
            if (line.value("event") == QLatin1String("port")) {
                QCOMPARE(line.value("port").toObject().value("baud"), QJsonValue(500000));
                QCOMPARE(line.value("port").toObject().value("module").toObject().value("model").toString(),
                         QStringLiteral("vln"));
            }
    }

    // An empty first scan is complete too: ready comes at once.
    void ready_after_an_empty_first_scan()
    {
        QTemporaryDir dir;
        Watching scan({"--watch", "--json", "--port", dir.filePath(QStringLiteral("ttyA"))});
        QVERIFY2(scan.wait_for("\n"), scan.out.constData());
        QCOMPARE(without_times(json_lines(scan.out)), (QList<QJsonObject>{{{"event", "ready"}}}));
        QCOMPARE(scan.stop(SIGTERM), 0);
    }

    // A port that goes in the middle of its probe: the probe ends, the port
    // reads unplugged, and it is closed.
    void port_gone_mid_probe()
    {
        ScanRig rig({simulated(slow_host(400))});
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("ttyA"));
        const QString before = line_settings(rig.systemLocation(0));
        Watching scan({"--watch", "--json", "--port", a});
        QTest::qWait(300);
        QVERIFY(QFile::link(rig.systemLocation(0), a));
        QVERIFY(rig.bench().wait_for_log(4, WAIT_MS));
        QVERIFY(QFile::remove(a));
        QVERIFY2(scan.wait_for("\"unplugged\""), scan.out.constData());
        // Its probe started, but no report follows.
        const QList<QJsonObject> events = without_times(json_lines(scan.out));
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[0].value("event").toString(), QStringLiteral("ready"));
        QCOMPARE(events[1].value("event").toString(), QStringLiteral("probing"));
        QCOMPARE(events[2].value("event").toString(), QStringLiteral("unplugged"));
        // The port was opened by the link's name, so its lock file has that
        // name; one for the pty's own name would be another program's.
        QTRY_COMPARE(port_lock_file(a), QString());
        QCOMPARE(line_settings(rig.systemLocation(0)), before);
        QCOMPARE(scan.stop(SIGTERM), 0);
    }

    void stopped_mid_scan_leaves_every_port_as_it_was_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("watch");
        QTest::newRow("SIGINT") << SIGINT << false;
        QTest::newRow("SIGTERM") << SIGTERM << false;
        QTest::newRow("SIGHUP") << SIGHUP << false;
        QTest::newRow("SIGTERM, watching") << SIGTERM << true;
    }

    void stopped_mid_scan_leaves_every_port_as_it_was()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, watch);
        std::vector<CasePort> ports;
        for (int i = 0; i < 6; ++i)
            ports.push_back(simulated(slow_host()));
        ScanRig rig(ports);
        QStringList locations, before;
        for (int i = 0; i < rig.size(); ++i) {
            locations << rig.systemLocation(i);
            before << line_settings(rig.systemLocation(i));
        }
        QStringList args = port_args(locations);
        if (watch)
            args << QStringLiteral("--watch");
        Watching scan(args);
        // Every port open and in the middle of its CAN listing.
        QVERIFY(rig.bench().wait_for_log(6 * 6, WAIT_MS));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(scan.stop(signalNumber), watch ? 0 : 128 + signalNumber);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(scan.out, QByteArray());
        for (int i = 0; i < rig.size(); ++i) {
            QCOMPARE(port_lock_file(locations[i]), QString());
            QCOMPARE(line_settings(locations[i]), before[i]);
        }
        // Stopped before its end: no port got its whole CAN listing.
        for (int i = 0; i < rig.size(); ++i)
            QVERIFY(rig.log(i).size() < 3 + 15 + 2);
    }
};

QTEST_GUILESS_MAIN(TestConsoleWatch)
#include "tst_console_watch.moc"
