/*
 * Talks to a serial device through a non-blocking descriptor and does its waiting for input in
 * poll(), so that each read has a time limit. The constructor leaves the descriptor at -1 when the
 * open fails, so ok() has to be checked before anything is sent or read. read_n() and hung_up()
 * count down to one fixed deadline, while read_pieces() starts a new wait after each read, and
 * read_reply() joins those pieces. Bytes taken by one call are gone for the next.
 */
#include "rawclient.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {

namespace {

using Clock = std::chrono::steady_clock;

// termios takes its own constants, not plain numbers. The two highest rates exist only where the
// platform defines them; elsewhere they end in the exception like any unknown rate.
speed_t speed_constant(unsigned speed)
{
    switch (speed) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
#ifdef B500000
    case 500000: return B500000;
#endif
#ifdef B1000000
    case 1000000: return B1000000;
#endif
    default: throw std::invalid_argument("RawClient: no termios constant for " + std::to_string(speed));
    }
}

// Never negative, because poll() takes a negative time-out as "wait for ever". A deadline 40 ms in
// the past gives 0, and so does one less than a millisecond ahead.
int ms_left(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string hex(const Bytes& b)
{
    std::string s;
    char tmp[4];
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Four bytes hold a space, two digits and the closing NUL. 4B and 42 become "4B 42".
        std::snprintf(tmp, sizeof tmp, i ? " %02X" : "%02X", b[i]);
        s += tmp;
    }
    return s;
}

Bytes concat(const std::vector<Piece>& pieces)
{
    Bytes all;
    for (const Piece& p : pieces)
        all.insert(all.end(), p.bytes.begin(), p.bytes.end());
    return all;
}

RawClient::RawClient(const std::string& path, unsigned speed)
{
    // O_NOCTTY keeps the device from becoming the process's controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    set_speed(speed);
}

RawClient::~RawClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void RawClient::set_speed(unsigned speed)
{
    termios t{};
    ::tcgetattr(fd_, &t);
    ::cfmakeraw(&t);
    // Modem control lines are ignored, so the port works without a carrier signal.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    // With software flow control on, the bytes 0x11 and 0x13 would be swallowed as signals instead
    // of passing as data.
    t.c_iflag &= ~(IXON | IXOFF);
    ::cfsetispeed(&t, speed_constant(speed));
    ::cfsetospeed(&t, speed_constant(speed));
    ::tcsetattr(fd_, TCSANOW, &t);
}

void RawClient::send(const Bytes& b)
{
    std::size_t at = 0;
    while (at < b.size()) {
        // A write may take only part: if 6 of 10 bytes go out, the next one starts at the seventh.
        const ssize_t n = ::write(fd_, b.data() + at, b.size() - at);
        if (n > 0)
            at += static_cast<std::size_t>(n);
        else
            ::usleep(1000);
    }
}

Bytes RawClient::read_n(std::size_t n, int timeout_ms)
{
    Bytes out;
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::uint8_t buf[4096];
    while (out.size() < n) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms_left(until)) <= 0)
            break;
        // Never asks for more than is still missing, so later bytes stay queued for the next call.
        // For n = 5000 the limits are 4096 and, after a full read, 904.
        const ssize_t got = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
        if (got <= 0)
            break;
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

std::vector<Piece> RawClient::read_pieces(int first_ms, int gap_ms, int merge_ms)
{
    std::vector<Piece> pieces;
    const auto start = Clock::now();
    Clock::time_point last{};
    std::uint8_t buf[4096];
    int wait = first_ms;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0)
            break;
        const ssize_t got = ::read(fd_, buf, sizeof buf);
        if (got <= 0)
            break;
        const auto now = Clock::now();
        // The gap is measured from the last read, not from the start of the piece. With merge_ms
        // at 5, reads at 0, 4 and 8 ms form one piece that keeps the time of the first.
        if (!pieces.empty() && now - last < std::chrono::milliseconds(merge_ms)) {
            pieces.back().bytes.insert(pieces.back().bytes.end(), buf, buf + got);
        } else {
            Piece piece;
            piece.t = std::chrono::duration<double>(now - start).count();
            piece.bytes.assign(buf, buf + got);
            pieces.push_back(std::move(piece));
        }
        last = now;
        wait = gap_ms;
    }
    return pieces;
}

Bytes RawClient::read_reply(int first_ms, int gap_ms)
{
    return concat(read_pieces(first_ms, gap_ms));
}

// Bytes that arrive while waiting are read and dropped. A hang-up reported by poll() counts at
// once, even with bytes still unread.
bool RawClient::hung_up(int timeout_ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::uint8_t buf[256];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int rc = ::poll(&p, 1, ms_left(until));
        if (rc <= 0)
            return false;
        if (p.revents & (POLLHUP | POLLERR))
            return true;
        const ssize_t got = ::read(fd_, buf, sizeof buf);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return true;
    }
}

}  // namespace simtest
