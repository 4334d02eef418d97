#include "port_argument.h"

#include <QByteArray>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#endif

namespace {

bool converts_back(const QString& text, const QByteArray& bytes)
{
    return text.toLocal8Bit() == bytes;
}

}  // namespace

QString port_argument(const std::string& bytes)
{
    const QByteArray raw(bytes.data(), static_cast<int>(bytes.size()));
    const QString text = QString::fromLocal8Bit(raw);
    if (converts_back(text, raw))
        return text;
#ifndef Q_OS_WIN
    // A link with such a name (the usual case) leads to a device whose
    // path converts.
    if (char* resolved = realpath(raw.constData(), nullptr)) {
        const QByteArray canonical(resolved);
        free(resolved);
        const QString path = QString::fromLocal8Bit(canonical);
        if (converts_back(path, canonical))
            return path;
    }
#ifdef O_PATH
    // The device's own name does not convert: reach it through a descriptor
    // that only names the file (no open of the device, no line change). It
    // stays open until the scan is over, that is until the program ends.
    const int fd = open(raw.constData(), O_PATH | O_CLOEXEC);
    if (fd >= 0)
        return QStringLiteral("/proc/self/fd/%1").arg(fd);
#endif
#endif
    return text;
}
