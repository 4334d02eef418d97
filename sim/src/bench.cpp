// The bench: its ports, what each simulated module answers, and the log of
// every command. The parts live in files of their own: the transport (ptys,
// poll loop, timed queue), the protocol (bytes to commands), the module
// (command to reply) and the faults (reply to timed pieces); this file joins
// them and keeps the log.
#include "sim/bench.h"
#include "sim/quote.h"

#include "faults.h"
#include "linespeed.h"
#include "module.h"
#include "protocol.h"
#include "transport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace sim {

using detail::Bytes;
using detail::Clock;
using detail::Command;

namespace {

// A partial command that gets no further byte for this long is dropped
// (a real module's receive time-out).
constexpr auto PARTIAL_TIMEOUT = std::chrono::milliseconds(250);

// Garbage of a speed mismatch: framing errors read as high bytes and breaks.
constexpr std::uint8_t GARBAGE[] = {0xF0, 0x80, 0xFE, 0x00, 0xE0, 0xF8, 0xC0, 0xFF, 0x8C};

// Resetting to -1 makes a second call harmless and lets the destructor run on descriptors that
// were never opened.
void close_fd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

struct ModuleState {
    Module module;               // tables change with the client's writes
    // Runs parallel to module.faults by index, so the two must keep the same length and order.
    std::vector<int> remaining;  // per fault rule: hits left (-1 = all)
};

// cfg stays as configured; the modules map holds the working copies that commands act on, so
// current memory must be read from there and not from cfg.modules.
struct PortState {
    Port cfg;
    detail::PtyLine line;
    Bytes inbuf;  // the start of a command still to complete
    // The default value, the clock's epoch, means that no deadline is set.
    Clock::time_point partial_deadline{};
    std::map<std::uint8_t, ModuleState> modules;
    std::vector<int> port_remaining;
    Bytes received;
    // Runs on from one burst to the next, so successive bursts continue through the pattern
    // instead of repeating its start.
    std::size_t garbage_pos = 0;
};

}  // namespace

// Reply and note are left out together with their separators when empty, so a line without either
// ends after the parsed form.
std::string format_log_entry(const LogEntry& e)
{
    char head[64];
    std::snprintf(head, sizeof head, "%11.6f port %zu %7u | ", e.t, e.port, e.speed);
    std::string s = head;
    s += detail::hex(e.bytes, 4096);
    s += " | " + e.parsed;
    if (!e.reply.empty())
        s += " | reply " + detail::hex(e.reply, 4096);
    if (!e.note.empty())
        s += " | " + e.note;
    return s;
}

// The serving thread runs detail::serve with this object as its client: input becomes commands,
// commands become queued replies and log entries. mu guards the port states, the log and fresh
// against the public methods of Bench, which other threads call meanwhile.
struct Bench::Impl : detail::Client {
    BenchConfig config;
    std::vector<PortState> ports;
    mutable std::mutex mu;
    mutable std::condition_variable cv;
    std::vector<LogEntry> log;
    std::function<void(const LogEntry&)> callback;
    std::vector<LogEntry> fresh;  // entries still to hand to the callback
    std::thread thread;
    std::atomic<bool> stopping{false};
    // stop() writes to end 1; end 0 goes to the serving loop, which could otherwise sleep on with
    // no port active.
    int wake[2] = {-1, -1};
    Clock::time_point t0 = Clock::now();
    bool started = false;
    bool keepLog = true;

    // Also runs when the Bench constructor throws half-way, because impl_ is complete by then.
    // release_line is therefore also handed lines that were never opened.
    ~Impl() override
    {
        for (PortState& p : ports)
            detail::release_line(p.line);
        close_fd(wake[0]);
        close_fd(wake[1]);
    }

    double seconds(Clock::time_point now) const { return std::chrono::duration<double>(now - t0).count(); }

    // ---- log (mu held) ----
    void add_log(std::size_t port, Clock::time_point now, Bytes bytes, std::string parsed, Bytes reply = {}, std::string note = {})
    {
        LogEntry e;
        e.t = seconds(now);
        e.port = port;
        e.speed = ports[port].line.speed;
        e.bytes = std::move(bytes);
        e.parsed = std::move(parsed);
        e.reply = std::move(reply);
        e.note = std::move(note);
        // The copy for the callback has to come before the move into the log, which empties e.
        if (callback)
            fresh.push_back(e);
        if (keepLog)
            log.push_back(std::move(e));
        cv.notify_all();
    }

