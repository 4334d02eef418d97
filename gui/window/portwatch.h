// The window's watch of the serial ports, from its first completed scan on:
// a port that comes gets its section in its place in port order and is
// probed alone, its rows drawn as they come; a port that goes keeps its
// rows, greyed and disabled, its port row reading "Port: NAME (unplugged)".
// Nothing is probed while a firmware update, a configuration change or a
// tool run holds the window busy: a port that comes then waits until the
// work has ended. The rows of a port being probed stay disabled.
#pragma once

#include <QList>

class QGridLayout;
class QWidget;
class WindowBusy;
struct PortReport;

// A scan of `window` begins: the watch's probes end (their threads before
// this returns) and its sections are forgotten; the scan draws anew.
void watch_scan_starting(QWidget* window, QGridLayout* grid, WindowBusy& busy);

// The scan's last report is drawn: watching goes on from the ports it
// scanned, whose rows are the sections.
void watch_scan_finished(QWidget* window, const QList<PortReport>& reports);

// Ends the watch of `window` (the window goes): no probe outlives it.
void end_watch(QWidget* window);

// How often the window reads the list of ports (default 1 s). Takes effect
// at the next scan's end.
void set_watch_interval(int ms);
