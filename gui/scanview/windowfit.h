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

// Follows the resizes of `window`: any that the functions here did not make
// (a user's drag, a maximize, a window manager's) marks it as resized by
// the user.
void watch_window_size(QWidget* window);
bool resized_by_user(const QWidget* window);

// While a scan draws its rows: after the batch just drawn has been laid out,
// grows `window` once, in width and height within the limits above, so that
// `area` shows the rows so far. Never shrinks it; does nothing once the user
// has resized it, or without watch_window_size. Calls before that step runs
// are joined into it.
void grow_with_drawn_rows(QWidget* window, QScrollArea* area);
