// Which ports a console scan covers: every port that the port source lists,
// or the ones named with --port.
#pragma once

#include "portsource.h"

#include <QList>
#include <QString>
#include <QStringList>

// The ports for the names given, in their order. A name that the source
// lists (by port name or system location) gets its listed entry, with the
// description and manufacturer that the scan's FTDI retry looks at; so
// does another spelling of a listed device (a link such as
// /dev/serial/by-id/..., or /dev//ttyUSB0), which keeps its own name and
// location. Any other name is still scanned, as the system opens it (a
// pseudo-terminal, a port the list misses). A device named twice, in any
// spelling, is scanned once, where it was named first (see port_identity).
// Without names: every listed port.
QList<PortEntry> select_ports(const QStringList& names, const QList<PortEntry>& listed);

// What a port name is opened by, and the name shown for a device path, by
// the serial port library's own rule: on Linux "ttyUSB0" is /dev/ttyUSB0
// and /dev/pts/5 is shown as "pts/5"; on Windows "COM12" is \\.\COM12.
// Unlike that library's rule, a name with a slash in it on Linux
// ("links/KB3") is a path relative to the working directory.
QString port_system_location(const QString& name);
QString port_name_of(const QString& systemLocation);
