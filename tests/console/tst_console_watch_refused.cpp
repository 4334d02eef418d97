// sondex-scan --watch when the system refuses the watcher its thread: a line
// on standard error says that nothing is watched, and the watch ends with
// exit code 1 rather than print nothing for ever.
#include "console_watch.h"
#include "exit_codes.h"
#include "portwatcher.h"
#include "stop_signals.h"
#include "threadstart.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QtTest>

#include <unistd.h>

class TestConsoleWatchRefused : public QObject
{
    Q_OBJECT

private slots:
    void watcher_thread_refused()
    {
        QTemporaryFile errors;
        QVERIFY(errors.open());
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        QVERIFY(::dup2(errors.handle(), STDERR_FILENO) >= 0);

        set_thread_refusal([] { return true; });
        StopSignals stops;
        QElapsedTimer clock;
        clock.start();
        const int code = run_console_watch({}, [] { return QList<WatchedPort>(); }, false, false, false, stops);
        set_thread_refusal({});
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);

        QCOMPARE(code, console::EXIT_NO_OUTPUT);
        QVERIFY(clock.elapsed() < 2000);
        QFile written(errors.fileName());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("tst_console_watch_refused: ") + WATCH_REFUSED_TEXT + '\n');
    }
};

QTEST_GUILESS_MAIN(TestConsoleWatchRefused)
#include "tst_console_watch_refused.moc"
