#include "highdpi.h"

#include <QCoreApplication>
#include <QtGlobal>

void enable_high_dpi_scaling()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Widgets, fonts and the logo in device-independent pixels: at 192 dpi
    // the window shows what it shows at 96 dpi, twice as large.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
}
