// How many probes may run at once: as many as the descriptors that the
// process may still open allow, with room left for Qt and the rest of the
// program. A probe that cannot get its descriptors must not be started: a
// thread whose wake-up descriptor cannot be made aborts the process inside
// Qt's event dispatcher.
#pragma once

#include <QString>

#include <optional>

// Descriptors one probe holds: the port, its lock file and its thread's
// wake-up.
constexpr int PROBE_DESCRIPTORS = 3;

// Descriptors kept free for everything else: Qt's own (fonts, icons, the
// port list), the standard streams, a report file.
constexpr int DESCRIPTOR_RESERVE = 16;

// Stack of a probe thread. A probe needs a few dozen kilobytes; the default
// of 8 MiB only costs address space.
constexpr unsigned PROBE_STACK_BYTES = 512 * 1024;

// Raises the soft limit on open descriptors to the hard limit, as servers
// do; a program calls it once at start. Nothing where the system has no
// such limit.
void raise_descriptor_limit();

// Probes that fit under a soft limit of `limit` descriptors while `open` of
// the numbers below it are taken: 0 when not even one does.
int probes_fitting(long long limit, long long open);

// The same for this process now (its soft limit, its open descriptors), at
// most `most`.
int probes_fitting_now(int most);

// When this process cannot open one more descriptor: the system's reason
// ("Too many open files"); else nothing.
std::optional<QString> descriptor_shortage();
