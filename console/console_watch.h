// sondex-scan --watch: after the scan's report, each port that comes is
// probed on its own and its report printed when the probe ends; a port that
// goes prints one line. As text, or as JSON Lines:
//   {"event":"port","port":PORT}
//   {"event":"unplugged","location":"/dev/ttyUSB0","name":"ttyUSB0"}
// with PORT the object of the scan's JSON document. Each event is flushed
// as it is written.
#pragma once

#include "portreport.h"
#include "portwatcher.h"

#include <QByteArray>
#include <QStringList>

class StopSignals;

// The ports named with --port that are there now: listed by the system, or
// (POSIX) a path that exists. Safe to call from the watcher's thread.
WatchSource named_ports_source(const QStringList& names);

// One event as it is printed: the text form begins with a blank line
// unless it is the first thing on the output.
QByteArray port_event(const PortReport& report, bool json, bool first);
QByteArray unplugged_event(const PortEntry& port, bool json, bool first);

// Watches from `present` until a stop signal (exit code 0) or until the
// output cannot be written (1, with the message on stderr); 1 at once, with
// a line on stderr, when the system refuses the watcher its thread.
// `printed`: whether the scan's report put anything on the output.
// `sequential`: the ports that come are probed one after another.
int run_console_watch(const QList<WatchedPort>& present, const WatchSource& source, bool json, bool printed,
                      bool sequential, StopSignals& stops);
