#include "scanhint.h"

#include <QChildEvent>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QObject>
#include <QWidget>

const char SCAN_HINT_TEXT[] = "Press Scan ports (F5) to look for modules on every serial port";

namespace {

// Keeps the hint where the first row would be, as wide as the rows' part
// of the widget, and hides it for good once a row comes.
class ScanHint : public QObject
{
public:
    ScanHint(QWidget* rows, QLabel* label) : QObject(label), rows(rows), label(label)
    {
        rows->installEventFilter(this);
        place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != rows)
            return false;
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child != label && child->isWidgetType()) {
                rows->removeEventFilter(this);
                label->hide();
            }
        } else if (event->type() == QEvent::Resize) {
            place();
        }
        return false;
    }

private:
    void place()
    {
        const QRect area = rows->layout() ? rows->layout()->contentsRect() : rows->contentsRect();
        // The layout's rectangle is empty until it first runs.
        const QMargins margins = rows->layout() ? rows->layout()->contentsMargins() : QMargins();
        const QRect inside = area.isValid() ? area : rows->rect().marginsRemoved(margins);
        const int width = qMax(1, inside.width());
        label->setGeometry(inside.left(), inside.top(), width, label->heightForWidth(width));
    }

    QWidget* rows;
    QLabel* label;
};

}  // namespace

QLabel* show_scan_hint(QWidget* rows)
{
    auto* label = new QLabel(QString::fromLatin1(SCAN_HINT_TEXT), rows);
    label->setObjectName(QStringLiteral("scanHint"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Drawn with the rows' text colour for disabled rows: greyed, and still
    // readable on the area's background.
    label->setForegroundRole(QPalette::WindowText);
    label->setEnabled(false);
    label->setFocusPolicy(Qt::NoFocus);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    new ScanHint(rows, label);
    label->show();
    return label;
}
