// The port scan: every port of the port source in turn, the module on it,
// and through a CAN host the modules on its bus.
#include "mainwindow.h"

#include "devicerows.h"
#include "lineformat.h"
#include "packetbuffer.h"
#include "portsource.h"
#include "replyjudge.h"
#include "replyreader.h"
#include "scan.h"
#include "signatures.h"
#include "windowfit.h"

#include "link/commands.h"
#include "link/frame.h"

#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSerialPort>

#include <cstdio>

namespace {

constexpr int CAN_ID_FIRST = 0;
constexpr int CAN_ID_LAST = 14;
// Bold: weight 75 on Qt 5's scale (700 on Qt 6's, where setWeight takes only
// a QFont::Weight).
constexpr QFont::Weight PORT_ROW_WEIGHT = QFont::Bold;

// The scan talks at 115200 first, 8N1 without flow control. Returns the
// failure text of the first setting that fails (the port name follows it),
// or nullptr when all took.
const char* apply_scan_settings(QSerialPort& serial)
{
    return serial.setBaudRate(BAUD_DEFAULT, QSerialPort::AllDirections) ? apply_line_format(serial)
                                                                          : "Can't set baud rate 115200 baud to port ";
}

// Port signatures whose module is a CAN host.
const char* const CAN_HOST_PREFIXES[] = {"KB2", "KB3", "VeltrinodeU", "LNK_CAN"};

// Signatures that match no row are retried at 500000 baud on adapters of
// this manufacturer (compared case-sensitively).
const char RETRY_MANUFACTURER[] = "FTDI";

constexpr int CAN_SIGNATURE_DATA = SIGNATURE_LENGTH;
constexpr int CAN_INFO_DATA = INFO_LENGTH;

bool is_can_host(const QByteArray& signature)
{
    for (const char* prefix : CAN_HOST_PREFIXES)
        if (signature.startsWith(prefix))
            return true;
    return false;
}

QByteArray query(char letter)
{
    return QByteArray(1, letter);
}

// One port of a scan, from its port row to the close of the port.
class PortScan {
public:
    PortScan(QSerialPort& serial, QGridLayout* grid, QWidget* central, QObject* window, const PortEntry& port)
        : serial(serial), grid(grid), central(central), window(window), port(port)
    {
    }

    void run();

private:
    void pump();
    void message(const QString& text) { add_message_row(grid, text); }
    bool open_port();
    bool identify();
    void ask_status_text();
    void ask_protocol();
    void list_can_bus();
    void list_can_id(quint8 id);
    QByteArray can_request(std::size_t (*build)(std::uint8_t*, LinkMode, std::uint8_t), quint8 id);

    QSerialPort& serial;
    QGridLayout* grid;
    QWidget* central;
    QObject* window;
    const PortEntry& port;