    // ---- replies (mu held) ----

    // Queues `reply` to command `c` on port `pi`, after its faults. Returns
    // the bytes that go out and a note for the log.
    std::pair<Bytes, std::string> answer(std::size_t pi, const Command& c, Bytes reply, bool framedReply, ModuleState* ms,
                                         Clock::time_point now)
    {
        PortState& p = ports[pi];
        std::vector<Fault> faults;
        // Queries pass a null ms, so rules listed under a module apply to addressed commands only.
        if (ms)
            detail::pick_faults(ms->module.faults, ms->remaining, c, faults);
        detail::pick_faults(p.cfg.faults, p.port_remaining, c, faults);
        detail::ReplyPlan plan = detail::plan_reply(faults, std::move(reply), framedReply);
        detail::queue_plan(p.line, detail::queue_end(p.line, now), plan);
        return {std::move(plan.sent), std::move(plan.note)};
    }

    void handle_query(std::size_t pi, std::uint8_t letter, Clock::time_point now)
    {
        PortState& p = ports[pi];
        Command c;
        c.letter = static_cast<char>(letter);
        std::optional<Bytes> reply = detail::query_reply(p.cfg, c.letter);
        // Returning before answer() keeps the fault rules out of it, so an unanswered query uses
        // up none of their hits.
        if (!reply) {
            add_log(pi, now, {letter}, describe(c), {}, std::string("no reply set for '") + c.letter + "'");
            return;
        }
        auto [sent, note] = answer(pi, c, std::move(*reply), false, nullptr, now);
        add_log(pi, now, {letter}, describe(c), std::move(sent), std::move(note));
    }

    void handle_addressed(std::size_t pi, const Command& c, Bytes raw, Clock::time_point now)
    {
        PortState& p = ports[pi];
        auto it = p.modules.find(c.can);
        if (it == p.modules.end()) {
            add_log(pi, now, std::move(raw), describe(c), {}, "no module at CAN ID " + std::to_string(c.can));
            return;
        }
        ModuleState& ms = it->second;
        // The command acts on the module before any fault is picked, so a write whose reply is
        // then silenced has still changed the table.
        detail::ModuleReply reply = detail::module_reply(ms.module, c, p.cfg.framed);
        std::string note = std::move(reply.note);
        auto [sent, fnote] = answer(pi, c, std::move(reply.bytes), p.cfg.framed, &ms, now);
        if (!fnote.empty())
            note += std::string(note.empty() ? "" : "; ") + fnote;
        add_log(pi, now, std::move(raw), describe(c), std::move(sent), std::move(note));
    }

