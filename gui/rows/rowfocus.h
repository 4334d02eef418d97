// Keyboard access to a row: Tab reaches it, the focused row is drawn in the
// selection colours, its tooltip shows when the keyboard brings focus to it,
// and Shift+F1 (What's This) shows that text again.
#pragma once

class QLabel;

void let_row_take_focus(QLabel* row);