    OpenerLabel* portRow = nullptr;
    OpenerLabel* nameRow = nullptr;
    bool fast = false;  // switched to 500000 baud
    QByteArray signature;
    QString displayName;
    quint8 kind = KIND_NONE;
    bool framed = false;
};

void PortScan::pump()
{
    central->repaint();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PortScan::run()
{
    portRow = add_row_label(grid, MainWindow::tr("\nPort: ") + port.name);
    set_plain_tooltip(portRow, port.description + QLatin1Char(' ') + port.manufacturer);
    QFont font = portRow->font();
    font.setWeight(PORT_ROW_WEIGHT);
    portRow->setFont(font);
    pump();

    if (!open_port())
        return;
    if (identify()) {
        nameRow = add_row_label(grid, displayName);
        if (kind != KIND_NONE) {
            add_port_button(grid, window, port, kind, fast);
            name_last_button(displayName);
        }
        ask_status_text();
        ask_protocol();
        pump();
        if (is_can_host(signature))
            list_can_bus();
    }
    serial.close();
}

bool PortScan::open_port()
{
    serial.clearError();
    serial.setPortName(port.systemLocation);
    // open() applies the settings the object holds: set them while the port
    // is closed, or the port would first get the previous port's speed (for
    // example 500000 after an FTDI retry), which a driver may refuse. On a
    // closed port the setters only store; the checked pass below follows.
    apply_scan_settings(serial);
    if (!serial.open(QIODevice::ReadWrite)) {
        // The system's reason (permission denied, busy, gone) as the tooltip.
        set_plain_tooltip(add_message_row(grid, QStringLiteral("Can't open ") + port.name), serial.errorString());
        return false;
    }
    if (const char* failure = apply_scan_settings(serial)) {
        message(QString::fromLatin1(failure) + port.name);
        serial.close();
        return false;
    }
    return true;
}

// Asks 'Q' and names the module; false when the port ends here (the port
// stays open: run() closes it).
bool PortScan::identify()
{
    for (;;) {
        QByteArray reply;
        switch (send_request(serial, query(CMD_SIGNATURE), SCAN_REPLY_GAP_MS, reply)) {
        case RequestResult::NotWritten:
            message(QStringLiteral("Transmission problem"));
            return false;
        case RequestResult::NoReply:
            message(QStringLiteral("No device detected"));
            return false;
        case RequestResult::Replied:
            break;
        }
        signature = reply_text_bytes(reply);
        if (const std::optional<SignatureMatch> match = lookup_port_signature(signature)) {
            displayName = match->name;
            kind = match->kind;
            return true;
        }
        displayName = QStringLiteral("Unknown device");
        kind = KIND_NONE;
        if (fast || port.manufacturer != QLatin1String(RETRY_MANUFACTURER))
            return true;
        if (!serial.setBaudRate(BAUD_FAST, QSerialPort::AllDirections)) {
            message(QStringLiteral("Can't set baud rate 500000 baud to port ") + port.name);
            return false;
        }
        portRow->setText(portRow->text() + QStringLiteral(" (500k baud)"));
        fast = true;
    }
}

void PortScan::ask_status_text()
{
    QByteArray reply;
    switch (send_request(serial, query(CMD_STATUS_TEXT), SCAN_REPLY_GAP_MS, reply)) {
    case RequestResult::NotWritten:
        add_row_label(grid, QStringLiteral("Transmission problem"));
        break;
    case RequestResult::NoReply:
        nameRow->setToolTip(QStringLiteral("No response"));
        break;
    case RequestResult::Replied:
        set_plain_tooltip(nameRow, device_text(reply));
        break;
    }
}

void PortScan::ask_protocol()
{
    framed = false;
    if (is_port_bootloader(kind))
        return;
    QByteArray reply;
    if (send_request(serial, query(CMD_PROTOCOL), SCAN_REPLY_GAP_MS, reply) == RequestResult::Replied)
        framed = protocol_reply_is_framed(reinterpret_cast<const std::uint8_t*>(reply.constData()),
                                          static_cast<std::size_t>(reply.size()));
}

void PortScan::list_can_bus()
{
    for (int id = CAN_ID_FIRST; id <= CAN_ID_LAST; ++id) {
        list_can_id(static_cast<quint8>(id));
        pump();
    }
}

QByteArray PortScan::can_request(std::size_t (*build)(std::uint8_t*, LinkMode, std::uint8_t), quint8 id)
{
    return packet_bytes(build(packet_buffer(), framed ? FRAMED_MODE : PLAIN_MODE, id));
}

void PortScan::list_can_id(quint8 id)
{
    QByteArray reply;
    if (send_request(serial, can_request(cmd_can_signature_read, id), SCAN_REPLY_GAP_MS, reply)
        != RequestResult::Replied)
        return;
    if (framed) {
        if (framed_status(reply) & 0x80)
            return;
        reply = reply.mid(FRAME_DATA_OFFSET, CAN_SIGNATURE_DATA);
    }
    const QByteArray canSignature = reply_text_bytes(reply);
    const SignatureMatch match = lookup_can_signature(canSignature);

    char* prefix = reinterpret_cast<char*>(packet_buffer());
    std::snprintf(prefix, PACKET_BUFFER_SIZE, "CAN ID %02d: ", id);
    OpenerLabel* canRow = add_row_label(grid, QString::fromLatin1(prefix) + match.name);

    if (match.kind != KIND_NONE) {
        add_can_button(grid, window, port, fast, id, match.kind, framed, canSignature, serial);
        name_last_button(match.name);
    }

    switch (send_request(serial, can_request(cmd_can_info_read, id), SCAN_REPLY_GAP_MS, reply)) {
    case RequestResult::NotWritten:
        return;
    case RequestResult::NoReply:
        canRow->setToolTip(QStringLiteral("No response"));
        return;
    case RequestResult::Replied:
        break;
    }
    if (framed) {
        if (framed_status(reply) & 0x80)
            return;
        reply = reply.mid(FRAME_DATA_OFFSET, CAN_INFO_DATA);
    }
    set_plain_tooltip(canRow, device_text(reply));
}

// True while a scan runs: the scan pumps events, and must never run nested.
bool scanRunning = false;

}  // namespace

bool scan_running()
{
    return scanRunning;
}

void MainWindow::scan_ports()
{
    if (scanRunning)
        return;
    QScopedValueRollback<bool> running(scanRunning, true);
    // No second scan and no row action while this one pumps events: an
    // action would open a port that the scan is using.
    // Disabling the button takes its keyboard focus; it gets it back at the end.
    const bool buttonHadFocus = scanButton->hasFocus();
    scanButton->setEnabled(false);
    rowsWidget->setEnabled(false);

    QSerialPort serial;
    clear_rows();
    const QList<PortEntry> ports = list_ports();
    for (const PortEntry& port : ports)
        PortScan(serial, grid, central, this, port).run();
    widen_to_rows(this, scrollArea);

    scanButton->setText(QStringLiteral("Scan ports"));
    scanButton->setEnabled(true);
    rowsWidget->setEnabled(true);
    if (buttonHadFocus)
        scanButton->setFocus();
}
