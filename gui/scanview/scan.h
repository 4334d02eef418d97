// What the rest of the GUI may ask about the port scan.
#pragma once

// Whether a scan runs: scan_running(), with the rest of the window's busy
// state. How it probes: scan_limit(), scan_options(), PROBES_END_WAIT_MS.
#include "scansettings.h"
#include "windowbusy.h"

class QWidget;

// Ends the scan of `window` if one runs, and its watch of the ports: their
// probes stop and their threads end before this returns. The window's rows stay as far as drawn.
void end_scan(QWidget* window);

// Ends the scan of `window` and its watch of the ports without waiting
// (the window is closing): their probes stop before their next request and
// end by themselves, so that an open that the system holds does not hold
// the GUI thread. The scan button and the rows are enabled again; nothing
// more is drawn.
void let_go_scan(QWidget* window);

// The program's end, after its event loop: the scans of the windows are
// let go of (see let_go_scan), and their probes get up to
// PROBES_END_WAIT_MS to end. When one is still held
// (an open that never returns), the process ends at once with `exitCode`
// rather than stay alive. Otherwise returns `exitCode`.
int end_of_program(int exitCode);
