/*
 * Moves widgets without resizing them and fills in question and result boxes, with Yes or OK as
 * the default button.
 */
#include "messagebox.h"

#include <QMessageBox>
#include <QPoint>
#include <QRect>
#include <QString>

void place_at(QWidget& widget, const QPoint& topLeft)
{
    // Position and size are both taken without the window frame.
    widget.setGeometry(QRect(topLeft, widget.geometry().size()));
}

void set_question(QMessageBox& box, const QString& text)
{
    box.setText(text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
}

void set_result(QMessageBox& box, const QString& text)
{
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
}
