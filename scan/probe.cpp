// The probe of one port: every request the scan sends to it, in order, with
// the same waits, gathered into a report.
#include "probe.h"

#include "devicestat.h"
#include "lineformat.h"
#include "openfailure.h"
#include "packetbuffer.h"
#include "presscomp.h"
#include "replyjudge.h"
#include "replyreader.h"
#include "signatures.h"

#include "link/commands.h"
#include "link/frame.h"

#include <QSerialPort>

#include <cstdio>

namespace {

constexpr int CAN_ID_FIRST = 0;
constexpr int CAN_ID_LAST = 14;

// Signatures whose module is a CAN host.
const char* const CAN_HOST_PREFIXES[] = {"KB2", "KB3", "VeltrinodeU", "LNK_CAN"};

// Signatures that match no row are retried at 500000 baud on adapters of
// this manufacturer (compared case-sensitively).
const char RETRY_MANUFACTURER[] = "FTDI";

// Signature position of the Ultrasentry version digit that tells whether the
// module has pressure compensation: above '1' it has.
constexpr int PRESS_COMP_VERSION_POS = 15;

bool is_can_host(const QByteArray& signature)
{
    for (const char* prefix : CAN_HOST_PREFIXES)
        if (signature.startsWith(prefix))
            return true;
    return false;
}

bool has_press_comp(quint8 kind, const QByteArray& signature)
{
    return kind == KIND_ULTRASENTRY && signature.size() > PRESS_COMP_VERSION_POS
           && static_cast<qint8>(signature.at(PRESS_COMP_VERSION_POS)) > 0x31;
}

QByteArray query(char letter)
{
    return QByteArray(1, letter);
}

// The scan talks at 115200 first, 8N1 without flow control. Returns the
// failure text of the first setting that fails (the port name follows it),
// or nullptr when all took.
const char* apply_scan_settings(QSerialPort& serial)
{
    return serial.setBaudRate(BAUD_DEFAULT, QSerialPort::AllDirections) ? apply_line_format(serial)
                                                                          : "Can't set baud rate 115200 baud to port ";
}

TextAnswer answer_text(QString text)
{
    TextAnswer a;
    a.state = TextAnswer::State::Text;
    a.text = std::move(text);
    return a;
}

TextAnswer no_response()
{
    TextAnswer a;
    a.state = TextAnswer::State::NoResponse;
    return a;
}

class Probe {
public:
    Probe(const PortEntry& port, const PieceSink& sink, const std::atomic<bool>* stop, const ProbeOptions& options)
        : sink(sink), stop(stop), options(options)
    {
        report.port = port;
    }

    PortReport run();

private:
    bool stopped() const { return lost || (stop && stop->load(std::memory_order_relaxed)); }
    void hand_over(ReportPiece piece)
    {
        if (sink)
            sink(report, piece);
    }
    void fail(ScanOutcome outcome, const QString& text, std::optional<QString> tooltip = std::nullopt);
    RequestResult ask(const QByteArray& request, QByteArray& reply);
    void note_loss() { lost = lost || port_failed(serial); }
    bool open_port();
    bool identify();
    bool retry_fast();
    void ask_status_text();
    void ask_protocol();
    void list_can_bus();
    void list_can_id(quint8 id);
    QByteArray can_request(std::size_t (*build)(std::uint8_t*, LinkMode, std::uint8_t), quint8 id);

