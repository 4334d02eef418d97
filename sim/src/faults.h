// Faults: which rules a command meets, and what they make of its reply: the
// reply's bytes cut into timed pieces, or a stream, a vanishing port, or
// nothing at all.
#pragma once

#include "protocol.h"
#include "sim/bench.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim::detail {

// True when every choosing key of the rule that is set matches `c`.
bool rule_matches(const FaultRule& rule, const Command& c);

// How many more commands each rule may hit (its `times`; -1 without end).
std::vector<int> fault_budget(const std::vector<FaultRule>& rules);

// Appends the faults of the rules that match `c` to `out`, spending their
// budget. Only for a command that gets a reply.
void pick_faults(const std::vector<FaultRule>& rules, std::vector<int>& remaining, const Command& c,
                 std::vector<Fault>& out);

// The delays of one reply add up in 64 bits, and stop at this many
// milliseconds (about 34 years): far beyond any wait, and still a time
// point that cannot overflow.
constexpr std::int64_t MAX_REPLY_DELAY_MS = std::int64_t{1} << 40;

// One timed step of a reply, `at_ms` after the point where the reply may
// start (the end of what the port already has queued).
struct Piece {
    enum Kind { Send, Vanish, StreamStart };
    Kind kind = Send;
    std::int64_t at_ms = 0;
    Bytes bytes;
};

struct ReplyPlan {
    std::vector<Piece> pieces;  // in order, at_ms not decreasing
    Bytes sent;                 // every byte the plan sends, for the log
    std::string note;           // "faults: split, delay", "" without faults
    std::string streamBytes;    // what a StreamStart repeats
};

// Applies `faults` (in their order) to `reply`. `framedReply`: the reply is a
// frame, so error-status makes a status-only frame and bad-crc applies.
ReplyPlan plan_reply(const std::vector<Fault>& faults, Bytes reply, bool framedReply);

}  // namespace sim::detail
