// The two widget classes of the scan's rows.
#pragma once

#include <QLabel>
#include <QToolButton>

class QAction;
class QEvent;
class QEnterEvent;
class QMenu;

// The event type of QWidget::enterEvent: QEnterEvent from Qt 6 on.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using EnterEvent = QEnterEvent;
#else
using EnterEvent = QEvent;
#endif

// Row label: its text turns italic while the pointer is over it. Only the
// style changes, so a bold label stays bold.
class OpenerLabel : public QLabel
{
public:
    OpenerLabel() = default;
    ~OpenerLabel() override;

protected:
    void enterEvent(EnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// Row action button: a plain tool button that owns its popup menu and keeps
// the menu's entries for the row builder.
class MyQToolButton : public QToolButton
{
public:
    MyQToolButton() = default;
    ~MyQToolButton() override;  // releases the menu and with it its actions

    QMenu* menu = nullptr;
    QAction* firstAction = nullptr;
    QAction* secondAction = nullptr;
};
