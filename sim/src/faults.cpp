// Faults: chosen by their rules, applied to a reply.
#include "faults.h"

#include <algorithm>

namespace sim::detail {

// Zero in command and a negative canId or table mean that key is not set, so a rule with none set
// matches every command.
bool rule_matches(const FaultRule& r, const Command& c)
{
    if (r.command != 0 && r.command != c.letter)
        return false;
    // A query has no CAN ID; its can field just keeps the default 0. Without the addressed test, a
    // rule for CAN ID 0 would match queries too. The table key below works the same way.
    if (r.canId >= 0 && (!c.addressed || r.canId != c.can))
        return false;
    if (r.table >= 0 && (!c.addressed || r.table != c.table))
        return false;
    return true;
}

std::vector<int> fault_budget(const std::vector<FaultRule>& rules)
{
    std::vector<int> remaining;
    for (const FaultRule& r : rules)
        remaining.push_back(r.times);
    return remaining;
}

// remaining runs parallel to rules by index and is kept by the caller between commands. One
// command can collect faults from several rules, in rule order. A rule with times 2 goes 2, 1, 0
// and is then skipped, while a negative budget is not counted down and so lasts.
void pick_faults(const std::vector<FaultRule>& rules, std::vector<int>& remaining, const Command& c,
                 std::vector<Fault>& out)
{
    for (std::size_t i = 0; i < rules.size() && i < remaining.size(); ++i) {
        if (remaining[i] == 0 || !rule_matches(rules[i], c))
            continue;
        if (remaining[i] > 0)
            --remaining[i];
        out.push_back(rules[i].fault);
    }
}

namespace {

// a + b for delays that are never negative, held at MAX_REPLY_DELAY_MS.
std::int64_t add_delay(std::int64_t a, std::int64_t b)
{
    // a is 0 or an earlier result, so neither operand exceeds 2^40 and the sum stays far inside 64
    // bits before min() cuts it back.
    return std::min(MAX_REPLY_DELAY_MS, a + std::clamp<std::int64_t>(b, 0, MAX_REPLY_DELAY_MS));
}

}  // namespace

// The loop edits the reply bytes at once but only records timing and outcome. After it, Vanish
// wins over Silence, Silence over Stream, and Stream over an ordinary send, whatever order the
// faults came in.
ReplyPlan plan_reply(const std::vector<Fault>& faults, Bytes reply, bool framedReply)
{
    ReplyPlan plan;
    std::int64_t delay = 0;
    std::size_t pieces = 1;
    std::int64_t gap = 0;
    bool trailing = false;
    std::int64_t trailingGap = 0;
    Bytes trailingBytes;
    bool silent = false, stream = false, vanish = false;
    std::size_t vanishCount = 0;
    for (const Fault& f : faults) {
        plan.note += std::string(plan.note.empty() ? "faults: " : ", ") + fault_kind_name(f.kind);
        switch (f.kind) {
        // Delays from several faults add up, whereas a second Split or Trailing replaces the
        // values of the first.
        case FaultKind::Delay: delay = add_delay(delay, f.ms); break;
        case FaultKind::Split:
            pieces = static_cast<std::size_t>(std::max(1, f.pieces));
            gap = std::clamp<std::int64_t>(f.ms, 0, MAX_REPLY_DELAY_MS);
            break;
        case FaultKind::Trailing:
            trailing = true;
            trailingGap = std::clamp<std::int64_t>(f.ms, 0, MAX_REPLY_DELAY_MS);
            trailingBytes.assign(f.bytes.begin(), f.bytes.end());
            // With no bytes given, one filler byte stands in, so the trailing piece has something
            // to send.
            if (trailingBytes.empty())
                trailingBytes.push_back(0xEE);
            break;
        case FaultKind::Silence: silent = true; break;
        // This replaces the whole reply, so earlier byte edits are lost and later ones act on the
        // status reply.
        case FaultKind::ErrorStatus: reply = framedReply ? framed({f.status}) : Bytes{f.status}; break;
        case FaultKind::Truncate:
            // Only shortens: a negative count, or one not below the current size, leaves the reply
            // as it is.
            if (f.count >= 0 && reply.size() > static_cast<std::size_t>(f.count))
                reply.resize(static_cast<std::size_t>(f.count));
            break;
        case FaultKind::Extend:
            reply.insert(reply.end(), static_cast<std::size_t>(std::max(0, f.count)), 0xEE);
            break;
        case FaultKind::BadCrc:
            // The CRC ends the frame. Inverting its bytes, rather than writing fixed ones, makes
            // sure that each of them changes.
            if (framedReply && reply.size() >= 4)
                for (std::size_t i = reply.size() - 4; i < reply.size(); ++i)
                    reply[i] = static_cast<std::uint8_t>(~reply[i]);
            break;
        case FaultKind::Stream:
            stream = true;
            // Must not end up empty: the transport indexes these bytes modulo their size.
            plan.streamBytes = f.bytes.empty() ? std::string("U") : f.bytes;
            delay = add_delay(delay, f.ms);
            break;
        case FaultKind::Vanish:
            vanish = true;
            vanishCount = static_cast<std::size_t>(std::max(0, f.count));
            delay = add_delay(delay, f.ms);
            break;
        }
    }

    // Up to vanishCount bytes go out first. Both pieces carry the same delay, so their order in
    // the list is what puts the bytes before the hangup.
    if (vanish) {
        Bytes part(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(std::min(reply.size(), vanishCount)));
        if (!part.empty())
            plan.pieces.push_back({Piece::Send, delay, part});
        plan.pieces.push_back({Piece::Vanish, delay, {}});
        plan.sent = std::move(part);
        return plan;
    }
    // No pieces and nothing in sent, but the note still names the faults for the log.
    if (silent)
        return plan;
    if (stream) {
        plan.pieces.push_back({Piece::StreamStart, delay, {}});
        return plan;
    }
    // `pieces` nearly equal pieces, `gap` ms apart.
    const std::size_t n = reply.size();
    // Capped at n so that no piece of a non-empty reply is empty, and at least 1 so that the
    // divisions below are defined for an empty reply.
    const std::size_t k = std::min(pieces, std::max<std::size_t>(n, 1));
    std::size_t at = 0;
    std::int64_t due = delay;
    for (std::size_t i = 0; i < k; ++i) {
        // The first n % k pieces take one byte more: 10 bytes in 3 pieces give 4, 3 and 3. With a
        // delay of 5 and a gap of 20 they are due at 5, 25 and 45 ms.
        const std::size_t len = n / k + (i < n % k ? 1 : 0);
        // An empty reply still yields one empty Send, which carries the delay that a trailing
        // piece then counts from.
        if (len > 0 || n == 0)
            plan.pieces.push_back({Piece::Send, due, Bytes(reply.begin() + static_cast<std::ptrdiff_t>(at),
                                                           reply.begin() + static_cast<std::ptrdiff_t>(at + len))});
        at += len;
        due = add_delay(due, gap);
    }
    plan.sent = reply;
    if (trailing) {
        // The gap counts from the last piece of the reply.
        const std::int64_t last = plan.pieces.empty() ? 0 : plan.pieces.back().at_ms;
        plan.pieces.push_back({Piece::Send, add_delay(last, trailingGap), trailingBytes});
        plan.sent.insert(plan.sent.end(), trailingBytes.begin(), trailingBytes.end());
    }
    return plan;
}

}  // namespace sim::detail
