/*
 * Builds one QIcon from three PNG resources, 48, 64 and 128 pixels square.
 */
#include "windowicon.h"

#include <QString>

const int WINDOW_ICON_SIZES[3] = {48, 64, 128};

QIcon window_icon()
{
    QIcon icon;
    for (int size : WINDOW_ICON_SIZES)
        icon.addFile(QStringLiteral(":/icons/sondex-%1.png").arg(size), QSize(size, size));
    return icon;
}