    const PieceSink& sink;
    const std::atomic<bool>* stop;
    const ProbeOptions options;
    QSerialPort serial;
    PacketBuffer buffer;
    PortReport report;
    // The port went away (an adapter pulled out): nothing more is sent, and
    // the report ends in "Port lost during the scan" instead of reading as
    // a bus with no more modules.
    bool lost = false;
};

// Every request of the scan goes through here, so that a port that went
// away is noticed at its first failed request.
RequestResult Probe::ask(const QByteArray& request, QByteArray& reply)
{
    const RequestResult result = send_request(serial, request, SCAN_REPLY_GAP_MS, reply);
    note_loss();
    return result;
}

void Probe::fail(ScanOutcome outcome, const QString& text, std::optional<QString> tooltip)
{
    end_with_message(report, outcome, text, std::move(tooltip));
    hand_over(ReportPiece::Message);
}

PortReport Probe::run()
{
    hand_over(ReportPiece::PortRow);
    if (stopped() || !open_port())
        return report;
    if (identify()) {
        report.outcome =
            lookup_port_signature(report.module->signature) ? ScanOutcome::Module : ScanOutcome::UnknownDevice;
        ask_status_text();
        ask_protocol();
        hand_over(ReportPiece::NameRow);
        if (report.messages.size() > 0)
            hand_over(ReportPiece::Message);
        if (is_can_host(report.module->signature))
            list_can_bus();
    }
    note_loss();
    if (lost) {
        report.outcome = ScanOutcome::PortLost;
        report.error = QString::fromLatin1(PORT_LOST_TEXT);
        hand_over(ReportPiece::Message);
    }
    serial.close();
    return report;
}

bool Probe::open_port()
{
    const PortEntry& port = report.port;
    serial.setPortName(port.systemLocation);
    // open() applies the settings the object holds: store them while the
    // port is closed, so that the open itself already uses 115200. On a
    // closed port the setters only store; the checked pass below follows.
    apply_scan_settings(serial);
    if (!serial.open(QIODevice::ReadWrite)) {
        // The path tried and the system's reason (permission denied, busy,
        // gone) as the tooltip, with a hint where its words mislead.
        fail(ScanOutcome::CantOpen, QStringLiteral("Can't open ") + port.name,
             port.systemLocation + QStringLiteral(": ")
                 + open_failure_reason(serial.error(), serial.errorString(), port.systemLocation));
        return false;
    }
    if (const char* failure = apply_scan_settings(serial)) {
        fail(ScanOutcome::CantSetLine, QString::fromLatin1(failure) + port.name);
        serial.close();
        return false;
    }
    return true;
}

// Asks 'Q' and names the module; false when the port ends here (the port
// stays open: run() closes it).
bool Probe::identify()
{
    bool fast = false;
    for (;;) {
        if (stopped())
            return false;
        QByteArray reply;
        switch (ask(query(CMD_SIGNATURE), reply)) {
        case RequestResult::NotWritten:
            if (!lost)
                fail(ScanOutcome::TransmissionProblem, QStringLiteral("Transmission problem"));
            return false;
        case RequestResult::NoReply:
            if (lost)
                return false;
            // Silence at 115200 may be an adapter set to 500000.
            if (options.retry500k && !fast) {
                if (!retry_fast())
                    return false;
                fast = true;
                continue;
            }
            fail(ScanOutcome::NoDevice, QStringLiteral("No device detected"));
            return false;
        case RequestResult::Replied:
            break;
        }
        ModuleReport module;
        module.signature = reply_text_bytes(reply);
        module.fast = fast;
        if (const std::optional<SignatureMatch> match = lookup_port_signature(module.signature)) {
            module.name = match->name;
            module.kind = match->kind;
            module.model = match->model;
            module.firmwareVersion = match->firmwareVersion;
            report.module = std::move(module);
            return true;
        }
        module.name = QStringLiteral("Unknown device");
        module.kind = KIND_NONE;
        if (fast || (report.port.manufacturer != QLatin1String(RETRY_MANUFACTURER) && !options.retry500k)) {
            report.module = std::move(module);
            return true;
        }
        if (!retry_fast())
            return false;
        fast = true;
    }
}

// Switches the port to 500000 baud for the second 'Q'; the port row then
// says so. False when the port ends here.
bool Probe::retry_fast()
{
    if (!serial.setBaudRate(BAUD_FAST, QSerialPort::AllDirections)) {
        fail(ScanOutcome::CantSetLine, QStringLiteral("Can't set baud rate 500000 baud to port ") + report.port.name);
        return false;
    }
    report.baud = BAUD_FAST;
    hand_over(ReportPiece::PortRow);
    return true;
}

void Probe::ask_status_text()
{
    if (stopped())
        return;
    QByteArray reply;
    switch (ask(query(CMD_STATUS_TEXT), reply)) {
    case RequestResult::NotWritten:
        if (!lost)
            report.messages.append({QStringLiteral("Transmission problem"), std::nullopt, true});
        break;
    case RequestResult::NoReply:
        if (!lost)
            report.module->status = no_response();
        break;
    case RequestResult::Replied:
        report.module->status = answer_text(device_text(reply));
        break;
    }
}

void Probe::ask_protocol()
{
    report.module->framed = false;
    if (is_port_bootloader(report.module->kind) || stopped())
        return;
    QByteArray reply;
    if (ask(query(CMD_PROTOCOL), reply) == RequestResult::Replied)
        report.module->framed = protocol_reply_is_framed(reinterpret_cast<const std::uint8_t*>(reply.constData()),
                                                         static_cast<std::size_t>(reply.size()));
}

void Probe::list_can_bus()
{
    for (int id = CAN_ID_FIRST; id <= CAN_ID_LAST && !stopped(); ++id)
        list_can_id(static_cast<quint8>(id));
}

QByteArray Probe::can_request(std::size_t (*build)(std::uint8_t*, LinkMode, std::uint8_t), quint8 id)
{
    return buffer.bytes(build(buffer.data(), report.module->framed ? FRAMED_MODE : PLAIN_MODE, id));
}

void Probe::list_can_id(quint8 id)
{
    const bool framed = report.module->framed;
    QByteArray reply;
    if (ask(can_request(cmd_can_signature_read, id), reply) != RequestResult::Replied)
        return;
    if (framed) {
        if (framed_status(reply) & 0x80)
            return;
        reply = reply.mid(FRAME_DATA_OFFSET, SIGNATURE_LENGTH);
    }
    CanReport can;
    can.id = id;
    can.signature = reply_text_bytes(reply);
    const SignatureMatch match = lookup_can_signature(can.signature);
    can.name = match.name;
    can.kind = match.kind;
    can.model = match.model;
    can.firmwareVersion = match.firmwareVersion;

    // The pressure read comes before the info read of the same row.
    if (has_press_comp(can.kind, can.signature) && !stopped()) {
        can.pressComp = read_press_comp(serial, id, framed ? 1 : 0, buffer);
        note_loss();
    }

    const bool infoAsked = !stopped();
    const RequestResult info =
        infoAsked ? ask(can_request(cmd_can_info_read, id), reply) : RequestResult::NotWritten;
    switch (info) {
    case RequestResult::NotWritten:
        break;
    case RequestResult::NoReply:
        if (!lost)
            can.info = no_response();
        break;
    case RequestResult::Replied:
        if (!framed)
            can.info = answer_text(device_text(reply));
        else if (!(framed_status(reply) & 0x80))
            can.info = answer_text(device_text(reply.mid(FRAME_DATA_OFFSET, INFO_LENGTH)));
        break;
    }
    report.can.append(std::move(can));
    hand_over(ReportPiece::CanRow);
}

}  // namespace

