// A row's own context-menu entries: "Copy" puts the row's text and its
// tooltip (what the module says of itself) on the clipboard; and the rows
// area's one context menu, which offers them.
#pragma once

#include <QString>

#include <functional>

class QLabel;
class QMenu;
class QPoint;
class QScrollArea;
class QWidget;

// What "Copy" copies for `row`: its text without the port row's leading
// newline, and its tooltip (as it came, not as markup) on the next line.
QString row_copy_text(const QLabel& row);

// Appends the entries of `row` to `menu` ("Copy"). Nothing when `row` is null.
void fill_row_menu(QMenu& menu, QLabel* row);

// The row label at `pos` of the rows widget `rows`: the label there, or the
// label of the row whose action button is there; null between rows.
QLabel* row_at(QWidget* rows, const QPoint& pos);

// Gives the rows area `area` (a scroll area whose widget holds the rows) its
// one context menu: the entries of the row under the pointer, or of the
// focused row when the menu key asks for it, then (after a separator) what
// `more` adds for the whole rows area. While the rows widget is disabled (a
// scan runs) only what `more` adds.
void offer_row_menus(QScrollArea* area, std::function<void(QMenu&)> more = {});
