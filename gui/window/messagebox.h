// The user messages of the GUI: modal QMessageBoxes without parent, title
// or icon, placed over the main window.
#pragma once

class QMessageBox;
class QPoint;
class QString;
class QWidget;

// Puts the top-left point of `widget`'s geometry at `topLeft`, keeping its
// size.
void place_at(QWidget& widget, const QPoint& topLeft);

// A question: `text`, the buttons Yes and No, Yes the default.
void set_question(QMessageBox& box, const QString& text);

// A result: `text`, the single button Ok, which is also the default.
void set_result(QMessageBox& box, const QString& text);
