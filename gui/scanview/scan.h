// What the rest of the GUI may ask about the port scan.
#pragma once

class QWidget;

// True from the start of a scan until its last report is drawn. The window
// keeps handling events meanwhile, so a slot may be reached in the middle of
// a scan; work that opens a port must not start then.
bool scan_running();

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
constexpr int PROBES_END_WAIT_MS = 2000;
int end_of_program(int exitCode);

// How many ports the window's scans probe at most at once (default
// SCAN_PROBES_AT_ONCE, fewer when descriptors are short; 1 probes one
// port after the other), its watch as well. Takes effect at the next scan.
void set_scan_limit(int probes);
int scan_limit();

// How the window's scans and its watch probe each port (probe.h). Takes
// effect at the next scan or probe.
struct ProbeOptions;
void set_scan_options(const ProbeOptions& options);
ProbeOptions scan_options();
