// The serving side of the bench: pty pairs, one thread that answers them all.
//
// Design: one thread polls every pty master and a wake pipe. Input is parsed
// into commands as it arrives; each reply is cut into timed pieces kept in a
// per-port queue (sorted by due time, so a delayed reply never blocks other
// ports, and replies on one port keep the order of their commands). The poll
// timeout is the nearest due time. Masters are non-blocking; bytes that do
// not fit in the pty wait in a per-port write buffer (POLLOUT).
#include "sim/bench.h"

#include "linespeed.h"
#include "link/commands.h"
#include "link/frame.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// A partial command that gets no further byte for this long is dropped
// (a real module's receive time-out).
constexpr auto PARTIAL_TIMEOUT = std::chrono::milliseconds(250);
constexpr auto STREAM_PERIOD = std::chrono::milliseconds(10);
constexpr std::size_t WBUF_LIMIT = 8192;  // a stream never piles up more than this
// A pty hangup discards what the client has not read yet, so a Vanish waits
// (this long at most) until the bytes sent before it have been read.
constexpr auto VANISH_DRAIN_LIMIT = std::chrono::milliseconds(1000);
constexpr auto VANISH_DRAIN_POLL = std::chrono::milliseconds(2);
// The kernel hands written bytes to the slave a little later: give them time.
constexpr auto VANISH_SETTLE = std::chrono::milliseconds(20);

// Garbage of a speed mismatch: framing errors read as high bytes and breaks.
constexpr std::uint8_t GARBAGE[] = {0xF0, 0x80, 0xFE, 0x00, 0xE0, 0xF8, 0xC0, 0xFF, 0x8C};

std::string hex(const Bytes& b, std::size_t max = 64)
{
    std::string s;
    char tmp[4];
    for (std::size_t i = 0; i < b.size() && i < max; ++i) {
        std::snprintf(tmp, sizeof tmp, i ? " %02X" : "%02X", b[i]);
        s += tmp;
    }
    if (b.size() > max)
        s += " ... (" + std::to_string(b.size()) + " bytes)";
    return s;
}

void close_fd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

Bytes framed(const Bytes& payload)
{
    Bytes buf(payload.size() + FRAME_OVERHEAD);
    std::copy(payload.begin(), payload.end(), buf.begin() + FRAME_PAYLOAD_OFFSET);
    if (!frame_build(buf.data(), payload.size()))
        return {};
    return buf;
}

struct Timed {
    enum Kind { Send, Vanish, StreamStart };
    Clock::time_point due;
    Kind kind = Send;
    Bytes bytes;
    Clock::time_point limit{};  // Vanish: wait for the client's reading until then
};

struct ModuleState {
    Module module;               // tables change with the client's writes
    std::vector<int> remaining;  // per fault rule: hits left (-1 = all)
};

struct PortState {
    Port cfg;
    int master = -1;
    int slave = -1;
    std::string slave_path;
    std::string link_made;  // the symlink this bench made, removed at the end
    Bytes inbuf;
    Clock::time_point partial_deadline{};
    Bytes wbuf;
    Clock::time_point last_write{};
    std::deque<Timed> timed;
    std::map<std::uint8_t, ModuleState> modules;
    std::vector<int> port_remaining;
    bool vanished = false;
    bool streaming = false;
    std::string stream_bytes;
    std::size_t stream_pos = 0;
    Clock::time_point next_stream{};
    Bytes received;
    unsigned speed = 0;
    std::size_t garbage_pos = 0;
};

// What a command is, once parsed.
struct Command {
    char letter = 0;
    bool addressed = false;
    bool framedForm = false;
    std::uint8_t can = 0;
    std::uint8_t table = 0;
    std::uint16_t offset = 0;
    std::uint16_t count = 0;
    Bytes data;
};

