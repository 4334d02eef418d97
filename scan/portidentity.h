// Which device a port location names, so that one device spelled several
// ways (/dev/pts/4, /dev//pts/4, a link to it) counts as one port.
#pragma once

#include <QString>

// A key that is equal for two locations of the same device. On POSIX: the
// device number of a character device, else the file's device and inode
// (stat follows links); a location that cannot be stat'ed is keyed by its
// cleaned absolute path. On Windows: the port name without its \\.\ or
// //./ prefix, in upper case (COM names are case-insensitive).
QString port_identity(const QString& location);
