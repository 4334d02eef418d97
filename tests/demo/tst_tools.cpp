// The demo's stand-in tools as the GUI runs them: exit codes, the progress
// the loader prints and how it arrives, the one-line reasons for failures.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What one run of a tool left behind. exitCode stays -1 when the tool did not start or crashed.
struct Run {
    int exitCode = -1;
    QList<QByteArray> portions;  // standard output as it was read, portion by portion
    QByteArray err;
    // Wall time from before the start to after the end, so starting the process is included.
    qint64 ms = 0;
};

// Reads while the tool runs and keeps each read apart, because the tests judge how the progress
// arrives as well as what it says. A tool that does not start within ten seconds leaves the
// defaults, with no portions and no error text.
Run run_tool(const QString& program, const QStringList& args)
{
    Run r;
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return r;
    // Waiting for data also lets QProcess notice the end of the tool and change its state. The 100
    // ms limit brings a silent tool back to this check; such a turn reads nothing and adds no
    // portion.
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        // Takes whatever has arrived. Numbers printed close together can land in one portion,
        // which progress_values() then turns into -1.
        const QByteArray chunk = p.readAllStandardOutput();
        if (!chunk.isEmpty())
            r.portions << chunk;
    }
    // Picks up output that came in together with the end of the process, after the last read in
    // the loop.
    const QByteArray rest = p.readAllStandardOutput();
    if (!rest.isEmpty())
        r.portions << rest;
    p.waitForFinished();
    r.ms = timer.elapsed();
    r.err = p.readAllStandardError();
    // exitCode() means nothing after a crash, so the result is -1 then.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// The numbers printed, each portion read as one number the way the GUI
// reads it; -1 for a portion that is not exactly one number.
QList<int> progress_values(const Run& r)
{
    QList<int> values;
    for (const QByteArray& portion : r.portions) {
        bool ok = false;
        // toInt() gives 0 on failure, which would look like real progress; ok tells the two apart.
        // "40\n" becomes 40, while "40\n50\n" keeps its inner newline after trimming and becomes
        // -1.
        const int v = portion.trimmed().toInt(&ok);
        values << (ok ? v : -1);
    }
    return values;
}

// The intact file. corrupted() works on a copy and leaves this one as it is.
QString good_file() { return QStringLiteral(DEMO_FIRMWARE); }

}  // namespace

