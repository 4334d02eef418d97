// Opening and closing vlnaddr's serial line.
#pragma once

// Checks the port spec's wire mode and the speed text, and only then opens
// and sets up the port and settles the wire mode ('?' probes the line): a
// bad mode or speed leaves the port untouched. Returns 0 on success, -1 on
// failure after printing the reason.
int serial_open(const char* spec, const char* speed);

// 0 if the port was closed, -1 if closing failed.
int serial_close();

// Sends 0xA5 and sets wire_mode to 'S' if it comes straight back, else 'D'.
void probe_single_wire();
