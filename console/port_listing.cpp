#include "port_listing.h"

#include "port_selection.h"

#include <QFileInfo>

namespace {

// Where the pseudo-terminals' slaves live; none of them is a serial port
// that the system lists.
const char PTY_DIR[] = "/dev/pts/";

bool is_pty_path(const QString& name)
{
#ifdef Q_OS_LINUX
    // A port name ("ttyS0") is opened under /dev/ and may be listed.
    if (port_system_location(name) != name)
        return false;
    return QFileInfo(name).canonicalFilePath().startsWith(QLatin1String(PTY_DIR));
#else
    Q_UNUSED(name);
    return false;
#endif
}

}  // namespace

bool names_need_port_list(const QStringList& names)
{
    if (names.isEmpty())
        return true;
    for (const QString& name : names)
        if (!is_pty_path(name))
            return true;
    return false;
}