std::string describe(const Command& c)
{
    if (!c.addressed)
        return std::string(1, c.letter);
    std::string s = std::string(1, c.letter) + " can=" + std::to_string(c.can) + " table=" + std::to_string(c.table);
    if (c.letter != 'b') {
        s += " offset=" + std::to_string(c.offset) + " count=" + std::to_string(c.count);
        if (c.letter == 'w' || c.letter == 'x')
            s += " data=" + (c.data.empty() ? std::string("-") : hex(c.data, 16));
    }
    s += c.framedForm ? " framed" : " plain";
    return s;
}

bool is_query(std::uint8_t b) { return b == 'Q' || b == 'S' || b == 'F' || b == 'I'; }

// Parses an addressed payload (letter at 0). "" on success, else the problem.
std::string parse_addressed(const std::uint8_t* p, std::size_t n, bool framedForm, Command& c)
{
    c.addressed = true;
    c.framedForm = framedForm;
    c.letter = static_cast<char>(p[0]);
    if (c.letter != 'r' && c.letter != 'w' && c.letter != 'x' && c.letter != 'b') {
        char tmp[48];
        std::snprintf(tmp, sizeof tmp, "unknown command byte 0x%02X", p[0]);
        return tmp;
    }
    const std::size_t need = c.letter == 'b' ? COMMAND_BURN_PAYLOAD : COMMAND_READ_PAYLOAD;
    if (n < need)
        return std::string("'") + c.letter + "' payload of " + std::to_string(n) + " bytes is too short";
    c.can = p[1];
    c.table = p[2];
    if (c.letter == 'b') {
        if (n != need)
            return "'b' payload of " + std::to_string(n) + " bytes (3 expected)";
        return "";
    }
    c.offset = static_cast<std::uint16_t>(p[3] << 8 | p[4]);
    c.count = static_cast<std::uint16_t>(p[5] << 8 | p[6]);
    if (c.letter == 'r') {
        if (n != need)
            return "'r' payload of " + std::to_string(n) + " bytes (7 expected)";
        return "";
    }
    if (n != COMMAND_READ_PAYLOAD + c.count)
        return std::string("'") + c.letter + "' payload of " + std::to_string(n) + " bytes for count " + std::to_string(c.count);
    c.data.assign(p + 7, p + 7 + c.count);
    return "";
}

}  // namespace

std::string format_log_entry(const LogEntry& e)
{
    char head[64];
    std::snprintf(head, sizeof head, "%11.6f port %zu %7u | ", e.t, e.port, e.speed);
    std::string s = head;
    s += hex(e.bytes, 4096);
    s += " | " + e.parsed;
    if (!e.reply.empty())
        s += " | reply " + hex(e.reply, 4096);
    if (!e.note.empty())
        s += " | " + e.note;
    return s;
}

struct Bench::Impl {
    BenchConfig config;
    std::vector<PortState> ports;
    mutable std::mutex mu;
    mutable std::condition_variable cv;
    std::vector<LogEntry> log;
    std::function<void(const LogEntry&)> callback;
    std::vector<LogEntry> fresh;  // entries still to hand to the callback
    std::thread thread;
    std::atomic<bool> stopping{false};
    int wake[2] = {-1, -1};
    Clock::time_point t0 = Clock::now();
    bool started = false;

    ~Impl()
    {
        for (PortState& p : ports)
            release(p);
        close_fd(wake[0]);
        close_fd(wake[1]);
    }

