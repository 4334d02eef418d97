#include "devicecommands.h"

#include "configchange.h"
#include "devicerows.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "portsource.h"
#include "windowbusy.h"

#include <QAction>
#include <QMessageBox>
#include <QSerialPort>

namespace {

// The one box of a configuration change. Before each showing it is moved
// so that its top-left corner is the main window's; it keeps the size it
// computes for itself.
class ChangeBox {
public:
    explicit ChangeBox(const QWidget& window) : window(window) {}

    bool confirm(const QString& text)
    {
        set_question(box, text);
        place_at(box, window.geometry().topLeft());
        return box.exec() == QMessageBox::Yes;
    }

    void tell(const QString& text)
    {
        set_result(box, text);
        place_at(box, window.geometry().topLeft());
        box.exec();
    }

private:
    QMessageBox box;
    const QWidget& window;
};

// Whether a configuration change may start, and the record of the row
// action that sent the signal. Not while the window is busy: a scan (it
// holds a port), a firmware update or a tool run (their tool holds one),
// or another change. Not when the sender is no action: the slot was not
// reached through a row. An action whose data hold no record gives the
// empty record, whose port cannot be opened.
bool change_may_start(QObject* sender, const WindowBusy& busy, const QWidget& window, device_stat& record)
{
    const auto* action = qobject_cast<QAction*>(sender);
    if (!action || !busy.may_start(window))
        return false;
    record = action_record(*action);
    return true;
}

// The failure to open a port is shown where the toolkit puts the box.
void tell_open_failure(const QString& text)
{
    QMessageBox box;
    set_result(box, text);
    box.exec();
}

void tell_end(ChangeBox& box, const ChangeEnd& end)
{
    if (end.openFailed)
        tell_open_failure(end.text);
    else
        box.tell(end.text);
}

// Runs a confirmed change off the GUI thread with the window busy, and
// tells how it ended. A close asked for meanwhile comes now that the
// result was seen.
void run_confirmed_change(QWidget& window, WindowBusy& busy, ChangeBox& box, const device_stat& record,
                          const ChangeExchange& exchange)
{
    {
        BusyScope running(busy, BusyWork::ConfigChange);
        tell_end(box, change_off_thread(record, exchange));
    }
    if (busy.take_deferred_close())
        window.close();
}

}  // namespace

int open_device_port(QSerialPort& port, const QString& name, int baud)
{
    const QString failure = open_for_change(port, port_location(name), baud);
    if (failure.isNull())
        return 0;
    tell_open_failure(failure + name);
    return -1;
}

void MainWindow::change_baud()
{
    device_stat record;
    if (!change_may_start(sender(), busy, *this, record))
        return;
    ChangeBox box(*this);
    const BaudChange change = baud_change_from(record.baud);
    if (!box.confirm(QStringLiteral("Do you really want to change baud rate to ") + QString::number(change.speed)
                     + QLatin1Char('?')))
        return;

    run_confirmed_change(*this, busy, box, record, [&](QSerialPort& port) { return baud_exchange(port, change); });
}

void MainWindow::press_comp()
{
    device_stat record;
    if (!change_may_start(sender(), busy, *this, record))
        return;
    ChangeBox box(*this);
    run_confirmed_change(*this, busy, box, record, [&](QSerialPort& port) { return press_comp_exchange(port, record); });
}
