// The main window, headless: its widget tree, the logo and its notice, the
// slot table, the scan button's text through real mouse sequences, and
// addLine().
#include "mainwindow.h"
#include "scan.h"
#include "version.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

namespace {

// Checks a MainWindow through its widget tree, its meta-object and synthetic input. Tests that
// need widgets build a window of their own and pass it to Parts, which walks the layouts down to
// the scroll area, button, logo and grid; complete() has to be verified before those pointers are
// used. The scan button test feeds lettered mouse steps to the native window while ScanWatcher,
// hooked into the button's events, records what the button reads as a scan begins. It then waits
// for the scan to end before it compares the text and the counts.
const char* const LOGO = ":/images/orvant_logo_small.png";
const QString SCAN_PORTS = QStringLiteral("Scan ports");
const QString WAITING = QStringLiteral("scanning... Please wait.");

// The window's parts, found the way the window lays them out.
struct Parts {
    // A part that is absent or of another type leaves its pointer null instead of crashing here,
    // because qobject_cast gives null on a mismatch and the members start as null. The caller
    // learns of it from complete().
    explicit Parts(MainWindow& window)
    {
        central = window.centralWidget();
        layout = qobject_cast<QVBoxLayout*>(central->layout());
        // With fewer than three items, itemAt() would return null below and be dereferenced, so
        // the count is checked before the fixed positions are used.
        if (!layout || layout->count() != 3)
            return;
        scrollArea = qobject_cast<QScrollArea*>(layout->itemAt(0)->widget());
        scanButton = qobject_cast<QPushButton*>(layout->itemAt(1)->widget());
        logo = qobject_cast<QLabel*>(layout->itemAt(2)->widget());
        if (scrollArea) {
            rows = scrollArea->widget();
            grid = rows ? qobject_cast<QGridLayout*>(rows->layout()) : nullptr;
        }
    }
    bool complete() const { return layout && scrollArea && scanButton && logo && rows && grid; }

    // Borrowed pointers: the window owns these widgets, so a Parts must not be used after its
    // window is gone.
    QWidget* central = nullptr;
    QVBoxLayout* layout = nullptr;
    QScrollArea* scrollArea = nullptr;
    QPushButton* scanButton = nullptr;
    QLabel* logo = nullptr;
    QWidget* rows = nullptr;
    QGridLayout* grid = nullptr;
};

// Sees a scan start: the scan disables the button first. Like the real
// scan, it then pumps the event loop, and records the text before and after.
class ScanWatcher : public QObject
{
public:
    explicit ScanWatcher(QPushButton* button) : button(button) { button->installEventFilter(this); }

    QStringList textAtStart;
    QStringList textWhileRunning;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Qt sends EnabledChange after the state has changed and for both directions. Testing
        // isEnabled() keeps the disabling at the start of a scan and skips the enabling at its
        // end, so one scan adds one entry to each list.
        if (object == button && event->type() == QEvent::EnabledChange && !button->isEnabled()) {
            textAtStart << button->text();
            QCoreApplication::processEvents();
            textWhileRunning << button->text();
        }
        // False passes the event on, so the button still handles its own change of state.
        return false;
    }

private:
    QPushButton* button;
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void widgetTree();
    void geometryWhenShown();
    void logoIsTheResource();
    void logoShowsOwnersNotice();
    void slotTable();
    void scanButtonText_data();
    void scanButtonText();
    void addLineThreeTimes();
};

void TestMainWindow::widgetTree()
{
    MainWindow window;
    Parts parts(window);
    QVERIFY(parts.complete());

    // The title carries the version's major and minor only: "Sondex v1.7" for 1.7.0.
    QCOMPARE(window.windowTitle(), QStringLiteral("Sondex v") + QString(SONDEX_VERSION).section('.', 0, 1));
    QCOMPARE(window.geometry(), QRect(30, 60, 200, 400));
    QCOMPARE(parts.scanButton->text(), SCAN_PORTS);
    QVERIFY(parts.scanButton->isEnabled());

    // Zero stretch and an empty alignment mean that no item claims extra space by factor and that
    // each widget fills the cell it is given.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(parts.layout->stretch(i), 0);
        QCOMPARE(parts.layout->itemAt(i)->alignment(), Qt::Alignment());
    }
    QCOMPARE(parts.scanButton->parentWidget(), parts.central);
    QCOMPARE(parts.logo->parentWidget(), parts.central);
    QCOMPARE(parts.scrollArea->parentWidget(), parts.central);

    QCOMPARE(parts.scrollArea->backgroundRole(), QPalette::Dark);
    QVERIFY(parts.scrollArea->widgetResizable());
    // The stretch goes to a column and a row beyond the first few cells, so spare room collects
    // there and the rows stay packed at the top left.
    QCOMPARE(parts.grid->columnStretch(3), 1);
    QCOMPARE(parts.grid->rowStretch(100), 1);
    QCOMPARE(parts.grid->count(), 0);
}

