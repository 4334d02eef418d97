// The line that names the module a firmware update writes into, shown under
// the confirmation's question and in the progress dialog: flashing the
// wrong module is the costliest mistake the window allows.
#pragma once

#include "devicestat.h"

#include <QString>

// "Module: NAME, CAN ID n, on PORT", or "Module: NAME, on PORT" for the
// module on the port itself. Without a name: "Module: CAN ID n, on PORT" or
// "Module: on PORT".
QString firmware_target(const device_stat& record, const QString& module_name);
// The same without "Module: ": "NAME, CAN ID n, on PORT".
QString firmware_module(const device_stat& record, const QString& module_name);
