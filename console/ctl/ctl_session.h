// One run of sondexctl from the scan to the summary: scans the ports it
// needs, plans each module's change, asks once, runs the changes and
// reports them. The station (--watch) is ctl_station.h.
#pragma once

#include "ctl_command_line.h"
#include "ctl_plan.h"
#include "ctl_runner.h"

#include "portsource.h"

#include <QList>
#include <QString>

namespace ctl {

// The ports of the command line: what is scanned, and each --port target.
struct PortsToScan {
    QList<PortEntry> scan;       // each device once
    QList<PortChoice> choices;   // one per --port, in order
    QList<PortEntry> listed;     // the system's list, when it was read
    // The --port text of each port the system does not list, by location:
    // the tools are given it as it was written.
    QList<QPair<QString, QString>> given;
};
PortsToScan ports_to_scan(const Options& options);

// The port name that the tools get as their first argument: the name the
// system lists, or the path as given for a port it does not list.
QString tool_port(const PortsToScan& ports, const PortEntry& port);

// The question asked before acting, with the modules listed under it.
std::string question_text(const Options& options, const QList<Job>& acting);

// Needs a QCoreApplication. Returns the exit code.
int run_session(const Options& options, const StepFunction& step);

}  // namespace ctl
