// Sizing the main window to the rows that a scan left in it.
#pragma once

class QScrollArea;
class QWidget;

// Widens `window` just enough that `area` shows the full width of the widget
// inside it, so that no row's action button sits behind the horizontal
// scroll bar. The window stays within the available width of its screen
// (moved left if its right edge would leave the screen) and never narrows.
void widen_to_rows(QWidget* window, QScrollArea* area);

// Makes `window` taller, just enough that `area` shows every row, up to two
// thirds of the available height of its screen (moved up if its bottom
// would leave the screen). Never makes it shorter.
void grow_to_rows(QWidget* window, QScrollArea* area);
