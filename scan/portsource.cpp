#include "portsource.h"

#include <QSerialPortInfo>

namespace {

QList<PortEntry> system_ports()
{
    QList<PortEntry> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos)
        ports.append({info.portName(), info.systemLocation(), info.description(), info.manufacturer()});
    return ports;
}

PortSource& current_source()
{
    static PortSource source;
    return source;
}

}  // namespace

QList<PortEntry> list_ports()
{
    const PortSource& source = current_source();
    return source ? source() : system_ports();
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
    current_source() = std::move(source);
}

bool port_source_replaced()
{
    return static_cast<bool>(current_source());
}
