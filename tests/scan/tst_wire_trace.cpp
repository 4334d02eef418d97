// The wire trace: the form of a line, whole lines from many threads at
// once, nothing without a trace, and a scan's trace against what the
// simulator received and sent, with the way each reply ended.
#include "enginerig.h"
#include "traceparse.h"

#include "wiretrace.h"

#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace enginetest;

namespace {

// The size is passed along, so zero bytes in a reply are kept; the result is a copy that can be
// compared with the bytes of a trace line.
QByteArray bytes_of(const std::vector<std::uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<int>(v.size()));
}

// A trace for the length of a scope. Tracing goes through free functions that take no handle, so
// it is state shared by the whole process, and each test has to end its own trace before the next
// one begins.
class TraceFile {
public:
    TraceFile() : path(dir.filePath(QStringLiteral("scan.trace")))
    {
        QString error;
        started = wire_trace_start(path, QStringLiteral("tst_wire_trace"), error);
    }
    // QVERIFY and QCOMPARE return from the test function when they fail, so this is what ends the
    // trace on those paths. After finish() it calls wire_trace_finish() a second time and drops
    // the result.
    ~TraceFile()
    {
        QString ignored;
        wire_trace_finish(ignored);
    }
    // A failure comes back as a single line of text, so the tests that compare the number of lines
    // fail on it before they index further into the list.
    QStringList finish()
    {
        QString error;
        if (!wire_trace_finish(error))
            return {QStringLiteral("finish failed: ") + error};
        return trace_lines(path);
    }

    // Must stay declared before path: members are initialised in declaration order and path is
    // built from dir. The directory is deleted with this object, so lines needed afterwards have
    // to be read by then.
    QTemporaryDir dir;
    const QString path;
    bool started = false;
};

}  // namespace

