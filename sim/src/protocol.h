// Bytes to commands: how a simulated module reads what arrives on its line.
// A port in framed mode delimits addressed commands by their length field, a
// port in plain mode by their layout; the one-byte queries are always plain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim::detail {

using Bytes = std::vector<std::uint8_t>;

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

// The log's form: "Q", "r can=3 table=15 offset=0 count=20 framed", ...
std::string describe(const Command& c);

// "00 07 72 ..."; beyond `max` bytes, " ... (N bytes)".
std::string hex(const Bytes& b, std::size_t max = 64);

bool is_query(std::uint8_t b);

// Parses an addressed payload (letter at 0). "" on success, else the problem.
std::string parse_addressed(const std::uint8_t* p, std::size_t n, bool framedForm, Command& c);

// The payload in a frame (length, payload, CRC); empty if it cannot be one.
Bytes framed(const Bytes& payload);

// What the bytes at the start of the input are.
struct ParseStep {
    enum Kind {
        NeedMore,   // a command has begun: wait for its rest
        Noise,      // the first byte cannot start a command: skip it
        Query,      // a one-byte query
        Addressed,  // an addressed command, in `command`
        BadFrame,   // a whole frame that is not a command (`problem`)
    };
    Kind kind = NeedMore;
    std::size_t length = 0;  // bytes taken by Query, Addressed and BadFrame
    Command command;
    std::string problem;
};

// Looks at the `left` bytes at `in` as a port in framed or plain mode does.
ParseStep parse_next(const std::uint8_t* in, std::size_t left, bool framedMode);

}  // namespace sim::detail
