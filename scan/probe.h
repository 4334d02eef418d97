// One port of a scan: the whole command sequence, from the open to the
// close, made into a report.
#pragma once

#include "portreport.h"

#include <atomic>
#include <functional>

// Called after each step that adds a row or changes one, with the report
// as far as it goes and what the step added. Runs on the probing thread.
using PieceSink = std::function<void(const PortReport& soFar, ReportPiece piece)>;

// What a probe may do beyond the window's own sequence.
struct ProbeOptions {
    // Retry at 500000 baud every port that gives no answer, or one that no
    // table names, at 115200, whatever its manufacturer: an LNK-CAN adapter
    // whose chip does not report "FTDI" (or a simulated one) is found too.
    // Off: only an unknown answer on an FTDI adapter is retried.
    bool retry500k = false;
};

// Probes `port`: stores the line settings (115200 8N1, no flow control) on
// a closed QSerialPort of its own, opens it by the system location, asks
// 'Q' (retried at 500000 baud on an FTDI adapter when no row names the
// reply, or on any port without an answer or a known one under
// `options.retry500k`), 'S' and 'F', and behind a CAN host reads the signature and the
// info of CAN IDs 0..14 (and the pressure-compensation byte of an
// Ultrasentry whose version has it), then closes the port. Blocks for the
// whole exchange; call it in the thread that is to own the port. Requests
// are built in a packet buffer of its own.
//
// `stop`, when given and set, ends the probe before its next request; the
// report then holds what was found so far.
PortReport probe_port(const PortEntry& port, const PieceSink& sink = {},
                      const std::atomic<bool>* stop = nullptr, const ProbeOptions& options = {});

// The report of a port that could not be opened: its row "Can't open NAME"
// with the system's `reason` as the tooltip.
PortReport cant_open_report(const PortEntry& port, const QString& reason);

// Ends `report` in the message row `text` (with `tooltip`): sets its outcome,
// and as its error the tooltip where there is one, else the text.
void end_with_message(PortReport& report, ScanOutcome outcome, const QString& text,
                      std::optional<QString> tooltip = std::nullopt);
