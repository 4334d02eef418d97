#include "rowfocus.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

namespace {

constexpr int TOOLTIP_DELAY_MS = 500;

// One filter for every row; it keeps no state of its own.
class RowFocus : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        // A widget, not a QLabel: focus events also come from ~QWidget, when
        // the label part is gone.
        auto* row = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::FocusIn) {
            row->setAutoFillBackground(true);
            row->setBackgroundRole(QPalette::Highlight);
            row->setForegroundRole(QPalette::HighlightedText);
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // After a pause, as under the pointer: a tooltip shown at once
            // would go with the release of the Tab key.
            if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && !row->toolTip().isEmpty()) {
                const QPointer<QWidget> guarded(row);
                QTimer::singleShot(TOOLTIP_DELAY_MS, row, [guarded] {
                    if (guarded && guarded->hasFocus())
                        QToolTip::showText(guarded->mapToGlobal(QPoint(0, guarded->height())), guarded->toolTip(),
                                           guarded);
                });
            }
        } else if (event->type() == QEvent::FocusOut) {
            row->setAutoFillBackground(false);
            row->setBackgroundRole(QPalette::NoRole);
            row->setForegroundRole(QPalette::WindowText);
            QToolTip::hideText();
        }
        return false;
    }
};

RowFocus* row_focus()
{
    static RowFocus* filter = new RowFocus;
    return filter;
}

}  // namespace

void let_row_take_focus(QLabel* row)
{
    row->setFocusPolicy(Qt::TabFocus);
    row->installEventFilter(row_focus());
}
