// The transport of the bench.
//
// One thread polls every pty master and a wake pipe. Each reply is a set of
// timed pieces in a per-port queue (sorted by due time, so a delayed reply
// never blocks other ports, and replies on one port keep the order of their
// commands). The poll timeout is the nearest due time. Masters are
// non-blocking; bytes that do not fit in the pty wait in a per-port write
// buffer (POLLOUT).
#include "transport.h"

#include "linespeed.h"
#include "sim/quote.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim::detail {

namespace {

constexpr auto STREAM_PERIOD = std::chrono::milliseconds(10);
constexpr std::size_t WBUF_LIMIT = 8192;  // a stream never piles up more than this
// A pty hangup discards what the client has not read yet, so a Vanish waits
// (this long at most) until the bytes sent before it have been read.
constexpr auto VANISH_DRAIN_LIMIT = std::chrono::milliseconds(1000);
constexpr auto VANISH_DRAIN_POLL = std::chrono::milliseconds(2);
// The kernel hands written bytes to the slave a little later: give them time.
constexpr auto VANISH_SETTLE = std::chrono::milliseconds(20);

void close_fd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

std::string link_target(const std::string& link)
{
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

// Whether the symlink `link` is one that an earlier run of the simulator
// made and could not remove (it was killed): it points to a pty slave,
// /dev/pts/N, and that pty is gone, or has just been handed out again to
// this very port. Either way nothing else uses it. A link anywhere else, or
// to a pty that is open, belongs to someone else.
bool left_by_earlier_run(const std::string& link, const std::string& slave_path)
{
    const std::string target = link_target(link);
    const std::string pts = "/dev/pts/";
    if (target.size() <= pts.size() || target.compare(0, pts.size(), pts) != 0 ||
        target.find_first_not_of("0123456789", pts.size()) != std::string::npos)
        return false;
    if (target == slave_path)
        return true;
    struct stat st {};
    return ::stat(target.c_str(), &st) != 0 && errno == ENOENT;
}

void push_timed(PtyLine& line, Clock::time_point due, Piece::Kind kind, Bytes bytes = {})
{
    Timed t;
    t.due = std::max(due, queue_end(line, due));
    t.kind = kind;
    t.bytes = std::move(bytes);
    line.timed.push_back(std::move(t));
}

void flush(PtyLine& line)
{
    while (!line.wbuf.empty() && line.master >= 0) {
        const ssize_t n = ::write(line.master, line.wbuf.data(), line.wbuf.size());
        if (n > 0) {
            line.wbuf.erase(line.wbuf.begin(), line.wbuf.begin() + n);
            line.last_write = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        line.wbuf.clear();  // the line is gone
        return;
    }
}

// Bytes waiting in the slave for the client to read.
int unread(const PtyLine& line)
{
    int n = 0;
    if (line.slave < 0 || ::ioctl(line.slave, FIONREAD, &n) != 0)
        return 0;
    return n;
}

void vanish(PtyLine& line)
{
    flush(line);
    release_line(line);
    line.vanished = true;
    line.timed.clear();
    line.wbuf.clear();
    line.streaming = false;
}

void run_timers(PtyLine& line, Clock::time_point now)
{
    while (!line.vanished && !line.timed.empty() && line.timed.front().due <= now) {
        Timed t = std::move(line.timed.front());
        line.timed.pop_front();
        switch (t.kind) {
        case Piece::Send: line.wbuf.insert(line.wbuf.end(), t.bytes.begin(), t.bytes.end()); break;
        case Piece::Vanish:
            if (t.limit == Clock::time_point{})
                t.limit = now + VANISH_DRAIN_LIMIT;
            flush(line);
            if (now < t.limit && (!line.wbuf.empty() || unread(line) > 0 || now - line.last_write < VANISH_SETTLE)) {
                t.due = now + VANISH_DRAIN_POLL;
                line.timed.push_front(std::move(t));
                return;
            }
            vanish(line);
            break;
        case Piece::StreamStart:
            line.streaming = true;
            line.next_stream = now;
            break;
        }
    }
    if (line.streaming && now >= line.next_stream) {
        // About the line's rate: speed / 10 bytes a second.
        const unsigned speed = line.speed ? line.speed : 115200;
        const std::size_t chunk = std::max<std::size_t>(1, speed / 1000);
        if (line.wbuf.size() < WBUF_LIMIT)
            for (std::size_t i = 0; i < chunk; ++i)
                line.wbuf.push_back(static_cast<std::uint8_t>(line.stream_bytes[line.stream_pos++ % line.stream_bytes.size()]));
        line.next_stream = now + STREAM_PERIOD;
    }
}

// Milliseconds until `next` for poll(): -1 for never, at most INT_MAX (a
// delay of weeks does not fit an int).
int poll_timeout(Clock::time_point next)
{
    if (next == Clock::time_point::max())
        return -1;
    const auto now = Clock::now();
    if (next <= now)
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

}  // namespace

void open_line(PtyLine& line, const std::string& port_name, const std::string& link)
{
    int m = -1, s = -1;
    if (::openpty(&m, &s, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("sim: openpty failed for port " + quote_text(port_name) + ": " + std::strerror(errno));
    line.master = m;
    line.slave = s;
    char name[256];
    if (::ttyname_r(s, name, sizeof name) != 0)
        throw std::runtime_error("sim: ttyname of the slave of port " + quote_text(port_name) + ": " + std::strerror(errno));
    line.slave_path = name;
    // The termios of a pty master is the slave's: raw, 8N1, 115200 until
    // the client sets its own.
    termios t{};
    if (::tcgetattr(m, &t) == 0) {
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&t, B115200);
        ::cfsetospeed(&t, B115200);
        ::tcsetattr(m, TCSANOW, &t);
    }
    ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
    ::fcntl(m, F_SETFD, FD_CLOEXEC);
    ::fcntl(s, F_SETFD, FD_CLOEXEC);
    if (!link.empty()) {
        struct stat st {};
        if (::lstat(link.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode))
                throw std::runtime_error("sim: " + quote_text(link) + " exists and is not a symlink; not replacing it");
            if (!left_by_earlier_run(link, line.slave_path))
                throw std::runtime_error("sim: " + quote_text(link) + " exists (a symlink to " + quote_text(link_target(link)) +
                                         "); not replacing it");
            ::unlink(link.c_str());
        }
        if (::symlink(line.slave_path.c_str(), link.c_str()) != 0)
            throw std::runtime_error("sim: cannot make symlink " + quote_text(link) + " -> " + line.slave_path + ": " +
                                     std::strerror(errno));
        line.link_made = link;
    }
}

void release_line(PtyLine& line)
{
    close_fd(line.master);
    close_fd(line.slave);
    if (!line.link_made.empty()) {
        // Remove it only if it is still ours.
        char target[4096];
        const ssize_t n = ::readlink(line.link_made.c_str(), target, sizeof target - 1);
        if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == line.slave_path)
            ::unlink(line.link_made.c_str());
        line.link_made.clear();
    }
}

Clock::time_point queue_end(const PtyLine& line, Clock::time_point now)
{
    return line.timed.empty() ? now : std::max(now, line.timed.back().due);
}

void queue_plan(PtyLine& line, Clock::time_point base, const ReplyPlan& plan)
{
    for (const Piece& piece : plan.pieces) {
        if (piece.kind == Piece::StreamStart)
            line.stream_bytes = plan.streamBytes;
        push_timed(line, base + std::chrono::milliseconds(piece.at_ms), piece.kind, piece.bytes);
    }
}

void queue_send(PtyLine& line, Clock::time_point due, Bytes bytes)
{
    push_timed(line, due, Piece::Send, std::move(bytes));
}

void serve(std::vector<PtyLine*> const& lines, std::mutex& mu, Client& client, const std::atomic<bool>& stopping,
           int wake_fd)
{
    std::vector<pollfd> fds;
    std::vector<std::size_t> which;
    std::uint8_t buf[4096];
    while (!stopping.load()) {
        fds.clear();
        which.clear();
        fds.push_back({wake_fd, POLLIN, 0});
        Clock::time_point next = Clock::time_point::max();
        {
            std::lock_guard<std::mutex> lock(mu);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                PtyLine& l = *lines[i];
                if (l.vanished || l.master < 0)
                    continue;
                short ev = POLLIN;
                if (!l.wbuf.empty())
                    ev |= POLLOUT;
                fds.push_back({l.master, ev, 0});
                which.push_back(i);
                if (!l.timed.empty())
                    next = std::min(next, l.timed.front().due);
                if (l.streaming)
                    next = std::min(next, l.next_stream);
                next = std::min(next, client.next_deadline(i));
            }
        }
        const int rc = ::poll(fds.data(), fds.size(), poll_timeout(next));
        if (rc < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            while (::read(wake_fd, buf, sizeof buf) > 0) {
            }
        }
        if (stopping.load())
            break;
        const auto now = Clock::now();
        {
            std::lock_guard<std::mutex> lock(mu);
            for (std::size_t k = 1; k < fds.size(); ++k) {
                PtyLine& l = *lines[which[k - 1]];
                if (l.vanished || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                Bytes got;
                for (;;) {
                    const ssize_t n = ::read(l.master, buf, sizeof buf);
                    if (n > 0) {
                        got.insert(got.end(), buf, buf + n);
                        continue;
                    }
                    if (n < 0 && errno == EINTR)
                        continue;
                    break;  // EAGAIN, or EIO while no slave is open
                }
                if (!got.empty()) {
                    l.speed = line_speed_of(l.master);
                    client.on_input(which[k - 1], got, now);
                }
            }
            for (std::size_t i = 0; i < lines.size(); ++i) {
                PtyLine& l = *lines[i];
                if (l.vanished)
                    continue;
                run_timers(l, now);
                if (!l.vanished)
                    client.on_time(i, now);
                if (!l.vanished)
                    flush(l);
            }
        }
        client.after_round();
    }
}

}  // namespace sim::detail
