#include "port_selection.h"

namespace {

#ifdef Q_OS_WIN
// A name is a path when it begins with one of these.
const char* const PATH_PREFIXES[] = {"\\\\.\\", "//./"};
const char DEVICE_DIR[] = "\\\\.\\";
#else
const char* const PATH_PREFIXES[] = {"/", "./", "../"};
const char DEVICE_DIR[] = "/dev/";
#endif

bool is_path(const QString& name)
{
    for (const char* prefix : PATH_PREFIXES)
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

}  // namespace

QString port_system_location(const QString& name)
{
    return is_path(name) ? name : QLatin1String(DEVICE_DIR) + name;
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
    QList<PortEntry> ports;
    QStringList locations;
    for (const QString& name : names) {
        const QString location = port_system_location(name);
        PortEntry entry{port_name_of(location), location, QString(), QString()};
        for (const PortEntry& known : listed) {
            if (known.name == name || known.systemLocation == location) {
                entry = known;
                break;
            }
        }
        if (locations.contains(entry.systemLocation))
            continue;
        locations << entry.systemLocation;
        ports << entry;
    }
    return ports;
}
