// The actions that run a console tool: the firmware update (vlnload, with a
// progress dialog, not blocking the window), the CAN ID change (vlnident) and
// the I2C address setting (vlnaddr), which wait for their tool in a local
// event loop behind a modal busy dialog with a Stop button. While any of
// them runs, the window is busy: no scan and no other row action starts.
#include "mainwindow.h"

#include "batchupdate.h"
#include "devicerows.h"
#include "firmwarefile.h"
#include "firmwaretarget.h"
#include "messagebox.h"
#include "moduletools.h"
#include "progressoutput.h"
#include "scan.h"
#include "toolbusy.h"
#include "tooloutput.h"
#include "toolpath.h"
#include "toolrun.h"

#include "addrtool/exit_codes.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QtGlobal>

// The last firmware file chosen: the file dialog's start location and the
// path handed to the loader. A cancelled dialog empties it.
static QString firmware_file = ".";

void set_firmware_file(const QString& path)
{
    firmware_file = path;
}

QString choose_firmware_file(QWidget& window)
{
    // Given an empty start, Qt's dialog would open where it was last; after
    // a cancel the dialog is meant to open in the current directory.
    const QString start = firmware_file.isEmpty() ? QString(".") : firmware_file;
    firmware_file = QFileDialog::getOpenFileName(&window, "Select firmware file", start, "Firmware files (*.s19)");
    return firmware_file;
}

namespace {

// The tail of the running loader's output, for its reason when it fails.
ToolOutput loader_output;

// The firmware update's dialogs sit this far right of and below the window.
constexpr int FIRMWARE_OFFSET = 20;

constexpr int CAN_ID_MIN = 1;
constexpr int CAN_ID_MAX = 14;
constexpr int I2C_ADDRESS_MIN = 1;
constexpr int I2C_ADDRESS_MAX = 12;

const char STOP_QUESTION[] = "Stop the tool? The module may be left half-configured.";
const char CLOSE_QUESTION[] = "A firmware update is still running. Closing Sondex stops it and may leave the "
                              "module without firmware. Close anyway?";

// Gives the bar a progress value read from the loader's output; -1 (no
// number) and the value already shown change nothing.
void move_bar(QProgressDialog& bar, int& last, int value)
{
    if (value < 0 || value == last)
        return;
    last = value;
    bar.setValue(value);
}

QString vlnaddr_reason(int exitCode)
{
    const AddrExitCode* row = addr_exit_code(exitCode);
    return row ? QString::fromUtf8(row->reason) : QString();
}

// A question whose default is No, at the window's top-left.
bool ask_default_no(const QWidget& window, const QString& text)
{
    QMessageBox box;
    set_question(box, text);
    box.setDefaultButton(QMessageBox::No);
    place_at(box, window.geometry().topLeft());
    return box.exec() == QMessageBox::Yes;
}

// Ends a loader that may still run, so that it neither reaches the window
// nor outlives it.
void end_loader(QProcess& process, QObject& window)
{
    process.disconnect(&window);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
    }
}

// What a blocking tool run shows and says.
struct ToolTexts {
    QString question;
    QString busy;     // the busy dialog's text
    QString success;
    QString failure;
    ExitReason reason = nullptr;
};

// Asks the question at the window's top-left; on Yes runs `tool` to its
// end behind the busy dialog, the window busy meanwhile, and tells in the
// same box how the run ended.
void confirm_and_run(QWidget& window, WindowBusy& busy, const ToolTexts& texts, const QString& tool,
                     const QStringList& arguments)
{
    QMessageBox box;
    set_question(box, texts.question);
    place_at(box, window.geometry().topLeft());
    if (box.exec() != QMessageBox::Yes)
        return;

    ToolOutcome outcome;
    {
        BusyScope scope(busy, BusyWork::ToolRun);
        ToolRun run;
        ToolBusyDialog dialog(texts.busy);
        dialog.stopRequested = [&] {
            if (ask_default_no(window, QString::fromLatin1(STOP_QUESTION)))
                run.stop();
        };
        place_at(dialog, window.geometry().topLeft());
        dialog.show();
        outcome = run.run(find_tool(tool), arguments);
        dialog.hide();
    }

    set_result(box, outcome_text(outcome, texts.success, texts.failure, texts.reason));
    place_at(box, window.geometry().topLeft());
    box.exec();
}

}  // namespace

void MainWindow::getfilename()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action || !busy.may_start(*this))
        return;

    const device_stat record = action_record(*action);
    const QString target = firmware_target(record, action_module(*action));
    if (choose_firmware_file(*this).isEmpty())
        return;

    QMessageBox box;
    set_question(box, "Do you really want to update with firmware " + firmware_file + QLatin1Char('\n') + target);
    place_at(box, geometry().topLeft());
    if (box.exec() != QMessageBox::Yes)
        return;

    // From here to the result the window is busy: a scan or a configuration
    // change would open the port that the loader is writing to.
    busy.begin(BusyWork::FirmwareUpdate);
    progress = new QProgressDialog();
    progress->setValue(0);
    lastProgress = 0;
    loader_output.clear();
    progress->setLabelText("Updating firmware...\n" + target);
    progress->setCancelButton(nullptr);
    place_at(*progress, geometry().topLeft() + QPoint(FIRMWARE_OFFSET, FIRMWARE_OFFSET));
    progress->show();
    QCoreApplication::processEvents();

    process = new QProcess();
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, SIGNAL(readyReadStandardOutput()), this, SLOT(slot_read_output()));
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    connect(process, SIGNAL(finished(int,QProcess::ExitStatus)), this, SLOT(slot_finished_proc(int)));
#else
    connect(process, SIGNAL(finished(int)), this, SLOT(slot_finished_proc(int)));
