// The window while a firmware update runs, over the rows of a real scan: the
// scan button and the rows are disabled, a click on the button scans
// nothing, and every row action is refused with the one busy box; the
// module's port receives nothing; the window is usable again afterwards.
#include "toolrig.h"

#include "configrig.h"
#include "devicerows.h"
#include "mainwindow.h"

#include <QMenu>

#include <QAction>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QtTest>

using namespace tooltest;

namespace {

const char UPGRADE[] = "Upgrade firmware";
const QString REFUSAL =
    QStringLiteral("box +0+0 [Ok*] A firmware update is already running. Wait until it has ended. | progress 10");

}  // namespace

class TestWindowBusy : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir files;
    Standin standin;

private slots:
    void initTestCase() { set_path(standin_path()); }

    void update_keeps_the_window_busy()
    {
        const QString firmware = files.filePath("fw.s19");
        QFile f(firmware);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        // The rig supplies a row whose menu holds more than the upgrade entry, so the refusals
        // below are tried on several kinds of action.
        configtest::ConfigRig rig(configtest::host_port(configtest::Host{}));
        rig.scan();
        MainWindow& window = rig.window();
        QAction* upgrade = rig.entry(QString::fromLatin1(UPGRADE));
        QVERIFY(upgrade);
        QList<QAction*> actions;
        for (const QPointer<MyQToolButton>& b : rowButtons)
            actions += b->menu->actions();
        QStringList texts;
        for (QAction* a : actions)
            texts << a->text();
        // If the enable entry were missing from the menus, the refusals would cover fewer actions
        // than intended and still match, so its presence is checked first.
        QVERIFY2(texts.contains(QString::fromLatin1(configtest::ENTRY_ENABLE)), qPrintable(texts.join(", ")));
        const int rows = rowButtons.size();

        standin.set("o10\\n|w" + standin.gate());
        QList<Answer> answers{choose(firmware), click(QMessageBox::Yes)};
        // The bound is <= because one Ok is needed per refusal and one more for the result box.
        // With 3 actions the script holds 4 Ok clicks after the file choice and the Yes.
        for (int i = 0; i <= actions.size(); ++i)
            answers << click(QMessageBox::Ok);
        DialogScript script(window, answers);
        upgrade->trigger();
        // -2 stands for a dialog that does not exist yet, so the wait lasts until it is there and
        // shows 10.
        QTRY_COMPARE(progress_dialog() ? progress_dialog()->value() : -2, 10);

        QPushButton* scan = rig.scan_button();
        QVERIFY(scan);
        QVERIFY(!scan->isEnabled());
        for (const QPointer<MyQToolButton>& b : rowButtons)
            QVERIFY(b && !b->isEnabled());
        QTest::mouseClick(scan, Qt::LeftButton);
        for (QAction* a : actions)
            a->trigger();
        // Time for a scan started by the click to show itself, either as bytes at the port or as
        // changed rows.
        QTest::qWait(200);
        QStringList refusals;
        for (int i = 0; i < actions.size(); ++i)
            refusals << REFUSAL;
        // mid(2) skips the file choice and the question. One box must remain for each action; a
        // box caused by the scan click would make the list too long.
        QCOMPARE(script.seen.mid(2), refusals);
        QCOMPARE(rig.received(), QByteArray());
        QCOMPARE(rowButtons.size(), rows);
        // The window still moves and repaints.
        window.move(window.pos() + QPoint(15, 5));
        QTRY_COMPARE(window.pos().x() >= 15, true);
        QVERIFY(progress_dialog() && progress_dialog()->isVisible());

        standin.open_gate();
        QTRY_VERIFY_WITH_TIMEOUT(script.done(), 10000);
        QVERIFY(script.seen.last().contains("Firmware updated successfully"));
        QVERIFY(scan->isEnabled());
        for (const QPointer<MyQToolButton>& b : rowButtons)
            QVERIFY(b && b->isEnabled());
        QCOMPARE(rig.received(), QByteArray());
    }
};

QTEST_MAIN(TestWindowBusy)
#include "tst_window_busy.moc"