// Runs the loader and the CAN ID tool as separate processes. The temporary folder holds the files
// the loader has to refuse.
class TestTools : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // The demo's firmware with one checksum digit changed in line `line`.
    QString corrupted(int line)
    {
        // The line number counts from 1, as in the loader's messages, and must exist in the file.
        // An empty path comes back when a file cannot be opened. The copy has a fixed name, so a
        // second call replaces the first.
        QFile in(good_file());
        if (!in.open(QIODevice::ReadOnly))
            return {};
        // Splitting and joining at the same newline keeps the other lines byte for byte.
        QList<QByteArray> lines = in.readAll().split('\n');
        QByteArray& l = lines[line - 1];
        // The last character of the line is taken as the checksum digit, so lines must end in a
        // plain newline. A 0 becomes 1 and anything else becomes 0, so the digit changes in either
        // case.
        l[l.size() - 1] = l.endsWith('0') ? '1' : '0';
        const QString path = dir.filePath(QStringLiteral("bad-checksum.s19"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(lines.join('\n'));
        return path;
    }

private slots:
    void loader_writes_a_good_file()
    {
        const Run r = run_tool(QStringLiteral(VLNLOAD_PATH),
                               {QStringLiteral("KB3"), QStringLiteral("115200"), QStringLiteral("3"), good_file(),
                                QStringLiteral("1")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        const QList<int> values = progress_values(r);
        // Output held back until the exit would arrive as one portion, so ten or more show that it
        // comes through while the tool works.
        QVERIFY2(values.size() >= 10, qPrintable(QStringLiteral("%1 portions").arg(values.size())));
        QCOMPARE(values.first(), 0);
        QCOMPARE(values.last(), 100);
        // Strict growth also catches joined or unreadable portions, since their -1 is below the
        // value before it.
        for (int i = 1; i < values.size(); ++i)
            QVERIFY2(values[i] > values[i - 1],
                     qPrintable(QStringLiteral("portion %1 is %2 after %3").arg(i).arg(values[i]).arg(values[i - 1])));
        // About three seconds of "writing".
        QVERIFY2(r.ms >= 2500 && r.ms < 6000, qPrintable(QString::number(r.ms)));
    }

    // The exit code tells the kind of refusal: 2 for bad arguments, 3 for a file that cannot be
    // opened or read, 4 for one whose content is refused. The arguments are port, speed, CAN ID,
    // file and protocol.
    void loader_refuses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason");  // a part of the one line on standard error

        const QString missing = dir.filePath(QStringLiteral("no-such.s19"));
        const QString empty = dir.filePath(QStringLiteral("empty.s19"));
        // Opening for writing creates the file with no bytes in it; the temporary closes it at the
        // end of the statement.
        QFile(empty).open(QIODevice::WriteOnly);
        const QString bad = corrupted(3);
        const QString good = good_file();
        QTest::newRow("bad checksum") << QStringList{"KB3", "115200", "3", bad, "1"} << 4
                                      << bad + QStringLiteral(": line 3: bad checksum");
        QTest::newRow("missing file") << QStringList{"KB3", "115200", "3", missing, "1"} << 3
                                      << QStringLiteral("cannot open ") + missing + QStringLiteral(": No such file");
        QTest::newRow("empty file") << QStringList{"KB3", "115200", "3", empty, "0"} << 4
                                    << QStringLiteral("no S-records in the file");
        // The path exists, so the expected complaint is about reading, not about opening as for
        // the missing file.
        QTest::newRow("a directory") << QStringList{"KB3", "115200", "3", dir.path(), "0"} << 3
                                     << QStringLiteral("cannot read ") + dir.path();
        QTest::newRow("four arguments") << QStringList{"KB3", "115200", "3", good} << 2 << QStringLiteral("usage:");
        QTest::newRow("bad speed") << QStringList{"KB3", "9600", "3", good, "1"} << 2
                                   << QStringLiteral("bad baud rate 9600");
        QTest::newRow("bad CAN ID") << QStringList{"KB3", "115200", "15", good, "1"} << 2
                                    << QStringLiteral("bad CAN ID 15");
        QTest::newRow("bad protocol") << QStringList{"KB3", "115200", "99", good, "x"} << 2
                                      << QStringLiteral("bad protocol x");
    }

    void loader_refuses()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        const Run r = run_tool(QStringLiteral(VLNLOAD_PATH), args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.portions.isEmpty(), "no progress for a file that is not written");
        // Exactly one newline: a second line fails, and so does a line without its end.
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(r.err.startsWith("vlnload: ") && QString::fromUtf8(r.err).contains(reason), r.err.constData());
    }

    // The arguments start with port, speed, current CAN ID and new CAN ID. 99 is accepted as the
    // current ID and 15 is not. A new ID equal to the current one is accepted, while 0 and 15 are
    // refused.
    void can_id_tool_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("port module to 3") << QStringList{"KB3", "115200", "99", "3", "0"} << 0 << QString();
        QTest::newRow("5 to 5 at 500000") << QStringList{"LNK-CAN", "500000", "5", "5", "1"} << 0 << QString();
        QTest::newRow("new ID 0") << QStringList{"KB3", "115200", "5", "0", "1"} << 2
                                  << QStringLiteral("bad new CAN ID 0");
        QTest::newRow("new ID 15") << QStringList{"KB3", "115200", "5", "15", "1"} << 2
                                   << QStringLiteral("bad new CAN ID 15");
        QTest::newRow("current ID 15") << QStringList{"KB3", "115200", "15", "3", "1"} << 2
                                       << QStringLiteral("bad current CAN ID 15");
        QTest::newRow("speed 9600") << QStringList{"KB3", "9600", "5", "3", "1"} << 2
                                    << QStringLiteral("bad baud rate 9600");
        QTest::newRow("empty port") << QStringList{"", "115200", "5", "3", "1"} << 2
                                    << QStringLiteral("empty port name");
        // One argument more than the accepted rows have.
        QTest::newRow("six arguments") << QStringList{"KB3", "115200", "5", "3", "1", "1"} << 2
                                       << QStringLiteral("usage:");
    }

    void can_id_tool()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        const Run r = run_tool(QStringLiteral(VLNIDENT_PATH), args);
        QCOMPARE(r.exitCode, exitCode);
        // Success leaves standard error empty, so the one-line check below applies to refusals
        // only.
        if (exitCode == 0) {
            QVERIFY2(r.err.isEmpty(), r.err.constData());
            return;
        }
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(QString::fromUtf8(r.err).contains(reason), r.err.constData());
    }
};

// The tools run as child processes, so an application object without GUI is enough here.
QTEST_GUILESS_MAIN(TestTools)
#include "tst_tools.moc"
