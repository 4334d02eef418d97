/*
 * Sets a port's line format from a table that pairs each QSerialPort setter with the text to
 * report when it fails.
 */
#include "lineformat.h"

#include <QSerialPort>

namespace {

struct LineSetting {
    const char* failure;
    bool (*apply)(QSerialPort&);
};

// Applied from top to bottom; a failure leaves the earlier settings in place and the later ones
// untried.
const LineSetting LINE_FORMAT[] = {
    {"Can't set 8 data bits to port ", [](QSerialPort& p) { return p.setDataBits(QSerialPort::Data8); }},
    {"Can't set no parity to port ", [](QSerialPort& p) { return p.setParity(QSerialPort::NoParity); }},
    {"Can't set 1 stop bit to port ", [](QSerialPort& p) { return p.setStopBits(QSerialPort::OneStop); }},
    {"Can't set no flow control to port ",
     [](QSerialPort& p) { return p.setFlowControl(QSerialPort::NoFlowControl); }},
};

}  // namespace

const char* apply_line_format(QSerialPort& port)
{
    for (const LineSetting& setting : LINE_FORMAT)
        if (!setting.apply(port))
            return setting.failure;
    return nullptr;
}
