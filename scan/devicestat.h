// The device record carried in the data of every row action: a copy of what
// the scan learned about the module.
#pragma once

#include <QMetaType>
#include <QString>

struct device_stat {
    QString port;          // port name, as QSerialPortInfo::portName gives it
    int baud = 115200;     // speed the scan talked to the module at
    quint8 canId = 99;     // 0..14 behind a CAN host; CAN_ID_PORT_MODULE for the port's own module
    quint8 kind = 0;       // module kind
    quint8 protocol = 0;   // 1 framed mode, 0 plain mode
    quint8 pressComp = 0;  // pressure-compensation byte; set only in pressure actions
};
Q_DECLARE_METATYPE(device_stat)

inline bool operator==(const device_stat& a, const device_stat& b)
{
    return a.port == b.port && a.baud == b.baud && a.canId == b.canId && a.kind == b.kind
           && a.protocol == b.protocol && a.pressComp == b.pressComp;
}
inline bool operator!=(const device_stat& a, const device_stat& b) { return !(a == b); }

constexpr quint8 CAN_ID_PORT_MODULE = 99;
constexpr int BAUD_DEFAULT = 115200;
constexpr int BAUD_FAST = 500000;

// Registers device_stat under that name (done once); returns its type id.
int device_stat_type();
