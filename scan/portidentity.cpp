/*
 * Builds a string key for a port location, with a prefix that keeps keys of different sorts from
 * being equal.
 */
#include "portidentity.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
namespace {
const char* const DEVICE_PREFIXES[] = {"\\\\.\\", "//./"};
}

QString port_identity(const QString& location)
{
    QString name = location;
    for (const char* prefix : DEVICE_PREFIXES)
        if (name.startsWith(QLatin1String(prefix)))
            name.remove(0, static_cast<int>(qstrlen(prefix)));
    return QStringLiteral("name:") + name.toUpper();
}
#else
#include <sys/stat.h>

QString port_identity(const QString& location)
{
    struct stat st {};
    if (::stat(QFile::encodeName(location).constData(), &st) != 0)
        return QStringLiteral("path:") + QDir::cleanPath(QDir::current().absoluteFilePath(location));
    // st_rdev is the device that the node stands for, st_dev the file system that holds the node,
    // so two nodes of one character device share a key.
    if (S_ISCHR(st.st_mode))
        return QStringLiteral("char:%1").arg(static_cast<qulonglong>(st.st_rdev));
    return QStringLiteral("file:%1:%2").arg(static_cast<qulonglong>(st.st_dev)).arg(static_cast<qulonglong>(st.st_ino));
}
#endif
