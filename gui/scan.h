// What the rest of the GUI may ask about the port scan.
#pragma once

// True while a scan runs. The scan pumps events, so a slot may be reached
// in the middle of it; work that opens a port must not start then.
bool scan_running();
