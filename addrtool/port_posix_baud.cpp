// Kept apart from port_posix.cpp: the kernel's termios2 headers cannot be
// included together with the C library's <termios.h>.
#include "addrtool/port_posix_baud.h"

#if defined(__linux__)

#include <asm/termbits.h>
#include <sys/ioctl.h>

int posix_set_custom_baud(int fd, unsigned baud)
{
    struct termios2 tio;
    if (ioctl(fd, TCGETS2, &tio) < 0)
        return -1;
    tio.c_cflag &= ~(tcflag_t)(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &tio) < 0 ? -1 : 0;
}

#else

int posix_set_custom_baud(int, unsigned)
{
    return -1;
}

#endif
