#include "configchange.h"

#include "lineformat.h"
#include "offthread.h"
#include "portsource.h"
#include "replyjudge.h"
#include "replyreader.h"

#include "link/commands.h"
#include "link/frame.h"

#include <QThread>

#include <algorithm>

const char TEXT_NOT_WRITTEN[] = "Error waiting for write";
const char TEXT_NO_REPLY[] = "Error waiting for read";
const char TEXT_BAUD_NOT_WRITTEN[] = "Error writing new baud";
const char TEXT_PRESS_NOT_WRITTEN[] = "Error writing pressure compensation";
const char TEXT_BURN_FAILED[] = "Error burning table";
const char TEXT_NO_THREAD[] = "Can't change the configuration: the system refused a thread";

namespace {

const char TEXT_POWER_CYCLE[] = ". Power cycle the device to activate.";

bool store_accepted(const QByteArray& reply, std::uint8_t demanded)
{
    return store_reply_accepted(reinterpret_cast<const std::uint8_t*>(reply.constData()),
                                static_cast<std::size_t>(reply.size()), demanded);
}

ChangeEnd failed(const QString& text)
{
    ChangeEnd end;
    end.text = text;
    return end;
}

ChangeEnd failed(const char* text)
{
    return failed(QString::fromLatin1(text));
}

ChangeEnd succeeded(const QString& text)
{
    ChangeEnd end;
    end.succeeded = true;
    end.text = text;
    return end;
}

}  // namespace

QByteArray RequestBuffer::take(std::size_t n) const
{
    return QByteArray(reinterpret_cast<const char*>(bytes), static_cast<int>(std::min(n, PACKET_BUFFER_SIZE)));
}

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

BaudChange baud_change_from(int baud)
{
    return baud == BAUD_FAST ? BaudChange{BAUD_DEFAULT, BAUD_CODE_115200} : BaudChange{BAUD_FAST, BAUD_CODE_500000};
}

ChangeEnd baud_exchange(QSerialPort& port, const BaudChange& change)
{
    RequestBuffer buffer;
    QByteArray reply;
    QString failure = exchange(port, QByteArray(1, static_cast<char>(CMD_IDENTIFY)), reply);
    if (!failure.isEmpty())
        return failed(failure);
    const std::uint8_t canId = identify_reply_can_id(reinterpret_cast<const std::uint8_t*>(reply.constData()),
                                                     static_cast<std::size_t>(reply.size()));
    QThread::msleep(CONFIG_PAUSE_MS);

    failure = exchange(port, buffer.take(cmd_baud_code_write(buffer.data(), canId, change.code)), reply);
    if (!failure.isEmpty())
        return failed(failure);
    if (!store_accepted(reply, STATUS_WRITE_OK))
        return failed(TEXT_BAUD_NOT_WRITTEN);
    QThread::msleep(CONFIG_PAUSE_MS);

    failure = exchange(port, buffer.take(cmd_settings_burn(buffer.data(), FRAMED_MODE, canId)), reply);
    if (!failure.isEmpty())
        return failed(failure);
    if (!store_accepted(reply, STATUS_BURN_BAUD_OK))
        return failed(TEXT_BURN_FAILED);
    return succeeded(QStringLiteral("Baud rate successfully changed to ") + QString::number(change.speed)
                     + QLatin1String(TEXT_POWER_CYCLE));
}

ChangeEnd press_comp_exchange(QSerialPort& port, const device_stat& record)
{
    const LinkMode mode = record.protocol ? FRAMED_MODE : PLAIN_MODE;
    const auto value = static_cast<std::uint8_t>(record.pressComp ^ 0x01);

    RequestBuffer buffer;
    QByteArray reply;
    QString failure =
        exchange(port, buffer.take(cmd_press_comp_write(buffer.data(), mode, record.canId, value)), reply);
    if (!failure.isEmpty())
        return failed(failure);
    if (mode == FRAMED_MODE && !store_accepted(reply, STATUS_WRITE_OK))
        return failed(TEXT_PRESS_NOT_WRITTEN);
    QThread::msleep(CONFIG_PAUSE_MS);

    failure = exchange(port, buffer.take(cmd_settings_burn(buffer.data(), mode, record.canId)), reply);
    if (!failure.isEmpty())
        return failed(failure);
    if (mode == FRAMED_MODE && !store_accepted(reply, STATUS_BURN_OK))
        return failed(TEXT_BURN_FAILED);
    return succeeded(QStringLiteral("Pressure compensation successfully ")
                     + QLatin1String((record.pressComp & 0x01) ? "disabled" : "enabled")
                     + QLatin1String(TEXT_POWER_CYCLE));
}

void release(QSerialPort& port)
{
    if (port.isOpen())
        port.close();
}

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

ChangeEnd run_change(const device_stat& record, const QString& location, const ChangeExchange& exchange)
{
    ChangeEnd end;
    QSerialPort port;
    const QString failure = open_for_change(port, location, record.baud);
    if (failure.isNull()) {
        end = exchange(port);
    } else {
        end.openFailed = true;
        end.text = failure + record.port;
        end.openError = port.error();
        end.openErrorText = port.errorString();
    }
    release(port);
    return end;
}

ChangeEnd change_off_thread(const device_stat& record, const ChangeExchange& exchange)
{
    // The port source belongs to the calling thread: ask it here.
    const QString location = port_location(record.port);
    ChangeEnd end;
    // The worker makes its own QSerialPort, in its own thread.
    const bool ran = run_off_gui_thread([&] { end = run_change(record, location, exchange); });
    // Nothing was sent: the port was not even opened.
    if (!ran)
        end = failed(TEXT_NO_THREAD);
    return end;
}

ChangeEnd change_baud_rate(const device_stat& record, const QString& location)
{
    const BaudChange change = baud_change_from(record.baud);
    return run_change(record, location, [&](QSerialPort& port) { return baud_exchange(port, change); });
}

ChangeEnd switch_press_comp(const device_stat& record, const QString& location)
{
    return run_change(record, location, [&](QSerialPort& port) { return press_comp_exchange(port, record); });
}