const char* outcome_name(ScanOutcome outcome)
{
    switch (outcome) {
    case ScanOutcome::Module:
        return "module";
    case ScanOutcome::UnknownDevice:
        return "unknown-device";
    case ScanOutcome::NoDevice:
        return "no-device";
    case ScanOutcome::CantOpen:
        return "cant-open";
    case ScanOutcome::TransmissionProblem:
        return "transmission-problem";
    case ScanOutcome::CantSetLine:
        return "cant-set-line";
    case ScanOutcome::CantProbe:
        return "cant-probe";
    case ScanOutcome::PortLost:
        return "port-lost";
    }
    return "no-device";
}

std::optional<QString> TextAnswer::tooltip() const
{
    switch (state) {
    case State::Text:
        return text;
    case State::NoResponse:
        return QStringLiteral("No response");
    case State::Missing:
        break;
    }
    return std::nullopt;
}

PortReport probe_port(const PortEntry& port, const PieceSink& sink, const std::atomic<bool>* stop,
                      const ProbeOptions& options)
{
    return Probe(port, sink, stop, options).run();
}

PortReport cant_open_report(const PortEntry& port, const QString& reason)
{
    PortReport report;
    report.port = port;
    end_with_message(report, ScanOutcome::CantOpen, QStringLiteral("Can't open ") + port.name, reason);
    return report;
}

void end_with_message(PortReport& report, ScanOutcome outcome, const QString& text, std::optional<QString> tooltip)
{
    report.outcome = outcome;
    report.error = tooltip ? *tooltip : text;
    report.messages.append({text, std::move(tooltip), false});
}
