// sondex --help and --version: answered before the application object, so
// they work without a display; every other argument opens the window, and
// without a display and a platform chosen, sondex says so and exits 1.
#include "argv.h"
#include "commandline.h"
#include "displaycheck.h"
#include "version.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

// The command line is tested on two levels: the parsing functions are called directly on an Argv,
// and the built program at SONDEX_PATH is run as a child process and judged by its output and exit
// status. Each slot ending in _data fills the rows for the slot it is named after. Child processes
// get an environment of their own, while display_rule() changes the test's own and has to put it
// back. The metatype declaration lets StartRequest be a column of such a table.
Q_DECLARE_METATYPE(StartRequest)

namespace {

// The environment of a machine without a display: the xcb platform would
// abort the program if it got as far as making the application object.
QProcessEnvironment no_display()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Naming a platform counts as choosing one, so the program's own message about a missing
    // display does not appear. no_display_is_told() takes this variable out again to get it.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

}  // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void request_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<StartRequest>("expected");
        QTest::newRow("none") << QStringList{} << StartRequest::Window;
        QTest::newRow("--help") << QStringList{"--help"} << StartRequest::Help;
        QTest::newRow("-h") << QStringList{"-h"} << StartRequest::Help;
        QTest::newRow("--version") << QStringList{"--version"} << StartRequest::Version;
        // The search has to go past arguments it does not know, including the bare value "fusion".
        QTest::newRow("after a Qt option") << QStringList{"-style", "fusion", "--version"} << StartRequest::Version;
        QTest::newRow("first one wins") << QStringList{"--version", "--help"} << StartRequest::Version;
        QTest::newRow("a Qt option") << QStringList{"-platform", "offscreen"} << StartRequest::Window;
        // The whole argument must match; a common beginning is not enough.
        QTest::newRow("near miss") << QStringList{"--helpme"} << StartRequest::Window;
        QTest::newRow("single dash version") << QStringList{"-version"} << StartRequest::Window;
        QTest::newRow("a file") << QStringList{"firmware.s19"} << StartRequest::Window;
    }

    void request()
    {
        QFETCH(QStringList, args);
        QFETCH(StartRequest, expected);
        // Argv puts the program name first, so "--help" alone gives argc 2. The object must
        // outlive the call, because the pointers lead into its own byte arrays.
        const Argv argv(args);
        QCOMPARE(start_request(argv.argc(), argv.argv()), expected);
    }

    void sequential_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("expected");
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("alone") << QStringList{"--sequential"} << true;
        QTest::newRow("after a Qt option") << QStringList{"-platform", "offscreen", "--sequential"} << true;
        // This begins with the full option name, so a comparison by prefix would wrongly accept
        // it.
        QTest::newRow("near miss") << QStringList{"--sequentially"} << false;
        QTest::newRow("single dash") << QStringList{"-sequential"} << false;
    }

    void sequential()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, expected);
        const Argv argv(args);
        QCOMPARE(sequential_requested(argv.argc(), argv.argv()), expected);
        // It opens the window, as any other argument does.
        QCOMPARE(start_request(argv.argc(), argv.argv()), StartRequest::Window);
    }

    void retry_500k_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("expected");
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("alone") << QStringList{"--retry-500k"} << true;
        QTest::newRow("beside --sequential") << QStringList{"--sequential", "--retry-500k"} << true;
        QTest::newRow("near miss") << QStringList{"--retry-500"} << false;
        // The option is a plain flag: with "=1" attached it is a different argument and is
        // ignored, unlike --trace, which takes a value that way.
        QTest::newRow("with a value") << QStringList{"--retry-500k=1"} << false;
    }

    void retry_500k()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, expected);
        const Argv argv(args);
        QCOMPARE(retry_500k_requested(argv.argc(), argv.argv()), expected);
        QCOMPARE(start_request(argv.argc(), argv.argv()), StartRequest::Window);
    }

    // The program itself, without a display.
    void answers_without_a_display_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("firstLine");
        // The version is joined to the text by the compiler, so SONDEX_VERSION has to be a string
        // literal.
        QTest::newRow("--version") << "--version" << QStringLiteral("sondex " SONDEX_VERSION);
        QTest::newRow("--help") << "--help" << QStringLiteral("Usage: sondex [--sequential] [--retry-500k] [--trace FILE] [--help | --version]");
        QTest::newRow("-h") << "-h" << QStringLiteral("Usage: sondex [--sequential] [--retry-500k] [--trace FILE] [--help | --version]");
    }

    void answers_without_a_display()
    {
        QFETCH(QString, option);
        QFETCH(QString, firstLine);
        QProcess p;
        p.setProcessEnvironment(no_display());
        p.start(QStringLiteral(SONDEX_PATH), {option});
        // Waits for the program to end by itself. If it opened a window instead, this would time
        // out after 30 seconds and fail.
        QVERIFY(p.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, qPrintable(err));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        QCOMPARE(out.section(QLatin1Char('\n'), 0, 0), firstLine);
        QVERIFY(out.endsWith(QLatin1Char('\n')));
        // The whole output is compared with the functions linked into this test. Those would
        // change along with the program, so the first line above is checked against fixed text as
        // well.
        QCOMPARE(out.toStdString(), option == QLatin1String("--version") ? version_text() : help_text());
    }

    // Any other argument opens the window as before: offscreen it stays up
    // until it is ended.
    void other_arguments_open_the_window_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("near miss") << QStringList{"--helpme"};
        QTest::newRow("a file") << QStringList{"firmware.s19"};
        QTest::newRow("--sequential") << QStringList{"--sequential"};
    }

    void other_arguments_open_the_window()
    {
        QFETCH(QStringList, args);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SONDEX_PATH), args);
        QVERIFY(p.waitForStarted(10000));
        // Here running into the timeout is the good result: false means the program was still up
        // after 1.5 seconds. Each row therefore takes at least that long when it passes.
        const bool ended = p.waitForFinished(1500);
        if (!ended) {
            // The child is ended before the checks, since a failing check leaves the function at
            // once. The second wait lets it finish before its output is read.
            p.kill();
            p.waitForFinished();
        }
        QVERIFY2(!ended, qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
        // A near miss such as --helpme must not print the help on its way to the window.
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }

    // No display and no platform chosen: one line, exit 1, before Qt
    // would abort.
    void no_display_is_told_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("a Qt option") << QStringList{"-style", "Fusion"};
    }

    void no_display_is_told()
    {
        QFETCH(QStringList, args);
        QProcess p;
        QProcessEnvironment env = no_display();
        // no_display() chose xcb; without that choice the program has to notice the missing
        // display itself.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SONDEX_PATH), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // Exactly one newline means exactly one line, so extra output from Qt would fail the row.
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
        QVERIFY2(err.startsWith(QLatin1String("sondex: Sondex needs a display")) && err.contains("sondex-scan"),
                 qPrintable(err));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }

    // Which environments and arguments count as "no display".
    void display_rule_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("told");
        // An empty variable counts like a missing one: all three are set to empty text here, and
        // the message is still expected.
        QTest::newRow("nothing") << "" << "" << "" << QStringList{} << true;
        QTest::newRow("X11") << ":0" << "" << "" << QStringList{} << false;
        QTest::newRow("Wayland") << "" << "wayland-0" << "" << QStringList{} << false;
        QTest::newRow("QT_QPA_PLATFORM") << "" << "" << "offscreen" << QStringList{} << false;
        QTest::newRow("-platform") << "" << "" << "" << QStringList{"-platform", "offscreen"} << false;
        // Both spellings count as a choice, with one dash or two.
        QTest::newRow("--platform") << "" << "" << "" << QStringList{"--platform", "vnc"} << false;
        QTest::newRow("another option") << "" << "" << "" << QStringList{"-style", "Fusion"} << true;
    }

    void display_rule()
    {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, platform);
        QFETCH(QStringList, args);
        QFETCH(bool, told);
        const QByteArray saved[] = {qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("QT_QPA_PLATFORM")};
        qputenv("DISPLAY", display.toUtf8());
        qputenv("WAYLAND_DISPLAY", wayland.toUtf8());
        qputenv("QT_QPA_PLATFORM", platform.toUtf8());
        const Argv argv(args);
        // Only the result is kept here. The comparison waits until the environment is put back,
        // because a failing QCOMPARE returns at once and would leave the changed variables to the
        // later tests.
        const bool gotMessage = !missing_display_message(argv.argc(), argv.argv()).empty();
        qputenv("DISPLAY", saved[0]);
        qputenv("WAYLAND_DISPLAY", saved[1]);
        qputenv("QT_QPA_PLATFORM", saved[2]);
        QCOMPARE(gotMessage, told);
    }

    // With a platform chosen, Qt's own failure stays.
    void the_window_still_needs_a_display()
    {
        QProcess p;
        p.setProcessEnvironment(no_display());
        p.start(QStringLiteral(SONDEX_PATH), QStringList{});
        QVERIFY(p.waitForFinished(30000));
        // Either a crash or an exit code other than 0 will do. The code is looked at only after a
        // normal exit, where it has a meaning.
        QVERIFY(p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0);
    }
};

// Makes only a QCoreApplication, so the test itself runs without a display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
