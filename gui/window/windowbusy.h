// The one record of the work that keeps the window busy: a firmware update,
// a configuration change or a tool run. While one runs, the scan button and
// the rows are disabled, and the row actions refuse to start: each of them
// would open the port that the running work is using. A scan counts as
// busy as well (scan_running()), with no box: its rows are disabled then.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

enum class BusyWork { None, FirmwareUpdate, ConfigChange, ToolRun };

class WindowBusy
{
public:
    // `scanButton` and `rows` are disabled while work runs.
    void attach(QWidget* scanButton, QWidget* rows);

    BusyWork work() const { return running; }

    // Records `work` as running and disables the scan button and the rows.
    void begin(BusyWork work);
    // Enables them again (the scan button gets back its keyboard focus).
    void end();

    // Called at the end of end(): work that waited for the window may go on.
    void set_end_hook(std::function<void()> hook) { endHook = std::move(hook); }

    // Whether a new piece of work may start. Not during a scan (nothing is
    // shown), and not while work runs: then a box at `window`'s top-left
    // says what runs.
    bool may_start(const QWidget& window) const;

    // What the refusal box says while `work` runs.
    static QString refusal(BusyWork work);

    // A close of the window asked for while work runs that must show its
    // result (a configuration change): recorded, and taken once it has.
    void defer_close() { closeDeferred = true; }
    bool take_deferred_close();

private:
    QPointer<QWidget> scanButton;
    QPointer<QWidget> rows;
    BusyWork running = BusyWork::None;
    bool buttonHadFocus = false;
    bool closeDeferred = false;
    std::function<void()> endHook;
};

// Records `work` for as long as it lives.
class BusyScope
{
public:
    BusyScope(WindowBusy& busy, BusyWork work) : busy(busy) { busy.begin(work); }
    ~BusyScope() { busy.end(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    WindowBusy& busy;
};

// True from the start of a scan until its last report is drawn. The window
// keeps handling events meanwhile, so a slot may be reached in the middle of
// a scan; work that opens a port must not start then.
bool scan_running();
// The scan says when it starts and when it has ended.
void set_scan_running(bool running);
