// The two configuration changes that Sondex makes itself on a module's
// serial port: the adapter's baud rate (identify, write of the baud code,
// burn of table 4) and the pressure-compensation switch (write of the byte
// with bit 0 inverted, burn of table 4). Each takes a module's record and
// ends with the text the user is shown. No widget: the window shows the
// texts in its boxes, a console program prints them.
//
// A change blocks its thread in the serial waits and pauses. Either call
// change_off_thread() from a thread with an event loop that must go on (the
// window's), or run_change() / change_baud_rate() / switch_press_comp() from
// a thread that may block (a console program's own, or a worker).
#pragma once

#include "devicestat.h"
#include "packetbuffer.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

// Pause between the steps of a configuration change, for the module to
// finish the previous one.
constexpr unsigned long CONFIG_PAUSE_MS = 300;

// The texts a change ends with.
extern const char TEXT_NOT_WRITTEN[];       // "Error waiting for write"
extern const char TEXT_NO_REPLY[];          // "Error waiting for read"
extern const char TEXT_BAUD_NOT_WRITTEN[];  // "Error writing new baud"
extern const char TEXT_PRESS_NOT_WRITTEN[]; // "Error writing pressure compensation"
extern const char TEXT_BURN_FAILED[];       // "Error burning table"
extern const char TEXT_NO_THREAD[];         // the system refused the worker thread

// The speed an adapter is switched to, and the code that selects it.
struct BaudChange {
    int speed;
    std::uint8_t code;
};

// 115200 (code 4) for a module found at exactly 500000, else 500000 (code 6).
BaudChange baud_change_from(int baud);

// How a change ended.
struct ChangeEnd {
    bool openFailed = false;  // the port could not be opened or set up; nothing was sent
    bool succeeded = false;   // the module took the change and burned it
    QString text;             // the message that ends the change: the failing step's, or the success
    // When openFailed: the port's error and the system's words for it (for
    // open_failure_reason, which tells a port held by another program).
    QSerialPort::SerialPortError openError = QSerialPort::NoError;
    QString openErrorText;
};

// The exchange of a change on an open port.
using ChangeExchange = std::function<ChangeEnd(QSerialPort&)>;

// The requests of a change are built in a buffer of the change's own: the
// exchange may run on a worker thread, and the GUI's buffer belongs to the
// GUI thread.
class RequestBuffer {
public:
    std::uint8_t* data() { return bytes; }
    QByteArray take(std::size_t n) const;

private:
    std::uint8_t bytes[PACKET_BUFFER_SIZE] = {};
};

// Sends one request of a configuration change and gathers its reply with
// the configuration gap. Returns the message of a timeout, or an empty
// string once a reply has come.
QString exchange(QSerialPort& port, const QByteArray& request, QByteArray& reply);

// Identify, write of the baud code, burn of table 4, on the open port. The
// record's link mode is not consulted: identify is plain, write and burn framed.
ChangeEnd baud_exchange(QSerialPort& port, const BaudChange& change);

// Write of the pressure-compensation byte with bit 0 inverted, burn of
// table 4, on the open port, in the record's link mode. A plain reply only
// has to arrive.
ChangeEnd press_comp_exchange(QSerialPort& port, const device_stat& record);

// Closes the port if it is open, so that the next scan can open it.
void release(QSerialPort& port);

// Opens `port` by `location` for a change at `baud`, 8N1, no flow control.
// Returns a null string, or the start of the failing step's message (the
// port name follows it). The port may be left open; release() closes it.
QString open_for_change(QSerialPort& port, const QString& location, int baud);

// Opens the port at `location` for the record's module, runs `exchange` on
// it and closes it, on the calling thread. The port and its lock are held
// from the open to the close.
ChangeEnd run_change(const device_stat& record, const QString& location, const ChangeExchange& exchange);

// The same on a worker thread of its own, while the calling thread's events
// go on; the location is the one the port source gives for the record's
// port, asked on the calling thread. When the system refuses the thread,
// nothing is sent and the text is TEXT_NO_THREAD.
ChangeEnd change_off_thread(const device_stat& record, const ChangeExchange& exchange);

// The two changes of a record, on the calling thread, the port opened by
// `location` (the system location of the record's port).
ChangeEnd change_baud_rate(const device_stat& record, const QString& location);
ChangeEnd switch_press_comp(const device_stat& record, const QString& location);
