#include "devicecommands.h"

#include "devicerows.h"
#include "lineformat.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "packetbuffer.h"
#include "portsource.h"
#include "replyjudge.h"
#include "replyreader.h"
#include "scan.h"

#include "link/commands.h"
#include "link/frame.h"

#include <QAction>
#include <QMessageBox>
#include <QSerialPort>
#include <QThread>

namespace {

// Pause between the steps of a configuration change, for the module to
// finish the previous one.
constexpr unsigned long CONFIG_PAUSE_MS = 300;

const char TEXT_NOT_WRITTEN[] = "Error waiting for write";
const char TEXT_NO_REPLY[] = "Error waiting for read";
const char TEXT_BURN_FAILED[] = "Error burning table";
const char TEXT_POWER_CYCLE[] = ". Power cycle the device to activate.";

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
// action that sent the signal. Not while a scan runs (it pumps events, and
// holds a port), and not when the sender is no action: the slot was not
// reached through a row. An action whose data hold no record gives the
// empty record, whose port cannot be opened.
bool change_may_start(QObject* sender, device_stat& record)
{
    const auto* action = qobject_cast<QAction*>(sender);
    if (scan_running() || !action)
        return false;
    record = action_record(*action);
    return true;
}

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
    QByteArray reply;
    QString failure = exchange(port, QByteArray(1, static_cast<char>(CMD_IDENTIFY)), reply);
    if (!failure.isEmpty())
        return failure;
    const std::uint8_t canId = identify_reply_can_id(reinterpret_cast<const std::uint8_t*>(reply.constData()),
                                                     static_cast<std::size_t>(reply.size()));
    QThread::msleep(CONFIG_PAUSE_MS);

    failure = exchange(port, packet_bytes(cmd_baud_code_write(packet_buffer(), canId, change.code)), reply);
    if (!failure.isEmpty())
        return failure;
    if (!store_accepted(reply, STATUS_WRITE_OK))
        return QStringLiteral("Error writing new baud");
    QThread::msleep(CONFIG_PAUSE_MS);

    failure = exchange(port, packet_bytes(cmd_settings_burn(packet_buffer(), FRAMED_MODE, canId)), reply);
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

    QByteArray reply;
    QString failure =
        exchange(port, packet_bytes(cmd_press_comp_write(packet_buffer(), mode, record.canId, value)), reply);
    if (!failure.isEmpty())
        return failure;
    if (mode == FRAMED_MODE && !store_accepted(reply, STATUS_WRITE_OK))
        return QStringLiteral("Error writing pressure compensation");
    QThread::msleep(CONFIG_PAUSE_MS);

    failure = exchange(port, packet_bytes(cmd_settings_burn(packet_buffer(), mode, record.canId)), reply);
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

}  // namespace

int open_device_port(QSerialPort& port, const QString& name, int baud)
{
    QMessageBox box;
    port.setPortName(port_location(name));
    QString failure;
    if (!port.open(QIODevice::ReadWrite))
        failure = QStringLiteral("Can't open ");
    else if (!port.setBaudRate(baud, QSerialPort::AllDirections))
        failure = QStringLiteral("Can't set baud rate ") + QString::number(baud) + QStringLiteral("baud to port ");
    else if (const char* setting = apply_line_format(port))
        failure = QString::fromLatin1(setting);
    if (failure.isNull())
        return 0;
    set_result(box, failure + name);
    box.exec();
    return -1;
}

void MainWindow::change_baud()
{
    device_stat record;
    if (!change_may_start(sender(), record))
        return;
    ChangeBox box(*this);
    const BaudChange change = baud_change_from(record.baud);
    if (!box.confirm(QStringLiteral("Do you really want to change baud rate to ") + QString::number(change.speed)
                     + QLatin1Char('?')))
        return;

    QSerialPort port;
    if (open_device_port(port, record.port, record.baud) == 0)
        box.tell(baud_exchange(port, change));
    release(port);
}

void MainWindow::press_comp()
{
    device_stat record;
    if (!change_may_start(sender(), record))
        return;
    ChangeBox box(*this);

    QSerialPort port;
    if (open_device_port(port, record.port, record.baud) == 0)
        box.tell(press_comp_exchange(port, record));
    release(port);
}
