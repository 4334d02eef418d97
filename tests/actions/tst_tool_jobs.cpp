// The tool jobs of the actions library, run as a console program runs them:
// the five arguments from a record, the loader's progress, how a run ended
// and its text, runs side by side, a stop, and the tool's process group.
// The stand-in tools (tests/gui/tools/standin.cpp) are steered through the
// environment, which the child inherits.
#include "moduletools.h"
#include "toolrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <signal.h>
#include <unistd.h>

namespace {

device_stat record(const QString& port, int baud, int canId, int protocol)
{
    device_stat r;
    r.port = port;
    r.baud = baud;
    r.canId = static_cast<quint8>(canId);
    r.kind = 1;
    r.protocol = static_cast<quint8>(protocol);
    return r;
}

void steer(const QString& script, const QString& exit = QStringLiteral("0"))
{
    qputenv("STANDIN_SCRIPT", script.toLocal8Bit());
    qputenv("STANDIN_EXIT", exit.toLocal8Bit());
}

QString standin(const char* tool)
{
    return QStringLiteral(STANDIN_DIR "/") + QString::fromLatin1(tool);
}

}  // namespace

class TestToolJobs : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString args_file() const { return dir.filePath(QStringLiteral("args.txt")); }

    // The program as started, then each argument, of the last run.
    QStringList last_run() const
    {
        QFile f(args_file());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // QProcess searches this process's own PATH.
        qputenv("PATH", QStringList{QStringLiteral(STANDIN_DIR), QStringLiteral("/usr/bin"), QStringLiteral("/bin")}
                            .join(QDir::listSeparator())
                            .toLocal8Bit());
        qputenv("STANDIN_ARGS", QFile::encodeName(args_file()));
    }

    void init()
    {
        QFile::remove(args_file());
        steer(QString());
    }

    // The five arguments of each tool, as the record and the user's choice
    // give them, reach the tool one by one.
    void arguments_data()
    {
        QTest::addColumn<bool>("loader");
        QTest::addColumn<device_stat>("rec");
        QTest::addColumn<QString>("value");  // firmware file, or new CAN ID
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("loader, module on the port")
            << true << record("COM2", 115200, 99, 1) << "fw.s19" << QStringList{"COM2", "115200", "99", "fw.s19", "1"};
        QTest::newRow("loader, CAN ID 5, plain, at 500000, a path with spaces")
            << true << record("ttyUSB0", 500000, 5, 0) << "/tmp/my firmware/a b.s19"
            << QStringList{"ttyUSB0", "500000", "5", "/tmp/my firmware/a b.s19", "0"};
        QTest::newRow("ident, 99 to 1") << false << record("COM3", 115200, 99, 1) << "1"
                                        << QStringList{"COM3", "115200", "99", "1", "1"};
        QTest::newRow("ident, 0 to 14") << false << record("pts/4", 500000, 0, 0) << "14"
                                        << QStringList{"pts/4", "500000", "0", "14", "0"};
    }

    void arguments()
    {
        QFETCH(bool, loader);
        QFETCH(device_stat, rec);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);

        const ToolJob job = loader ? firmware_update_job(rec, value) : can_id_change_job(rec, value.toInt());
        QCOMPARE(job.tool, QString::fromLatin1(loader ? LOADER_TOOL : IDENT_TOOL));
        QCOMPARE(job.arguments, expected);
        QCOMPARE(loader ? loader_arguments(rec, value) : ident_arguments(rec, value.toInt()), expected);

        JobRun run(job);
        const ToolEnd end = run.run();
        QVERIFY(end.succeeded);
        QCOMPARE(last_run(), QStringList{standin(loader ? "vlnload" : "vlnident")} + expected);
    }

    // How a run ended, and the text the window shows for it.
    void ends_data()
    {
        QTest::addColumn<bool>("loader");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("exit");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("text");

        QTest::newRow("loader exit 0") << true << "" << "0" << true << true << 0 << TEXT_FIRMWARE_UPDATED;
        QTest::newRow("loader exit 3") << true << "" << "3" << true << false << 3 << "Error in updating firmware 3";
        QTest::newRow("loader exit 4 with its reason")
            << true << "o10\\n|eline 12: bad checksum\\n|o20\\n" << "4" << true << false << 4
            << "Error in updating firmware 4: line 12: bad checksum";
        QTest::newRow("loader crash") << true << "" << "crash" << true << false << 0
                                      << "Error in updating firmware (the tool crashed)";
        QTest::newRow("ident exit 0") << false << "" << "0" << true << true << 0 << TEXT_CAN_ID_CHANGED;
        QTest::newRow("ident exit 1") << false << "" << "1" << true << false << 1
                                      << "Error in changing CAN ID (exit code 1)";
    }

    void ends()
    {
        QFETCH(bool, loader);
        QFETCH(QString, script);
        QFETCH(QString, exit);
        QFETCH(bool, started);
        QFETCH(bool, succeeded);
        QFETCH(int, exitCode);
        QFETCH(QString, text);

        steer(script, exit);
        const device_stat rec = record("COM2", 115200, 3, 1);
        JobRun run(loader ? firmware_update_job(rec, "fw.s19") : can_id_change_job(rec, 4));
        const ToolEnd end = run.run();
        QCOMPARE(end.outcome.started, started);
        QCOMPARE(end.succeeded, succeeded);
        if (!end.outcome.crashed)
            QCOMPARE(end.outcome.exitCode, exitCode);
        QCOMPARE(end.text, text);
    }

    // A tool that is nowhere: not started, the start's text, at once.
    void tool_not_found()
    {
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()));
        QElapsedTimer clock;
        clock.start();
        for (bool loader : {true, false}) {
            const device_stat rec = record("COM2", 115200, 3, 1);
            JobRun run(loader ? firmware_update_job(rec, "fw.s19") : can_id_change_job(rec, 4));
            const ToolEnd end = run.run();
            QVERIFY(!end.outcome.started);
            QVERIFY(!end.succeeded);
            QCOMPARE(end.text, QString::fromLatin1(loader ? TEXT_LOADER_NOT_STARTED : TEXT_CAN_ID_NOT_CHANGED));
        }
        qputenv("PATH", path);
        QVERIFY(clock.elapsed() < 5000);
    }

    // The loader's numbers as percent, each new value once, in the order
    // read: two numbers in one read give the last, the value already
    // reported and words without a number give nothing. The end comes after
    // the last progress.
    void progress()
    {
        steer(QStringLiteral("o0\\n|s80|o5\\n|s80|o5\\n|s80|o41\\n42\\n|s80|ogarbage\\n|s80|o100 |s80|"));
        JobRun run(firmware_update_job(record("COM2", 115200, 3, 1), "fw.s19"));
        QList<int> seen;
        bool ended = false;
        run.onProgress = [&](int percent) {
            QVERIFY(!ended);
            seen << percent;
        };
        run.onEnd = [&](const ToolEnd& end) {
            ended = true;
            QCOMPARE(end.text, QString::fromLatin1(TEXT_FIRMWARE_UPDATED));
        };
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
        QCOMPARE(seen, (QList<int>{5, 42, 100}));
    }

    // Jobs started on one event loop run side by side: two of 1 s each end
    // well within 2 s, each with its own end.
    void side_by_side()
    {
        steer(QStringLiteral("s1000"));
        std::vector<std::unique_ptr<JobRun>> runs;
        int ended = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 2; ++i) {
            const device_stat rec = record(QStringLiteral("COM%1").arg(i), 115200, 3, 1);
            runs.push_back(std::make_unique<JobRun>(firmware_update_job(rec, "fw.s19")));
            runs.back()->onEnd = [&](const ToolEnd& end) {
                QVERIFY(end.succeeded);
                ++ended;
            };
            runs.back()->start();
            QVERIFY(runs.back()->running());
            QVERIFY(runs.back()->pid() > 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended, 2, 20000);
        QVERIFY2(clock.elapsed() < 1900, qPrintable(QString::number(clock.elapsed())));
        for (const auto& run : runs)
            QVERIFY(!run->running());
    }

    // A stop ends the tool and waits for it; the run says so.
    void stop()
    {
        steer(QStringLiteral("s20000"));
        JobRun run(can_id_change_job(record("COM2", 115200, 3, 1), 4));
        bool ended = false;
        ToolEnd last;
        run.onEnd = [&](const ToolEnd& end) {
            ended = true;
            last = end;
        };
        run.start();
        QTRY_VERIFY(run.pid() > 0);
        const qint64 pid = run.pid();
        run.stop();
        QVERIFY(ended);
        QVERIFY(last.outcome.stopped);
        QVERIFY(!last.succeeded);
        QCOMPARE(last.text, QStringLiteral("Error in changing CAN ID (stopped)"));
        QVERIFY(::kill(static_cast<pid_t>(pid), 0) != 0);
    }

    // With the option, the tool leads a process group of its own, so that a
    // terminal's Ctrl+C does not reach it; without it, it stays in ours.
    void process_group_data()
    {
        QTest::addColumn<bool>("own");
        QTest::newRow("own group") << true;
        QTest::newRow("the starter's group") << false;
    }

    void process_group()
    {
        QFETCH(bool, own);
        ToolOptions options;
        options.ownProcessGroup = own;
        ToolRun run(options);
        // Field 5 of /proc/PID/stat is the process group.
        const ToolOutcome outcome =
            run.run(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("read -r line < /proc/$$/stat; set -- $line; echo \"$1 $5\"")});
        QVERIFY(outcome.started && outcome.finished);
        const QStringList ids = outcome.said.split(QLatin1Char(' '));
        QCOMPARE(ids.size(), 2);
        if (own)
            QCOMPARE(ids[1], ids[0]);
        else
            QCOMPARE(ids[1].toLongLong(), static_cast<qint64>(::getpgrp()));
    }
};

QTEST_GUILESS_MAIN(TestToolJobs)
#include "tst_tool_jobs.moc"
