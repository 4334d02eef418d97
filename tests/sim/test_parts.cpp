// The parts of the bench without a pty: bytes to commands, a module's
// answers, and what faults make of a reply.
#include "faults.h"
#include "module.h"
#include "protocol.h"

#include "link/commands.h"
#include "link/frame.h"
#include "sim/bench.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using sim::detail::Bytes;
using sim::detail::Command;
using sim::detail::ParseStep;
using sim::detail::Piece;

namespace {

// Copies the characters one for one: a zero inside the string is kept, and no terminator is added.
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The payload is the letter, CAN ID 3, table 15, then offset and count as two bytes each, high
// byte first: 0, 20 is a count of 20.
const Bytes READ_15 = {'r', 3, 15, 0, 0, 0, 20};
const std::string SIG = "Veltrinode 3.1.4";
// SIG has 16 characters, so four zeros fill it up to 20. SIG must stay above this line, since
// globals in one source file are initialised in order, and must not exceed 20 characters, or the
// unsigned subtraction wraps.
const Bytes SIG_20 = join(bytes_of(SIG), Bytes(20 - SIG.size(), 0));

}  // namespace

TEST(SimParse, BytesToCommands)
{
    const Bytes frame = sim::detail::framed(READ_15);
    Bytes badCrc = frame;
    // The CRC ends the frame, so flipping its last byte leaves the length and payload intact. The
    // parser can still tell where the frame ends and report 13 bytes to skip.
    badCrc.back() ^= 0xFF;
    struct {
        const char* name;
        Bytes in;
        bool framed;
        ParseStep::Kind kind;
        // Bytes taken by this one step, not the size of the input: the plain write has 7 header
        // bytes and 2 data bytes, so 9, and the 'Q' behind it is left for the next step. A framed
        // read is 2 length bytes, 7 of payload and 4 of CRC, so 13. For NeedMore and Noise the
        // value is not compared.
        std::size_t length;
        std::string described;  // of the command, or the problem of a bad frame
    } cases[] = {
        {"query in framed mode", {'Q', 0x00}, true, ParseStep::Query, 1, "Q"},
        {"query in plain mode", {'I'}, false, ParseStep::Query, 1, "I"},
        {"framed read", frame, true, ParseStep::Addressed, 13,
         "r can=3 table=15 offset=0 count=20 framed"},
        {"frame not yet whole", Bytes(frame.begin(), frame.end() - 1), true, ParseStep::NeedMore, 0, ""},
        {"length's second byte missing", {0x00}, true, ParseStep::NeedMore, 0, ""},
        {"impossible length 0", {0x00, 0x00, 0x72}, true, ParseStep::Noise, 0, ""},
        {"byte above any length", {0x09, 0x00}, true, ParseStep::Noise, 0, ""},
        {"bad crc", badCrc, true, ParseStep::BadFrame, 13, "crc does not match"},
        {"unknown letter in a frame", sim::detail::framed({'z', 1, 2}), true, ParseStep::BadFrame, 9,
         "unknown command byte 0x7A"},
        {"short read in a frame", sim::detail::framed({'r', 1, 2}), true, ParseStep::BadFrame, 9,
         "'r' payload of 3 bytes is too short"},
        {"plain read", READ_15, false, ParseStep::Addressed, 7, "r can=3 table=15 offset=0 count=20 plain"},
        {"plain read not yet whole", Bytes(READ_15.begin(), READ_15.end() - 1), false, ParseStep::NeedMore, 0, ""},
        {"plain write by its count", {'w', 5, 4, 0, 19, 0, 2, 0x01, 0x02, 'Q'}, false, ParseStep::Addressed, 9,
         "w can=5 table=4 offset=19 count=2 data=01 02 plain"},
        {"plain write before its count", {'x', 5, 4, 0, 19}, false, ParseStep::NeedMore, 0, ""},
        {"plain burn", {'b', 5, 4}, false, ParseStep::Addressed, 3, "b can=5 table=4 plain"},
        {"plain noise", {0x00, 'Q'}, false, ParseStep::Noise, 0, ""},
        {"nothing", {}, false, ParseStep::NeedMore, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One call gives one step from the front of the buffer. The mode decides how a first byte
        // 0x00 is read: as the start of a frame length when framed, as noise when plain.
        const ParseStep s = sim::detail::parse_next(c.in.data(), c.in.size(), c.framed);
        EXPECT_EQ(s.kind, c.kind);
        // Braces: EXPECT_EQ is an if/else of its own.
        if (s.kind == ParseStep::Query || s.kind == ParseStep::Addressed || s.kind == ParseStep::BadFrame) {
            EXPECT_EQ(s.length, c.length);
        }
        // A bad frame yields a problem text and no command to describe, so the same column is
        // compared with a different field.
        if (s.kind == ParseStep::BadFrame) {
            EXPECT_EQ(s.problem, c.described);
        } else if (s.kind == ParseStep::Query || s.kind == ParseStep::Addressed) {
            EXPECT_EQ(sim::detail::describe(s.command), c.described);
        }
    }
}

TEST(SimModule, QueriesAnswerTheirTextOrNothing)
{
    sim::Port port;
    port.q = "KB3 4.12";
    port.s = "";
    port.f = "002";
    port.id = 7;
    EXPECT_EQ(sim::detail::query_reply(port, 'Q'), join(bytes_of("KB3 4.12"), {0}));
    EXPECT_EQ(sim::detail::query_reply(port, 'S'), (Bytes{0}));
    EXPECT_EQ(sim::detail::query_reply(port, 'F'), bytes_of("002"));
    EXPECT_EQ(sim::detail::query_reply(port, 'I'), (Bytes{7}));
    // A port with nothing set gives a false result, which is distinct from a reply that has bytes.
    EXPECT_FALSE(sim::detail::query_reply(sim::Port{}, 'Q'));
    EXPECT_FALSE(sim::detail::query_reply(sim::Port{}, 'I'));
}

TEST(SimModule, AddressedCommandsAnswerFromTheTables)
{
    // parse_addressed takes the bare payload, which has the same layout in both modes, and returns
    // a problem text that is empty on success. The check is an EXPECT because an ASSERT returns
    // without a value, which a lambda returning a Command cannot do.
    auto command = [](const Bytes& payload) {
        Command c;
        EXPECT_EQ(sim::detail::parse_addressed(payload.data(), payload.size(), false, c), "");
        return c;
    };
    // A framed read puts a status byte 0x00 before the data, while a plain read sends the data
    // alone. The count is honoured even where no table data exists. The overlong read asks for
    // 0x0806, or 2054 bytes, and gets the framed status 0x81 and a note instead of data.
    struct {
        const char* name;
        Bytes payload;
        bool framed;
        Bytes reply;
        const char* note;
    } cases[] = {
        {"framed read", READ_15, true, sim::detail::framed(join({0x00}, SIG_20)), ""},
        {"plain read", READ_15, false, SIG_20, ""},
        {"read past the end gives zeros", {'r', 3, 16, 0, 0, 0, 3}, false, {0, 0, 0}, ""},
        {"read of a table it has not", {'r', 3, 99, 0, 1, 0, 2}, false, {0, 0}, ""},
        {"framed read too long for a frame", {'r', 3, 15, 0, 0, 0x08, 0x06}, true, sim::detail::framed({0x81}),
         "read too long for a frame"},
        {"framed write", {'w', 3, 4, 0, 19, 0, 1, 0x01}, true, sim::detail::framed({STATUS_WRITE_OK}), ""},
        {"plain x", {'x', 3, 16, 0, 0, 0, 1, 0x07}, false, {STATUS_WRITE_OK}, ""},
        {"framed burn", {'b', 3, 4}, true, sim::detail::framed({0x04}), ""},
        {"plain burn", {'b', 3, 4}, false, {0x04}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes change the module, so a new one per case keeps the cases independent of their
        // order.
        sim::Module m = sim::make_module(3, SIG);
        // Set here so that the burn cases show the reply byte being taken from the module.
        m.burnStatus = 0x04;
        const sim::detail::ModuleReply r = sim::detail::module_reply(m, command(c.payload), c.framed);
        EXPECT_EQ(r.bytes, c.reply);
        EXPECT_EQ(r.note, c.note);
    }
}

TEST(SimModule, WritesChangeWhatReadsReturn)
{
    sim::Module m = sim::make_module(5, "VeltrinodeA  0.2.10");
    Command w, r;
    const Bytes write = {'w', 5, 4, 0, 19, 0, 1, 0x01};
    const Bytes read = {'r', 5, 4, 0, 19, 0, 1};
    sim::detail::parse_addressed(write.data(), write.size(), false, w);
    sim::detail::parse_addressed(read.data(), read.size(), false, r);
    // This first read fixes the starting value. Without it, the later 0x01 would not prove that
    // the write did anything.
    EXPECT_EQ(sim::detail::module_reply(m, r, false).bytes, (Bytes{0x00}));
    // Called for its effect on the tables; the reply to the write is not looked at.
    sim::detail::module_reply(m, w, false);
    EXPECT_EQ(sim::detail::module_reply(m, r, false).bytes, (Bytes{0x01}));
    // A write past the end of a table makes it longer.
    const Bytes far = {'x', 5, 3, 0, 4, 0, 2, 0xAA, 0xBB};
    Command x;
    sim::detail::parse_addressed(far.data(), far.size(), false, x);
    sim::detail::module_reply(m, x, false);
    // Two bytes at offset 4 make the table six bytes long, and the four positions before them read
    // as zero.
    EXPECT_EQ(m.tables.at(3), (Bytes{0, 0, 0, 0, 0xAA, 0xBB}));
}

namespace {

// "kind@ms:bytes" per piece, bytes in hex.
std::vector<std::string> pieces_of(const sim::detail::ReplyPlan& plan)
{
    std::vector<std::string> out;
    for (const Piece& p : plan.pieces) {
        // What is neither Send nor Vanish is shown as a stream, so a new kind of piece needs its
        // own name here.
        const char* kind = p.kind == Piece::Send ? "send" : p.kind == Piece::Vanish ? "vanish" : "stream";
        // A piece without bytes ends at the colon, as in "vanish@25:".
        out.push_back(std::string(kind) + "@" + std::to_string(p.at_ms) + ":" + sim::detail::hex(p.bytes));
    }
    return out;
}

}  // namespace

TEST(SimFaultPlan, FaultsMakeTimedPieces)
{
    using F = sim::Fault;
    // Ten different values show in the expected text exactly where a reply was cut.
    const Bytes reply = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Times are milliseconds from the start of the reply. split(3, 40) cuts 10 bytes into 4, 3 and
    // 3, sent at 0, 40 and 80. A delay moves the whole plan, even when listed after a split: with
    // delay(10), the pieces of split(2, 30) go at 10 and 40. A trailing fault counts from the last
    // piece, so 30 + 100 gives 130. vanish(5, 3) after a delay of 20 sends three bytes at 25 and
    // vanishes at 25. The note names the faults in the order given, including those that had no
    // effect.
    struct {
        const char* name;
        std::vector<F> faults;
        bool framed;
        std::vector<std::string> pieces;
        std::string note;
    } cases[] = {
        {"none", {}, false, {"send@0:01 02 03 04 05 06 07 08 09 0A"}, ""},
        {"delays add up", {F::delay(100), F::delay(50)}, false, {"send@150:01 02 03 04 05 06 07 08 09 0A"},
         "faults: delay, delay"},
        {"split in near-equal pieces", {F::split(3, 40)}, false, {"send@0:01 02 03 04", "send@40:05 06 07", "send@80:08 09 0A"},
         "faults: split"},
        {"the last split counts", {F::split(5, 1), F::split(2, 30), F::delay(10)}, false,
         {"send@10:01 02 03 04 05", "send@40:06 07 08 09 0A"}, "faults: split, split, delay"},
        {"trailing after the last piece", {F::split(2, 30), F::trailing(100, "\x7F")}, false,
         {"send@0:01 02 03 04 05", "send@30:06 07 08 09 0A", "send@130:7F"}, "faults: split, trailing"},
        {"silence", {F::silence(), F::delay(5)}, false, {}, "faults: silence, delay"},
        {"truncate then extend", {F::truncate(2), F::extend(2)}, false, {"send@0:01 02 EE EE"}, "faults: truncate, extend"},
        {"error status, plain", {F::error_status(0x85)}, false, {"send@0:85"}, "faults: error-status"},
        {"vanish after part of the reply", {F::delay(20), F::vanish(5, 3)}, false, {"send@25:01 02 03", "vanish@25:"},
         "faults: delay, vanish"},
        {"vanish at once", {F::vanish()}, false, {"vanish@0:"}, "faults: vanish"},
        {"stream", {F::stream("ab")}, false, {"stream@0:"}, "faults: stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The plan is plain data, so the timing is checked without waiting for it.
        const sim::detail::ReplyPlan plan = sim::detail::plan_reply(c.faults, reply, c.framed);
        EXPECT_EQ(pieces_of(plan), c.pieces);
        EXPECT_EQ(plan.note, c.note);
    }
}

TEST(SimFaultPlan, FramedContentFaults)
{
    const Bytes reply = sim::detail::framed({0x00, 'K', 'B'});
    sim::detail::ReplyPlan plan = sim::detail::plan_reply({sim::Fault::error_status(0x81)}, reply, true);
    // The error status replaces status and data alike, and the frame is built anew around that one
    // byte, with a matching length and CRC.
    EXPECT_EQ(plan.sent, sim::detail::framed({0x81}));
    plan = sim::detail::plan_reply({sim::Fault::bad_crc()}, reply, true);
    ASSERT_EQ(plan.sent.size(), reply.size());
    // The check reports a CRC mismatch, not a wrong length, so the fault leaves the length bytes
    // usable.
    EXPECT_EQ(frame_check(plan.sent.data(), plan.sent.size()), FRAME_CRC_MISMATCH);
    plan = sim::detail::plan_reply({sim::Fault::bad_crc()}, {1, 2, 3, 4}, false);
    EXPECT_EQ(plan.sent, (Bytes{1, 2, 3, 4}));  // no CRC in plain mode
}

// Delays add up in 64 bits: past 2^31 ms the reply must come later, never
// at once, and a sum beyond any time point stops at the ceiling.
TEST(SimFaultPlan, DelaySumsDoNotWrap)
{
    struct {
        const char* name;
        int rules;
        int ms;
        // 600 delays of 3600000 ms make 2160000000, just above 2^31 = 2147483648. The LL suffix
        // makes the expected products 64-bit too. A million times INT_MAX is about 2.1e15, which
        // still fits in 64 bits, so it is the ceiling that stops it and not the type.
        std::int64_t at;
    } cases[] = {
        {"600 hours past 2^31 ms", 600, 3600000, 600LL * 3600000},
        {"two of INT_MAX", 2, INT_MAX, 2LL * INT_MAX},
        {"a million of INT_MAX stop at the ceiling", 1000000, INT_MAX, sim::detail::MAX_REPLY_DELAY_MS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One delay fault repeated c.rules times, so the sum is built up inside plan_reply.
        const std::vector<sim::Fault> faults(static_cast<std::size_t>(c.rules), sim::Fault::delay(c.ms));
        const sim::detail::ReplyPlan plan = sim::detail::plan_reply(faults, {0x51}, false);
        // Fatal, because the next line indexes the first piece.
        ASSERT_EQ(plan.pieces.size(), 1u);
        EXPECT_EQ(plan.pieces[0].at_ms, c.at);
    }
}

TEST(SimFaultPlan, RulesChooseAndSpendTheirTimes)
{
    // The delays of 1, 2 and 3 ms act as labels: the ms of a picked fault tells which rule it came
    // from.
    std::vector<sim::FaultRule> rules(3);
    rules[0].command = 'r';
    rules[0].table = 15;
    rules[0].times = 1;
    rules[0].fault = sim::Fault::delay(1);
    rules[1].canId = 4;
    rules[1].fault = sim::Fault::delay(2);
    rules[2].command = 'Q';
    rules[2].fault = sim::Fault::delay(3);
    // The budget runs parallel to the rules by index. pick_faults spends from it and leaves the
    // rules alone, so the same two vectors must go into each call.
    std::vector<int> remaining = sim::detail::fault_budget(rules);
    Command read15;
    sim::detail::parse_addressed(READ_15.data(), READ_15.size(), false, read15);
    // A query has no address, so the letter is enough to match against.
    Command query;
    query.letter = 'Q';

    std::vector<sim::Fault> got;
    sim::detail::pick_faults(rules, remaining, read15, got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].ms, 1);
    // Emptied so that the first pick cannot be mistaken for a result of the second call.
    got.clear();
    sim::detail::pick_faults(rules, remaining, read15, got);
    EXPECT_TRUE(got.empty());  // its one time is spent; CAN ID 3 is not 4
    sim::detail::pick_faults(rules, remaining, query, got);
    ASSERT_EQ(got.size(), 1u);  // a CAN ID rule never matches a query
    EXPECT_EQ(got[0].ms, 3);
}
