#include "rowmenu.h"

#include "devicerows.h"

#include <QAction>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

namespace {

bool is_row_label(const QWidget* widget)
{
    for (const QPointer<OpenerLabel>& l : rowLabels)
        if (l == widget)
            return true;
    for (const QPointer<QLabel>& l : messageLabels)
        if (l == widget)
            return true;
    return false;
}

// The label in column 0 of the grid row that holds `widget`.
QLabel* label_of_row(QWidget* rows, QWidget* widget)
{
    auto* grid = qobject_cast<QGridLayout*>(rows->layout());
    const int index = grid ? grid->indexOf(widget) : -1;
    if (index < 0)
        return nullptr;
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    QLayoutItem* item = grid->itemAtPosition(row, 0);
    auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    // With no label the result is null either way, even if a deleted list entry also compares
    // equal to null.
    return is_row_label(label) ? label : nullptr;
}

}  // namespace

QString row_copy_text(const QLabel& row)
{
    QString text = row.text();
    // A text of "\nCOM3" with tooltip "x" is copied as COM3, a line break and x.
    while (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    const QString tooltip = plain_tooltip(row);
    if (!tooltip.isEmpty())
        text += QLatin1Char('\n') + tooltip;
    return text;
}

void fill_row_menu(QMenu& menu, QLabel* row)
{
    if (!row)
        return;
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    // The row may be deleted while the menu is open, so the entry holds a guarded pointer.
    const QPointer<QLabel> guarded(row);
    QObject::connect(copy, &QAction::triggered, copy, [guarded] {
        if (guarded)
            QGuiApplication::clipboard()->setText(row_copy_text(*guarded));
    });
}

QLabel* row_at(QWidget* rows, const QPoint& pos)
{
    QWidget* child = rows->childAt(pos);
    // Climbs to the direct child of rows, the level at which labels and buttons sit in the grid.
    while (child && child->parentWidget() != rows)
        child = child->parentWidget();
    if (!child)
        return nullptr;
    if (is_row_label(child))
        return static_cast<QLabel*>(child);
    return label_of_row(rows, child);
}

void offer_row_menus(QScrollArea* area, std::function<void(QMenu&)> more)
{
    // The scroll area gets the request also while the rows widget in it is
    // disabled (a disabled widget passes the event on to its parent), and
    // from the rows themselves, which leave it to their parents.
    area->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(area, &QWidget::customContextMenuRequested, area, [area, more](const QPoint& pos) {
        QMenu menu(area);
        QWidget* rows = area->widget();
        if (rows && rows->isEnabled()) {
            // The menu key on a focused row asks at the row's middle.
            QLabel* row = row_at(rows, rows->mapFrom(area->viewport(), pos));
            if (!row) {
                QWidget* focused = rows->focusWidget();
                if (focused && focused->hasFocus() && is_row_label(focused))
                    row = static_cast<QLabel*>(focused);
            }
            fill_row_menu(menu, row);
        }
        if (more) {
            if (!menu.isEmpty())
                menu.addSeparator();
            more(menu);
        }
        if (!menu.isEmpty())
            menu.exec(area->viewport()->mapToGlobal(pos));
    });
}
