// One module's change, run to its end on the calling thread (the worker of
// its port): the adapter's baud rate and the pressure switch through the
// exchanges of actions/ (the port and its lock held from the open to the
// close), the firmware update and the CAN ID change through their tools.
#pragma once

#include "ctl_command_line.h"
#include "ctl_runner.h"

namespace ctl {

// The step function of the command line's command. With `reprobe`, an
// update that went through is followed by a probe of its port (a module
// that restarts may take its port away for a while) and the end carries the
// module's new signature.
StepFunction change_step(const Options& options);

}  // namespace ctl
