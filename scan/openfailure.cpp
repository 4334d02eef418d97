#include "openfailure.h"

#include "probelimit.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif

namespace {

// The directories that QSerialPort looks in for lock files, in its order.
const char* const LOCK_DIRECTORIES[] = {
    "/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp", "/var/lock/lockdev",
    "/run/lock",
};

// Both are compared with the whole error text; with any other wording open_failure_reason() hands
// the text back as it came.
const char LOCKING_TEXT[] = "Permission error while locking the device";
const char DENIED_TEXT[] = "Permission denied";

// Room for one group entry with its member list.
constexpr std::size_t GROUP_BUFFER_SIZE = 16384;

// Signal 0 delivers nothing and only tests whether the process exists and may be signalled. Off
// Unix there is no test, and any positive pid counts as alive.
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
    // Nobody holds it: a lock left by a program that ended, which this user
    // may not remove (another user's, in a directory only root writes to).
    const QString owner = pid > 0 ? QStringLiteral("pid %1, which has ended").arg(pid)
                                  : QStringLiteral("no process named in it");
    return QStringLiteral("Stale lock file %1 (%2): remove it (sudo rm %1)").arg(lock, owner);
}

#if defined(Q_OS_LINUX)

// Access bits and tags of the kernel's POSIX ACL in its extended attribute
// (linux/posix_acl_xattr.h): a 4-byte version, then 8-byte entries of tag,
// permissions and id, little-endian.
constexpr std::uint32_t ACL_XATTR_VERSION = 2;
constexpr std::uint16_t ACL_TAG_USER = 0x02;
constexpr std::uint16_t ACL_TAG_GROUP_OBJ = 0x04;
constexpr std::uint16_t ACL_TAG_GROUP = 0x08;
constexpr std::uint16_t ACL_TAG_MASK = 0x10;
constexpr std::uint16_t ACL_READ_WRITE = 0x06;

struct AccessList {
    bool present = false;
    std::uint16_t groupObject = 0;  // the owning group's bits
    QStringList others;             // "user NAME", "group NAME" that may read and write
};

std::uint32_t little_endian(const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

QString user_name(uid_t uid)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(GROUP_BUFFER_SIZE);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString group_name(gid_t gid)
{
    // Probes run in threads of their own: the reentrant lookups.
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> buffer(GROUP_BUFFER_SIZE);
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

// The device's access list, read from its extended attribute (no libacl).
AccessList access_list(const QByteArray& path)
{
    AccessList acl;
    unsigned char data[1024];
    const ssize_t size = ::getxattr(path.constData(), "system.posix_acl_access", data, sizeof data);
    if (size < 4 || (size - 4) % 8 != 0 || little_endian(data, 4) != ACL_XATTR_VERSION)
        return acl;
    acl.present = true;
    std::uint16_t mask = 07;
    for (ssize_t at = 4; at < size; at += 8)
        if (little_endian(data + at, 2) == ACL_TAG_MASK)
            mask = static_cast<std::uint16_t>(little_endian(data + at + 2, 2));
    for (ssize_t at = 4; at < size; at += 8) {
        const auto tag = static_cast<std::uint16_t>(little_endian(data + at, 2));
        const auto perm = static_cast<std::uint16_t>(little_endian(data + at + 2, 2));
        const std::uint32_t id = little_endian(data + at + 4, 4);
        if (tag == ACL_TAG_GROUP_OBJ)
            acl.groupObject = perm;
        else if ((tag == ACL_TAG_USER || tag == ACL_TAG_GROUP) && (perm & mask & ACL_READ_WRITE) == ACL_READ_WRITE)
            acl.others << (tag == ACL_TAG_USER ? QStringLiteral("user ") + user_name(id)
                                               : QStringLiteral("group ") + group_name(id));
    }
    return acl;
}

#endif

// What to do of a "Permission denied": the group to join when its members
// may read and write the device (and it is not root's); otherwise the
// device's owner and mode, and who else an access list lets in.
QString group_hint(const QString& systemLocation)
{
#if defined(Q_OS_LINUX)
    const QByteArray path = QFile::encodeName(systemLocation);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return QString();
    const AccessList acl = access_list(path);
    // With an access list the mode's group bits are its mask; the owning
    // group's own bits are in the list.
    const unsigned groupBits = acl.present ? acl.groupObject : (st.st_mode >> 3) & 07;
    const QString group = group_name(st.st_gid);
    if (st.st_gid != 0 && (groupBits & ACL_READ_WRITE) == ACL_READ_WRITE)
        return QStringLiteral(": to open the port, be a member of the group %1 "
                              "(sudo usermod -aG %1 \"$USER\", then log in again)")
            .arg(group);
    QString hint = QStringLiteral(" (%1: owner %2, group %3, mode %4")
                       .arg(systemLocation, user_name(st.st_uid), group)
                       .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (!acl.others.isEmpty())
        hint += QStringLiteral("; an access list (ACL) lets in %1 as well, as a desktop does for the user "
                               "at its seat: getfacl %2")
                    .arg(acl.others.join(QStringLiteral(", ")), systemLocation);
    return hint + QLatin1Char(')');
#else
    Q_UNUSED(systemLocation);
    return QString();
#endif
}

}  // namespace

QString port_lock_file(const QString& systemLocation)
{
    QString name = systemLocation;
    // Only a leading "/dev/" is dropped: "/dev/pts/4" becomes "pts_4" and is looked for as
    // "LCK..pts_4" in each directory, the first match winning.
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
    // Trimming removes the padding of the column form, so "      1234\n" gives 1234.
    const QByteArray first = contents.split('\n').value(0).trimmed();
    bool ok = false;
    const qint64 pid = first.toLongLong(&ok);
    // Text is tried before the binary form, so the four bytes "123\n" are pid 123 and not a binary
    // int.
    if (ok)
        return pid > 0 ? pid : 0;
    // A binary int, as some UUCP programs write it.
    if (contents.size() == 4) {
        qint32 value = 0;
        // Copied bytewise, since the data need not be aligned for an int; the bytes are taken in
        // the host's order.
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
    // The system's text is in the user's language: compared with its own.
    if (text == QLatin1String(DENIED_TEXT) || text == qt_error_string(EACCES))
        return text + group_hint(systemLocation);
    return text;
}
