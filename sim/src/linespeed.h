#pragma once

namespace sim::detail {

// Line speed in baud set on the tty that `fd` (a pty master) drives; 0 if
// it cannot be read.
unsigned line_speed_of(int fd);

}  // namespace sim::detail
