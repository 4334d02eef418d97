#include "firmwaretarget.h"

#include <QStringList>

QString firmware_module(const device_stat& record, const QString& module_name)
{
    QStringList parts;
    if (!module_name.isEmpty())
        parts << module_name;
    if (record.canId != CAN_ID_PORT_MODULE)
        parts << QStringLiteral("CAN ID ") + QString::number(record.canId);
    parts << QStringLiteral("on ") + record.port;
    return parts.join(QStringLiteral(", "));
}

QString firmware_target(const device_stat& record, const QString& module_name)
{
    return QStringLiteral("Module: ") + firmware_module(record, module_name);
}