    void release(PortState& p)
    {
        close_fd(p.master);
        close_fd(p.slave);
        if (!p.link_made.empty()) {
            // Remove it only if it is still ours.
            char target[4096];
            const ssize_t n = ::readlink(p.link_made.c_str(), target, sizeof target - 1);
            if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == p.slave_path)
                ::unlink(p.link_made.c_str());
            p.link_made.clear();
        }
    }

    void open_port(PortState& p)
    {
        int m = -1, s = -1;
        if (::openpty(&m, &s, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("sim: openpty failed for port " + p.cfg.name + ": " + std::strerror(errno));
        p.master = m;
        p.slave = s;
        char name[256];
        if (::ttyname_r(s, name, sizeof name) != 0)
            throw std::runtime_error("sim: ttyname of the slave of port " + p.cfg.name + ": " + std::strerror(errno));
        p.slave_path = name;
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
        if (!p.cfg.link.empty()) {
            struct stat st {};
            if (::lstat(p.cfg.link.c_str(), &st) == 0) {
                if (!S_ISLNK(st.st_mode))
                    throw std::runtime_error("sim: " + p.cfg.link + " exists and is not a symlink; not replacing it");
                ::unlink(p.cfg.link.c_str());
            }
            if (::symlink(p.slave_path.c_str(), p.cfg.link.c_str()) != 0)
                throw std::runtime_error("sim: cannot make symlink " + p.cfg.link + " -> " + p.slave_path + ": " +
                                         std::strerror(errno));
            p.link_made = p.cfg.link;
        }
    }

    double seconds(Clock::time_point now) const { return std::chrono::duration<double>(now - t0).count(); }

    // ---- log (mu held) ----
    void add_log(std::size_t port, Clock::time_point now, Bytes bytes, std::string parsed, Bytes reply = {}, std::string note = {})
    {
        LogEntry e;
        e.t = seconds(now);
        e.port = port;
        e.speed = ports[port].speed;
        e.bytes = std::move(bytes);
        e.parsed = std::move(parsed);
        e.reply = std::move(reply);
        e.note = std::move(note);
        if (callback)
            fresh.push_back(e);
        log.push_back(std::move(e));
        cv.notify_all();
    }

    // ---- replies (mu held) ----

    Clock::time_point queue_end(const PortState& p, Clock::time_point now) const
    {
        return p.timed.empty() ? now : std::max(now, p.timed.back().due);
    }

    void push_timed(PortState& p, Clock::time_point due, Timed::Kind kind, Bytes bytes = {})
    {
        Timed t;
        t.due = std::max(due, queue_end(p, due));
        t.kind = kind;
        t.bytes = std::move(bytes);
        p.timed.push_back(std::move(t));
    }

    static bool matches(const FaultRule& r, const Command& c)
    {
        if (r.command != 0 && r.command != c.letter)
            return false;
        if (r.canId >= 0 && (!c.addressed || r.canId != c.can))
            return false;
        if (r.table >= 0 && (!c.addressed || r.table != c.table))
            return false;
        return true;
    }

    // Collects the faults for a command that gets a reply, spending their
    // `times`.
    static void pick(std::vector<FaultRule>& rules, std::vector<int>& remaining, const Command& c, std::vector<Fault>& out)
    {
        for (std::size_t i = 0; i < rules.size(); ++i) {
            if (remaining[i] == 0 || !matches(rules[i], c))
                continue;
            if (remaining[i] > 0)
                --remaining[i];
            out.push_back(rules[i].fault);
        }
    }

    // Sends `reply` to command `c` on port `pi`, after its faults. Returns the
    // bytes that go out and a note for the log.
    std::pair<Bytes, std::string> answer(std::size_t pi, const Command& c, Bytes reply, bool framedReply, ModuleState* ms,
                                         Clock::time_point now)
    {
        PortState& p = ports[pi];
        std::vector<Fault> faults;
        if (ms)
            pick(ms->module.faults, ms->remaining, c, faults);
        pick(p.cfg.faults, p.port_remaining, c, faults);

        int delay = 0;
        int pieces = 1, gap = 0;
        bool trailing = false;
        int trailing_gap = 0;
        Bytes trailing_bytes;
        bool silent = false, stream = false, vanish = false;
        int vanish_count = 0;
        std::string stream_bytes;
        std::string note;
        for (const Fault& f : faults) {
            note += std::string(note.empty() ? "faults: " : ", ") + fault_kind_name(f.kind);
            switch (f.kind) {
            case FaultKind::Delay: delay += f.ms; break;
            case FaultKind::Split: pieces = std::max(1, f.pieces); gap = f.ms; break;
            case FaultKind::Trailing:
                trailing = true;
                trailing_gap = f.ms;
                trailing_bytes.assign(f.bytes.begin(), f.bytes.end());
                if (trailing_bytes.empty())
                    trailing_bytes.push_back(0xEE);
                break;
            case FaultKind::Silence: silent = true; break;
            case FaultKind::ErrorStatus: reply = framedReply ? framed({f.status}) : Bytes{f.status}; break;
            case FaultKind::Truncate:
                if (reply.size() > static_cast<std::size_t>(f.count))
                    reply.resize(static_cast<std::size_t>(f.count));
                break;
            case FaultKind::Extend: reply.insert(reply.end(), static_cast<std::size_t>(f.count), 0xEE); break;
            case FaultKind::BadCrc:
                if (framedReply && reply.size() >= 4)
                    for (std::size_t i = reply.size() - 4; i < reply.size(); ++i)
                        reply[i] = static_cast<std::uint8_t>(~reply[i]);
                break;
            case FaultKind::Stream:
                stream = true;
                stream_bytes = f.bytes.empty() ? std::string("U") : f.bytes;
                delay += f.ms;
                break;
            case FaultKind::Vanish:
                vanish = true;
                vanish_count = f.count;
                delay += f.ms;
                break;
            }
        }

        const auto start = queue_end(p, now) + std::chrono::milliseconds(delay);
        if (vanish) {
            Bytes part(reply.begin(), reply.begin() + std::min(reply.size(), static_cast<std::size_t>(vanish_count)));
            if (!part.empty())
                push_timed(p, start, Timed::Send, part);
            push_timed(p, start, Timed::Vanish);
            return {part, note};
        }
        if (silent)
            return {{}, note};
        if (stream) {
            p.stream_bytes = stream_bytes;
            push_timed(p, start, Timed::StreamStart);
            return {{}, note};
        }
        // Split into `pieces` nearly equal pieces, `gap` ms apart.
        const std::size_t n = reply.size();
        const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(pieces), std::max<std::size_t>(n, 1));
        std::size_t at = 0;
        auto due = start;
        for (std::size_t i = 0; i < k; ++i) {
            const std::size_t len = n / k + (i < n % k ? 1 : 0);
            if (len > 0 || n == 0)
                push_timed(p, due, Timed::Send, Bytes(reply.begin() + at, reply.begin() + at + len));
            at += len;
            due += std::chrono::milliseconds(gap);
        }
        Bytes sent = reply;
        if (trailing) {
            const auto tdue = queue_end(p, now) + std::chrono::milliseconds(trailing_gap);
            push_timed(p, tdue, Timed::Send, trailing_bytes);
            sent.insert(sent.end(), trailing_bytes.begin(), trailing_bytes.end());
        }
        return {sent, note};
    }

    void handle_query(std::size_t pi, std::uint8_t letter, Clock::time_point now)
    {
        PortState& p = ports[pi];
        Command c;
        c.letter = static_cast<char>(letter);
        std::optional<Bytes> reply;
        switch (letter) {
        case 'Q':
            if (p.cfg.q) {
                reply = Bytes(p.cfg.q->begin(), p.cfg.q->end());
                reply->push_back(0);
            }
            break;
        case 'S':
            if (p.cfg.s) {
                reply = Bytes(p.cfg.s->begin(), p.cfg.s->end());
                reply->push_back(0);
            }
            break;
        case 'F':
            if (p.cfg.f)
                reply = Bytes(p.cfg.f->begin(), p.cfg.f->end());
            break;
        case 'I':
            if (p.cfg.id)
                reply = Bytes{*p.cfg.id};
            break;
        }
        if (!reply) {
            add_log(pi, now, {letter}, describe(c), {}, std::string("no reply set for '") + c.letter + "'");
            return;
        }
        auto [sent, note] = answer(pi, c, std::move(*reply), false, nullptr, now);
        add_log(pi, now, {letter}, describe(c), std::move(sent), std::move(note));
    }

    void handle_addressed(std::size_t pi, Command& c, Bytes raw, Clock::time_point now)
    {
        PortState& p = ports[pi];
        auto it = p.modules.find(c.can);
        if (it == p.modules.end()) {
            add_log(pi, now, std::move(raw), describe(c), {}, "no module at CAN ID " + std::to_string(c.can));
            return;
        }
        ModuleState& ms = it->second;
        Bytes reply;
        std::string note;
        const bool fr = p.cfg.framed;
        if (c.letter == 'r') {
            const auto tab = ms.module.tables.find(c.table);
            Bytes data(c.count, 0);
            if (tab != ms.module.tables.end())
                for (std::size_t i = 0; i < c.count && c.offset + i < tab->second.size(); ++i)
                    data[i] = tab->second[c.offset + i];
            if (fr) {
                if (data.size() + 1 > FRAME_MAX_PAYLOAD) {
                    reply = framed({0x81});
                    note = "read too long for a frame";
                } else {
                    data.insert(data.begin(), 0x00);
                    reply = framed(data);
                }
            } else {
                reply = std::move(data);
            }
        } else if (c.letter == 'w' || c.letter == 'x') {
            Bytes& tab = ms.module.tables[c.table];
            if (tab.size() < static_cast<std::size_t>(c.offset) + c.data.size())
                tab.resize(static_cast<std::size_t>(c.offset) + c.data.size(), 0);
            std::copy(c.data.begin(), c.data.end(), tab.begin() + c.offset);
            reply = fr ? framed({STATUS_WRITE_OK}) : Bytes{STATUS_WRITE_OK};
        } else {  // 'b'
            reply = fr ? framed({ms.module.burnStatus}) : Bytes{ms.module.burnStatus};
        }
        auto [sent, fnote] = answer(pi, c, std::move(reply), fr, &ms, now);
        if (!fnote.empty())
            note += std::string(note.empty() ? "" : "; ") + fnote;
        add_log(pi, now, std::move(raw), describe(c), std::move(sent), std::move(note));
    }

    // Parses what has arrived on a port (mu held).
    void process(std::size_t pi, Clock::time_point now)
    {
        PortState& p = ports[pi];
        Bytes noise;
        auto flush_noise = [&] {
            if (!noise.empty())
                add_log(pi, now, std::move(noise), "noise", {}, "skipped");
            noise.clear();
        };
        std::size_t pos = 0;
        Bytes& in = p.inbuf;
        while (pos < in.size()) {
            const std::uint8_t b = in[pos];
            const std::size_t left = in.size() - pos;
            if (is_query(b)) {
                flush_noise();
                handle_query(pi, b, now);
                pos += 1;
                continue;
            }
            if (p.cfg.framed) {
                if (b > (FRAME_MAX_PAYLOAD >> 8)) {
                    noise.push_back(b);
                    ++pos;
                    continue;
                }
                if (left < 2)
                    break;  // wait for the length's second byte
                const std::size_t n = static_cast<std::size_t>(in[pos] << 8 | in[pos + 1]);
                if (n == 0 || n > FRAME_MAX_PAYLOAD) {
                    noise.push_back(b);
                    ++pos;
                    continue;
                }
                if (left < n + FRAME_OVERHEAD)
                    break;  // wait for the rest of the frame
                flush_noise();
                Bytes raw(in.begin() + pos, in.begin() + pos + n + FRAME_OVERHEAD);
                pos += n + FRAME_OVERHEAD;
                if (frame_check(raw.data(), raw.size()) == FRAME_CRC_MISMATCH) {
                    add_log(pi, now, std::move(raw), "bad frame: crc does not match", {}, "ignored");
                    continue;
                }
                Command c;
                const std::string problem = parse_addressed(raw.data() + FRAME_PAYLOAD_OFFSET, n, true, c);
                if (!problem.empty()) {
                    add_log(pi, now, std::move(raw), "bad frame: " + problem, {}, "ignored");
                    continue;
                }
                handle_addressed(pi, c, std::move(raw), now);
            } else {
                std::size_t need = 0;
                if (b == 'r')
                    need = COMMAND_READ_PAYLOAD;
                else if (b == 'b')
                    need = COMMAND_BURN_PAYLOAD;
                else if (b == 'w' || b == 'x') {
                    if (left < COMMAND_READ_PAYLOAD)
                        break;
                    need = COMMAND_READ_PAYLOAD + static_cast<std::size_t>(in[pos + 5] << 8 | in[pos + 6]);
                } else {
                    noise.push_back(b);
                    ++pos;
                    continue;
                }
                if (left < need)
                    break;
                flush_noise();
                Bytes raw(in.begin() + pos, in.begin() + pos + need);
                pos += need;
                Command c;
                parse_addressed(raw.data(), raw.size(), false, c);
                handle_addressed(pi, c, std::move(raw), now);
            }
            if (p.vanished)
                return;
        }
        flush_noise();
        in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(pos));
        if (!in.empty())
            p.partial_deadline = now + PARTIAL_TIMEOUT;
    }

    void on_input(std::size_t pi, const Bytes& bytes, Clock::time_point now)
    {
        PortState& p = ports[pi];
        p.speed = detail::line_speed_of(p.master);
        p.received.insert(p.received.end(), bytes.begin(), bytes.end());
        if (p.cfg.echo)  // the wire itself: first, whatever else happens
            p.wbuf.insert(p.wbuf.end(), bytes.begin(), bytes.end());
        if (!p.cfg.attached) {
            add_log(pi, now, bytes, "unattached");
            return;
        }
        if (p.streaming) {
            add_log(pi, now, bytes, "ignored", {}, "port is streaming");
            return;
        }
        if (p.cfg.speed != 0 && p.speed != p.cfg.speed) {
            // The module sees framing errors, not a command; whatever it was
            // parsing is lost.
            p.inbuf.clear();
            Bytes garbage;
            if (p.cfg.wrongSpeed == WrongSpeed::Garbage) {
                for (std::size_t i = 0; i < std::max<std::size_t>(2, bytes.size() * 2); ++i)
                    garbage.push_back(GARBAGE[p.garbage_pos++ % sizeof GARBAGE]);
                push_timed(p, now, Timed::Send, garbage);
            }
            add_log(pi, now, bytes, "wrong speed", garbage,
                    "module at " + std::to_string(p.cfg.speed) + ", line at " + std::to_string(p.speed));
            return;
        }
        p.inbuf.insert(p.inbuf.end(), bytes.begin(), bytes.end());
        process(pi, now);
    }

    // ---- output (serving thread) ----

    void flush(PortState& p)
    {
        while (!p.wbuf.empty() && p.master >= 0) {
            const ssize_t n = ::write(p.master, p.wbuf.data(), p.wbuf.size());
            if (n > 0) {
                p.wbuf.erase(p.wbuf.begin(), p.wbuf.begin() + n);
                p.last_write = Clock::now();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            p.wbuf.clear();  // the line is gone
            return;
        }
    }

    // Bytes waiting in the slave for the client to read.
    static int unread(const PortState& p)
    {
        int n = 0;
        if (p.slave < 0 || ::ioctl(p.slave, FIONREAD, &n) != 0)
            return 0;
        return n;
    }

    void vanish(PortState& p)
    {
        flush(p);
        release(p);
        p.vanished = true;
        p.timed.clear();
        p.wbuf.clear();
        p.inbuf.clear();
        p.streaming = false;
    }

    void run_timers(std::size_t pi, Clock::time_point now)
    {
        PortState& p = ports[pi];
        while (!p.vanished && !p.timed.empty() && p.timed.front().due <= now) {
            Timed t = std::move(p.timed.front());
            p.timed.pop_front();
            switch (t.kind) {
            case Timed::Send: p.wbuf.insert(p.wbuf.end(), t.bytes.begin(), t.bytes.end()); break;
            case Timed::Vanish:
                if (t.limit == Clock::time_point{})
                    t.limit = now + VANISH_DRAIN_LIMIT;
                flush(p);
                if (now < t.limit && (!p.wbuf.empty() || unread(p) > 0 || now - p.last_write < VANISH_SETTLE)) {
                    t.due = now + VANISH_DRAIN_POLL;
                    p.timed.push_front(std::move(t));
                    return;
                }
                vanish(p);
                break;
            case Timed::StreamStart:
                p.streaming = true;
                p.next_stream = now;
                break;
            }
        }
        if (p.streaming && now >= p.next_stream) {
            // About the line's rate: speed / 10 bytes a second.
            const unsigned speed = p.speed ? p.speed : 115200;
            const std::size_t chunk = std::max<std::size_t>(1, speed / 1000);
            if (p.wbuf.size() < WBUF_LIMIT)
                for (std::size_t i = 0; i < chunk; ++i)
                    p.wbuf.push_back(static_cast<std::uint8_t>(p.stream_bytes[p.stream_pos++ % p.stream_bytes.size()]));
            p.next_stream = now + STREAM_PERIOD;
        }
        if (!p.vanished && !p.inbuf.empty() && p.partial_deadline != Clock::time_point{} && now >= p.partial_deadline) {
            add_log(pi, now, p.inbuf, "incomplete", {}, "dropped after " +
                                                            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(PARTIAL_TIMEOUT).count()) +
                                                            " ms without the rest");
            p.inbuf.clear();
            p.partial_deadline = {};
        }
    }

    void serve()
    {
        std::vector<pollfd> fds;
        std::vector<std::size_t> which;
        std::uint8_t buf[4096];
        while (!stopping.load()) {
            fds.clear();
            which.clear();
            fds.push_back({wake[0], POLLIN, 0});
            Clock::time_point next = Clock::time_point::max();
            {
                std::lock_guard<std::mutex> lock(mu);
                for (std::size_t i = 0; i < ports.size(); ++i) {
                    PortState& p = ports[i];
                    if (p.vanished || p.master < 0)
                        continue;
                    short ev = POLLIN;
                    if (!p.wbuf.empty())
                        ev |= POLLOUT;
                    fds.push_back({p.master, ev, 0});
                    which.push_back(i);
                    if (!p.timed.empty())
                        next = std::min(next, p.timed.front().due);
                    if (p.streaming)
                        next = std::min(next, p.next_stream);
                    if (!p.inbuf.empty() && p.partial_deadline != Clock::time_point{})
                        next = std::min(next, p.partial_deadline);
                }
            }
            int timeout = -1;
            if (next != Clock::time_point::max()) {
                const auto now = Clock::now();
                if (next <= now)
                    timeout = 0;
                else
                    timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
            }
            const int rc = ::poll(fds.data(), fds.size(), timeout);
            if (rc < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN) {
                while (::read(wake[0], buf, sizeof buf) > 0) {
                }
            }
            if (stopping.load())
                break;
            const auto now = Clock::now();
            {
                std::lock_guard<std::mutex> lock(mu);
                for (std::size_t k = 1; k < fds.size(); ++k) {
                    PortState& p = ports[which[k - 1]];
                    if (p.vanished || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    Bytes got;
                    for (;;) {
                        const ssize_t n = ::read(p.master, buf, sizeof buf);
                        if (n > 0) {
                            got.insert(got.end(), buf, buf + n);
                            continue;
                        }
                        if (n < 0 && errno == EINTR)
                            continue;
                        break;  // EAGAIN, or EIO while no slave is open
                    }
                    if (!got.empty())
                        on_input(which[k - 1], got, now);
                }
                for (std::size_t i = 0; i < ports.size(); ++i) {
                    if (ports[i].vanished)
                        continue;
                    run_timers(i, now);
                    if (!ports[i].vanished)
                        flush(ports[i]);
                }
            }
            deliver();
        }
    }

    void deliver()
    {
        std::vector<LogEntry> batch;
        {
            std::lock_guard<std::mutex> lock(mu);
            batch.swap(fresh);
        }
        for (const LogEntry& e : batch)
            if (callback)
                callback(e);
    }
};

