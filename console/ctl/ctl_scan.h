// The scan that comes before every change: the engine of sondex-scan over
// the ports sondexctl needs, with its progress line on a terminal.
#pragma once

#include "ctl_command_line.h"

#include "portreport.h"
#include "probe.h"

#include <QList>

class StopSignals;
class ScanRunner;

namespace ctl {

// The probe's options of the command line (--retry-500k), for the scan and
// for every probe after a change.
ProbeOptions probe_options(const Options& options);

// Sets the runner's limit (--sequential) and options (--retry-500k).
void configure_runner(ScanRunner& runner, const Options& options);

// Scans `ports`; false when a stop signal came first (the probes are then
// stopped and every port closed).
bool scan_ports(const QList<PortEntry>& ports, const Options& options, StopSignals& stops, QList<PortReport>& reports);

}  // namespace ctl
