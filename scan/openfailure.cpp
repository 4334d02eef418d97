#include "openfailure.h"

#include "probelimit.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#endif

namespace {

// The directories that QSerialPort looks in for lock files, in its order.
const char* const LOCK_DIRECTORIES[] = {
    "/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp", "/var/lock/lockdev",
    "/run/lock",
};

const char LOCKING_TEXT[] = "Permission error while locking the device";
const char DENIED_TEXT[] = "Permission denied";

// Room for one group entry with its member list.
constexpr std::size_t GROUP_BUFFER_SIZE = 16384;

bool process_alive(qint64 pid)
{
#ifdef Q_OS_UNIX
    // EPERM: it exists, under another user.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
#else
    return pid > 0;
#endif
}

QString in_use_reason(const QString& systemLocation)
{
    const QString lock = port_lock_file(systemLocation);
    if (lock.isEmpty())
        return QString();
    QFile file(lock);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Port in use by another program");
    const qint64 pid = lock_file_pid(file.read(256));
    if (pid > 0 && process_alive(pid))
        return QStringLiteral("Port in use by another program (pid %1)").arg(pid);
    return QStringLiteral("Port in use by another program");
}

QString group_hint(const QString& systemLocation)
{
#if defined(Q_OS_LINUX)
    struct stat st {};
    if (::stat(QFile::encodeName(systemLocation).constData(), &st) != 0)
        return QString();
    // Probes run in threads of their own: the reentrant lookup.
    QString group = QString::number(st.st_gid);
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> buffer(GROUP_BUFFER_SIZE);
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        group = QString::fromLocal8Bit(found->gr_name);
    return QStringLiteral(": to open the port, be a member of the group %1 "
                          "(sudo usermod -aG %1 \"$USER\", then log in again)")
        .arg(group);
#else
    Q_UNUSED(systemLocation);
    return QString();
#endif
}

}  // namespace

QString port_lock_file(const QString& systemLocation)
{
    QString name = systemLocation;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char* dir : LOCK_DIRECTORIES) {
        const QString path = QString::fromLatin1(dir) + QStringLiteral("/LCK..") + name;
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

qint64 lock_file_pid(const QByteArray& contents)
{
    const QByteArray first = contents.split('\n').value(0).trimmed();
    bool ok = false;
    const qint64 pid = first.toLongLong(&ok);
    if (ok)
        return pid > 0 ? pid : 0;
    // A binary int, as some UUCP programs write it.
    if (contents.size() == 4) {
        qint32 value = 0;
        std::memcpy(&value, contents.constData(), sizeof value);
        return value > 0 ? value : 0;
    }
    return 0;
}

QString windows_open_failure_reason(QSerialPort::SerialPortError error, const QString& text)
{
    if (error != QSerialPort::PermissionError)
        return text;
    return QStringLiteral("Port in use by another program (%1)").arg(text);
}

QString open_failure_reason(QSerialPort::SerialPortError error, const QString& text, const QString& systemLocation)
{
#ifdef Q_OS_WIN
    Q_UNUSED(systemLocation);
    return windows_open_failure_reason(error, text);
#endif
    if (error != QSerialPort::PermissionError)
        return text;
    if (text == QLatin1String(LOCKING_TEXT)) {
        const QString inUse = in_use_reason(systemLocation);
        if (!inUse.isEmpty())
            return inUse;
        // No lock file is held: QSerialPort could not make its own, for
        // want of a descriptor.
        return descriptor_shortage().value_or(text);
    }
    if (text == QLatin1String(DENIED_TEXT))
        return text + group_hint(systemLocation);
    return text;
}
