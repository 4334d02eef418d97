// The actions that run a console tool: the firmware update (vlnload, with a
// progress dialog, not blocking the window), the CAN ID change (vlnident) and
// the I2C address setting (vlnaddr), both of which block until their tool
// has ended.
#include "mainwindow.h"

#include "devicerows.h"
#include "messagebox.h"
#include "progressoutput.h"
#include "toolpath.h"
#include "toolrun.h"

#include "addrtool/exit_codes.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QtGlobal>

#include <memory>

// The last firmware file chosen: the file dialog's start location and the
// path handed to the loader. A cancelled dialog empties it.
static QString firmware_file = ".";

namespace {

// The unfinished line of the running loader's output.
ProgressOutput loader_output;

// The firmware update's dialogs sit this far right of and below the window.
constexpr int FIRMWARE_OFFSET = 20;

constexpr int CAN_ID_MIN = 1;
constexpr int CAN_ID_MAX = 14;
constexpr int I2C_ADDRESS_MIN = 1;
constexpr int I2C_ADDRESS_MAX = 12;

// Gives the bar a progress value read from the loader's output; -1 (no
// number) and the value already shown change nothing. True when it moved.
bool move_bar(QProgressDialog& bar, int& last, int value)
{
    if (value < 0 || value == last)
        return false;
    last = value;
    bar.setValue(value);
    return true;
}

QString vlnaddr_reason(int exitCode)
{
    const AddrExitCode* row = addr_exit_code(exitCode);
    return row ? QString::fromUtf8(row->reason) : QString();
}

// Asks `question` at the window's top-left; on Yes runs `tool` to its end,
// blocking, and tells in the same box how the run ended. The process lives
// until the box is closed.
void confirm_and_run(QWidget& window, const QString& question, const QString& tool, const QStringList& arguments,
                     const QString& success, const QString& failure, ExitReason reason = nullptr)
{
    QMessageBox box;
    set_question(box, question);
    place_at(box, window.geometry().topLeft());
    if (box.exec() != QMessageBox::Yes)
        return;

    auto process = std::make_unique<QProcess>();
    const ToolOutcome outcome = run_to_end(*process, find_tool(tool), arguments);

    set_result(box, outcome_text(outcome, success, failure, reason));
    place_at(box, window.geometry().topLeft());
    box.exec();
}

}  // namespace

void MainWindow::getfilename()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;

    // The window stays usable during an update; the running one keeps its
    // dialog, process and last value until its end has been handled.
    if (process || progress) {
        QMessageBox busy;
        set_result(busy, "A firmware update is already running. Wait until it has ended.");
        place_at(busy, geometry().topLeft());
        busy.exec();
        return;
    }

    const device_stat record = action_record(*action);
    // Given an empty start, Qt's dialog would open where it was last; after
    // a cancel the dialog is meant to open in the current directory.
    const QString start = firmware_file.isEmpty() ? QString(".") : firmware_file;
    firmware_file = QFileDialog::getOpenFileName(this, "Select firmware file", start, "Firmware files (*.s19)");
    if (firmware_file.isEmpty())
        return;

    QMessageBox box;
    set_question(box, "Do you really want to update with firmware " + firmware_file);
    place_at(box, geometry().topLeft());
    if (box.exec() != QMessageBox::Yes)
        return;

    progress = new QProgressDialog();
    progress->setValue(0);
    lastProgress = 0;
    loader_output.clear();
    progress->setLabelText("Updating firmware...");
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
    const QStringList arguments{record.port, QString::number(record.baud), QString::number(record.canId),
                                firmware_file, QString::number(record.protocol)};
    process->start(find_tool("vlnload"), arguments, QIODevice::ReadWrite);

    if (!process->waitForStarted(TOOL_START_MS)) {
        set_result(box, "Error in starting firmware update");
        place_at(box, geometry().topLeft());
        box.exec();
        progress->close();
        delete progress;
        progress = nullptr;
        delete process;
        process = nullptr;
    }
}

void MainWindow::slot_read_output()
{
    if (!process || !progress)
        return;
    if (move_bar(*progress, lastProgress, loader_output.take(process->readAll())))
        QCoreApplication::processEvents();
}

void MainWindow::slot_finished_proc(int exit_code)
{
    if (!process || !progress)
        return;
    // The run is over: nothing of the process may reach this window again,
    // and a last number without a line end still counts.
    process->disconnect(this);
    move_bar(*progress, lastProgress, loader_output.take(process->readAll(), true));

    QMessageBox box;
    set_result(box, exit_code != 0 ? "Error in updating firmware " + QString::number(exit_code)
                             : QString("Firmware updated successfully"));
    place_at(box, geometry().topLeft() + QPoint(FIRMWARE_OFFSET, FIRMWARE_OFFSET));
    box.exec();

    progress->close();
    delete progress;
    progress = nullptr;
    // This slot may run inside the process's own signal.
    process->deleteLater();
    process = nullptr;
    lastProgress = 0;
}

void MainWindow::changeID()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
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

    const QString question = onPort ? "Do you really want to change ID to " + QString::number(newId) + "?"
                                    : "Do you really want to change ID from " + QString::number(current) + " to " +
                                          QString::number(newId) + "?";
    confirm_and_run(*this, question, "vlnident",
                    {record.port, QString::number(record.baud), QString::number(current), QString::number(newId),
                     QString::number(record.protocol)},
                    "CAN ID changed successfully. Scan ports to update display.", "Error in changing CAN ID");
}

void MainWindow::setI2C()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const device_stat record = action_record(*action);

    bool ok = false;
    const int address = QInputDialog::getInt(this, "Set I2C address", "Set I2C address to:", 1, I2C_ADDRESS_MIN,
                                             I2C_ADDRESS_MAX, 1, &ok);
    if (!ok)
        return;

    confirm_and_run(*this, "Do you really want to set the I2C address to " + QString::number(address) + "?",
                    "vlnaddr",
                    {record.port, QString::number(record.baud), QString::number(record.canId),
                     QString::number(address), QString::number(record.protocol)},
                    "I2C address set successfully. Power cycle the device to activate.",
                    "Error in setting I2C address", vlnaddr_reason);
}