void TestMainWindow::geometryWhenShown()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry(), QRect(30, 60, 200, 400));
}

void TestMainWindow::logoIsTheResource()
{
    QVERIFY(QFile::exists(LOGO));

    MainWindow window;
    Parts parts(window);
    QVERIFY(parts.complete());

    const QPixmap pixmap = parts.logo->pixmap(Qt::ReturnByValue);
    QVERIFY(!pixmap.isNull());
    // Images in different pixel formats do not compare reliably, and a pixmap may be stored in
    // another format than the file. Both sides are therefore converted to the same one.
    const QImage expected = QImage(LOGO).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!expected.isNull());
    QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
}

void TestMainWindow::logoShowsOwnersNotice()
{
    MainWindow window;
    Parts parts(window);
    QVERIFY(parts.complete());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QString notice = parts.logo->toolTip();
    QVERIFY(notice.contains("Sondex"));

    const QPoint at = parts.logo->rect().center();
    // Sending the help event directly avoids waiting for the hover delay; it needs the position
    // both in the logo's and in global coordinates.
    QHelpEvent hover(QEvent::ToolTip, at, parts.logo->mapToGlobal(at));
    QApplication::sendEvent(parts.logo, &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), notice);
    QToolTip::hideText();
}

void TestMainWindow::slotTable()
{
    struct Slot {
        const char* signature;
        QMetaMethod::Access access;
    };
    // The order counts: entry i is compared with the class's own method i, so moving a slot's
    // declaration fails the test as surely as renaming it.
    const Slot expected[] = {
        {"getfilename()", QMetaMethod::Public},
        {"changeID()", QMetaMethod::Public},
        {"change_baud()", QMetaMethod::Public},
        {"press_comp()", QMetaMethod::Public},
        {"setI2C()", QMetaMethod::Public},
        {"slot_read_output()", QMetaMethod::Public},
        {"slot_finished_proc(int)", QMetaMethod::Public},
        {"addLine()", QMetaMethod::Private},
        {"scan_ports()", QMetaMethod::Private},
        {"on_scanButton_pressed()", QMetaMethod::Private},
    };

    const QMetaObject& meta = MainWindow::staticMetaObject;
    QCOMPARE(QByteArray(meta.className()), QByteArray("MainWindow"));
    QCOMPARE(meta.superClass(), &QMainWindow::staticMetaObject);
    // methodCount() includes inherited methods, and methodOffset() is where the class's own begin.
    // The difference must be 10 here, so an added signal or slot needs an entry in the table.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), int(std::size(expected)));
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
    QCOMPARE(meta.constructorCount(), 0);

    for (int i = 0; i < int(std::size(expected)); ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        QCOMPARE(method.methodSignature(), QByteArray(expected[i].signature));
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), expected[i].access);
        QCOMPARE(method.returnType(), int(QMetaType::Void));
    }
    // Index 6 is slot_finished_proc(int). Its parameter name is checked apart because a signature
    // holds types only.
    QCOMPARE(meta.method(meta.methodOffset() + 6).parameterNames(),
             QList<QByteArray>{"exit_code"});
}

// Steps of a mouse sequence on the scan button, one letter each:
// p press on the button, o drag outside it, i drag back onto it,
// r release where the pointer is, x release outside without a drag first.
void TestMainWindow::scanButtonText_data()
{
    // The columns are the steps, the number of clicks and scans they must cause, and the button's
    // text once any scan has ended.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("scans");
    QTest::addColumn<QString>("text");

    QTest::newRow("press") << "p" << 0 << WAITING;
    QTest::newRow("click") << "pr" << 1 << SCAN_PORTS;
    QTest::newRow("press, drag out") << "po" << 0 << SCAN_PORTS;
    QTest::newRow("press, drag out, release") << "por" << 0 << SCAN_PORTS;
    QTest::newRow("press, release outside") << "px" << 0 << SCAN_PORTS;
    QTest::newRow("press, drag out and back") << "poi" << 0 << WAITING;
    QTest::newRow("press, drag out and back, release") << "poir" << 1 << SCAN_PORTS;
    // Traced: p presses, o leaves the button, r releases outside without a click, then p and r
    // click on it, which makes one scan.
    QTest::newRow("drag out, release, then click") << "porpr" << 1 << SCAN_PORTS;
}

