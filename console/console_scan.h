// A scan run from the console: probes the ports, then writes their report
// on standard output as text or JSON. sondex-scan runs it over the ports it
// is given, sondex-demo over its simulated bench.
#pragma once

#include "portsource.h"
#include "portwatcher.h"

#include <QList>

struct ConsoleScan {
    bool json = false;
    bool sequential = false;  // one probe at a time
    // After the report, watch for ports that come and go (console_watch.h),
    // reading them from `watchSource` (default: watched_ports()).
    bool watch = false;
    WatchSource watchSource = {};
    // Retry every port that is silent or unknown at 115200 at 500000 baud
    // (probe.h). Last, so that a brace initialisation of the fields above
    // keeps its meaning.
    bool retry500k = false;
};

// Needs a QCoreApplication; its messages begin with the application's name.
// Draws the progress line on a terminal's stderr. Returns the exit code: 0
// once the report is written, 1 when there was no port at all or standard
// output failed (each with its message on stderr). SIGINT, SIGTERM or SIGHUP
// stop the probes before their next request and close every port; the exit
// code is then 128 + the signal's number, without a report, or 0 for a
// watch. With `watch`, `ports` is not used: the scan covers the ports that
// the watch source gives as it starts, and none is no fault: the watch
// waits for one to come.
int run_console_scan(const QList<PortEntry>& ports, const ConsoleScan& how);