// Qt Test runs the private slots as tests, in declaration order, and pairs line_form with its rows
// through the _data suffix.
class TestWireTrace : public QObject
{
    Q_OBJECT

private slots:
    void line_form_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<char>("direction");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("one byte") << "pts/3" << 115200 << '>' << QByteArray("Q") << "" << QByteArray("pts/3 115200 > [1] 51 |Q|");
        QTest::newRow("nothing came") << "COM3" << 500000 << '<' << QByteArray() << "nothing within 500 ms"
                                      << QByteArray("COM3 500000 < [0] || nothing within 500 ms");
        // The explicit size 9 is needed because the literal holds a zero byte. In the text column
        // 20, 7E and 7C stand as themselves and the other six bytes become dots, so a '|' inside
        // the text looks just like the closing bar; the count and the hex tell them apart.
        QTest::newRow("every kind of byte")
            << "ttyUSB0" << 115200 << '<' << QByteArray("\x00\x1f \x7e\x7f\x80\xff|\n", 9) << "quiet 75 ms"
            << QByteArray("ttyUSB0 115200 < [9] 00 1F 20 7E 7F 80 FF 7C 0A |.. ~...|.| quiet 75 ms");
        // The port name is written as UTF-8: the one character U+00E4 becomes the two bytes C3 A4.
        QTest::newRow("a name beyond ASCII") << QString::fromUtf8("Gerät") << 115200 << '>' << QByteArray("S") << ""
                                             << QByteArray("Ger\xc3\xa4t 115200 > [1] 53 |S|");
    }
    void line_form()
    {
        QFETCH(QString, port);
        QFETCH(int, baud);
        QFETCH(char, direction);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, ending);
        QFETCH(QByteArray, line);
        const QByteArray e = ending.toLatin1();
        QCOMPARE(wire_trace_line(port, baud, direction, bytes, e.constData()), line);
    }

    // Threads that trace at once: every line is there, whole, in each
    // thread's own order, with time stamps that never go back.
    void lines_from_many_threads_stay_whole()
    {
        constexpr int THREADS = 12;
        constexpr int LINES = 300;
        TraceFile trace;
        QVERIFY(trace.started);
        std::vector<std::thread> threads;
        // t is captured by value, since the loop goes on changing it while the threads run.
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([t] {
                QSerialPort port;
                port.setPortName(QStringLiteral("/dev/ttyT%1").arg(t));
                // Lengths run from 1 to 700 and differ from line to line: t = 3, i = 20 gives 1 +
                // 743 % 700 = 44 bytes of value 20. The check below rebuilds the same expression,
                // so both must change together.
                for (int i = 0; i < LINES; ++i)
                    trace_request(port, QByteArray(1 + (i * 37 + t) % 700, static_cast<char>(i)), true);
            });
        for (std::thread& t : threads)
            t.join();
        const QStringList lines = trace.finish();
        // Two head lines and 12 * 300 = 3600 requests, 3602 in all; the loop below therefore
        // starts at index 2.
        QCOMPARE(lines.size(), 2 + THREADS * LINES);
        QVERIFY(lines.at(0).startsWith(QLatin1String("# tst_wire_trace wire trace")));
        double last = 0;
        // next[t] is the number of lines seen so far from thread t. Threads may interleave freely,
        // but a lost, doubled or swapped line within one thread no longer matches the bytes
        // expected for its i.
        std::vector<int> next(THREADS, 0);
        for (int n = 2; n < lines.size(); ++n) {
            const TraceLine l = parse_trace_line(lines.at(n));
            QVERIFY2(l.ms >= 0, qPrintable(lines.at(n).left(80)));
            // Equal stamps are allowed, as lines written close together can share the same
            // thousandth of a millisecond.
            QVERIFY(l.ms >= last);
            last = l.ms;
            // The trace drops "/dev/", so "ttyT7" gives 7. toInt() returns 0 for text that is no
            // number, hence the prefix check, and the range check has to come before t indexes
            // next.
            const int t = l.port.mid(4).toInt();
            QVERIFY(l.port.startsWith(QLatin1String("ttyT")) && t >= 0 && t < THREADS);
            const int i = next[static_cast<std::size_t>(t)]++;
            QCOMPARE(l.bytes, QByteArray(1 + (i * 37 + t) % 700, static_cast<char>(i)));
            QCOMPARE(l.dir, QStringLiteral(">"));
            // 9600 is the rate of a QSerialPort on which none was set.
            QCOMPARE(l.baud, 9600);
        }
    }

    // Under a locale whose decimal separator is ',' the time stamps keep
    // their '.': parsers of the file expect "0.742". The suite runs this
    // test under de_DE.UTF-8 as well (scan.wire_trace.de_DE).
    void time_stamps_ignore_the_locale()
    {
        // Copied into a string because a later setlocale() call may overwrite the buffer it
        // returns.
        const std::string before = std::setlocale(LC_NUMERIC, nullptr);
        // A failed setlocale() leaves the locale as it was, so skipping here needs no restore.
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            QSKIP("no de_DE.UTF-8 locale on this machine (the suite builds one with localedef for "
                  "scan.wire_trace.de_DE)");
        // Only recorded here and verified after the locale is restored: a failing QVERIFY would
        // return at once and leave de_DE set for the tests that follow.
        const bool comma = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
        QStringList lines;
        {
            TraceFile trace;
            QSerialPort port;
            port.setPortName(QStringLiteral("/dev/ttyT0"));
            trace_request(port, QByteArray("Q"), true);
            QThread::msleep(3);
            trace_reply(port, QByteArray("KB3"), ReplyEnd::QuietGap, 75);
            lines = trace.finish();
        }
        std::setlocale(LC_NUMERIC, before.c_str());
        QVERIFY(comma);
        QCOMPARE(lines.size(), 4);
        // The stamp is right-aligned with three decimals. Five spaces and one digit, or six
        // digits, put the '.' at index 6, as in "     3.120 ttyT0".
        static const QRegularExpression stamp(QStringLiteral(R"(^ {0,5}\d+\.\d{3} ttyT0 )"));
        for (int i = 2; i < 4; ++i) {
            QVERIFY2(stamp.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
            QCOMPARE(lines.at(i).indexOf(QLatin1Char('.')), 6);
        }
        QVERIFY2(lines.at(3).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0).toDouble() >= 3.0,
                 qPrintable(lines.at(3)));
    }

    // Without a trace nothing is written, and a finished trace takes no more.
    void nothing_without_a_trace()
    {
        QVERIFY(!wire_trace_on());
        QSerialPort port;
        port.setPortName(QStringLiteral("/dev/ttyT0"));
        // Traced before the start, so it must not turn up later: the final count of 3 is two head
        // lines and the one reply.
        trace_request(port, QByteArray("Q"), true);
        TraceFile trace;
        QVERIFY(trace.started);
        QVERIFY(wire_trace_on());
        QVERIFY(!wire_trace_to_stderr());
        trace_reply(port, QByteArray("KB3"), ReplyEnd::QuietGap, 75);
        const QStringList lines = trace.finish();
        QVERIFY(!wire_trace_on());
        trace_request(port, QByteArray("S"), true);
        // Reads the file again after the late request, which shows that nothing was appended once
        // the trace was finished.
        QCOMPARE(trace_lines(trace.path), lines);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(parse_trace_line(lines.at(2)).ending, QStringLiteral("quiet 75 ms"));
    }

    void a_file_that_cannot_be_opened_gives_the_reason()
    {
        QString error;
        QVERIFY(!wire_trace_start(QStringLiteral("/nonexistent/dir/scan.trace"), QStringLiteral("t"), error));
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(ENOENT)));
        QVERIFY(!wire_trace_on());
    }

    void lines_that_cannot_be_written_are_reported()
    {
        QString error;
        // On Linux /dev/full opens normally but every write fails with ENOSPC. The start therefore
        // succeeds and the error comes out at the finish.
        QVERIFY(wire_trace_start(QStringLiteral("/dev/full"), QStringLiteral("t"), error));
        QVERIFY(!wire_trace_finish(error));
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    }

    // One scan of ports that end their replies in every way: each port's
    // requests in the trace are the bytes the simulator received, its
    // replies the bytes it sent, and each reply says how it ended.
    void scan_trace_is_the_wire()
    {
        struct Case {
            const char* name;
            sim::Port port;
            QStringList endings;  // of the replies, in order
            bool whole;           // each reply is the one the simulator sent to its request
        };
        const QString quiet = QStringLiteral("quiet 75 ms");
        const QString nothing = QStringLiteral("nothing within 500 ms");
        const QString lost = QStringLiteral("port lost");
        const QString byteCap = QStringLiteral("cap 4096 bytes");
        // Bytes without end: every reply is cut at the cap.
        sim::Port stream = port_with("Veltrinode 1", "x", "000");
        stream.faults.push_back(rule('Q', sim::Fault::stream()));
        // 'S' in 20 pieces 60 ms apart: cut after a second; the rest is read
        // with the reply to 'F'.
        sim::Port slow = port_with("Veltrinode 2", "forty bytes of status text, in pieces..", "000");
        // Gaps of 60 ms are shorter than the 75 ms of quiet that end a reply, and 19 of them take
        // 1140 ms, so the limit of 1000 ms is reached first.
        slow.faults.push_back(rule('S', sim::Fault::split(20, 60)));
        sim::Port cut = port_with("Veltrinode 3", "status text", "000");
        cut.faults.push_back(rule('S', sim::Fault::vanish(0, 5)));
        sim::Port gone = port_with("Veltrinode 4", "x", "000");
        gone.faults.push_back(rule('F', sim::Fault::vanish()));
        // The length of each list also fixes how many replies are traced: one where nothing
        // answers, two where the port is lost during the reply to 'S', three where it goes at 'F'.
        const std::vector<Case> cases = {
            {"answers", port_with("Veltrinode 5", "five", "000"), {quiet, quiet, quiet}, true},
            {"nothing attached", silent_port(), {nothing}, true},
            {"never falls quiet", stream, {byteCap, byteCap, byteCap}, false},
            {"in pieces for over a second", slow, {quiet, QStringLiteral("cap 1000 ms"), quiet}, false},
            {"gone mid-reply", cut, {quiet, lost}, false},
            {"gone while a reply is awaited", gone, {quiet, quiet, lost}, false},
        };
        // Ports are added in the order of cases, so one index i serves for the case, the rig's
        // entry and the port number in the simulator's log.
        std::vector<RigPort> ports;
        for (const Case& c : cases)
            ports.push_back(simulated(c.port));
        BenchRig rig(ports);
        TraceFile trace;
        QVERIFY(trace.started);
        const Delivery d = run(rig.entries());
        QVERIFY(d.finished);
        const QStringList lines = trace.finish();
        const std::vector<sim::LogEntry> log = rig.bench().log();
        for (const QString& line : lines)
            QVERIFY2(line.startsWith(QLatin1Char('#')) || parse_trace_line(line).ms >= 0, qPrintable(line.left(100)));

        for (int i = 0; i < rig.size(); ++i) {
            const Case& c = cases[static_cast<std::size_t>(i)];
            const QList<TraceLine> port = port_lines(lines, rig.entries().at(i).name);
            // Requests are joined over the whole scan before the comparison, so only the bytes and
            // their order count, not how they were divided into lines.
            QByteArray requests;
            QStringList endings;
            int replies = 0;
            for (const TraceLine& l : port) {
                QCOMPARE(l.baud, 115200);
                if (l.dir == QLatin1String(">")) {
                    requests += l.bytes;
                    QVERIFY2(l.ending.isEmpty(), c.name);
                    continue;
                }
                endings << l.ending;
                // The log mixes all ports. n advances only on entries of port i, because && stops
                // before n++ for the others; with replies = 1 the second entry of this port is
                // compared. Cut or shifted replies have no such one-to-one match and are checked
                // by their endings alone.
                if (c.whole) {
                    int n = 0;
                    for (const sim::LogEntry& e : log)
                        if (static_cast<int>(e.port) == i && n++ == replies)
                            QCOMPARE(l.bytes, bytes_of(e.reply));
                }
                ++replies;
            }
            QVERIFY2(requests == rig.received(i), c.name);
            QVERIFY2(endings == c.endings, qPrintable(QStringLiteral("%1: %2").arg(c.name, endings.join(", "))));
        }
    }
};

// Runs the tests under a QCoreApplication, without a display. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestWireTrace)
#include "tst_wire_trace.moc"
