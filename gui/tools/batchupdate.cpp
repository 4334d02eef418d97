/*
 * Offers a batch firmware update in a row's menu and carries it out. Each opening of the menu
 * counts the matching rows through shown_modules; choosing the entry leads, by way of the event
 * loop, to upgrade_all, which asks, marks the window busy and sets up a progress window and a
 * BatchRun. The run reports back through callbacks whose job number is also the index into
 * modules, names, results and succeeded. all_ended shows the result and releases everything;
 * closing, set by close_when_done, makes it skip the result box and the new probe.
 */
#include "batchupdate.h"

#include "batchprogress.h"
#include "batchrun.h"
#include "devicerows.h"
#include "firmwarefile.h"
#include "firmwaretarget.h"
#include "messagebox.h"
#include "moduletools.h"
#include "portwatch.h"
#include "scan.h"
#include "windowbusy.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace {

// Names both the menu entry and the BatchUpdate object. The two searches do not clash, because
// each looks only at the direct children of its own parent, a menu or the window.
const char OBJECT_NAME[] = "sondexBatchUpdate";
// Marks the "Upgrade firmware" entry of a row that offers the batch.
const char UPGRADE_ENTRY[] = "sondexUpgradeEntry";

// As the single update's dialogs: right of and below the window's corner.
constexpr int FIRMWARE_OFFSET = 20;

const char TEXT_CLOSE_QUESTION[] = "%1 firmware updates are running. Sondex will close when they have ended; "
                                   "no further module starts. Close then?";

// Judges the greying of the row itself: isEnabledTo leaves out the parent and all above it, so a
// row still counts while the window around it is disabled.
bool can_act(const MyQToolButton& button)
{
    const QWidget* parent = button.parentWidget();
    return parent ? button.isEnabledTo(parent) : button.isEnabled();
}

QString entry_text(int count, const QString& name)
{
    return QStringLiteral("Upgrade all %1 %2 modules...").arg(count).arg(name);
}

}  // namespace

QList<ShownModule> shown_modules(const QString& model)
{
    QList<ShownModule> found;
    if (model.isEmpty())
        return found;
    for (const QPointer<MyQToolButton>& button : rowButtons) {
        // The list holds guarded pointers, which turn null when a button is deleted.
        if (!button || !can_act(*button) || !button->firstAction)
            continue;
        const QAction& upgrade = *button->firstAction;
        // Only actions marked by offer_upgrade_all count, so a row whose first action is something
        // else is passed over.
        if (!upgrade.property(UPGRADE_ENTRY).toBool() || action_model(upgrade) != model)
            continue;
        found << ShownModule{action_record(upgrade), action_module(upgrade), button};
    }
    return found;
}

void offer_upgrade_all(MyQToolButton& button, QObject* window)
{
    QMenu* menu = button.menu;
    QAction* upgrade = button.firstAction;
    if (!menu || !upgrade)
        return;
    upgrade->setProperty(UPGRADE_ENTRY, true);
    // Guarded, because the handlers belong to the menu and may outlive the window.
    const QPointer<QObject> owner(window);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, upgrade, owner] {
        const QString model = action_model(*upgrade);
        const int count = shown_modules(model).size();
        // removeAction takes the entry out of the menu but does not delete it. It stays the menu's
        // child, so a later opening finds it here and no second one is made.
        auto* entry = menu->findChild<QAction*>(QLatin1String(OBJECT_NAME), Qt::FindDirectChildrenOnly);
        // A single module already has its own upgrade entry.
        if (count < 2 || !owner) {
            if (entry)
                menu->removeAction(entry);
            return;
        }
        if (!entry) {
            entry = new QAction(menu);
            entry->setObjectName(QLatin1String(OBJECT_NAME));
            // Run from the event loop, once the menu has closed. Not in the
            // menu's context: a menu drops the connections of an entry
            // removed from it to itself.
            QObject::connect(entry, &QAction::triggered, entry, [owner, model] {
                // With the window as context, the call is dropped if the window is destroyed
                // before the event loop gets to it.
                QTimer::singleShot(0, owner, [owner, model] {
                    if (BatchUpdate* batch = owner ? batch_update(owner) : nullptr)
                        batch->upgrade_all(model);
                });
            });
        }
        // Set at each opening, as the count may have changed since the last one.
        entry->setText(entry_text(count, action_module(*upgrade)));
        const QList<QAction*> entries = menu->actions();
        const int at = entries.indexOf(upgrade);
        // With the upgrade at 0 of two entries, the new one goes before entry 1. If the upgrade is
        // last, the null pointer makes insertAction append.
        if (!entries.contains(entry))
            menu->insertAction(at + 1 < entries.size() ? entries.at(at + 1) : nullptr, entry);
    });
    // The row's menu is its two entries again once closed (the report and
    // the records know nothing of the batch). Later, so that a chosen entry
    // is triggered first.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        QTimer::singleShot(0, menu, [menu] {
            // The menu may have been opened again before this runs; the entry then belongs to that
            // showing and stays.
            if (auto* entry = menu->findChild<QAction*>(QLatin1String(OBJECT_NAME), Qt::FindDirectChildrenOnly))
                if (!menu->isVisible())
                    menu->removeAction(entry);
        });
    });
}

