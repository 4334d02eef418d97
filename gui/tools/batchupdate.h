// Firmware updates of many modules in one go: "Upgrade all N NAME
// modules..." under a row's "Upgrade firmware" when the window shows more
// than one module of that row's model (greyed rows do not count). One file
// dialog, one question that lists every module, a progress window, one
// result box; then the ports concerned are probed again. The modules on one
// port are written one after another, different ports at once, the window
// busy meanwhile (no scan, no probe of the watch, no other action). A loader
// is never cut off: a stop starts no further module, and closing the main
// window lets the running ones end first.
#pragma once

#include "devicestat.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class BatchProgress;
class BatchRun;
class MyQToolButton;
class QAction;
class QWidget;
class WindowBusy;
struct ToolEnd;

// Gives the menu of `button` (a row whose first entry is "Upgrade
// firmware") the entry "Upgrade all N NAME modules..." after that entry,
// each time the menu opens and the window shows N > 1 such modules; the
// entry leaves the menu again when it closes. `window` is the MainWindow.
void offer_upgrade_all(MyQToolButton& button, QObject* window);

// A module the window shows, with the record of its "Upgrade firmware".
struct ShownModule {
    device_stat record;
    QString name;  // the row's module name
    QPointer<MyQToolButton> button;
};

// The modules of model `model` that the window shows and that can be acted
// on (not greyed), in row order. Nothing for an empty model.
QList<ShownModule> shown_modules(const QString& model);

class BatchUpdate : public QObject
{
public:
    BatchUpdate(QWidget* window, WindowBusy& busy);
    ~BatchUpdate() override;

    // The entry was chosen on a row of `model`: the dialogs, then the run.
    void upgrade_all(const QString& model);

    // Updates are being written or their result is shown.
    bool running() const { return active; }
    // Loaders that run now.
    int loaders_running() const;

    // The main window is to close: asks (once), and on Yes no further
    // module starts and the window may go; the progress window stays until
    // the running loaders have ended, then closes. True when it may go.
    bool close_when_done();

    // Runs the event loop until no loader runs (the window's end).
    void wait_for_loaders();

private:
    void job_ended(int job, const ToolEnd& end);
    void all_ended();
    QString result_text() const;

    QWidget* const window;
    WindowBusy& busy;
    QList<ShownModule> modules;
    QStringList names;   // as the question and the result name them
    QStringList results; // per module: empty while not ended, else the failure text or "done"
    QList<bool> succeeded;
    std::unique_ptr<BatchRun> run;
    std::unique_ptr<BatchProgress> progress;
    bool active = false;
    bool closing = false;
};

// The batch update of `window` (a MainWindow), or nullptr.
BatchUpdate* batch_update(QObject* window);
