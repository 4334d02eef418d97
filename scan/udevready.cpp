#include "udevready.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace {

struct Roots {
    QString udev = QStringLiteral("/run/udev");
    QString sys = QStringLiteral("/sys");
};

Roots& roots()
{
    static Roots r;
    return r;
}

#ifdef Q_OS_LINUX
// "MAJ:MIN" of the character device at `location`: from the node, or, when
// there is no node yet, from sysfs by the device's name. Empty if neither.
QString device_number(const QString& location)
{
    struct stat st {};
    if (::stat(QFile::encodeName(location).constData(), &st) == 0) {
        if (!S_ISCHR(st.st_mode))
            return QString();
        return QStringLiteral("%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
    }
    QFile dev(roots().sys + QStringLiteral("/class/tty/") + QFileInfo(location).fileName() + QStringLiteral("/dev"));
    if (!dev.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(dev.read(32)).trimmed();
}
#endif

}  // namespace

bool port_set_up(const QString& systemLocation)
{
#ifdef Q_OS_LINUX
    const Roots& r = roots();
    if (!QFileInfo::exists(r.udev + QStringLiteral("/control")))
        return true;
    const QString number = device_number(systemLocation);
    if (number.isEmpty())
        return true;
    // A pty has no device behind it: udev keeps no entry for it.
    if (!QFileInfo::exists(r.sys + QStringLiteral("/dev/char/") + number + QStringLiteral("/device")))
        return true;
    return QFileInfo::exists(r.udev + QStringLiteral("/data/c") + number);
#else
    Q_UNUSED(systemLocation);
    return true;
#endif
}

void set_udev_roots(const QString& udevRoot, const QString& sysRoot)
{
    roots().udev = udevRoot.isEmpty() ? QStringLiteral("/run/udev") : udevRoot;
    roots().sys = sysRoot.isEmpty() ? QStringLiteral("/sys") : sysRoot;
}
