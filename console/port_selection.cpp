#include "port_selection.h"

#include "portidentity.h"

namespace {

#ifdef Q_OS_WIN
// A name is a path when it begins with one of these.
const char* const PATH_PREFIXES[] = {"\\\\.\\", "//./"};
const char DEVICE_DIR[] = "\\\\.\\";
const bool SLASH_MAKES_A_PATH = false;
#else
const char* const PATH_PREFIXES[] = {"/", "./", "../"};
const char DEVICE_DIR[] = "/dev/";
// Any other name with a slash in it (links/KB3) is a path relative to the
// working directory, as on any command line; the serial port library would
// take it for /dev/links/KB3.
const bool SLASH_MAKES_A_PATH = true;
#endif
const char RELATIVE_PREFIX[] = "./";

bool is_path(const QString& name)
{
    for (const char* prefix : PATH_PREFIXES)
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

bool is_relative_path(const QString& name)
{
    return SLASH_MAKES_A_PATH && !is_path(name) && name.contains(QLatin1Char('/'));
}

// The entry of a name that the system does not list, as the user wrote it.
PortEntry unlisted_entry(const QString& name)
{
    const QString location = port_system_location(name);
    return {is_relative_path(name) ? name : port_name_of(location), location, QString(), QString()};
}

}  // namespace

QString port_system_location(const QString& name)
{
    if (is_path(name))
        return name;
    return QLatin1String(is_relative_path(name) ? RELATIVE_PREFIX : DEVICE_DIR) + name;
}

QString port_name_of(const QString& systemLocation)
{
    const QLatin1String dir(DEVICE_DIR);
    return systemLocation.startsWith(dir) ? systemLocation.mid(dir.size()) : systemLocation;
}

QList<PortEntry> select_ports(const QStringList& names, const QList<PortEntry>& listed)
{
    if (names.isEmpty())
        return listed;
    QStringList listedIds;
    for (const PortEntry& known : listed)
        listedIds << port_identity(known.systemLocation);
    QList<PortEntry> ports;
    QStringList chosenIds;
    for (const QString& name : names) {
        PortEntry entry = unlisted_entry(name);
        const QString id = port_identity(entry.systemLocation);
        QString chosen = id;  // the identity of what `entry` ends up as
        for (int i = 0; i < listed.size(); ++i) {
            const PortEntry& known = listed.at(i);
            if (known.name == name || known.systemLocation == entry.systemLocation) {
                entry = known;
                chosen = listedIds.at(i);
                break;
            }
            // Another spelling of a listed device (a /dev/serial/by-id link):
            // opened as given, described as listed, so that the FTDI retry
            // sees the adapter's manufacturer.
            if (listedIds.at(i) == id) {
                entry.description = known.description;
                entry.manufacturer = known.manufacturer;
                break;
            }
        }
        // One device is scanned once, where it was first named.
        if (chosenIds.contains(chosen))
            continue;
        chosenIds << chosen;
        ports << entry;
    }
    return ports;
}
