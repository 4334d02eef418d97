// Opening and closing vlnaddr's serial line.
#pragma once

// Opens and sets up the port from the port spec and the speed text, then
// settles the wire mode ('?' probes the line). Returns 0 on success, -1 on
// failure after printing the reason.
int serial_open(const char* spec, const char* speed);

// 0 if the port was closed, -1 if closing failed.
int serial_close();

// Sends 0xA5 and sets wire_mode to 'S' if it comes straight back, else 'D'.
void probe_single_wire();
