// The speed a client has set on a pty slave, read through the master.
//
// On Linux the termios ioctls on a pty master act on the slave's termios.
// TCGETS2 (struct termios2) gives the rate in c_ospeed for every rate,
// standard (the kernel fills it in for Bxxx requests too) or not (BOTHER).
// This lives in a file of its own: <asm/termbits.h> cannot be included
// together with <termios.h>.
#include "linespeed.h"

#if defined(__linux__)
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace sim::detail {

unsigned line_speed_of(int fd)
{
    struct termios2 t2 {};
    if (ioctl(fd, TCGETS2, &t2) != 0)
        return 0;
    return t2.c_ospeed;
}

}  // namespace sim::detail

#else
#include <termios.h>

namespace sim::detail {

unsigned line_speed_of(int fd)
{
    struct termios t {};
    if (tcgetattr(fd, &t) != 0)
        return 0;
    const speed_t s = cfgetospeed(&t);
    switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
#ifdef B57600
    case B57600: return 57600;
#endif
#ifdef B115200
    case B115200: return 115200;
#endif
#ifdef B230400
    case B230400: return 230400;
#endif
    default: return static_cast<unsigned>(s);  // BSDs: the speed is the number itself
    }
}

}  // namespace sim::detail
#endif
