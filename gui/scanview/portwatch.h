// The window's watch of the serial ports, from its first completed scan on:
// a port that comes gets its section in its place in port order and is
// probed alone, its rows drawn as they come; a port that goes keeps its
// rows, greyed and disabled, its port row reading "Port: NAME (unplugged)".
// Nothing is probed while a firmware update, a configuration change or a
// tool run holds the window busy: a port that comes then waits until the
// work has ended. The rows of a port being probed stay disabled.
#pragma once

#include "portreport.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class QGridLayout;
class QWidget;
class WindowBusy;

// A scan of `window` begins: the watch stops, its sections are forgotten
// (the scan draws anew) and its probes are asked to end before their next
// request. `then` runs once they have closed their ports (at once when
// none runs; after PROBES_END_WAIT_MS at the latest, letting go of those
// held in an open). Nothing waits for a probe on the calling thread.
void watch_scan_starting(QWidget* window, QGridLayout* grid, WindowBusy& busy, std::function<void()> then);

// The scan's last report is drawn: watching goes on from the ports it
// scanned, whose rows are the sections.
void watch_scan_finished(QWidget* window, const QList<PortReport>& reports);

// Ends the watch of `window` (the window goes): no probe outlives it.
void end_watch(QWidget* window);

// Ends the watch of `window` without waiting for its probes (the window
// closes, the program ends): they stop before their next request and
// their threads end by themselves (leftthreads.h).
void let_go_watch(QWidget* window);

// What the window shows while it watches, for the report: every port in
// its place, a port that went with its last report and `present` false, a
// port that waits for its probe (the window was busy) or is being probed
// as ScanOutcome::NotProbed. Nothing when the window does not watch.
std::optional<QList<PortReport>> watch_reports(QWidget* window);

// Probes again the ports named `ports` (as the rows show them) that the
// watch of `window` shows plugged in and is not probing (the modules there
// changed, a firmware update ended): their rows are drawn anew. False when
// the window does not watch. Call it only while the window is not busy.
bool watch_probe_again(QWidget* window, const QStringList& ports);

// How often the window reads the list of ports (default 1 s). Takes effect
// at the next scan's end.
void set_watch_interval(int ms);
