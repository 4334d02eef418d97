// Holds the open of one chosen device for a while, as a Bluetooth serial
// port's open does, or refuses it: an open64 in front of the C library's. The same open64
// notes the stack size of the thread that opens another chosen device. A test binary
// that links this must export its symbols (ENABLE_EXPORTS), so that Qt's
// library calls this open64.
#pragma once

#include <QString>

// From now on, opens of `path` wait `ms` before they go on; an empty path
// ends it.
void block_open_of(const QString& path, int ms);
// How many opens have been held so far.
int held_opens();

// From now on, opens of `path` fail with the error number `error`, as for a
// node that udev has not given its permissions yet (EACCES even to root);
// an empty path ends it.
void refuse_open_of(const QString& path, int error);
// How many opens have been refused so far.
int refused_opens();

// Notes the stack size of the next thread that opens `path` (empty: stops).
void measure_stack_of(const QString& path);
// The stack size in bytes noted since measure_stack_of(), 0 for none yet.
long long measured_stack();
