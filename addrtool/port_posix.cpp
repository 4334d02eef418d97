// Serial port backend on POSIX termios.
//
// The port is opened non-blocking and exclusive; reads and writes wait with
// poll() up to the same total time-outs as on Windows. Messages name the
// device path.
#include "addrtool/port.h"

#include "addrtool/port_posix_baud.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

int port_fd = -1;

// Total time-outs in milliseconds: constant plus one per byte.
constexpr long long READ_TOTAL_CONSTANT_MS = 250;
constexpr long long WRITE_TOTAL_CONSTANT_MS = 25;

struct StandardRate {
    unsigned baud;
    speed_t code;
};

// Rates that cfsetspeed takes; any other goes through posix_set_custom_baud.
const StandardRate STANDARD_RATES[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000},
    {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
#endif
};

long long now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Waits for `events` on the port until `deadline`: 1 ready, 0 time-out,
// -1 failure.
int wait_ready(short events, long long deadline)
{
    for (;;) {
        long long left = deadline - now_ms();
        if (left <= 0)
            return 0;
        pollfd p = {port_fd, events, 0};
        int r = poll(&p, 1, (int)left);
        if (r >= 0)
            return r > 0 ? 1 : 0;
        if (errno != EINTR)
            return -1;
    }
}

const StandardRate* standard_rate(unsigned baud)
{
    for (const StandardRate& r : STANDARD_RATES)
        if (r.baud == baud)
            return &r;
    return nullptr;
}

// Raw 8N1, no XON/XOFF, no RTS/CTS, receiver on, modem lines ignored, at
// `baud`. Returns 0, or -1 if the driver refuses.
int apply_line_settings(termios* tio, unsigned baud)
{
    cfmakeraw(tio);
    tio->c_cflag &= ~(tcflag_t)(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio->c_cflag |= CS8 | CLOCAL | CREAD;
    tio->c_iflag &= ~(tcflag_t)(IXON | IXOFF | IXANY);
    // With O_NONBLOCK, VMIN 1 makes an empty read fail with EAGAIN, so that
    // a read of 0 bytes can only mean a hung-up line.
    tio->c_cc[VMIN] = 1;
    tio->c_cc[VTIME] = 0;
    if (baud == 0)
        return -1;
    const StandardRate* rate = standard_rate(baud);
    if (rate && cfsetspeed(tio, rate->code) < 0)
        return -1;
    if (tcsetattr(port_fd, TCSANOW, tio) < 0)
        return -1;
    return rate ? 0 : posix_set_custom_baud(port_fd, baud);
}

// A pty keeps its exclusive flag for as long as its master is open, past
// the end of this process; so the flag is cleared on every way out.
void release_exclusive()
{
    if (port_fd >= 0)
        (void)ioctl(port_fd, TIOCNXCL);
}

int fail_configure()
{
    release_exclusive();
    close(port_fd);
    port_fd = -1;
    return -1;
}

}  // namespace

PortStyle port_style()
{
    return PORT_STYLE_POSIX;
}

int port_configure(const PortSpec& port, unsigned baud, const char* speed)
{
    const char* name = port.name.c_str();

    // The line that scripts know, then why.
    port_fd = open(port.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port_fd < 0) {
        std::fprintf(stderr, "Can't open serial port %s\n%s\n", name, std::strerror(errno));
        return -1;
    }
    if (ioctl(port_fd, TIOCEXCL) < 0) {
        std::fprintf(stderr, "Can't open serial port %s\n%s\n", name, std::strerror(errno));
        return fail_configure();
    }
    // Error exits end the process without closing the port.
    static const bool registered = std::atexit(release_exclusive) == 0;
    (void)registered;
    // Opening raises DTR; drop it at once. A line without modem control
    // (a pty) refuses, which does no harm.
    int dtr = TIOCM_DTR;
    (void)ioctl(port_fd, TIOCMBIC, &dtr);
    tcflush(port_fd, TCIFLUSH);

    termios tio;
    if (tcgetattr(port_fd, &tio) < 0) {
        std::fprintf(stderr, "Error getting serial port state %s\n", name);
        return fail_configure();
    }
    if (apply_line_settings(&tio, baud) < 0) {
        std::fprintf(stderr, "Can't setup serial port (%s @ %s)\n", name, speed);
        return fail_configure();
    }
    return 1;
}

int port_write(const std::uint8_t* data, int n)
{
    if (port_fd < 0)
        return -1;
    const long long deadline = now_ms() + WRITE_TOTAL_CONSTANT_MS + n;
    int done = 0;
    while (done < n) {
        ssize_t w = write(port_fd, data + done, (size_t)(n - done));
        if (w > 0) {
            done += (int)w;
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN)
            return done ? done : -1;
        int ready = wait_ready(POLLOUT, deadline);
        if (ready < 0)
            return done ? done : -1;
        if (ready == 0)
            break;
    }
    return done;
}

int port_read(std::uint8_t* buffer, int n)
{
    if (port_fd < 0)
        return -1;
    const long long deadline = now_ms() + READ_TOTAL_CONSTANT_MS + n;
    int got = 0;
    while (got < n) {
        ssize_t r = read(port_fd, buffer + got, (size_t)(n - got));
        if (r > 0) {
            got += (int)r;
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        // 0 is a hung-up line; anything but "no data yet" is a failure.
        if (r == 0 || errno != EAGAIN)
            return got ? got : -1;
        int ready = wait_ready(POLLIN, deadline);
        if (ready < 0)
            return got ? got : -1;
        if (ready == 0)
            break;
    }
    return got;
}

void port_purge()
{
    if (port_fd < 0)
        return;
    while (tcdrain(port_fd) < 0 && errno == EINTR) {
    }
    tcflush(port_fd, TCIFLUSH);
}

int port_close()
{
    if (port_fd < 0)
        return -1;
    release_exclusive();
    int r = close(port_fd);
    port_fd = -1;
    return r < 0 ? -1 : 0;
}
