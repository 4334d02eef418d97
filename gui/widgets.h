// The two widget classes of the scan's rows.
#pragma once

#include <QLabel>
#include <QToolButton>

class QAction;
class QEvent;
class QMenu;

// Row label: its text turns italic while the pointer is over it. Only the
// style changes, so a bold label stays bold.
class OpenerLabel : public QLabel
{
public:
    OpenerLabel() = default;
    ~OpenerLabel() override;

protected:
    void enterEvent(QEvent* event) override;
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
