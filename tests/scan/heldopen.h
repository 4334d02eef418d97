// Holds the open of one chosen device for a while, as a Bluetooth serial
// port's open does, or refuses it: an open64 in front of the C library's.
// The same open64 notes the stack size of the thread that opens another
// chosen device, and fails the open of a third path by std::bad_alloc, as
// Qt's code around it does when memory runs out (an address space limit). A test binary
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
// From now on, opens of a path that ends in `end` (a device, "/LCK..pts_3"
// for its lock file in whichever directory Qt takes) throw std::bad_alloc;
// an empty one ends it.
void fail_open_of(const QString& end);

// Notes the stack size of the next thread that opens `path` (empty: stops).
void measure_stack_of(const QString& path);
// The stack size in bytes noted since measure_stack_of(), 0 for none yet.
long long measured_stack();
