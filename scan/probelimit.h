// How many probes may run at once: as many as the descriptors that the
// process may still open and the address space it may still map allow,
// with room left for Qt and the rest of the program; one at a time while
// one probe's share is free. A probe that cannot get its descriptors or its
// memory must not be started: a thread whose wake-up descriptor cannot be
// made aborts the process inside Qt's event dispatcher, one whose memory
// runs out inside GLib.
#pragma once

#include <QString>

#include <optional>

// Descriptors one probe holds: the port, its lock file and its thread's
// wake-up.
constexpr int PROBE_DESCRIPTORS = 3;

// Descriptors kept free for everything else while probes run side by side:
// Qt's own (fonts, icons, the port list), the standard streams, a report
// file. Not kept from the first probe.
constexpr int DESCRIPTOR_RESERVE = 16;

// Address space one probe takes: its stack and guard page, its thread's data
// in Qt and GLib (about 0.6 MiB in all, measured), and its share of the heap.
constexpr long long PROBE_ADDRESS_BYTES = 1LL << 20;

// Address space kept free for everything else while probes run side by
// side: the reports, the rows drawn, Qt's caches. Not kept from the first
// probe.
constexpr long long ADDRESS_RESERVE = 16LL << 20;

// Stack of a probe thread. A probe needs a few dozen kilobytes; the default
// of 8 MiB only costs address space.
constexpr unsigned PROBE_STACK_BYTES = 512 * 1024;

// Raises the soft limit on open descriptors to the hard limit, as servers
// do; a program calls it once at start. Nothing where the system has no
// such limit.
void raise_descriptor_limit();

// Probes that fit under a soft limit of `limit` descriptors while `open` of
// the numbers below it are taken: 0 when not even one does, 1 when one does
// but the reserve leaves room for no more.
int probes_fitting(long long limit, long long open);

// The same in address space: under a limit of `limit` bytes with `mapped`
// bytes mapped, while `arenas` malloc arenas may still be made.
int probes_fitting_address(long long limit, long long mapped, int arenas);

// The row text of a port that gets no probe for want of descriptors.
extern const char NO_DESCRIPTORS_TEXT[];
// The row text of a port whose probe cannot get its memory.
extern const char OUT_OF_MEMORY_TEXT[];

// The same for this process now (its soft limits, its open descriptors, its
// mapping and the arenas it may still make), at most `most`. When that is 0,
// `shortage` (if given) gets the row text of what is short.
int probes_fitting_now(int most, const char** shortage = nullptr);

// When this process cannot open one more descriptor: the system's reason
// ("Too many open files"); else nothing.
std::optional<QString> descriptor_shortage();
