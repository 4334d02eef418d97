#include "windowfit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QSize>
#include <QWidget>

namespace {

// Layout requests and the resizes they cause settle within a few rounds;
// the bound keeps a layout that never settles from looping.
constexpr int MAX_ROUNDS = 4;

// The window grows in height to at most two thirds of the screen's
// available height.
constexpr int GROW_HEIGHT_SHARE_NUM = 2;
constexpr int GROW_HEIGHT_SHARE_DEN = 3;

// Rows added last may still wait for their queued show, and a hidden widget
// takes no room in a layout: let those and the layout requests run first.
// User input waits, so that nothing new starts from here.
void settle_layouts()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Grows `window` along `axis` until `area` shows its widget's full extent
// there, up to shareNum/shareDen of the screen's available extent, moving
// the window back (left or up) if its far edge would leave the screen.
// Never shrinks it.
void fit_axis(QWidget* window, QScrollArea* area, Qt::Orientation axis, int shareNum, int shareDen)
{
    QWidget* content = area->widget();
    if (!content)
        return;
    const bool horizontal = axis == Qt::Horizontal;
    const auto along = [horizontal](const QSize& size) { return horizontal ? size.width() : size.height(); };
    for (int round = 0; round < MAX_ROUNDS; ++round) {
        settle_layouts();
        const int missing = along(content->minimumSizeHint()) - along(area->viewport()->size());
        if (missing <= 0)
            return;

        const QRect frame = window->frameGeometry();
        const int current = along(window->size());
        const int frameExtra = along(frame.size()) - current;
        int extent = current + missing;
        int start = horizontal ? frame.left() : frame.top();
        if (QScreen* screen = window->screen()) {
            const QRect available = screen->availableGeometry();
            const int availableStart = horizontal ? available.left() : available.top();
            const int availableEnd = (horizontal ? available.right() : available.bottom()) + 1;
            extent = qMin(extent, along(available.size()) * shareNum / shareDen - frameExtra);
            if (start + extent + frameExtra > availableEnd)
                start = qMax(availableStart, availableEnd - extent - frameExtra);
        }
        if (extent <= current)
            return;
        if (horizontal) {
            if (start != frame.left())
                window->move(start, frame.top());
            window->resize(extent, window->height());
        } else {
            if (start != frame.top())
                window->move(frame.left(), start);
            window->resize(window->width(), extent);
        }
    }
}

}  // namespace

void widen_to_rows(QWidget* window, QScrollArea* area)
{
    fit_axis(window, area, Qt::Horizontal, 1, 1);
}

void grow_to_rows(QWidget* window, QScrollArea* area)
{
    fit_axis(window, area, Qt::Vertical, GROW_HEIGHT_SHARE_NUM, GROW_HEIGHT_SHARE_DEN);
}
