#include "scanhint.h"

#include "rowcolours.h"

#include <QAbstractScrollArea>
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
        colour();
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
        } else if (event->type() == QEvent::PaletteChange) {
            colour();
        }
        return false;
    }

    // The faded text of disabled rows, measured against the background the
    // hint is drawn on: that of the enabled area (a style's disabled
    // background may be another).
    void colour()
    {
        const QWidget* drawnOn = rows;
        for (const QWidget* w = rows; w; w = w->parentWidget())
            if (qobject_cast<const QAbstractScrollArea*>(w)) {
                drawnOn = w;
                break;
            }
        const QColor background = drawnOn->palette().color(QPalette::Active, drawnOn->backgroundRole());
        const QColor text =
            faded_text(readable_text(background), background, DISABLED_ROW_TEXT_CONTRAST + 0.2);
        QPalette palette = label->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::WindowText, text);
        label->setPalette(palette);
    }

private:
    void place()
    {
        // Inside the grid's margins, where its rows start.
        const QMargins margins = rows->layout() ? rows->layout()->contentsMargins() : QMargins();
        const QRect inside = rows->rect().marginsRemoved(margins);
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
    // Greyed as disabled rows are, and still readable (see colour()).
    label->setForegroundRole(QPalette::WindowText);
    label->setEnabled(false);
    label->setFocusPolicy(Qt::NoFocus);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    new ScanHint(rows, label);
    label->show();
    return label;
}
