// What a probe of one port found: plain data, everything the rows of that
// port are made from (see rowmodel.h), and nothing of Qt's widgets.
#pragma once

#include "portsource.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// How the probe of a port ended.
enum class ScanOutcome : quint8 {
    Module,               // a module that a signature table names
    UnknownDevice,        // something answered 'Q', but no table names it
    NoDevice,             // no answer to 'Q' ("No device detected")
    CantOpen,             // the port did not open ("Can't open"; error: the system's reason)
    TransmissionProblem,  // 'Q' was not written out ("Transmission problem")
    CantSetLine,          // a line setting failed (error: the row text)
    CantProbe,            // the system refused the probe a thread (error: the row text)
    PortLost,             // the port went away mid-scan: what was found before it, then
                          // the message row PORT_LOST_TEXT (error: the row text)
};

// The last row of a report whose port went away.
constexpr char PORT_LOST_TEXT[] = "Port lost during the scan";

// The console's name of each outcome: "module", "unknown-device", ...
const char* outcome_name(ScanOutcome outcome);

// The answer to a text query ('S', or the info read of a CAN ID).
struct TextAnswer {
    enum class State : quint8 {
        Text,        // the module's text
        NoResponse,  // nothing came within the first-byte wait: shown as "No response"
        Missing,     // the request did not go out, or the module answered with an error status
    };
    State state = State::Missing;
    QString text;  // with State::Text

    // The tooltip of the row: the text, "No response", or none.
    std::optional<QString> tooltip() const;
};

// A row that tells what went wrong instead of naming a module. Most are
// message rows; the "Transmission problem" of a failed 'S' is a row label.
struct ScanMessage {
    QString text;
    std::optional<QString> tooltip;  // the system's reason for "Can't open"
    bool rowLabel = false;
};

// The module on the port itself.
struct ModuleReport {
    QByteArray signature;  // the reply to 'Q' up to its first zero byte
    QString name;          // display name ("Unknown device" when no row matches)
    quint8 kind = 0;       // module kind (0 for an unknown device)
    bool fast = false;     // found at 500000 baud after the FTDI retry
    TextAnswer status;     // the reply to 'S'
    bool framed = false;   // the reply to 'F': framed mode
    // The device family's id (signatures.h), empty when unknown, and the
    // firmware version that the signature carries. Initialised here so that
    // a brace initialisation that stops before them stays warning-free.
    QString model{};
    std::optional<QString> firmwareVersion{};
};

// A module that answered on the CAN bus behind the port's host.
struct CanReport {
    quint8 id = 0;         // CAN ID 0..14
    QByteArray signature;  // up to its first zero byte
    QString name;          // display name ("Unknown device" when no row matches)
    quint8 kind = 0;
    TextAnswer info;
    // The result of read_press_comp (presscomp.h) when the query was sent:
    // the byte 0..255, a module error code, or a negative failure code.
    std::optional<int> pressComp;
    // The device family's id (signatures.h), empty when unknown, and the
    // firmware version that the signature carries. Initialised here so that
    // a brace initialisation that stops before them stays warning-free.
    QString model{};
    std::optional<QString> firmwareVersion{};
};

struct PortReport {
    PortEntry port;  // name, system location, description, manufacturer
    int baud = 115200;  // 500000 after the FTDI retry
    ScanOutcome outcome = ScanOutcome::NoDevice;
    QString error;  // CantOpen: the system's reason; CantSetLine, NoDevice,
                    // TransmissionProblem, PortLost: the row text; else empty
    std::optional<ModuleReport> module;  // Module and UnknownDevice; PortLost when found before
    QList<CanReport> can;                // in CAN ID order
    // In the order the scan makes them: before the module's name row when
    // there is no module, after it (and before the CAN rows) otherwise.
    // The row of PortLost is not among them: it comes last of all.
    QList<ScanMessage> messages;
};

// The pieces in which a probe hands its report over as it goes; see
// probe_port (probe.h).
enum class ReportPiece : quint8 {
    PortRow,  // the port row appeared or changed (" (500k baud)")
    Message,  // a message row was added
    NameRow,  // the module's name row, with its status text and link mode
    CanRow,   // a CAN row, with its info text
};
