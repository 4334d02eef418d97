#include "layoutbatch.h"

#include <QLayout>
#include <QMetaObject>
#include <QVariant>

namespace {

// How many calls still wait for their shows, on the layout itself.
const char PENDING[] = "sondexPendingShowBatches";

int pending(const QLayout* layout)
{
    return layout->property(PENDING).toInt();
}

}  // namespace

void lay_out_after_queued_shows(QLayout* layout)
{
    if (!layout)
        return;
    // Disabled by someone else: not ours to enable.
    if (pending(layout) == 0 && !layout->isEnabled())
        return;
    layout->setEnabled(false);
    layout->setProperty(PENDING, pending(layout) + 1);
    // Queued after the shows: posted events run in the order posted. The
    // last of the calls lays out. With the layout as context, nothing runs
    // if it is gone by then.
    QMetaObject::invokeMethod(
        layout,
        [layout] {
            const int left = pending(layout) - 1;
            layout->setProperty(PENDING, left);
            if (left > 0)
                return;
            layout->setEnabled(true);
            layout->invalidate();
            layout->activate();
        },
        Qt::QueuedConnection);
}
