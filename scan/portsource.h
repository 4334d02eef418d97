// Where the scan takes its serial ports from. By default that is
// QSerialPortInfo::availablePorts(), in the order it gives. The source can
// be replaced, for ports that the system does not enumerate (pseudo-
// terminals, for one).
#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QSerialPortInfo;

struct PortEntry {
    QString name;            // shown in the rows and stored in the device records
    QString systemLocation;  // what the port is opened by
    QString description;
    QString manufacturer;
};

inline bool operator==(const PortEntry& a, const PortEntry& b)
{
    return a.name == b.name && a.systemLocation == b.systemLocation && a.description == b.description
           && a.manufacturer == b.manufacturer;
}
inline bool operator!=(const PortEntry& a, const PortEntry& b) { return !(a == b); }

using PortSource = std::function<QList<PortEntry>()>;

// The ports of the current source.
QList<PortEntry> list_ports();

// What the port called `name` is opened by: the system location that the
// current source gives for that name, or the name itself when the source
// no longer lists it (an adapter unplugged since the scan).
QString port_location(const QString& name);

// Replaces the source; an empty function restores the system's list.
void set_port_source(PortSource source);

// The ports of a replaced source, or nothing while the system's list is in
// use; the source is looked up once, so a replacement in between cannot mix
// the two.
std::optional<QList<PortEntry>> replaced_ports();

// A port of the system's list as the scan names it.
PortEntry port_entry(const QSerialPortInfo& info);
