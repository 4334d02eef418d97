// Every fault kind does what it says: one table, one row per kind (and a few
// variants), each checked over the bench's own pty.
#include "rawclient.h"

#include "link/commands.h"
#include "link/frame.h"
#include "sim/bench.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace simtest;

namespace {

// The command every row sends, and its unfaulted reply.
Bytes signature_read(std::uint8_t can)
{
    std::uint8_t buf[COMMAND_MAX_SIZE];
    // The command builder returns the number of bytes it wrote, which marks the end of the copy.
    return Bytes(buf, buf + cmd_can_signature_read(buf, FRAMED_MODE, can));
}

// Builds the expected frame independently of the bench: a zero status byte, then the 16 characters
// of the signature padded with zeros to the 20 bytes the command asks for. With 2 bytes before
// this payload of 21 and 4 after it, the frame has 27 bytes, a number the split and truncate rows
// rely on.
Bytes normal_reply()
{
    Bytes payload{0x00};
    const std::string sig = "Veltrinode 3.1.4";
    payload.insert(payload.end(), sig.begin(), sig.end());
    payload.resize(21, 0);
    Bytes frame(payload.size() + FRAME_OVERHEAD);
    // The payload goes in at offset 2, and frame_build() then completes the frame around it in
    // place.
    std::copy(payload.begin(), payload.end(), frame.begin() + 2);
    frame_build(frame.data(), payload.size());
    return frame;
}

// What one row saw, filled in by the test body before the row's check runs. The checks look only
// at this and at the normal reply, so they need no access to the bench or the client.
struct Observed {
    std::vector<Piece> pieces;  // what came within the row's listening time
    Bytes all;
    bool hung_up = false;
    bool vanished = false;
    sim::LogEntry entry;
};

// One row of the table: a rule, where it is attached, how long to listen, and what must have been
// observed.
struct FaultCase {
    const char* name;
    sim::FaultRule rule;
    bool on_port;       // the rule goes on the port, not on the module
    int listen_ms;      // first-byte wait; also the quiet gap that ends reading
    // Has to be longer than a pause inside the reply, or reading ends too early: the split rows
    // pause 100 ms and use 250, the trailing row pauses 200 ms and uses 400.
    int gap_ms;
    // An ASSERT that fails in here leaves only this function, so the test body still goes on to
    // stop the bench.
    std::function<void(const Observed&, const Bytes& normal)> check;
};

// The defaults fit the command that signature_read() builds. A table or CAN id of -1 doesn't
// narrow the rule, and neither does command 0, as the split-on-port row shows.
sim::FaultRule rule(sim::Fault f, char command = 'r', int can = -1, int table = -1)
{
    sim::FaultRule r;
    r.command = command;
    r.canId = can;
    r.table = table;
    r.fault = std::move(f);
    return r;
}

// The table is built on the first call, so it is ready whenever test registration asks for its
// size, whatever the order of static initialization.
const std::vector<FaultCase>& cases()
{
    // The last three rows hold rules that must not fire. The request is command r for CAN id 3 and
    // table 15, while those rules name CAN id 4, table 14 or command Q.
    static const std::vector<FaultCase> table = {
        {"delay", rule(sim::Fault::delay(250)), false, 800, 75,
         [](const Observed& o, const Bytes& normal) {
             ASSERT_FALSE(o.pieces.empty());
             // Times are in seconds. The bound lies 50 ms below the delay of 250 ms, to allow for
             // inexact timing.
             EXPECT_GE(o.pieces[0].t, 0.2) << "first byte came too early";
             EXPECT_EQ(o.all, normal);
         }},
        {"split", rule(sim::Fault::split(3, 100)), false, 500, 250,
         [](const Observed& o, const Bytes& normal) {
             ASSERT_EQ(o.pieces.size(), 3u);
             // 27 bytes in 3 pieces make 9 each.
             EXPECT_EQ(o.pieces[0].bytes.size(), 9u);
             EXPECT_EQ(o.pieces[1].bytes.size(), 9u);
             EXPECT_EQ(o.pieces[2].bytes.size(), 9u);
             EXPECT_GE(o.pieces[1].t - o.pieces[0].t, 0.08);
             EXPECT_GE(o.pieces[2].t - o.pieces[1].t, 0.08);
             EXPECT_EQ(o.all, normal);
         }},
        {"split-on-port", rule(sim::Fault::split(2, 100), 0), true, 500, 250,
         [](const Observed& o, const Bytes& normal) {
             // 27 bytes don't divide evenly by 2, so only the number of pieces and their joined
             // content are checked.
             ASSERT_EQ(o.pieces.size(), 2u);
             EXPECT_EQ(o.all, normal);
         }},
        {"trailing", rule(sim::Fault::trailing(200, "AB")), false, 500, 400,
         [](const Observed& o, const Bytes& normal) {
             ASSERT_EQ(o.pieces.size(), 2u);
             // The normal reply has to be complete in the first piece, with the extra bytes on
             // their own in the second.
             EXPECT_EQ(o.pieces[0].bytes, normal);
             EXPECT_EQ(o.pieces[1].bytes, bytes_of("AB"));
             EXPECT_GE(o.pieces[1].t - o.pieces[0].t, 0.15);
         }},
        {"silence", rule(sim::Fault::silence()), false, 600, 75,
         [](const Observed& o, const Bytes&) {
             EXPECT_TRUE(o.all.empty());
             // A request that gets no reply is still logged, with the fault named in the note.
             EXPECT_EQ(o.entry.note, "faults: silence");
         }},
        {"error-status", rule(sim::Fault::error_status(0x85)), false, 500, 75,
         [](const Observed& o, const Bytes&) {
             ASSERT_EQ(o.all.size(), FRAME_STATUS_ONLY_SIZE);
             // For an intact frame that holds only a status, frame_check() returns that status.
             EXPECT_EQ(frame_check(o.all.data(), o.all.size()), 0x85);
         }},
        {"truncate", rule(sim::Fault::truncate(10)), false, 500, 75,
         [](const Observed& o, const Bytes& normal) {
             EXPECT_EQ(o.all, Bytes(normal.begin(), normal.begin() + 10));
             // The first 10 of the 27 bytes are right, so the error found is the length, not the
             // checksum.
             EXPECT_EQ(frame_check(o.all.data(), o.all.size()), FRAME_LENGTH_MISMATCH);
         }},
        {"extend", rule(sim::Fault::extend(3)), false, 500, 75,
         [](const Observed& o, const Bytes& normal) {
             Bytes want = normal;
             want.insert(want.end(), {0xEE, 0xEE, 0xEE});
             EXPECT_EQ(o.all, want);
             EXPECT_EQ(frame_check(o.all.data(), o.all.size()), FRAME_LENGTH_MISMATCH);
         }},
        {"bad-crc", rule(sim::Fault::bad_crc()), false, 500, 75,
         [](const Observed& o, const Bytes& normal) {
             ASSERT_EQ(o.all.size(), normal.size());
             // The checksum is the last 4 bytes. All that comes before it must be unchanged.
             EXPECT_EQ(Bytes(o.all.begin(), o.all.end() - 4), Bytes(normal.begin(), normal.end() - 4));
             EXPECT_EQ(frame_check(o.all.data(), o.all.size()), FRAME_CRC_MISMATCH);
         }},
        {"stream", rule(sim::Fault::stream("U")), false, 500, 75,
         [](const Observed& o, const Bytes&) {
             // Read for 600 ms (see below): bytes keep coming the whole time.
             EXPECT_GT(o.all.size(), 1000u);
             EXPECT_EQ(o.all.front(), 'U');
             ASSERT_FALSE(o.pieces.empty());
             // Reading lasts 0.6 s, so a last piece after 0.5 s shows that the stream hadn't
             // stopped early.
             EXPECT_GT(o.pieces.back().t, 0.5);
         }},
        {"vanish", rule(sim::Fault::vanish()), false, 500, 75,
         [](const Observed& o, const Bytes&) {
             EXPECT_TRUE(o.all.empty());
             // The two sides are checked separately: `vanished` is what the bench reports,
             // `hung_up` what the client notices on the pty.
             EXPECT_TRUE(o.vanished);
             EXPECT_TRUE(o.hung_up);
         }},
        {"vanish-mid-reply", rule(sim::Fault::vanish(50, 5)), false, 500, 75,
         [](const Observed& o, const Bytes& normal) {
             // The 5 bytes sent before the port goes away must still reach the client.
             EXPECT_EQ(o.all, Bytes(normal.begin(), normal.begin() + 5));
             EXPECT_TRUE(o.vanished);
             EXPECT_TRUE(o.hung_up);
         }},
        {"other-can-id-untouched", rule(sim::Fault::silence(), 'r', 4), false, 500, 75,
         [](const Observed& o, const Bytes& normal) { EXPECT_EQ(o.all, normal); }},
        {"other-table-untouched", rule(sim::Fault::silence(), 'r', 3, 14), false, 500, 75,
         [](const Observed& o, const Bytes& normal) { EXPECT_EQ(o.all, normal); }},
        {"other-command-untouched", rule(sim::Fault::silence(), 'Q'), true, 500, 75,
         [](const Observed& o, const Bytes& normal) { EXPECT_EQ(o.all, normal); }},
    };
    return table;
}

// The parameter is an index into cases().
class Faults : public ::testing::TestWithParam<std::size_t> {};

}  // namespace

