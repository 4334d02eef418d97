// A configuration change while it runs: its pauses between the steps on the
// wire, and a window that keeps running its event loop but starts nothing
// else: the scan button and the rows disabled, another choice refused.
#include "configrig.h"

#include "casetable.h"
#include "devicerows.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>

using namespace configtest;
using namespace scantest;


class TestChangeRunning : public QObject
{
    Q_OBJECT

private slots:
    // The next command comes at least 300 ms after the end of the previous
    // reply (no upper bound: this is no benchmark).
    void pauses_data()
    {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < pause_cases().size(); ++i)
            QTest::newRow(pause_cases()[i].name) << static_cast<int>(i);
    }

    void pauses()
    {
        QFETCH(int, index);
        const PauseCase& c = pause_cases()[static_cast<std::size_t>(index)];
        ConfigRig rig(c.port());
        rig.scan();
        QAction* action = rig.entry(QString::fromLatin1(c.entry));
        QVERIFY(action);
        const QStringList boxes = rig.choose(action);
        QVERIFY2(boxes.last().contains("successfully"), qPrintable(boxes.join('\n')));
        const QString fault = pause_fault(c, rig.entries());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // While the exchange runs (its write answered after 400 ms) the timers
    // of the GUI thread keep ticking, the scan button and the rows are
    // disabled, a click on the button starts no scan, and another choice is
    // refused with a box; the change goes on to its own result.
    void window_busy_data() { add_change_cases(); }

    void window_busy()
    {
        QFETCH(bool, baud);
        ConfigRig rig(change_port(baud, 400));
        rig.scan();
        QAction* action = rig.entry(change_entry(baud));
        QVERIFY(action);
        QPushButton* scan = rig.scan_button();
        QVERIFY(scan);
        QWidget* rowButton = qobject_cast<QWidget*>(rowButtons.value(rowButtons.size() - 1).data());
        QVERIFY(rowButton);
        const int rowsBefore = rowButtons.size();

        qint64 longestGap = 0;
        int busyTicks = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (sinceTick.isValid())
                longestGap = std::max(longestGap, sinceTick.restart());
            else
                sinceTick.start();
            if (!scan->isEnabled() && !rowButton->isEnabled())
                ++busyTicks;
        });
        bool poked = false;
        QTimer poke;
        connect(&poke, &QTimer::timeout, this, [&] {
            if (poked || scan->isEnabled())
                return;
            poked = true;
            QTest::mouseClick(scan, Qt::LeftButton);
            action->trigger();
        });
        ticker.start(10);
        poke.start(100);
        const QStringList boxes = rig.choose(action);
        ticker.stop();
        poke.stop();

        QVERIFY(poked);
        const QString refusal =
            result_box("A configuration change is already running. Wait until it has ended.");
        QStringList expected = change_question(baud);
        expected << refusal << change_result(baud);
        QCOMPARE(boxes, expected);
        QCOMPARE(static_cast<int>(rig.entries().size()), baud ? 3 : 2);  // one change, no scan
        QCOMPARE(rowButtons.size(), rowsBefore);
        QVERIFY2(longestGap < 500, qPrintable(QString::number(longestGap)));
        QVERIFY2(busyTicks >= 50, qPrintable(QString::number(busyTicks)));
        QVERIFY(scan->isEnabled());
        QVERIFY(rowButton->isEnabled());
        QVERIFY(rig.reopens());
    }
};

QTEST_MAIN(TestChangeRunning)
#include "tst_change_running.moc"
