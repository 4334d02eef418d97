// A configuration change when the system or the user gets in its way: no
// thread for the exchange (the change ends with a box, nothing sent), and
// the window closed while the exchange runs (the change goes on, its result
// is shown, then the window closes).
#include "configrig.h"

#include "threadstart.h"

#ifdef OFFTHREAD_UNDER_LIMIT_PATH
#include "addresslimit.h"
#endif

#include <QProcess>
#include <QtTest>

using namespace configtest;

class TestChangePressure : public QObject
{
    Q_OBJECT

private slots:
    void no_thread_for_the_exchange_data() { add_change_cases(); }
    void no_thread_for_the_exchange()
    {
        QFETCH(bool, baud);
        ConfigRig rig(change_port(baud));
        rig.scan();
        QAction* action = rig.entry(change_entry(baud));
        QVERIFY(action);
        set_thread_refusal([] { return true; });
        const QStringList boxes = rig.choose(action);
        set_thread_refusal({});
        QStringList expected = change_question(baud);
        expected << result_box("Can't change the configuration: the system refused a thread");
        QCOMPARE(boxes, expected);
        QVERIFY(rig.entries().empty());
        QVERIFY(rig.scan_button()->isEnabled());
        QVERIFY(rig.reopens());
        // The next try, with a thread, goes through.
        QVERIFY(rig.choose(action).last().contains("successfully"));
    }

    // The same under a real limit, in a child: one that may map no more
    // memory, and one whose user may start no more processes.
    void worker_under_a_system_limit_data()
    {
        QTest::addColumn<bool>("nproc");
        QTest::newRow("address space") << false;
        QTest::newRow("process count, another user") << true;
    }
    void worker_under_a_system_limit()
    {
#if !defined(OFFTHREAD_UNDER_LIMIT_PATH)
        QSKIP("no child for a system limit here");
#else
        QFETCH(bool, nproc);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        if (!nproc)
            QSKIP("the sanitizers' shadow memory does not go with an address space limit");
#endif
        QProcess child;
        if (nproc)
            start_under_thread_limit(child, QStringLiteral(OFFTHREAD_UNDER_LIMIT_PATH), {QStringLiteral("--nproc")});
        else
            child.start(QStringLiteral(OFFTHREAD_UNDER_LIMIT_PATH), QStringList());
        QVERIFY(child.waitForFinished(20000));
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(out + QString::fromLocal8Bit(child.readAllStandardError())));
        QCOMPARE(out, QStringLiteral("refused\n"));
#endif
    }

    // The close comes while the write's reply is held back: the window stays
    // (busy) until the result box has been answered, then goes.
    void window_closed_during_the_change_data() { add_change_cases(); }
    void window_closed_during_the_change()
    {
        QFETCH(bool, baud);
        ConfigRig rig(change_port(baud, 400));
        rig.scan();
        QAction* action = rig.entry(change_entry(baud));
        QVERIFY(action);
        MainWindow& window = rig.window();
        bool closeAsked = false, visibleAfterClose = false, stillBusy = false;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (closeAsked || rig.scan_button()->isEnabled())
                return;
            closeAsked = true;
            window.close();
            visibleAfterClose = window.isVisible();
            stillBusy = !rig.scan_button()->isEnabled();
        });
        closer.start(100);
        const QStringList boxes = rig.choose(action);
        closer.stop();
        QVERIFY(closeAsked);
        QVERIFY(visibleAfterClose);
        QVERIFY(stillBusy);
        QStringList expected = change_question(baud);
        expected << change_result(baud);
        QCOMPARE(boxes, expected);
        QCOMPARE(static_cast<int>(rig.entries().size()), baud ? 3 : 2);
        QVERIFY(!window.isVisible());
        QVERIFY(rig.reopens());
    }
};

QTEST_MAIN(TestChangePressure)
#include "tst_change_pressure.moc"