// Sets up a bench with one framed port and two modules, attaches the row's rule, sends one
// signature read to module 3 and collects all that the row's check may ask about.
TEST_P(Faults, DoWhatTheySay)
{
    const FaultCase& fc = cases()[GetParam()];
    SCOPED_TRACE(fc.name);
    sim::BenchConfig cfg;
    cfg.name = "faults";
    sim::Port port;
    port.name = "KB3";
    port.framed = true;
    port.q = "KB3 4.12";
    port.modules.push_back(sim::make_module(3, "Veltrinode 3.1.4", "Vln"));
    port.modules.push_back(sim::make_module(4, "Veltrinode 3.1.4", "Vln too"));
    if (fc.on_port)
        port.faults.push_back(fc.rule);
    else
        port.modules[0].faults.push_back(fc.rule);
    // The port is copied into the configuration, so its faults have to be attached before this.
    cfg.ports.push_back(port);

    sim::Bench bench(cfg);
    bench.start();
    RawClient client(bench.slave_path(0));
    ASSERT_TRUE(client.ok());
    client.send(signature_read(3));

    Observed o;
    if (fc.rule.fault.kind == sim::FaultKind::Stream) {
        // A stream never falls quiet: read for a fixed time instead.
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600)) {
            // A short time-out per read lets the loop look at the clock often enough to end near
            // 600 ms.
            const Bytes got = client.read_n(4096, 20);
            if (!got.empty())
                o.pieces.push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), got});
        }
    } else {
        o.pieces = client.read_pieces(fc.listen_ms, fc.gap_ms);
    }
    o.all = concat(o.pieces);
    // Asked while the bench is still running, so that a hang-up comes from the fault and not from
    // the shutdown.
    o.hung_up = client.hung_up(300);
    o.vanished = bench.vanished(0);
    // The entry may be written after the client has its reply, so the test waits for it before
    // taking entry 0.
    ASSERT_TRUE(bench.wait_for_log(1, 1000));
    o.entry = bench.log().at(0);
    EXPECT_EQ(o.entry.parsed, "r can=3 table=15 offset=0 count=20 framed");
    fc.check(o, normal_reply());
    bench.stop();
}

