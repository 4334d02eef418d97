// sondex --trace FILE: the option read before Qt starts, a missing file
// name, a file that cannot be written, and the window that opens with its
// trace started.
#include "argv.h"
#include "commandline.h"
#include "traceoption.h"
#include "version.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <unistd.h>

namespace {

// The --trace option is followed from the argument to the file: parsed() runs the parser alone,
// start_trace() and finish_trace() are called directly for an awkward file name, and the program
// is run as a child process for its refusals and for the trace it begins. A TraceOption carries
// the result: a file name, an error text, or neither when no trace was asked for. The child
// processes run offscreen, so no display is needed.
TraceOption parsed(const QStringList& args)
{
    const Argv argv(args);
    return trace_option(argv.argc(), argv.argv());
}

// Offscreen, and in the C locale: the system's texts are compared in English.
QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return env;
}

}  // namespace

class TestTraceOption : public QObject
{
    Q_OBJECT

private slots:
    void option_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("usageError");
        // An empty file with no error means that no trace was asked for, which the parser must
        // keep apart from --trace without a name.
        QTest::newRow("none") << QStringList{"-style", "fusion"} << "" << false;
        QTest::newRow("a file") << QStringList{"--trace", "sondex.trace"} << "sondex.trace" << false;
        // The dash is handed on as the file name; the parser does not replace it.
        QTest::newRow("standard error, among Qt's options")
            << QStringList{"-platform", "offscreen", "--trace", "-"} << "-" << false;
        // Everything after the equals sign is the name, spaces included.
        QTest::newRow("with =") << QStringList{"--trace=/tmp/a b"} << "/tmp/a b" << false;
        QTest::newRow("the later counts") << QStringList{"--trace", "a", "--trace", "b"} << "b" << false;
        QTest::newRow("without a file") << QStringList{"--trace"} << "" << true;
        // An equals sign with nothing behind it is the same error as no name at all.
        QTest::newRow("an empty file") << QStringList{"--trace="} << "" << true;
        QTest::newRow("near miss") << QStringList{"--traces", "x"} << "" << false;
    }
    void option()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        QFETCH(bool, usageError);
        const TraceOption o = parsed(args);
        QCOMPARE(QString::fromStdString(o.file), file);
        // The error text doubles as the flag: empty means the arguments were accepted.
        QCOMPARE(!o.error.empty(), usageError);
        if (usageError)
            QCOMPARE(QString::fromStdString(o.error),
                     QStringLiteral("option --trace needs a file, or - for standard error (--trace sondex.trace)"));
    }

    void program_refuses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("rest");
        // A usage error exits with 2 and prints the help after its message. A file that cannot be
        // opened exits with 1 and prints the message alone.
        QTest::newRow("no file") << QStringList{"--trace"} << 2
                                 << "sondex: option --trace needs a file, or - for standard error (--trace sondex.trace)"
                                 << QString::fromStdString(help_text());
        QTest::newRow("a file that cannot be written")
            << QStringList{"--trace", "/nonexistent/dir/t"} << 1
            << "sondex: cannot write the trace to /nonexistent/dir/t: No such file or directory" << QString();
    }
    void program_refuses()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, firstLine);
        QFETCH(QString, rest);
        QProcess p;
        p.setProcessEnvironment(offscreen());
        p.start(QStringLiteral(SONDEX_PATH), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // Compared by itself first, so a wrong message shows up without the whole help text around
        // it.
        QCOMPARE(err.section(QLatin1Char('\n'), 0, 0), firstLine);
        // The whole of standard error, byte for byte.
        QCOMPARE(err, firstLine + QLatin1Char('\n') + rest);
    }

    // A file name whose bytes are not UTF-8 is written by those bytes, not
    // by the name with U+FFFD in their place.
    void file_name_keeps_its_bytes()
    {
        QTemporaryDir dir;
        // encodeName() gives the bytes the file system uses, so the name is put together as bytes
        // and never passes through a QString.
        const std::string base = QFile::encodeName(dir.path()).toStdString() + "/";
        TraceOption option;
        // Neither 0xff nor 0xfe can occur in UTF-8, so a round trip through QString would not
        // bring them back.
        option.file = base + "bad\xff\xfe.trace";
        std::string message;
        QVERIFY2(start_trace(option, message), message.c_str());
        QVERIFY2(finish_trace(option, message), message.c_str());
        QCOMPARE(::access(option.file.c_str(), F_OK), 0);
        // The bytes ef bf bd are U+FFFD in UTF-8, here once for each of the two bad bytes. A file
        // of this name would show that the name had been converted.
        QCOMPARE(::access((base + "bad\xef\xbf\xbd\xef\xbf\xbd.trace").c_str(), F_OK), -1);
    }

    // The window opens with its trace begun (the header is written at once).
    void window_opens_with_its_trace()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sondex.trace"));
        QProcess p;
        p.setProcessEnvironment(offscreen());
        p.start(QStringLiteral(SONDEX_PATH), {QStringLiteral("--trace"), file});
        QVERIFY(p.waitForStarted(10000));
        QByteArray header;
        // Looks up to 100 times, 20 ms apart, so for about 2 seconds. The file may not exist yet
        // or may still be empty; both leave the header empty and lead to another try.
        for (int i = 0; i < 100 && header.isEmpty(); ++i) {
            QTest::qWait(20);
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                header = f.readLine();
        }
        // False is wanted: the program must still be running once its header is there.
        const bool ended = p.waitForFinished(300);
        if (!ended) {
            // Ended before the checks, so a failing one leaves no window behind.
            p.kill();
            p.waitForFinished();
        }
        QVERIFY2(!ended, qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
        QCOMPARE(header, QByteArray("# sondex " SONDEX_VERSION " wire trace\n"));
    }
};

// This process needs no GUI; the window belongs to the child process.
QTEST_GUILESS_MAIN(TestTraceOption)
#include "tst_trace_option.moc"
