// The line that the empty rows area shows before the first scan.
#pragma once

class QLabel;
class QWidget;

extern const char SCAN_HINT_TEXT[];

// Shows SCAN_HINT_TEXT, greyed, at the top of `rows` (the widget that holds
// the rows grid) until the first row widget is added to it. The hint is no
// row: it is outside the grid, takes no keyboard focus and no mouse events,
// and no report sees it. Returns the hint's label.
QLabel* show_scan_hint(QWidget* rows);