Bench::Bench(BenchConfig config) : impl_(std::make_unique<Impl>())
{
    impl_->config = std::move(config);
    if (::pipe(impl_->wake) != 0)
        throw std::runtime_error(std::string("sim: pipe: ") + std::strerror(errno));
    for (int fd : impl_->wake) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    impl_->ports.resize(impl_->config.ports.size());
    for (std::size_t i = 0; i < impl_->config.ports.size(); ++i) {
        PortState& p = impl_->ports[i];
        p.cfg = impl_->config.ports[i];
        p.port_remaining.clear();
        for (const FaultRule& r : p.cfg.faults)
            p.port_remaining.push_back(r.times);
        for (const Module& m : p.cfg.modules) {
            ModuleState ms;
            ms.module = m;
            for (const FaultRule& r : m.faults)
                ms.remaining.push_back(r.times);
            p.modules[m.canId] = std::move(ms);
        }
        impl_->open_port(p);
    }
}

Bench::~Bench()
{
    stop();
}

void Bench::start()
{
    if (impl_->thread.joinable())
        return;
    if (!impl_->started) {
        impl_->t0 = Clock::now();
        impl_->started = true;
    }
    impl_->stopping = false;
    impl_->thread = std::thread([this] { impl_->serve(); });
}

void Bench::stop()
{
    if (!impl_ || !impl_->thread.joinable())
        return;
    impl_->stopping = true;
    const std::uint8_t b = 1;
    while (::write(impl_->wake[1], &b, 1) < 0 && errno == EINTR) {
    }
    impl_->thread.join();
    impl_->deliver();
}

