// The transport of the bench: one pty pair per port, the timed queue of
// what each port is to send, and the poll loop that serves every port from
// one thread. It knows nothing of commands: what arrives goes to a Client,
// which answers by queueing timed pieces.
#pragma once

#include "faults.h"
#include "protocol.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace sim::detail {

using Clock = std::chrono::steady_clock;

struct Timed {
    Piece::Kind kind = Piece::Send;
    Clock::time_point due;
    Bytes bytes;
    Clock::time_point limit{};  // Vanish: wait for the client's reading until then
};

// One port's line: the pty pair and what is on its way out.
struct PtyLine {
    int master = -1;
    int slave = -1;
    std::string slave_path;
    std::string link_made;  // the symlink this bench made, removed at the end
    Bytes wbuf;             // bytes that did not fit in the pty yet
    Clock::time_point last_write{};
    std::deque<Timed> timed;  // sorted by due time
    bool vanished = false;
    bool streaming = false;
    std::string stream_bytes;
    std::size_t stream_pos = 0;
    Clock::time_point next_stream{};
    unsigned speed = 0;  // the client's speed when bytes last arrived
};

// Opens the pty pair (master raw, non-blocking) and the symlink `link` to the
// slave if one is asked for; throws std::runtime_error on failure.
void open_line(PtyLine& line, const std::string& port_name, const std::string& link);
// Closes both ends and removes the symlink if it is still ours.
void release_line(PtyLine& line);

// When a new reply may start: after everything already queued.
Clock::time_point queue_end(const PtyLine& line, Clock::time_point now);
// Queues a reply's pieces, `base` + each piece's at_ms, in order.
void queue_plan(PtyLine& line, Clock::time_point base, const ReplyPlan& plan);
// Queues bytes to go out at `due` (never before what is already queued).
void queue_send(PtyLine& line, Clock::time_point due, Bytes bytes);

// Receives what the transport reads, on the serving thread with the
// transport's mutex held.
class Client {
public:
    virtual ~Client() = default;
    virtual void on_input(std::size_t port, const Bytes& bytes, Clock::time_point now) = 0;
    // The port's own deadline beyond its timed queue (Clock::time_point::max()
    // for none), and the call once it may have passed.
    virtual Clock::time_point next_deadline(std::size_t port) const = 0;
    virtual void on_time(std::size_t port, Clock::time_point now) = 0;
    // Once per round, without the mutex.
    virtual void after_round() = 0;
};

// Serves `lines` until `stopping` is set and the wake pipe is written.
void serve(std::vector<PtyLine*> const& lines, std::mutex& mu, Client& client, const std::atomic<bool>& stopping,
           int wake_fd);

}  // namespace sim::detail
