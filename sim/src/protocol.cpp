// Bytes to commands.
#include "protocol.h"

#include "link/commands.h"
#include "link/frame.h"

#include <algorithm>
#include <cstdio>

namespace sim::detail {

// max counts bytes, not characters: three bytes with max 2 give "00 07 ... (3 bytes)".
std::string hex(const Bytes& b, std::size_t max)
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

std::string describe(const Command& c)
{
    if (!c.addressed)
        return std::string(1, c.letter);
    std::string s = std::string(1, c.letter) + " can=" + std::to_string(c.can) + " table=" + std::to_string(c.table);
    // A burn carries no offset or count, so the log leaves them out.
    if (c.letter != 'b') {
        s += " offset=" + std::to_string(c.offset) + " count=" + std::to_string(c.count);
        if (c.letter == 'w' || c.letter == 'x')
            s += " data=" + (c.data.empty() ? std::string("-") : hex(c.data, 16));
    }
    s += c.framedForm ? " framed" : " plain";
    return s;
}

bool is_query(std::uint8_t b) { return b == 'Q' || b == 'S' || b == 'F' || b == 'I'; }

// Needs n of at least 1, since the letter is read before any length check. Fields are filled in as
// parsing goes, so after a problem c may be partly set.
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
    // Checked before the fields are read, so a short payload is refused without reading past its
    // end.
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
    // Both numbers are big-endian: 0x01 then 0x2C gives 300.
    c.offset = static_cast<std::uint16_t>(p[3] << 8 | p[4]);
    c.count = static_cast<std::uint16_t>(p[5] << 8 | p[6]);
    if (c.letter == 'r') {
        if (n != need)
            return "'r' payload of " + std::to_string(n) + " bytes (7 expected)";
        return "";
    }
    // The length must agree exactly with the count: a write of 2 bytes has a payload of 9. A count
    // of 0 is accepted and leaves data empty.
    if (n != COMMAND_READ_PAYLOAD + c.count)
        return std::string("'") + c.letter + "' payload of " + std::to_string(n) + " bytes for count " + std::to_string(c.count);
    c.data.assign(p + 7, p + 7 + c.count);
    return "";
}

// The payload is copied to its final place first, then frame_build completes the frame around it
// in the same buffer.
Bytes framed(const Bytes& payload)
{
    Bytes buf(payload.size() + FRAME_OVERHEAD);
    std::copy(payload.begin(), payload.end(), buf.begin() + FRAME_PAYLOAD_OFFSET);
    if (!frame_build(buf.data(), payload.size()))
        return {};
    return buf;
}

namespace {

ParseStep step(ParseStep::Kind kind, std::size_t length = 0)
{
    ParseStep s;
    s.kind = kind;
    s.length = length;
    return s;
}

ParseStep parse_frame(const std::uint8_t* in, std::size_t left)
{
    // The first byte is the high half of the length. If it is already too large, it is dropped now
    // instead of waiting for a second byte.
    if (in[0] > (FRAME_MAX_PAYLOAD >> 8))
        return step(ParseStep::Noise);
    if (left < 2)
        return step(ParseStep::NeedMore);  // the length's second byte
    const std::size_t n = static_cast<std::size_t>(in[0] << 8 | in[1]);
    if (n == 0 || n > FRAME_MAX_PAYLOAD)
        return step(ParseStep::Noise);
    if (left < n + FRAME_OVERHEAD)
        return step(ParseStep::NeedMore);  // the rest of the frame
    ParseStep s = step(ParseStep::Addressed, n + FRAME_OVERHEAD);
    // length already covers the whole frame, so a bad one is skipped as a unit and reading resumes
    // at the byte after it. The same holds when the CRC matches but the payload does not parse.
    if (frame_check(in, s.length) == FRAME_CRC_MISMATCH) {
        s.kind = ParseStep::BadFrame;
        s.problem = "crc does not match";
        return s;
    }
    s.problem = parse_addressed(in + FRAME_PAYLOAD_OFFSET, n, true, s.command);
    if (!s.problem.empty())
        s.kind = ParseStep::BadFrame;
    return s;
}

// With no length field or CRC here, the letter alone gives the size, except for writes, whose size
// depends on their count.
ParseStep parse_plain(const std::uint8_t* in, std::size_t left)
{
    std::size_t need = 0;
    const std::uint8_t b = in[0];
    if (b == 'r') {
        need = COMMAND_READ_PAYLOAD;
    } else if (b == 'b') {
        need = COMMAND_BURN_PAYLOAD;
    } else if (b == 'w' || b == 'x') {
        // The count sits in bytes 5 and 6, so the 7 leading bytes must be there before the full
        // size is known. A count of 20 then makes 27 bytes.
        if (left < COMMAND_READ_PAYLOAD)
            return step(ParseStep::NeedMore);
        need = COMMAND_READ_PAYLOAD + static_cast<std::size_t>(in[5] << 8 | in[6]);
    } else {
        return step(ParseStep::Noise);
    }
    if (left < need)
        return step(ParseStep::NeedMore);
    ParseStep s = step(ParseStep::Addressed, need);
    // The result can be ignored: need was worked out from the same letter and count that
    // parse_addressed checks, so none of its tests can fail.
    parse_addressed(in, need, false, s.command);  // the layout made it whole
    return s;
}

}  // namespace

ParseStep parse_next(const std::uint8_t* in, std::size_t left, bool framedMode)
{
    // The code below, helpers included, reads in[0] without checking left again.
    if (left == 0)
        return step(ParseStep::NeedMore);
    // Tested before the mode is looked at, so in framed mode too a query letter in first position
    // is a query and not the start of a length.
    if (is_query(in[0])) {
        ParseStep s = step(ParseStep::Query, 1);
        s.command.letter = static_cast<char>(in[0]);
        return s;
    }
    return framedMode ? parse_frame(in, left) : parse_plain(in, left);
}

}  // namespace sim::detail
