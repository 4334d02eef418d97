#include "portsource.h"

#include <QSerialPortInfo>

#include <mutex>
#include <utility>

namespace {

QList<PortEntry> system_ports()
{
    QList<PortEntry> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos)
        ports.append(port_entry(info));
    return ports;
}

// The source is read by worker threads too (the port watcher lists ports
// off the GUI thread) while a test may replace it: every use takes the lock.
std::mutex sourceMutex;
PortSource& current_source()
{
    static PortSource source;
    return source;
}

}  // namespace

QList<PortEntry> list_ports()
{
    std::optional<QList<PortEntry>> replaced = replaced_ports();
    return replaced ? *std::move(replaced) : system_ports();
}

QString port_location(const QString& name)
{
    const QList<PortEntry> ports = list_ports();
    for (const PortEntry& port : ports)
        if (port.name == name)
            return port.systemLocation;
    return name;
}

void set_port_source(PortSource source)
{
    PortSource old;
    {
        std::lock_guard<std::mutex> lock(sourceMutex);
        old = std::exchange(current_source(), std::move(source));
    }
}

std::optional<QList<PortEntry>> replaced_ports()
{
    PortSource source;
    {
        std::lock_guard<std::mutex> lock(sourceMutex);
        source = current_source();
    }
    if (!source)
        return std::nullopt;
    return source();
}

PortEntry port_entry(const QSerialPortInfo& info)
{
    return {info.portName(), info.systemLocation(), info.description(), info.manufacturer()};
}
