// A scan run from the console: probes the ports, then writes their report
// on standard output as text or JSON. sondex-scan runs it over the ports it
// is given, sondex-demo over its simulated bench.
#pragma once

#include "portsource.h"

#include <QList>

struct ConsoleScan {
    bool json = false;
    bool sequential = false;  // one probe at a time
};

// Needs a QCoreApplication; its messages begin with the application's name.
// Draws the progress line on a terminal's stderr. Returns the exit code: 0
// once the report is written, 1 when there was no port at all or standard
// output failed (each with its message on stderr).
int run_console_scan(const QList<PortEntry>& ports, const ConsoleScan& how);
