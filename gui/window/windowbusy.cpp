/*
 * Marks one piece of work as running and keeps the scan button and the rows disabled until it
 * ends. Callers ask may_start() first, then bracket the work with begin() and end(). The scan flag
 * is separate: one for the whole process, set through set_scan_running().
 */
#include "windowbusy.h"

#include "messagebox.h"

#include <QMessageBox>
#include <QWidget>

namespace {

// True from the start of a scan until its last report is drawn.
bool scanRunning = false;

struct Refusal {
    BusyWork work;
    const char* text;
};

// Each BusyWork value except None needs an entry here, or its refusal box would have no text.
const Refusal REFUSALS[] = {
    {BusyWork::FirmwareUpdate, "A firmware update is already running. Wait until it has ended."},
    {BusyWork::ConfigChange, "A configuration change is already running. Wait until it has ended."},
    {BusyWork::ToolRun, "A tool is already running. Wait until it has ended."},
};

}  // namespace

void WindowBusy::attach(QWidget* button, QWidget* rowsWidget)
{
    scanButton = button;
    rows = rowsWidget;
}

void WindowBusy::begin(BusyWork work)
{
    // One value, not a count: a second begin() would replace the first work, and a single end()
    // clears it.
    running = work;
    // Disabling the button takes its keyboard focus; end() gives it back.
    buttonHadFocus = scanButton && scanButton->hasFocus();
    if (scanButton)
        scanButton->setEnabled(false);
    if (rows)
        rows->setEnabled(false);
}

void WindowBusy::end()
{
    running = BusyWork::None;
    if (scanButton)
        scanButton->setEnabled(true);
    if (rows)
        rows->setEnabled(true);
    if (scanButton && buttonHadFocus)
        scanButton->setFocus();
    // Cleared before the hook runs, since the hook may call begin(), which records the focus anew.
    buttonHadFocus = false;
    if (endHook)
        endHook();
}

bool WindowBusy::may_start(const QWidget& window) const
{
    if (scan_running())
        return false;
    if (running == BusyWork::None)
        return true;
    QMessageBox box;
    set_result(box, refusal(running));
    place_at(box, window.geometry().topLeft());
    box.exec();
    return false;
}

bool WindowBusy::take_deferred_close()
{
    // Reading clears the request, so a deferred close is acted on once.
    const bool deferred = closeDeferred;
    closeDeferred = false;
    return deferred;
}

QString WindowBusy::refusal(BusyWork work)
{
    for (const Refusal& r : REFUSALS)
        if (r.work == work)
            return QString::fromLatin1(r.text);
    return QString();
}

bool scan_running()
{
    return scanRunning;
}

void set_scan_running(bool running)
{
    scanRunning = running;
}