    // Parses what has arrived on a port (mu held).
    void process(std::size_t pi, Clock::time_point now)
    {
        PortState& p = ports[pi];
        Bytes noise;
        // Gathers neighbouring skipped bytes into one entry. It runs before each command is
        // logged, which keeps the log in wire order; clear() brings the moved-from vector back to
        // a known empty state.
        auto flush_noise = [&] {
            if (!noise.empty())
                add_log(pi, now, std::move(noise), "noise", {}, "skipped");
            noise.clear();
        };
        std::size_t pos = 0;
        Bytes& in = p.inbuf;
        // pos marks how far the buffer is used up. If parse_next finds two noise bytes and then a
        // query, pos goes 0, 1, 2, one noise entry of two bytes is logged, and the query takes pos
        // to 3.
        while (pos < in.size()) {
            const detail::ParseStep step = detail::parse_next(in.data() + pos, in.size() - pos, p.cfg.framed);
            // The bytes from pos on stay in inbuf, to be completed by later input or dropped by
            // on_time.
            if (step.kind == detail::ParseStep::NeedMore)
                break;
            if (step.kind == detail::ParseStep::Noise) {
                noise.push_back(in[pos]);
                ++pos;
                continue;
            }
            flush_noise();
            Bytes raw(in.begin() + static_cast<std::ptrdiff_t>(pos), in.begin() + static_cast<std::ptrdiff_t>(pos + step.length));
            pos += step.length;
            switch (step.kind) {
            case detail::ParseStep::Query: handle_query(pi, raw[0], now); break;
            case detail::ParseStep::BadFrame: add_log(pi, now, std::move(raw), "bad frame: " + step.problem, {}, "ignored"); break;
            default: handle_addressed(pi, step.command, std::move(raw), now); break;
            }
            // Once the port is gone, commands behind this one in the buffer are not handled.
            if (p.line.vanished)
                return;
        }
        flush_noise();
        in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(pos));
        // Each input that leaves a partial command starts the 250 ms anew, so the limit counts
        // from the latest bytes and not from the first. When nothing is left the old deadline may
        // stay, since both readers check inbuf first.
        if (!in.empty())
            p.partial_deadline = now + PARTIAL_TIMEOUT;
    }

    // ---- the transport's client (serving thread, mu held) ----

    void on_input(std::size_t pi, const Bytes& bytes, Clock::time_point now) override
    {
        PortState& p = ports[pi];
        if (keepLog)
            p.received.insert(p.received.end(), bytes.begin(), bytes.end());
        // Going straight into wbuf rather than through the timed queue puts the echo ahead of the
        // reply and out of reach of faults. Being before the checks below, it happens on an
        // unattached port too.
        if (p.cfg.echo)  // the wire itself: first, whatever else happens
            p.line.wbuf.insert(p.line.wbuf.end(), bytes.begin(), bytes.end());
        if (!p.cfg.attached) {
            add_log(pi, now, bytes, "unattached");
            return;
        }
        if (p.line.streaming) {
            add_log(pi, now, bytes, "ignored", {}, "port is streaming");
            return;
        }
        // A configured speed of 0 skips this check and accepts any line speed.
        if (p.cfg.speed != 0 && p.line.speed != p.cfg.speed) {
            // The module sees framing errors, not a command; whatever it was
            // parsing is lost.
            p.inbuf.clear();
            Bytes garbage;
            if (p.cfg.wrongSpeed == WrongSpeed::Garbage) {
                // Two garbage bytes for each one received, and at least two: one byte gives 2,
                // three give 6.
                for (std::size_t i = 0; i < std::max<std::size_t>(2, bytes.size() * 2); ++i)
                    garbage.push_back(GARBAGE[p.garbage_pos++ % sizeof GARBAGE]);
                detail::queue_send(p.line, now, garbage);
            }
            add_log(pi, now, bytes, "wrong speed", garbage,
                    "module at " + std::to_string(p.cfg.speed) + ", line at " + std::to_string(p.line.speed));
            return;
        }
        p.inbuf.insert(p.inbuf.end(), bytes.begin(), bytes.end());
        process(pi, now);
    }

    // time_point::max() stands for no deadline. A partial command is the only thing timed here;
    // queued replies belong to the line.
    Clock::time_point next_deadline(std::size_t pi) const override
    {
        const PortState& p = ports[pi];
        if (!p.inbuf.empty() && p.partial_deadline != Clock::time_point{})
            return p.partial_deadline;
        return Clock::time_point::max();
    }

    void on_time(std::size_t pi, Clock::time_point now) override
    {
        PortState& p = ports[pi];
        // The time is checked again because the call alone does not prove that this port's
        // deadline has passed.
        if (!p.inbuf.empty() && p.partial_deadline != Clock::time_point{} && now >= p.partial_deadline) {
            add_log(pi, now, p.inbuf, "incomplete", {}, "dropped after " +
                                                            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(PARTIAL_TIMEOUT).count()) +
                                                            " ms without the rest");
            p.inbuf.clear();
            p.partial_deadline = {};
        }
    }

    void after_round() override { deliver(); }

    void serve()
    {
        // These pointers lead into ports, so that vector must not be resized while the thread
        // runs.
        std::vector<detail::PtyLine*> lines;
        for (PortState& p : ports)
            lines.push_back(&p.line);
        detail::serve(lines, mu, *this, stopping, wake[0]);
    }

    // Takes the waiting entries under mu but calls back after releasing it, so a callback may use
    // log() or table() without locking mu twice. callback itself is read here without the lock,
    // hence the rule to set it before start().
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
    // Checked before the pipe or any pty is opened, so a refused bench takes nothing from the
    // system.
    if (config.ports.size() > BENCH_MAX_PORTS)
        throw BenchError("bench " + quote_text(config.name) + ": " + std::to_string(config.ports.size()) +
                         " ports, more than the " + std::to_string(BENCH_MAX_PORTS) + " a bench may have");
    impl_->config = std::move(config);
    if (::pipe(impl_->wake) != 0)
        throw std::runtime_error(std::string("sim: pipe: ") + std::strerror(errno));
    // Non-blocking, so that neither the write in stop() nor a read that empties the pipe can hang.
    // Close-on-exec keeps the pipe out of programs started by this process.
    for (int fd : impl_->wake) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // Sized once, before the lines are opened, so each PortState keeps its address for the
    // pointers that serve() hands out.
    impl_->ports.resize(impl_->config.ports.size());
    for (std::size_t i = 0; i < impl_->config.ports.size(); ++i) {
        PortState& p = impl_->ports[i];
        p.cfg = impl_->config.ports[i];
        p.port_remaining = detail::fault_budget(p.cfg.faults);
        for (const Module& m : p.cfg.modules) {
            ModuleState ms;
            ms.module = m;
            ms.remaining = detail::fault_budget(m.faults);
            // Of two modules with the same CAN ID on one port, the later one replaces the earlier.
            p.modules[m.canId] = std::move(ms);
        }
        detail::open_line(p.line, p.cfg.name, p.cfg.link);
    }
}

