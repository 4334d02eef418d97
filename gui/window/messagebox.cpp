#include "messagebox.h"

#include <QMessageBox>
#include <QPoint>
#include <QRect>
#include <QString>

void place_at(QWidget& widget, const QPoint& topLeft)
{
    widget.setGeometry(QRect(topLeft, widget.geometry().size()));
}

void set_question(QMessageBox& box, const QString& text)
{
    // Texts may carry a path or a tool's own words: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
}

void set_result(QMessageBox& box, const QString& text)
{
    // Texts may carry a path or a tool's own words: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
}
