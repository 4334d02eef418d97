// Whether a console scan needs the system's list of ports for the names it
// was given.
#pragma once

#include <QStringList>

// False only when every name is a path to a pseudo-terminal (through links
// too): the system never lists one, so listing every port would only cost
// time (half of the start-up). Any other name may be listed, and takes its
// description and manufacturer from there (the FTDI retry reads the
// manufacturer). True without names: then every listed port is scanned.
bool names_need_port_list(const QStringList& names);
