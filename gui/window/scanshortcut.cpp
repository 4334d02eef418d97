#include "scanshortcut.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QPushButton>
#include <QWidget>

void add_scan_shortcuts(QWidget* window, QPushButton* scanButton)
{
    auto* scan = new QAction(window);
    scan->setShortcuts(QList<QKeySequence>{QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    scan->setShortcutContext(Qt::WindowShortcut);
    window->addAction(scan);
    // A disabled button (a scan or a tool run under way) takes no click.
    QObject::connect(scan, &QAction::triggered, scanButton, [scanButton] {
        if (scanButton->isEnabled() && !scanButton->isDown())
            scanButton->animateClick();
    });
    scanButton->setToolTip(QStringLiteral("Scan every serial port (F5, Ctrl+R)"));
}
