// Line speeds outside the standard termios list (Linux termios2, BOTHER).
#pragma once

// Sets both directions of the open tty `fd` to `baud`. Returns 0 on success,
// -1 if the driver refuses or the platform has no such call.
int posix_set_custom_baud(int fd, unsigned baud);