void TestMainWindow::scanButtonText()
{
    QFETCH(QString, steps);
    QFETCH(int, scans);
    QFETCH(QString, text);

    MainWindow window;
    Parts parts(window);
    QVERIFY(parts.complete());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Events go to the native window, not to the button, so Qt itself picks the receiver and keeps
    // sending moves to the pressed button after the pointer has left it.
    QWindow* handle = window.windowHandle();
    QVERIFY(handle);

    const QPoint inside = parts.scanButton->mapTo(&window, parts.scanButton->rect().center());
    const QPoint outside = parts.scrollArea->mapTo(&window, parts.scrollArea->rect().center());
    // Guards the test's own premise: the outside point must miss the button. geometry() is in the
    // parent's coordinates, so the point is mapped there first.
    QVERIFY(!parts.scanButton->geometry().contains(parts.scanButton->parentWidget()->mapFrom(&window, outside)));

    ScanWatcher watcher(parts.scanButton);
    QSignalSpy clicks(parts.scanButton, SIGNAL(clicked()));
    QPoint pointer = inside;
    bool held = false;

    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'p':
            pointer = inside;
            QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, pointer);
            QCOMPARE(parts.scanButton->text(), WAITING);
            held = true;
            break;
        case 'o':
        case 'i':
            pointer = step == 'o' ? outside : inside;
            QTest::mouseMove(handle, pointer);
            break;
        // No move is sent before this release, so the button finds out that the pointer is outside
        // from the release itself.
        case 'x':
            pointer = outside;
            Q_FALLTHROUGH();
        case 'r':
            QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, pointer);
            held = false;
            break;
        }
    }
    QCoreApplication::processEvents();
    // The scan runs on after the click; its end brings "Scan ports" back.
    QTRY_VERIFY_WITH_TIMEOUT(!scan_running(), 60000);

    QCOMPARE(parts.scanButton->text(), text);
    QCOMPARE(clicks.count(), scans);
    // The count also keeps the two loops below from passing on empty lists when a scan was
    // expected.
    QCOMPARE(watcher.textAtStart.size(), scans);
    for (const QString& seen : watcher.textAtStart)
        QCOMPARE(seen, WAITING);
    for (const QString& seen : watcher.textWhileRunning)
        QCOMPARE(seen, WAITING);
    QVERIFY(parts.scanButton->isEnabled());

    // Sequences such as "po" and "poi" end with the button down. Releasing outside clears that
    // state without a click, which would start another scan.
    if (held)
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, outside);
}

void TestMainWindow::addLineThreeTimes()
{
    MainWindow window;
    Parts parts(window);
    QVERIFY(parts.complete());

    // addLine() is private, so it is called by name through the meta-object. Within one thread the
    // call runs at once, and the grid can be read straight after; an unknown name would return
    // false.
    for (int i = 0; i < 3; ++i)
        QVERIFY(QMetaObject::invokeMethod(&window, "addLine"));

    // Three calls add a button and an edit each, so 3 x 2 = 6 items.
    QCOMPARE(parts.grid->count(), 6);
    for (int row = 0; row < 3; ++row) {
        QLayoutItem* buttonItem = parts.grid->itemAtPosition(row, 0);
        QLayoutItem* editItem = parts.grid->itemAtPosition(row, 1);
        QVERIFY(buttonItem && editItem);

        auto* button = qobject_cast<QPushButton*>(buttonItem->widget());
        QVERIFY(button);
        // Rows count from 0 and the labels from 1: row 0 holds "Button 1".
        QCOMPARE(button->text(), QString("Button %1").arg(row + 1));
        QCOMPARE(button->parentWidget(), parts.rows);
        QCOMPARE(buttonItem->alignment(), Qt::Alignment());

        auto* edit = qobject_cast<QLineEdit*>(editItem->widget());
        QVERIFY(edit);
        QCOMPARE(edit->parentWidget(), parts.rows);
        QCOMPARE(editItem->alignment(), Qt::Alignment());
    }
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
