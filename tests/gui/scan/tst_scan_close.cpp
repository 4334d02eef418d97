// Closing the window while the system holds a port's open (a Bluetooth
// serial port's open can take seconds, or never return): the window goes at
// once, the GUI thread never waits, nothing more is drawn, and the program
// ends within the probes' waits, also when the open never returns (see
// heldopen.h).
#include "mainwindow.h"
#include "scan.h"
#include "scanrig.h"

#include "heldopen.h"
#include "leftthreads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace scantest;

namespace {

const char CHILD[] = "--as-the-program";

std::vector<CasePort> three_ports()
{
    std::vector<CasePort> ports;
    for (int i = 0; i < 3; ++i)
        ports.push_back(simulated(port_with("Veltrinode 2.0", "vln", "000")));
    return ports;
}

// The program's own run with the middle port's open held for a minute: the
// scan starts, the window is closed (or, with "quit", the application told
// to quit) once the first port is drawn, and the program ends as its entry
// does. Prints "closed <ms> visible <0|1>".
int run_as_the_program(int argc, char* argv[])
{
    const bool quit = argc > 2 && std::strcmp(argv[2], "quit") == 0;
    QApplication app(argc, argv);
    ScanRig rig(three_ports());
    block_open_of(rig.systemLocation(1), 60000);
    MainWindow window;
    window.show();
    QTimer::singleShot(0, &window, [&] { start_scan(window); });
    QTimer::singleShot(400, &window, [&] {
        QElapsedTimer clock;
        clock.start();
        if (quit)
            QCoreApplication::quit();
        else
            window.close();
        std::printf("closed %lld visible %d\n", static_cast<long long>(clock.elapsed()), window.isVisible() ? 1 : 0);
        std::fflush(stdout);
    });
    return end_of_program(app.exec());
}

}  // namespace

class TestScanClose : public QObject
{
    Q_OBJECT

private slots:
    // Held for 3 s: the close and the window's end take no time, the GUI
    // thread keeps ticking, no row comes after the close, and the left
    // probes end once the open returns.
    void close_while_an_open_is_held()
    {
        ScanRig rig(three_ports());
        block_open_of(rig.systemLocation(1), 3000);
        auto window = std::make_unique<MainWindow>();
        window->show();
        start_scan(*window);
        QVERIFY(QTest::qWaitFor([&] { return rows_grid(*window)->count() >= 2; }, 5000));
        QTest::qWait(200);
        QVERIFY(scan_running());

        qint64 longestGap = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (sinceTick.isValid())
                longestGap = std::max(longestGap, sinceTick.restart());
            else
                sinceTick.start();
        });
        ticker.start(10);
        QElapsedTimer clock;
        clock.start();
        window->close();
        const qint64 closeMs = clock.elapsed();
        QVERIFY(!window->isVisible());
        QVERIFY(!scan_running());
        QPushButton* button = window->findChild<QPushButton*>();
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Scan ports"));
        QTest::qWait(500);
        clock.restart();
        window.reset();
        const qint64 endMs = clock.elapsed();
        ticker.stop();
        QVERIFY2(closeMs < 300, qPrintable(QString::number(closeMs)));
        QVERIFY2(endMs < 300, qPrintable(QString::number(endMs)));
        QVERIFY2(longestGap < 300, qPrintable(QString::number(longestGap)));

        // The held probe ends by itself once the open returns; the third
        // port was stopped before its first request, or answered it.
        QVERIFY(wait_for_left_threads(5000));
        block_open_of(QString(), 0);
        QVERIFY(rig.log(1).size() <= 1);
    }

    // No rows are drawn into a closed window that stays (hidden).
    void nothing_drawn_after_the_close()
    {
        ScanRig rig(three_ports());
        block_open_of(rig.systemLocation(1), 1000);
        MainWindow window;
        window.show();
        start_scan(window);
        QVERIFY(QTest::qWaitFor([&] { return rows_grid(window)->count() >= 2; }, 5000));
        window.close();
        const int rowsAtClose = rows_grid(window)->count();
        // Past the end of the hold, with time for the rows that would follow.
        QTest::qWait(1500);
        QVERIFY(wait_for_left_threads(5000));
        block_open_of(QString(), 0);
        QCOMPARE(rows_grid(window)->count(), rowsAtClose);
    }

    // Held for good: the program still ends, within the probes' waits.
    void an_open_that_never_returns_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("window closed") << "close";
        QTest::newRow("application told to quit") << "quit";
    }
    void an_open_that_never_returns()
    {
        QFETCH(QString, how);
        QProcess child;
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(CHILD), how});
        const bool ended = child.waitForFinished(15000);
        const qint64 ms = clock.elapsed();
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        QVERIFY2(ended, qPrintable(out));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList words = out.trimmed().split(QLatin1Char(' '));
        QCOMPARE(words.size(), 4);
        QVERIFY2(words.at(1).toInt() < 300, qPrintable(out));
        // A quit closes the windows too on Qt 6, not on Qt 5.
        if (how == QLatin1String("close"))
            QCOMPARE(words.at(3), QStringLiteral("0"));
        // Start-up, the 400 ms before the close, the 2 s wait, and a margin.
        QVERIFY2(ms < 400 + PROBES_END_WAIT_MS + 3000, qPrintable(QString::number(ms)));
    }
};

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], CHILD) == 0)
        return run_as_the_program(argc, argv);
    QApplication app(argc, argv);
    TestScanClose test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scan_close.moc"
