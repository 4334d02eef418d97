#include "windowfit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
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

}  // namespace

void widen_to_rows(QWidget* window, QScrollArea* area)
{
    QWidget* content = area->widget();
    if (!content)
        return;
    for (int round = 0; round < MAX_ROUNDS; ++round) {
        settle_layouts();
        const int missing = content->minimumSizeHint().width() - area->viewport()->width();
        if (missing <= 0)
            return;

        const QRect frame = window->frameGeometry();
        const int frameExtra = frame.width() - window->width();
        int width = window->width() + missing;
        int left = frame.left();
        if (QScreen* screen = window->screen()) {
            const QRect available = screen->availableGeometry();
            width = qMin(width, available.width() - frameExtra);
            if (left + width + frameExtra > available.right() + 1)
                left = qMax(available.left(), available.right() + 1 - width - frameExtra);
        }
        if (width <= window->width())
            return;
        if (left != frame.left())
            window->move(left, frame.top());
        window->resize(width, window->height());
    }
}

void grow_to_rows(QWidget* window, QScrollArea* area)
{
    QWidget* content = area->widget();
    if (!content)
        return;
    for (int round = 0; round < MAX_ROUNDS; ++round) {
        settle_layouts();
        const int missing = content->minimumSizeHint().height() - area->viewport()->height();
        if (missing <= 0)
            return;

        const QRect frame = window->frameGeometry();
        const int frameExtra = frame.height() - window->height();
        int height = window->height() + missing;
        int top = frame.top();
        if (QScreen* screen = window->screen()) {
            const QRect available = screen->availableGeometry();
            height = qMin(height, available.height() * GROW_HEIGHT_SHARE_NUM / GROW_HEIGHT_SHARE_DEN - frameExtra);
            if (top + height + frameExtra > available.bottom() + 1)
                top = qMax(available.top(), available.bottom() + 1 - height - frameExtra);
        }
        if (height <= window->height())
            return;
        if (top != frame.top())
            window->move(frame.left(), top);
        window->resize(window->width(), height);
    }
}