// The range follows the size of the table, so a new row becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(Sim, Faults, ::testing::Range<std::size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names: "split-on-port" becomes "split_on_port".
                             std::string n = cases()[info.param].name;
                             for (char& c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

TEST(SimFaults, TimesLimitsTheHits)
{
    sim::BenchConfig cfg;
    sim::Port port;
    port.name = "KB3";
    port.framed = true;
    port.modules.push_back(sim::make_module(3, "Veltrinode 3.1.4"));
    sim::FaultRule r = rule(sim::Fault::error_status(0x81), 'r');
    // The rule may fire once: the first read gets status 0x81, and the same command sent again
    // gets the normal reply.
    r.times = 1;
    port.modules[0].faults.push_back(r);
    cfg.ports.push_back(port);
    sim::Bench bench(cfg);
    bench.start();
    RawClient client(bench.slave_path(0));
    client.send(signature_read(3));
    Bytes first = client.read_reply();
    EXPECT_EQ(frame_check(first.data(), first.size()), 0x81);
    client.send(signature_read(3));
    Bytes second = client.read_reply();
    EXPECT_EQ(second, normal_reply());
}

TEST(SimFaults, FaultsOnQueriesAndCombined)
{
    sim::BenchConfig cfg;
    sim::Port port;
    port.name = "KB3";
    port.q = "KB3 4.12";
    // Both rules match the same Q, and both must act: the reply is cut to its first 3 bytes,
    // "KB3", and comes about 150 ms late. The note lists them in the order they were added.
    port.faults.push_back(rule(sim::Fault::truncate(3), 'Q'));
    port.faults.push_back(rule(sim::Fault::delay(150), 'Q'));
    cfg.ports.push_back(port);
    sim::Bench bench(cfg);
    bench.start();
    RawClient client(bench.slave_path(0));
    client.send({'Q'});
    const auto pieces = client.read_pieces(600, 75);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].bytes, bytes_of("KB3"));
    EXPECT_GE(pieces[0].t, 0.1);
    ASSERT_TRUE(bench.wait_for_log(1, 500));
    EXPECT_EQ(bench.log()[0].note, "faults: truncate, delay");
}

// Delays add up past 2^31 ms without wrapping to an immediate reply, and a
// bench waiting that long still answers its other ports and stops at once.
TEST(SimFaults, DelaysPastTwoToTheThirtyOneMsDoNotWrap)
{
    sim::BenchConfig cfg;
    sim::Port slow;
    slow.name = "slow";
    slow.q = "KB3 4.12";
    // 600 times 3,600,000 ms is 2,160,000,000 ms, just over the 2,147,483,647 that a signed 32-bit
    // integer can hold. A wrapped sum would be negative, and the reply would come at once.
    for (int i = 0; i < 600; ++i)  // 600 hours in all
        slow.faults.push_back(rule(sim::Fault::delay(3600000), 'Q'));
    sim::Port quick;
    quick.name = "quick";
    quick.q = "KB2 1.0";
    cfg.ports = {slow, quick};
    sim::Bench bench(cfg);
    bench.start();
    RawClient a(bench.slave_path(0)), b(bench.slave_path(1));
    a.send({'Q'});
    // Nothing may arrive within 300 ms. The request stays pending while the other port is tried.
    EXPECT_TRUE(a.read_reply(300).empty());
    b.send({'Q'});
    // The 8 bytes are the 7 characters of "KB2 1.0" and the NUL that ends the reply.
    EXPECT_EQ(b.read_reply(), bytes_of(std::string("KB2 1.0\0", 8)));
    const auto t0 = std::chrono::steady_clock::now();
    // The slow port still has its reply outstanding, so this shows that stopping doesn't wait for
    // it.
    bench.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}