#endif
    // The loader gets nothing on its input: one that reads it sees its end.
    start_tool(*process, QString::fromLatin1(LOADER_TOOL), loader_arguments(record, firmware_file));

    if (!process->waitForStarted(TOOL_START_MS)) {
        // A loader that starts after all must not end the run behind the
        // box's back, nor flash the module unseen.
        end_loader(*process, *this);
        delete process;
        process = nullptr;
        set_result(box, QString::fromLatin1(TEXT_LOADER_NOT_STARTED));
        place_at(box, geometry().topLeft());
        box.exec();
        progress->close();
        delete progress;
        progress = nullptr;
        busy.end();
    }
}

void MainWindow::slot_read_output()
{
    if (!process || !progress)
        return;
    const QByteArray piece = process->readAll();
    loader_output.take(piece);
    move_bar(*progress, lastProgress, progress_in(piece));
}

void MainWindow::slot_finished_proc(int exit_code)
{
    if (!process || !progress)
        return;
    // The run is over: nothing of the process may reach this window again,
    // and a close of the window from here on has no loader to stop.
    QProcess* ended = process;
    process = nullptr;
    ended->disconnect(this);
    const QByteArray rest = ended->readAll();
    loader_output.take(rest);
    move_bar(*progress, lastProgress, progress_in(rest));

    QMessageBox box;
    set_result(box, loader_result(exit_code, ended->exitStatus() == QProcess::CrashExit, loader_output.reason()));
    place_at(box, geometry().topLeft() + QPoint(FIRMWARE_OFFSET, FIRMWARE_OFFSET));
    box.exec();

    if (progress) {
        progress->close();
        delete progress;
        progress = nullptr;
    }
    // This slot may run inside the process's own signal.
    ended->deleteLater();
    lastProgress = 0;
    loader_output.clear();
    busy.end();
}

void MainWindow::end_firmware_update()
{
    if (process) {
        end_loader(*process, *this);
        delete process;
        process = nullptr;
    }
    if (progress) {
        progress->close();
        delete progress;
        progress = nullptr;
    }
    lastProgress = 0;
    loader_output.clear();
    if (busy.work() == BusyWork::FirmwareUpdate)
        busy.end();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Firmware updates of many modules: asked by their own question, and
    // on Yes the loaders run on to their end behind their progress window.
    if (batch && batch->running()) {
        if (!batch->close_when_done()) {
            event->ignore();
            return;
        }
        let_go_scan(this);
        QMainWindow::closeEvent(event);
        return;
    }
    // A configuration change may have written the module: it goes on to
    // its result box, and the window closes after that.
    if (busy.work() == BusyWork::ConfigChange) {
        busy.defer_close();
        event->ignore();
        return;
    }
    if (process) {
        if (!ask_default_no(*this, QString::fromLatin1(CLOSE_QUESTION))) {
            event->ignore();
            return;
        }
        // The loader may have ended while the question was shown.
        end_firmware_update();
    }
    // The window goes at once, even while the system holds a probe's open.
    let_go_scan(this);
    QMainWindow::closeEvent(event);
}

void MainWindow::changeID()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action || !busy.may_start(*this))
        return;
    const device_stat record = action_record(*action);
    const int current = record.canId;
    const bool onPort = current == CAN_ID_PORT_MODULE;

    bool ok = false;
    const QString label = onPort ? QString("Change ID to:") : "Change ID from " + QString::number(current) + " to:";
    const int newId = QInputDialog::getInt(this, "Change CAN ID", label, onPort ? 1 : current, CAN_ID_MIN,
                                           CAN_ID_MAX, 1, &ok);
    if (!ok)
        return;

    ToolTexts texts;
    texts.question = onPort ? "Do you really want to change ID to " + QString::number(newId) + "?"
                            : "Do you really want to change ID from " + QString::number(current) + " to " +
                                  QString::number(newId) + "?";
    texts.busy = QStringLiteral("Changing CAN ID...");
    texts.success = QString::fromLatin1(TEXT_CAN_ID_CHANGED);
    texts.failure = QString::fromLatin1(TEXT_CAN_ID_NOT_CHANGED);
    confirm_and_run(*this, busy, texts, QString::fromLatin1(IDENT_TOOL), ident_arguments(record, newId));
}

void MainWindow::setI2C()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action || !busy.may_start(*this))
        return;
    const device_stat record = action_record(*action);

    bool ok = false;
    const int address = QInputDialog::getInt(this, "Set I2C address", "Set I2C address to:", 1, I2C_ADDRESS_MIN,
                                             I2C_ADDRESS_MAX, 1, &ok);
    if (!ok)
        return;

    ToolTexts texts;
    texts.question = "Do you really want to set the I2C address to " + QString::number(address) + "?";
    texts.busy = QStringLiteral("Setting I2C address...");
    texts.success = QStringLiteral("I2C address set successfully. Power cycle the device to activate.");
    texts.failure = QStringLiteral("Error in setting I2C address");
    texts.reason = vlnaddr_reason;
    confirm_and_run(*this, busy, texts, "vlnaddr",
                    {record.port, QString::number(record.baud), QString::number(record.canId),
                     QString::number(address), QString::number(record.protocol)});
}