BatchUpdate::BatchUpdate(QWidget* window, WindowBusy& busy) : QObject(window), window(window), busy(busy)
{
    setObjectName(QLatin1String(OBJECT_NAME));
}

// Waits while the members that the run's callbacks use still exist.
BatchUpdate::~BatchUpdate()
{
    wait_for_loaders();
}

// BatchUpdate has no Q_OBJECT, so the type check of findChild reaches no further than QObject and
// the object name is what picks the child.
BatchUpdate* batch_update(QObject* window)
{
    return window ? window->findChild<BatchUpdate*>(QLatin1String(OBJECT_NAME), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

int BatchUpdate::loaders_running() const
{
    return run ? run->running() : 0;
}

void BatchUpdate::wait_for_loaders()
{
    if (!run)
        return;
    // Stopped first, so that the loop waits only for the modules being written and not for those
    // still queued.
    run->stop();
    // run is tested on each pass because all_ended, reached from the events handled here, resets
    // it. WaitForMoreEvents sleeps between events instead of spinning.
    while (run && run->running() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BatchUpdate::upgrade_all(const QString& model)
{
    // active stays set until the result box is closed, so a second batch cannot begin over the
    // lists of the first.
    if (active || !busy.may_start(*window))
        return;
    // Taken once, before the dialogs: the modules named in the question are the ones used for the
    // run, and rows lost in the meantime are left out just before the start.
    QList<ShownModule> found = shown_modules(model);
    if (found.isEmpty())
        return;
    const QString file = choose_firmware_file(*window);
    if (file.isEmpty())
        return;

    QStringList lines;
    for (const ShownModule& m : found)
        lines << firmware_target(m.record, m.name);
    QMessageBox box;
    set_question(box, QStringLiteral("Do you really want to update these %1 modules\n").arg(found.size())
                          + lines.join(QLatin1Char('\n')) + QStringLiteral("\nwith firmware ") + file);
    // Many modules at once: a slip of the Return key must not start them.
    box.setDefaultButton(QMessageBox::No);
    place_at(box, window->geometry().topLeft());
    if (box.exec() != QMessageBox::Yes)
        return;
    // A scan may have begun meanwhile, or the window be busy otherwise.
    if (scan_running() || busy.work() != BusyWork::None)
        return;

    // active and the busy mark are taken back only in all_ended, so a return between here and the
    // start of the run would leave the window busy.
    active = true;
    closing = false;
    modules = found;
    names.clear();
    results.clear();
    succeeded.clear();
    QList<ToolJob> jobs;
    QStringList ports;
    for (const ShownModule& m : modules) {
        names << firmware_module(m.record, m.name);
        results << QString();
        succeeded << false;
        jobs << firmware_update_job(m.record, file);
        // One port per job, repeats included, so that jobs and ports stay in step.
        ports << m.record.port;
    }
    busy.begin(BusyWork::FirmwareUpdate);

    progress = std::make_unique<BatchProgress>(names, file);
    place_at(*progress, window->geometry().topLeft() + QPoint(FIRMWARE_OFFSET, FIRMWARE_OFFSET));
    // The window is shown before run is created, hence the test for it.
    progress->stopRequested = [this] {
        if (!run)
            return;
        run->stop();
        progress->show_stopping();
    };
    progress->show();

    run = std::make_unique<BatchRun>(jobs, ports);
    // All callbacks are set before the first leave or start, so no report from the run can be
    // missed.
    run->onStarted = [this](int job) { progress->set_state(job, QStringLiteral("0 %"), 0); };
    run->onProgress = [this](int job, int percent) {
        progress->set_state(job, QString::number(percent) + QStringLiteral(" %"), percent);
    };
    run->onEnd = [this](int job, const ToolEnd& end) { job_ended(job, end); };
    run->onLeft = [this](int job) {
        results[job] = QStringLiteral("not started");
        // A module that never started still fills its share, so the bar reaches its end after a
        // stop: done, failed and not started make 300 of 300.
        progress->set_state(job, results[job], 100);
    };
    run->onFinished = [this] { all_ended(); };
    // A module whose row went or greyed while the dialogs were open (its
    // port went, or is being probed again) is not written: its port is
    // not known to be free.
    for (int i = 0; i < modules.size(); ++i) {
        const QPointer<MyQToolButton>& button = modules[i].button;
        if (!button || !can_act(*button))
            run->leave(i);
    }
    run->start();
}

// The share is 100 for a failure too, as the bar measures modules dealt with, not successes. The
// text kept in results serves the result box later.
void BatchUpdate::job_ended(int job, const ToolEnd& end)
{
    succeeded[job] = end.succeeded;
    results[job] = end.succeeded ? QStringLiteral("done") : end.text;
    progress->set_state(job, results[job], 100);
}

// Needs run to exist still, since only its state tells a module that was not started from one that
// failed. With 3 of 5 done, one failed and one left, the text says "3 of 5", then "Failed (1)" and
// "Not started (1)", each with its names.
QString BatchUpdate::result_text() const
{
    int done = 0;
    QStringList failed, left;
    for (int i = 0; i < modules.size(); ++i) {
        if (succeeded[i])
            ++done;
        else if (run && run->state(i) == BatchRun::State::NotStarted)
            left << names[i];
        else
            failed << names[i] + QStringLiteral(": ") + results[i];
    }
    if (done == modules.size())
        return QString::fromLatin1(TEXT_FIRMWARE_UPDATED);
    QString text = QStringLiteral("Firmware updated in %1 of %2 modules.").arg(done).arg(modules.size());
    if (!failed.isEmpty())
        text += QStringLiteral("\nFailed (%1):\n").arg(failed.size()) + failed.join(QLatin1Char('\n'));
    if (!left.isEmpty())
        text += QStringLiteral("\nNot started (%1):\n").arg(left.size()) + left.join(QLatin1Char('\n'));
    return text;
}

void BatchUpdate::all_ended()
{
    // Without this the close below would be ignored by the progress window.
    progress->set_closable(true);
    QStringList ports;
    for (const ShownModule& m : modules)
        ports << m.record.port;
    // Ports were listed per module: two modules on one port and one on another leave two ports to
    // probe. The list is built before modules is cleared.
    ports.removeDuplicates();
    // The box runs an event loop in which closing can still be set, so it is read again further
    // down.
    if (!closing) {
        QMessageBox box;
        set_result(box, result_text());
        place_at(box, window->geometry().topLeft() + QPoint(FIRMWARE_OFFSET, FIRMWARE_OFFSET));
        box.exec();
    }
    // The last window of a closing program: its close ends the program.
    progress->close();
    progress.reset();
    run.reset();
    modules.clear();
    // The window is released before the new probe is requested, because nothing is probed while it
    // is busy.
    active = false;
    busy.end();
    if (closing)
        return;
    // The modules restarted with the new firmware: their rows are read anew.
    if (!watch_probe_again(window, ports))
        QMetaObject::invokeMethod(window, "scan_ports", Qt::QueuedConnection);
}

// True means only that the window may go; loaders can still be running, and wait_for_loaders is
// what waits for them. Once Yes was given, later calls return true without asking again.
bool BatchUpdate::close_when_done()
{
    if (!active)
        return true;
    if (closing)
        return true;
    const int runningNow = loaders_running();
    QMessageBox box;
    set_question(box, QString::fromLatin1(TEXT_CLOSE_QUESTION).arg(runningNow));
    box.setDefaultButton(QMessageBox::No);
    place_at(box, window->geometry().topLeft());
    if (box.exec() != QMessageBox::Yes)
        return false;
    // The updates may have ended while the question was shown.
    if (!active)
        return true;
    // Set before stop, so that all_ended sees it however soon the run ends.
    closing = true;
    if (run)
        run->stop();
    // Tested separately from run, since all_ended drops both.
    if (progress)
        progress->show_stopping();
    return true;
}
