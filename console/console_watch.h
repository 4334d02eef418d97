// sondex-scan --watch: after the scan's report, each port that comes is
// probed on its own and its report printed when the probe ends; a port that
// goes prints one line. As text, or as JSON Lines:
//   {"event":"port","port":PORT,"time":TIME}
//   {"event":"ready","time":TIME}            after the first scan's ports
//   {"event":"probing","location":"/dev/ttyUSB0","name":"ttyUSB0","time":TIME}
//   {"event":"unplugged","location":"/dev/ttyUSB0","name":"ttyUSB0","time":TIME}
// with PORT the object of the scan's JSON document and TIME in UTC, RFC 3339
// with milliseconds ("2027-01-01T21:48:05.123Z"). As text the reports and
// the unplugged lines go to standard output as before; ready and probing
// are one line each on standard error, beginning with the time. Each event
// is flushed as it is written.
#pragma once

#include "portreport.h"
#include "portwatcher.h"
#include "probe.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

class StopSignals;

// The ports named with --port that are there now: listed by the system, or
// (POSIX) a path that exists. Safe to call from the watcher's thread.
WatchSource named_ports_source(const QStringList& names);

// An event's time: UTC, RFC 3339 with milliseconds.
QString event_time(const QDateTime& time);

// One event as it is printed: the text form begins with a blank line
// unless it is the first thing on the output.
QByteArray port_event(const PortReport& report, bool json, bool first,
                      const QDateTime& time = QDateTime::currentDateTimeUtc());
QByteArray unplugged_event(const PortEntry& port, bool json, bool first,
                           const QDateTime& time = QDateTime::currentDateTimeUtc());
// The events that are no report: a JSON line, or as text the line for
// standard error ("TIME Watching for ports...", "TIME Probing NAME...").
QByteArray ready_event(bool json, const QDateTime& time = QDateTime::currentDateTimeUtc());
QByteArray probing_event(const PortEntry& port, bool json, const QDateTime& time = QDateTime::currentDateTimeUtc());

// Watches from `present` until a stop signal (exit code 0) or until the
// output cannot be written (1, with the message on stderr). `printed`:
// whether the scan's report put anything on the output. The ports that
// come are probed with `options`.
int run_console_watch(const QList<WatchedPort>& present, const WatchSource& source, bool json, bool printed,
                      StopSignals& stops, const ProbeOptions& options = {});
