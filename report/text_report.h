// The text form of a scan: each port's rows as the window shows them.
#pragma once

#include "portreport.h"

#include <QList>
#include <QString>

// One port: the port row (without its leading newline), then the other rows
// indented by two spaces, each followed by its tooltip indented by four
// (every line of it). A row with a menu ends in its entries:
// "  CAN ID 03: Vln/CAN-THM+ [Upgrade firmware, Change CAN ID]". Every line
// ends in a newline. The port row of a port that is no longer there ends
// in UNPLUGGED_SUFFIX ("Port: ttyUSB0 (unplugged)"), as the window shows
// it, and that of a port not probed in NOT_PROBED_SUFFIX.
QString port_text(const PortReport& report);

extern const char UNPLUGGED_SUFFIX[];
extern const char NOT_PROBED_SUFFIX[];

// Every port, a blank line between two ports.
QString scan_text(const QList<PortReport>& reports);

// A text from a module made safe for a terminal: control characters (C0,
// DEL and C1; a tooltip's line breaks are handled before) become \xNN, so
// that no reply can move the cursor or retitle the terminal, and the
// bidirectional controls \uNNNN, so that none can reorder what is shown.
// A run of backslashes directly before an x, a u or one of those escapes is
// doubled, so that a module's own "\x1B" never reads as an escaped ESC;
// every other backslash stays single, so that a path such as \\.\COM42
// shows as typed. Read back: before an x or u, an even run is half as many
// backslashes and the letter, an odd run the same and an escape.
QString terminal_safe(const QString& text);