// The thread must be joined before impl_ goes: it works on the ports, and destroying a joinable
// std::thread ends the program.
Bench::~Bench()
{
    stop();
}

// A second call while running does nothing. After a stop() the bench carries on: t0 is kept, so
// log times continue, and tables and fault budgets are not reset.
void Bench::start()
{
    if (impl_->thread.joinable())
        return;
    if (!impl_->started) {
        impl_->t0 = Clock::now();
        impl_->started = true;
    }
    // Has to be cleared before the thread exists, or a restarted loop could see the previous stop.
    impl_->stopping = false;
    impl_->thread = std::thread([this] { impl_->serve(); });
}

void Bench::stop()
{
    if (!impl_ || !impl_->thread.joinable())
        return;
    // The flag is set before the byte is written, so a loop woken by the byte finds it set.
    impl_->stopping = true;
    const std::uint8_t b = 1;
    // Only an interrupted write is repeated. A full pipe also fails, but then bytes are already
    // waiting there to wake the loop.
    while (::write(impl_->wake[1], &b, 1) < 0 && errno == EINTR) {
    }
    impl_->thread.join();
    // Hands over entries left from the last round; the callback runs on the caller's thread here.
    // stop() must not be called from the callback on the serving thread, which would then join
    // itself.
    impl_->deliver();
}

std::size_t Bench::port_count() const { return impl_->ports.size(); }

// An index out of range throws std::out_of_range, as in the other methods that take a port.
std::string Bench::slave_path(std::size_t port) const { return impl_->ports.at(port).line.slave_path; }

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

// Clears only the records: the clock, module memory and fault budgets go on, and wait_for_log
// counts from zero again.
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
    // The count covers the whole log, so entries already there can satisfy it at once. Waiting
    // releases mu, without which the serving thread could not add any.
    return impl_->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return impl_->log.size() >= count; });
}

// An unknown module and an unknown table both give an empty vector, the same as a table of no
// bytes.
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

// Entries logged while no callback is set are not queued, so a callback set later does not get
// them.
void Bench::set_log_callback(std::function<void(const LogEntry&)> callback)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->callback = std::move(callback);
}

unsigned Bench::line_speed(std::size_t port) const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    const PortState& p = impl_->ports.at(port);
    // While the master is open the pty itself is asked, which also shows a speed set without
    // sending a byte; after that the last speed noted in the line is returned.
    return p.line.master >= 0 ? detail::line_speed_of(p.line.master) : p.line.speed;
}

// Turning it off stops further recording but leaves what is already kept; clear_log() removes
// that.
void Bench::set_keep_log(bool keep)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->keepLog = keep;
}

bool Bench::vanished(std::size_t port) const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->ports.at(port).line.vanished;
}

}  // namespace sim
