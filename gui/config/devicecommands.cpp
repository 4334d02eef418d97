#include "devicecommands.h"

#include "devicerows.h"
#include "lineformat.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "offthread.h"
#include "packetbuffer.h"
#include "portsource.h"
#include "replyjudge.h"
#include "replyreader.h"
#include "windowbusy.h"

#include "link/commands.h"
#include "link/frame.h"

#include <QAction>
#include <QMessageBox>
#include <QSerialPort>
#include <QThread>

#include <algorithm>
#include <functional>

namespace {

// Pause between the steps of a configuration change, for the module to
// finish the previous one.
constexpr unsigned long CONFIG_PAUSE_MS = 300;

const char TEXT_NOT_WRITTEN[] = "Error waiting for write";
const char TEXT_NO_REPLY[] = "Error waiting for read";
const char TEXT_BURN_FAILED[] = "Error burning table";
const char TEXT_POWER_CYCLE[] = ". Power cycle the device to activate.";
const char TEXT_NO_THREAD[] = "Can't change the configuration: the system refused a thread";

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

// The requests of a change are built in a buffer of the change's own: the
// exchange runs on a worker thread, and the GUI's buffer belongs to the
// GUI thread.
class RequestBuffer {
public:
    std::uint8_t* data() { return bytes; }
    QByteArray take(std::size_t n) const
    {
        return QByteArray(reinterpret_cast<const char*>(bytes), static_cast<int>(std::min(n, PACKET_BUFFER_SIZE)));
    }

private:
    std::uint8_t bytes[PACKET_BUFFER_SIZE] = {};
};

// Sends one request of a configuration change and gathers its reply with
// the configuration gap. Returns the message of a timeout, or an empty
// string once a reply has come.
QString exchange(QSerialPort& port, const QByteArray& request, QByteArray& reply)
{
    switch (send_request(port, request, CONFIG_REPLY_GAP_MS, reply)) {
    case RequestResult::NotWritten:
        return QString::fromLatin1(TEXT_NOT_WRITTEN);
    case RequestResult::NoReply:
        return QString::fromLatin1(TEXT_NO_REPLY);
    case RequestResult::Replied:
        break;
    }
    return QString();
}

bool store_accepted(const QByteArray& reply, std::uint8_t demanded)
{
    return store_reply_accepted(reinterpret_cast<const std::uint8_t*>(reply.constData()),
                                static_cast<std::size_t>(reply.size()), demanded);
}

// The speed an adapter is switched to, and the code that selects it.
struct BaudChange {
    int speed;
    std::uint8_t code;
};

BaudChange baud_change_from(int baud)
{
    return baud == BAUD_FAST ? BaudChange{BAUD_DEFAULT, BAUD_CODE_115200} : BaudChange{BAUD_FAST, BAUD_CODE_500000};
}

// Identify, write of the baud code, burn of table 4, on the open port.
// Returns the message that ends the change.
QString baud_exchange(QSerialPort& port, const BaudChange& change)
{
    RequestBuffer buffer;
    QByteArray reply;
    QString failure = exchange(port, QByteArray(1, static_cast<char>(CMD_IDENTIFY)), reply);
    if (!failure.isEmpty())
        return failure;
    const std::uint8_t canId = identify_reply_can_id(reinterpret_cast<const std::uint8_t*>(reply.constData()),
                                                     static_cast<std::size_t>(reply.size()));
    QThread::msleep(CONFIG_PAUSE_MS);

    failure = exchange(port, buffer.take(cmd_baud_code_write(buffer.data(), canId, change.code)), reply);
    if (!failure.isEmpty())
        return failure;
    if (!store_accepted(reply, STATUS_WRITE_OK))
        return QStringLiteral("Error writing new baud");
    QThread::msleep(CONFIG_PAUSE_MS);

    failure = exchange(port, buffer.take(cmd_settings_burn(buffer.data(), FRAMED_MODE, canId)), reply);
    if (!failure.isEmpty())
        return failure;
    if (!store_accepted(reply, STATUS_BURN_BAUD_OK))
        return QString::fromLatin1(TEXT_BURN_FAILED);
    return QStringLiteral("Baud rate successfully changed to ") + QString::number(change.speed)
           + QLatin1String(TEXT_POWER_CYCLE);
}

// Write of the pressure-compensation byte with bit 0 inverted, burn of
// table 4, on the open port, in the record's link mode. A plain reply only
// has to arrive. Returns the message that ends the switch.
QString press_comp_exchange(QSerialPort& port, const device_stat& record)
{
    const LinkMode mode = record.protocol ? FRAMED_MODE : PLAIN_MODE;
    const auto value = static_cast<std::uint8_t>(record.pressComp ^ 0x01);

    RequestBuffer buffer;
    QByteArray reply;
    QString failure =
        exchange(port, buffer.take(cmd_press_comp_write(buffer.data(), mode, record.canId, value)), reply);
    if (!failure.isEmpty())
        return failure;
    if (mode == FRAMED_MODE && !store_accepted(reply, STATUS_WRITE_OK))
        return QStringLiteral("Error writing pressure compensation");
    QThread::msleep(CONFIG_PAUSE_MS);

    failure = exchange(port, buffer.take(cmd_settings_burn(buffer.data(), mode, record.canId)), reply);
    if (!failure.isEmpty())
        return failure;
    if (mode == FRAMED_MODE && !store_accepted(reply, STATUS_BURN_OK))
        return QString::fromLatin1(TEXT_BURN_FAILED);
    return QStringLiteral("Pressure compensation successfully ")
           + QLatin1String((record.pressComp & 0x01) ? "disabled" : "enabled") + QLatin1String(TEXT_POWER_CYCLE);
}

// Closed on every way out, so that the next scan can open the port.
void release(QSerialPort& port)
{
    if (port.isOpen())
        port.close();
}

// Opens `port` by `location` for a change at `baud`, 8N1, no flow control.
// Returns a null string, or the start of the failing step's message (the
// port name follows it).
QString open_for_change(QSerialPort& port, const QString& location, int baud)
{
    port.setPortName(location);
    if (!port.open(QIODevice::ReadWrite))
        return QStringLiteral("Can't open ");
    if (!port.setBaudRate(baud, QSerialPort::AllDirections))
        return QStringLiteral("Can't set baud rate ") + QString::number(baud) + QStringLiteral("baud to port ");
    if (const char* setting = apply_line_format(port))
        return QString::fromLatin1(setting);
    return QString();
}

// The failure to open a port is shown where the toolkit puts the box.
void tell_open_failure(const QString& text)
{
    QMessageBox box;
    set_result(box, text);
    box.exec();
}

// How a change that ran off the GUI thread ended: the port could not be
// opened (`text` is that step's message), or the exchange's message.
struct ChangeEnd {
    bool openFailed = false;
    QString text;
};

// Opens the record's port, runs `exchange` on it and closes it, all on a
// worker thread; the window keeps painting meanwhile. The bytes and pauses
// are those of the exchange alone.
ChangeEnd change_off_thread(const device_stat& record, const std::function<QString(QSerialPort&)>& exchange)
{
    // The port source belongs to the GUI thread: ask it here.
    const QString location = port_location(record.port);
    ChangeEnd end;
    const bool ran = run_off_gui_thread([&] {
        QSerialPort port;
        const QString failure = open_for_change(port, location, record.baud);
        if (failure.isNull()) {
            end.text = exchange(port);
        } else {
            end.openFailed = true;
            end.text = failure + record.port;
        }
        release(port);
    });
    // Nothing was sent: the port was not even opened.
    if (!ran)
        end.text = QString::fromLatin1(TEXT_NO_THREAD);
    return end;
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
void run_change(QWidget& window, WindowBusy& busy, ChangeBox& box, const device_stat& record,
                const std::function<QString(QSerialPort&)>& exchange)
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

    run_change(*this, busy, box, record, [&](QSerialPort& port) { return baud_exchange(port, change); });
}

void MainWindow::press_comp()
{
    device_stat record;
    if (!change_may_start(sender(), busy, *this, record))
        return;
    ChangeBox box(*this);
    run_change(*this, busy, box, record, [&](QSerialPort& port) { return press_comp_exchange(port, record); });
}
