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

// How many ports the window's scans probe at once (default 32; 1 probes one
// port after the other). Takes effect at the next scan.
void set_scan_limit(int probes);