std::size_t Bench::port_count() const { return impl_->ports.size(); }

std::string Bench::slave_path(std::size_t port) const { return impl_->ports.at(port).slave_path; }

const BenchConfig& Bench::config() const { return impl_->config; }

std::vector<LogEntry> Bench::log() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->log;
}

std::vector<std::uint8_t> Bench::received(std::size_t port) const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->ports.at(port).received;
}

void Bench::clear_log()
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->log.clear();
    for (PortState& p : impl_->ports)
        p.received.clear();
}

bool Bench::wait_for_log(std::size_t count, int timeout_ms) const
{
    std::unique_lock<std::mutex> lock(impl_->mu);
    return impl_->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return impl_->log.size() >= count; });
}

std::vector<std::uint8_t> Bench::table(std::size_t port, std::uint8_t canId, int table) const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    const PortState& p = impl_->ports.at(port);
    const auto m = p.modules.find(canId);
    if (m == p.modules.end())
        return {};
    const auto t = m->second.module.tables.find(table);
    if (t == m->second.module.tables.end())
        return {};
    return t->second;
}

void Bench::set_log_callback(std::function<void(const LogEntry&)> callback)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->callback = std::move(callback);
}

unsigned Bench::line_speed(std::size_t port) const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    const PortState& p = impl_->ports.at(port);
    return p.master >= 0 ? detail::line_speed_of(p.master) : p.speed;
}

bool Bench::vanished(std::size_t port) const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->ports.at(port).vanished;
}

}  // namespace sim
