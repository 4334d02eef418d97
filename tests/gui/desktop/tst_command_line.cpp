// sondex --help and --version: answered before the application object, so
// they work without a display; every other argument opens the window.
#include "commandline.h"
#include "version.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include <vector>

Q_DECLARE_METATYPE(StartRequest)

namespace {

// The environment of a machine without a display: the xcb platform would
// abort the program if it got as far as making the application object.
QProcessEnvironment no_display()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// The argument vector of "sondex" called with `args`.
class Argv
{
public:
    explicit Argv(const QStringList& args)
    {
        bytes.push_back(QByteArrayLiteral("sondex"));
        for (const QString& a : args)
            bytes.push_back(a.toUtf8());
        for (const QByteArray& b : bytes)
            pointers.push_back(b.constData());
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(bytes.size()); }
    const char* const* argv() const { return pointers.data(); }

private:
    std::vector<QByteArray> bytes;
    std::vector<const char*> pointers;
};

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
        QTest::newRow("after a Qt option") << QStringList{"-style", "fusion", "--version"} << StartRequest::Version;
        QTest::newRow("first one wins") << QStringList{"--version", "--help"} << StartRequest::Version;
        QTest::newRow("a Qt option") << QStringList{"-platform", "offscreen"} << StartRequest::Window;
        QTest::newRow("near miss") << QStringList{"--helpme"} << StartRequest::Window;
        QTest::newRow("single dash version") << QStringList{"-version"} << StartRequest::Window;
        QTest::newRow("a file") << QStringList{"firmware.s19"} << StartRequest::Window;
    }

    void request()
    {
        QFETCH(QStringList, args);
        QFETCH(StartRequest, expected);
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

    // The program itself, without a display.
    void answers_without_a_display_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("--version") << "--version" << QStringLiteral("sondex " SONDEX_VERSION);
        QTest::newRow("--help") << "--help" << QStringLiteral("Usage: sondex [--sequential] [--trace FILE] [--help | --version]");
        QTest::newRow("-h") << "-h" << QStringLiteral("Usage: sondex [--sequential] [--trace FILE] [--help | --version]");
    }

    void answers_without_a_display()
    {
        QFETCH(QString, option);
        QFETCH(QString, firstLine);
        QProcess p;
        p.setProcessEnvironment(no_display());
        p.start(QStringLiteral(SONDEX_PATH), {option});
        QVERIFY(p.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, qPrintable(err));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        QCOMPARE(out.section(QLatin1Char('\n'), 0, 0), firstLine);
        QVERIFY(out.endsWith(QLatin1Char('\n')));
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
        const bool ended = p.waitForFinished(1500);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        QVERIFY2(!ended, qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }

    // Without a display a window cannot open: Qt's own failure stays.
    void the_window_still_needs_a_display()
    {
        QProcess p;
        p.setProcessEnvironment(no_display());
        p.start(QStringLiteral(SONDEX_PATH), QStringList{});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
