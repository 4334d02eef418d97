// sondexctl update FILE --model MODEL --watch: the station. Every module of
// the model on each port that is plugged in (as sondex-scan --watch sees
// ports come) is updated once and reported as a one-shot run reports it.
// After its update the port is probed again and the module's new signature
// reported; a module that answers with a signature that this run's updates
// left behind is done already and is not updated again. While a port's
// update or its probe after it runs, the watch leaves that port alone: a
// module that restarts takes its port away and brings it back, and the
// probe waits for it. Ends on SIGINT, SIGTERM or SIGHUP once the running
// updates have finished.
#pragma once

#include "ctl_command_line.h"
#include "ctl_runner.h"

#include "portwatcher.h"
#include "probe.h"

namespace ctl {

// How long the probe after an update waits for its port and module.
constexpr int REPROBE_WAIT_MS = 20000;
constexpr int REPROBE_RETRY_MS = 250;

// Wraps `step`: after an update that went through, the module's port is
// probed again until the module answers (at most REPROBE_WAIT_MS), and its
// signature goes into the end.
StepFunction reprobing_step(const StepFunction& step, const ProbeOptions& probe);

// Needs a QCoreApplication. `source` gives the ports there now (default:
// the --port names, or every listed port). Returns the exit code: 0 once
// stopped, 1 when the output failed, 2 when not confirmed.
int run_station(const Options& options, const StepFunction& step, WatchSource source = {});

}  // namespace ctl
