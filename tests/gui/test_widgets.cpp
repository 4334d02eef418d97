// OpenerLabel's italic look under the pointer and MyQToolButton's ownership
// of its menu.
#include "widgets.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QtTest>

// Checks two small widgets by sending them events and by destroying them. The label test enters
// and leaves a label with different starting fonts and expects only the slant to change, then the
// exact starting font back. The button test deletes a parent widget and follows the deletion down
// to the menu's actions. The last test pins the classes to their bases' meta-objects.
class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void labelTurnsItalicUnderPointer_data();
    void labelTurnsItalicUnderPointer();
    void buttonReleasesMenuAndActions();
    void noMetaObjectOfTheirOwn();
};

// The pointer entering comes as a QEnterEvent, as from a real window system
// (Qt 6's enterEvent takes nothing else).
static void send_event(QWidget* widget, QEvent::Type type)
{
    // Events live on the stack here, which sendEvent() allows because it returns only after
    // delivery.
    if (type == QEvent::Enter) {
        const QPointF inside(1, 1);
        QEnterEvent event(inside, inside, QPointF(widget->mapToGlobal(QPoint(1, 1))));
        QApplication::sendEvent(widget, &event);
        return;
    }
    QEvent event(type);
    QApplication::sendEvent(widget, &event);
}

void TestWidgets::labelTurnsItalicUnderPointer_data()
{
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("pointSize");
    // A pointSize of -1 leaves the default size alone.
    QTest::newRow("plain label") << false << -1;
    QTest::newRow("bold port label") << true << -1;
    QTest::newRow("bold, 14 pt") << true << 14;
}

void TestWidgets::labelTurnsItalicUnderPointer()
{
    QFETCH(bool, bold);
    QFETCH(int, pointSize);

    OpenerLabel label;
    label.setText("COM3");
    QFont start = label.font();
    start.setBold(bold);
    if (pointSize > 0)
        start.setPointSize(pointSize);
    // The plain row never calls setFont(), so it also covers a label that still has its inherited
    // font.
    if (bold || pointSize > 0)
        label.setFont(start);

    QVERIFY(!label.font().italic());

    // The second round would catch a font that the first leave had not fully restored.
    for (int round = 0; round < 2; ++round) {
        send_event(&label, QEvent::Enter);
        QVERIFY(label.font().italic());
        QCOMPARE(label.font().bold(), bold);
        QCOMPARE(label.font().weight(), start.weight());
        QCOMPARE(label.font().pointSize(), start.pointSize());
        QCOMPARE(label.font().family(), start.family());

        send_event(&label, QEvent::Leave);
        QVERIFY(!label.font().italic());
        QCOMPARE(label.font(), start);
    }
}

void TestWidgets::buttonReleasesMenuAndActions()
{
    auto* button = new MyQToolButton;
    button->menu = new QMenu;
    // addAction() makes the menu the owner of both actions, so they go when it goes.
    button->firstAction = button->menu->addAction("Upgrade firmware");
    button->secondAction = button->menu->addAction("Change CAN ID");
    // setMenu() does not take ownership and the menu has no parent, so only the button's own
    // cleanup can delete it.
    button->setMenu(button->menu);
    button->setPopupMode(QToolButton::InstantPopup);

    // A QPointer becomes null when its object is destroyed, so these can be tested after the
    // delete.
    QPointer<QMenu> menu = button->menu;
    QPointer<QAction> first = button->firstAction;
    QPointer<QAction> second = button->secondAction;

    // A row's button belongs to the rows widget once it is in the grid.
    auto* rows = new QWidget;
    button->setParent(rows);
    delete rows;

    QVERIFY(menu.isNull());
    QVERIFY(first.isNull());
    QVERIFY(second.isNull());
}

// Both classes add no signals, slots or properties: Qt sees their bases.
void TestWidgets::noMetaObjectOfTheirOwn()
{
    OpenerLabel label;
    MyQToolButton button;
    // Without Q_OBJECT a class reports its base's meta-object; adding the macro to either class
    // would fail here.
    QCOMPARE(label.metaObject(), &QLabel::staticMetaObject);
    QCOMPARE(button.metaObject(), &QToolButton::staticMetaObject);
    QVERIFY(button.menu == nullptr && button.firstAction == nullptr && button.secondAction == nullptr);
}

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
