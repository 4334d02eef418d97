#include "toolpath.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QtGlobal>

QString find_tool(const QString& name, const QString& ownDir, const QStringList& searchPath)
{
    QString found;
    if (!ownDir.isEmpty())
        found = QStandardPaths::findExecutable(name, {ownDir});
    // findExecutable() with no directories would search PATH on its own.
    if (found.isEmpty() && !searchPath.isEmpty())
        found = QStandardPaths::findExecutable(name, searchPath);
    return found.isEmpty() ? name : found;
}

QString find_tool(const QString& name)
{
    const QString path = QString::fromLocal8Bit(qgetenv("PATH"));
    const QStringList dirs = path.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    return find_tool(name, QCoreApplication::applicationDirPath(), dirs);
}
