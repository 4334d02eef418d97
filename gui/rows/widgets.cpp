// The two widget classes of the scan's rows.
#include "widgets.h"

#include <QFont>
#include <QMenu>

OpenerLabel::~OpenerLabel() = default;

void OpenerLabel::enterEvent(EnterEvent* /*event*/)
{
    QFont italicFont = font();
    italicFont.setItalic(true);
    setFont(italicFont);
}

void OpenerLabel::leaveEvent(QEvent* /*event*/)
{
    QFont uprightFont = font();
    uprightFont.setItalic(false);
    setFont(uprightFont);
}

// The menu is made without a parent, so the button releases it; its actions
// are children of the menu and go with it.
MyQToolButton::~MyQToolButton()
{
    delete menu;
}
