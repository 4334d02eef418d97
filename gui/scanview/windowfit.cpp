#include "windowfit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QWidget>

#include <optional>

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

// What `window` needs along `axis` so that `area` shows its widget's full
// extent there: the new extent and start (left or top) of its frame.
struct AxisFit {
    int start;
    int extent;
};

// The fit along `axis`, up to shareNum/shareDen of the screen's available
// extent, with the window moved back (left or up) if its far edge would
// leave the screen; nothing when the window needs no more room there.
// `freed`: viewport room that a change along the other axis frees (a
// scroll bar that goes).
std::optional<AxisFit> axis_fit(const QWidget* window, const QScrollArea* area, Qt::Orientation axis, int shareNum,
                                int shareDen, int freed = 0)
{
    const QWidget* content = area->widget();
    if (!content)
        return std::nullopt;
    const bool horizontal = axis == Qt::Horizontal;
    const auto along = [horizontal](const QSize& size) { return horizontal ? size.width() : size.height(); };
    const int missing = along(content->minimumSizeHint()) - along(area->viewport()->size()) - freed;
    if (missing <= 0)
        return std::nullopt;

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
        return std::nullopt;
    return AxisFit{start, extent};
}

// The sizes that the functions here gave a window, so that a resize to any
// other size is known to be the user's (or another program's) doing.
const char SIZE_WATCH_NAME[] = "sondexWindowSizeWatch";
constexpr int SIZES_KEPT = 8;

class SizeWatch : public QObject
{
public:
    explicit SizeWatch(QWidget* window) : QObject(window), window(window)
    {
        setObjectName(QLatin1String(SIZE_WATCH_NAME));
        window->installEventFilter(this);
    }

    // Sizes given before the window is first shown are the program's: no
    // user can resize a window that is not on screen.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window)
            return false;
        if (event->type() == QEvent::Show && !shown) {
            shown = true;
            ours << window->size();
        } else if (event->type() == QEvent::Resize && shown &&
                   !ours.contains(static_cast<QResizeEvent*>(event)->size())) {
            byUser = true;
        }
        return false;
    }

    void resizing_to(const QSize& size)
    {
        ours << size;
        while (ours.size() > SIZES_KEPT)
            ours.removeFirst();
    }

    QWidget* window;
    QList<QSize> ours;
    bool shown = false;
    bool byUser = false;
    bool growthPosted = false;
};

SizeWatch* size_watch(const QWidget* window)
{
    return window->findChild<SizeWatch*>(QLatin1String(SIZE_WATCH_NAME), Qt::FindDirectChildrenOnly);
}

// Moves the frame's top-left to `topLeft` and resizes the window to
// `size`, telling the size watch first that this is no user's resize.
void set_window_geometry(QWidget* window, const QPoint& topLeft, const QSize& size)
{
    if (SizeWatch* watch = size_watch(window))
        watch->resizing_to(size);
    if (topLeft != window->frameGeometry().topLeft())
        window->move(topLeft);
    if (size != window->size())
        window->resize(size);
}

// Grows `window` along `axis` until `area` shows its widget's full extent
// there (see axis_fit). Never shrinks it.
void fit_axis(QWidget* window, QScrollArea* area, Qt::Orientation axis, int shareNum, int shareDen)
{
    if (!area->widget())
        return;
    const bool horizontal = axis == Qt::Horizontal;
    for (int round = 0; round < MAX_ROUNDS; ++round) {
        settle_layouts();
        const std::optional<AxisFit> fit = axis_fit(window, area, axis, shareNum, shareDen);
        if (!fit)
            return;
        const QRect frame = window->frameGeometry();
        if (horizontal)
            set_window_geometry(window, QPoint(fit->start, frame.top()), QSize(fit->extent, window->height()));
        else
            set_window_geometry(window, QPoint(frame.left(), fit->start), QSize(window->width(), fit->extent));
    }
}

// One step of growth as the rows come: both axes at once, from the layout
// as it stands (no events are handled here, as this runs between the
// drawing of two batches of rows).
void grow_once(QWidget* window, QScrollArea* area)
{
    const QWidget* content = area->widget();
    if (!content)
        return;
    const QSize needed = content->minimumSizeHint();
    const QSize viewport = area->viewport()->size();
    std::optional<AxisFit> wide = axis_fit(window, area, Qt::Horizontal, 1, 1);
    // A horizontal scroll bar that the widening removes leaves its height
    // to the rows.
    int freed = 0;
    const QScrollBar* across = area->horizontalScrollBar();
    if (wide && across->isVisible() && wide->extent - window->width() >= needed.width() - viewport.width())
        freed = across->height();
    const std::optional<AxisFit> tall =
        axis_fit(window, area, Qt::Vertical, GROW_HEIGHT_SHARE_NUM, GROW_HEIGHT_SHARE_DEN, freed);
    // Rows still taller than the viewport will be: the vertical scroll bar
    // that comes takes its width from the rows.
    const QScrollBar* down = area->verticalScrollBar();
    const int heightThen = viewport.height() + freed + (tall ? tall->extent - window->height() : 0);
    if (needed.height() > heightThen && !down->isVisible())
        wide = axis_fit(window, area, Qt::Horizontal, 1, 1, -down->sizeHint().width());
    if (!wide && !tall)
        return;
    const QRect frame = window->frameGeometry();
    set_window_geometry(window, QPoint(wide ? wide->start : frame.left(), tall ? tall->start : frame.top()),
                        QSize(wide ? wide->extent : window->width(), tall ? tall->extent : window->height()));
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

void watch_window_size(QWidget* window)
{
    if (!size_watch(window))
        new SizeWatch(window);
}

bool resized_by_user(const QWidget* window)
{
    const SizeWatch* watch = size_watch(window);
    return watch && watch->byUser;
}

void grow_with_drawn_rows(QWidget* window, QScrollArea* area)
{
    SizeWatch* watch = size_watch(window);
    if (!watch || watch->byUser || watch->growthPosted)
        return;
    watch->growthPosted = true;
    // Queued behind the shows and the layout pass of the rows just added,
    // which the layout needs before it can tell their size.
    const QPointer<QScrollArea> guarded(area);
    QMetaObject::invokeMethod(
        watch,
        [watch, guarded] {
            watch->growthPosted = false;
            if (guarded && !watch->byUser)
                grow_once(watch->window, guarded);
        },
        Qt::QueuedConnection);
}
