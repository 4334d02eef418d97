// A loader that starts only after the start wait has run out. This binary
// builds the tool actions with a start wait of 0 ms (SONDEX_TOOL_START_MS),
// so that every stand-in starts "late": the error box must come, the late
// loader must be ended before it, and nothing of the run may be left.
#include "toolrig.h"

#include "mainwindow.h"
#include "toolrun.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QtTest>

using namespace tooltest;

static_assert(TOOL_START_MS == 0, "this test needs the shortened start wait");

class TestLateStart : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir files;
    Standin standin;

private slots:
    void initTestCase()
    {
        track_objects();
        set_path(standin_path());
    }

    void loader_starts_late()
    {
        const QString firmware = files.filePath("fw.s19");
        QFile f(firmware);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Were it left running, it would end the run behind the box's back.
        standin.set("o50\\n|s200");
        MainWindow window;
        window.show();
        DialogScript script(window, {choose(firmware), click(QMessageBox::Yes), click(QMessageBox::Ok)});
        action_for(window, record("COM2", 115200, 3, 1), SLOT(getfilename()))->trigger();
        // Where starting a process returns only once it runs (Qt 6), nothing
        // starts late: the update then simply runs to its result.
        QTRY_VERIFY2_WITH_TIMEOUT(script.done(), qPrintable(script.seen.join('\n')), 10000);
        if (script.seen.value(2).contains("Firmware updated successfully"))
            QSKIP("the stand-in started within the wait of 0 ms");
        QCOMPARE(script.seen.mid(1),
                 (QStringList{"box +0+0 [Yes* No] Do you really want to update with firmware " + firmware +
                                  "\nModule: " TOOL_MODULE ", CAN ID 3, on COM2",
                              "box +0+0 [Ok*] Error in starting firmware update | progress 0"}));
        QTest::qWait(400);
        QCOMPARE(script.seen.size(), 3);
        QVERIFY(!standin.alive());
        QCOMPARE(leftovers(), QString());
    }
};

QTEST_MAIN(TestLateStart)
#include "tst_late_start.moc"
