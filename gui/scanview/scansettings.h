// How the window's scans and its watch probe the ports: the settings that
// the command line gives, read by both.
#pragma once

struct ProbeOptions;

// How many ports the window's scans probe at most at once (default
// SCAN_PROBES_AT_ONCE, fewer when descriptors are short; 1 probes one
// port after the other), its watch as well. Takes effect at the next scan.
void set_scan_limit(int probes);
int scan_limit();

// How the window's scans and its watch probe each port (probe.h). Takes
// effect at the next scan or probe.
void set_scan_options(const ProbeOptions& options);
ProbeOptions scan_options();

// How long the probes of a scan or of the watch are waited for when they
// are asked to end (a new scan, the program's end), before those still held
// in an open are let go of.
constexpr int PROBES_END_WAIT_MS = 2000;
