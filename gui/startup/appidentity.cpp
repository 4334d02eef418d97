#include "appidentity.h"

#include <QGuiApplication>
#include <QString>

void identify_application()
{
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DESKTOP_FILE_ID));
}
