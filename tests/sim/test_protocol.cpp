// The simulator's protocol, over its own ptys: queries, framed and plain
// reads, writes, burns, echo, speed, noise.
#include "rawclient.h"

#include "link/commands.h"
#include "link/frame.h"
#include "sim/bench.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <unistd.h>

using namespace simtest;

namespace {

// command_read fills the buffer and returns the number of bytes written, which gives the end of
// the range to copy. The copy starts after that call has returned, so it sees the finished
// command.
Bytes read_cmd(LinkMode mode, std::uint8_t can, std::uint8_t table, std::uint16_t offset, std::uint16_t count)
{
    std::uint8_t buf[COMMAND_MAX_SIZE];
    return Bytes(buf, buf + command_read(buf, mode, can, table, offset, count));
}

// Writes a single byte, so the command carries a count of 1. The letter is fixed to CMD_WRITE,
// which the log shows as "w".
Bytes store_cmd(LinkMode mode, std::uint8_t can, std::uint8_t table, std::uint16_t offset, std::uint8_t value)
{
    std::uint8_t buf[COMMAND_MAX_SIZE];
    return Bytes(buf, buf + command_store(buf, mode, CMD_WRITE, can, table, offset, value));
}

// There is no table parameter: the library's settings burn chooses it, and the log shows table 4.
Bytes burn_cmd(LinkMode mode, std::uint8_t can)
{
    std::uint8_t buf[COMMAND_MAX_SIZE];
    return Bytes(buf, buf + cmd_settings_burn(buf, mode, can));
}

// Fills with zeros up to n, the form in which a signature table is read. A longer string would be
// cut to n.
Bytes padded(const std::string& s, std::size_t n)
{
    Bytes b = bytes_of(s);
    b.resize(n, 0);
    return b;
}

// Loads a fresh configuration on each call, so a test may change its copy. The expected texts in
// these tests come from those bench files and must change together with them.
sim::BenchConfig shipped(const std::string& name) { return sim::load_bench_file(std::string(SIM_BENCH_DIR) + "/" + name); }

// Starts the bench on construction and stops it before the member is destroyed, also when an
// ASSERT leaves the test early. Declare it before the RawClient: locals are destroyed in reverse
// order, so the client closes while the bench still runs.
struct Running {
    sim::Bench bench;
    explicit Running(sim::BenchConfig cfg) : bench(std::move(cfg)) { bench.start(); }
    ~Running() { bench.stop(); }
};

}  // namespace

TEST(SimProtocol, FramedReadOfTable15ReturnsTheSignatureFrame)
{
    Running r(shipped("kb3-framed.json"));
    RawClient c(r.bench.slave_path(0));
    ASSERT_TRUE(c.ok());
    const Bytes cmd = read_cmd(FRAMED_MODE, 5, TABLE_SIGNATURE, 0, SIGNATURE_LENGTH);
    ASSERT_EQ(cmd.size(), 13u);
    c.send(cmd);
    const Bytes reply = c.read_reply();
    // 2 length bytes, 1 status, 20 data and 4 CRC bytes make 27.
    ASSERT_EQ(reply.size(), 27u) << hex(reply);
    EXPECT_EQ(frame_check(reply.data(), reply.size()), FRAME_OK);
    EXPECT_EQ(reply[0], 0x00);
    // The length counts the status byte and the 20 data bytes, but neither itself nor the CRC.
    EXPECT_EQ(reply[1], 21);
    EXPECT_EQ(reply[FRAME_STATUS_OFFSET], 0x00);
    EXPECT_EQ(Bytes(reply.begin() + 3, reply.begin() + 23), padded("VeltrinodeA  0.2.10", 20));

    // The reply can reach the client before its log entry can be read, so the test waits for the
    // entry before indexing the log.
    ASSERT_TRUE(r.bench.wait_for_log(1, 1000));
    const sim::LogEntry e = r.bench.log().at(0);
    EXPECT_EQ(e.parsed, "r can=5 table=15 offset=0 count=20 framed");
    EXPECT_EQ(e.bytes, cmd);
    EXPECT_EQ(e.port, 0u);
    EXPECT_EQ(e.speed, 115200u);
    EXPECT_EQ(e.reply, reply);
    EXPECT_EQ(r.bench.received(0), cmd);
}

// A bench that keeps no log still answers, and still tells its callback.
TEST(SimProtocol, WithoutTheLogNothingIsKeptAndTheCallbackStillHears)
{
    // Not a Running, because that starts the bench at once, and here the callback and the log
    // setting come before start().
    sim::Bench bench(shipped("kb3-framed.json"));
    std::vector<std::string> heard;
    std::mutex heardLock;
    bench.set_log_callback([&](const sim::LogEntry& e) {
        // The callback can run on a thread other than the test's, so the vector is guarded.
        std::lock_guard<std::mutex> lock(heardLock);
        heard.push_back(e.parsed);
    });
    bench.set_keep_log(false);
    bench.start();
    {
        RawClient c(bench.slave_path(0));
        ASSERT_TRUE(c.ok());
        for (int i = 0; i < 3; ++i) {
            c.send(read_cmd(FRAMED_MODE, 5, TABLE_SIGNATURE, 0, SIGNATURE_LENGTH));
            EXPECT_EQ(c.read_reply().size(), 27u);
        }
    }
    // Here the timeout is the expected result: three commands were answered and still no entry
    // appears.
    EXPECT_FALSE(bench.wait_for_log(1, 200));
    bench.stop();
    EXPECT_TRUE(bench.log().empty());
    EXPECT_TRUE(bench.received(0).empty());
    std::lock_guard<std::mutex> lock(heardLock);
    EXPECT_EQ(heard, std::vector<std::string>(3, "r can=5 table=15 offset=0 count=20 framed"));
}

TEST(SimProtocol, PlainReadOfTable15ReturnsTheBareSignature)
{
    Running r(shipped("kb2-plain.json"));
    RawClient c(r.bench.slave_path(0));
    const Bytes cmd = read_cmd(PLAIN_MODE, 2, TABLE_SIGNATURE, 0, SIGNATURE_LENGTH);
    // Plain mode sends the bare payload without length or CRC: 0x72 is 'r', then CAN ID 2, table
    // 15, offset 0 and count 0x14 = 20.
    ASSERT_EQ(cmd, (Bytes{0x72, 0x02, 0x0F, 0x00, 0x00, 0x00, 0x14}));
    c.send(cmd);
    EXPECT_EQ(c.read_reply(), padded("Veltrinode 2.9.1", 20));
    ASSERT_TRUE(r.bench.wait_for_log(1, 1000));
    EXPECT_EQ(r.bench.log().at(0).parsed, "r can=2 table=15 offset=0 count=20 plain");
}

TEST(SimProtocol, OneByteQueries)
{
    Running r(shipped("kb3-framed.json"));
    RawClient c(r.bench.slave_path(0));
    c.send({'Q'});
    // The explicit size of 9 keeps the closing zero. Without it the string would end after the 8
    // visible characters.
    EXPECT_EQ(c.read_reply(), bytes_of(std::string("KB3 4.12\0", 9)));
    c.send({'S'});
    const Bytes s = c.read_reply();
    // back() on an empty vector is undefined, so an empty reply has to end the test here.
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back(), 0);
    c.send({'F'});
    const Bytes f = c.read_reply();
    EXPECT_EQ(f, bytes_of("002"));
    // The answer to F is what the link library uses to choose between framed and plain mode.
    EXPECT_TRUE(protocol_reply_is_framed(f.data(), f.size()));
    c.send({'I'});
    // This zero is the ID itself, sent as one raw byte, not the end of a text.
    EXPECT_EQ(c.read_reply(), (Bytes{0x00}));
    ASSERT_TRUE(r.bench.wait_for_log(4, 1000));
    const auto log = r.bench.log();
    EXPECT_EQ(log[0].parsed, "Q");
    EXPECT_EQ(log[3].parsed, "I");
}

TEST(SimProtocol, CanIdWithoutModuleIsSilent)
{
    Running r(shipped("kb3-framed.json"));
    RawClient c(r.bench.slave_path(0));
    c.send(read_cmd(FRAMED_MODE, 9, TABLE_SIGNATURE, 0, SIGNATURE_LENGTH));
    // Silence is the whole answer: no error status is sent. The command is still logged, with the
    // reason in its note.
    EXPECT_TRUE(c.read_reply(400).empty());
    ASSERT_TRUE(r.bench.wait_for_log(1, 1000));
    EXPECT_EQ(r.bench.log().at(0).note, "no module at CAN ID 9");
}

TEST(SimProtocol, SingleWireEchoComesBeforeTheReply)
{
    Running r(shipped("kb3-single-wire.json"));
    RawClient c(r.bench.slave_path(0));
    const Bytes cmd = read_cmd(FRAMED_MODE, 3, TABLE_SIGNATURE, 0, SIGNATURE_LENGTH);
    c.send(cmd);
    const Bytes got = c.read_reply();
    // The echo returns the 13 command bytes ahead of the 27-byte reply, so a client on such a line
    // has to skip as many bytes as it sent.
    ASSERT_EQ(got.size(), cmd.size() + 27) << hex(got);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 13), cmd);
    const Bytes reply(got.begin() + 13, got.end());
    EXPECT_EQ(frame_check(reply.data(), reply.size()), FRAME_OK);
    EXPECT_EQ(Bytes(reply.begin() + 3, reply.begin() + 23), padded("Veltrinode 3.1.4", 20));
    // The probe byte of vlnaddr comes back even though it is no command.
    c.send({0xA5});
    EXPECT_EQ(c.read_reply(), (Bytes{0xA5}));
}

TEST(SimProtocol, EchoAlsoPrecedesADelayedReply)
{
    sim::BenchConfig cfg = shipped("kb3-single-wire.json");
    // Holds the reply to 'Q' back by 150 ms. The echo must not wait with it.
    cfg.ports[0].faults.push_back({'Q', -1, -1, -1, sim::Fault::delay(150)});
    Running r(cfg);
    RawClient c(r.bench.slave_path(0));
    c.send({'Q'});
    const auto pieces = c.read_pieces(500, 300);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].bytes, (Bytes{'Q'}));
    EXPECT_EQ(pieces[1].bytes, bytes_of(std::string("KB3 4.12\0", 9)));
    // The limit of 0.1 s lies below the 150 ms delay, which leaves room for jitter in when the
    // echo is read.
    EXPECT_GE(pieces[1].t - pieces[0].t, 0.1);
}

TEST(SimProtocol, FixedSpeedModuleAnswersGarbageAtTheWrongSpeed)
{
    Running r(shipped("lnkcan-500k.json"));
    RawClient c(r.bench.slave_path(0), 115200);
    c.send({'Q'});
    const Bytes garbage = c.read_reply();
    ASSERT_FALSE(garbage.empty());
    // rfind with position 0 tests for a prefix, so this says that the garbage does not begin with
    // the module's real text.
    EXPECT_NE(std::string(garbage.begin(), garbage.end()).rfind("LNK_CAN", 0), 0u);
    // The same client changes speed without reopening the port, and the bench has to notice that
    // for the next command.
    c.set_speed(500000);
    c.send({'Q'});
    EXPECT_EQ(c.read_reply(), bytes_of(std::string("LNK_CAN 2.3\0", 12)));
    ASSERT_TRUE(r.bench.wait_for_log(2, 1000));
    const auto log = r.bench.log();
    // At the wrong speed the bytes are not parsed as a command, so the log shows this text where
    // "Q" would stand. The entry also keeps the speed in force when they came.
    EXPECT_EQ(log[0].parsed, "wrong speed");
    EXPECT_EQ(log[0].speed, 115200u);
    EXPECT_EQ(log[1].parsed, "Q");
    EXPECT_EQ(log[1].speed, 500000u);
    EXPECT_EQ(r.bench.line_speed(0), 500000u);
}

TEST(SimProtocol, FixedSpeedModuleCanStaySilentAtTheWrongSpeed)
{
    sim::BenchConfig cfg = shipped("lnkcan-500k.json");
    // Replaces the garbage answer that the test above gets from the same bench file.
    cfg.ports[0].wrongSpeed = sim::WrongSpeed::Silent;
    Running r(cfg);
    RawClient c(r.bench.slave_path(0), 115200);
    c.send({'Q'});
    EXPECT_TRUE(c.read_reply(400).empty());
    // Also an addressed command at the wrong speed: nothing.
    c.send(read_cmd(FRAMED_MODE, 1, TABLE_SIGNATURE, 0, SIGNATURE_LENGTH));
    EXPECT_TRUE(c.read_reply(400).empty());
    c.set_speed(500000);
    c.send({'Q'});
    // The 11 characters of "LNK_CAN 2.3" and the closing zero: the module answers again once the
    // speed fits.
    EXPECT_EQ(c.read_reply().size(), 12u);
}

TEST(SimProtocol, WriteThenReadReturnsTheNewByteFramed)
{
    Running r(shipped("kb3-framed.json"));
    RawClient c(r.bench.slave_path(0));
    c.send(read_cmd(FRAMED_MODE, 5, TABLE_SETTINGS, OFFSET_PRESS_COMP, 1));
    Bytes reply = c.read_reply();
    // Six bytes of framing, the status and one data byte. The data starts at index 3, behind two
    // length bytes and the status.
    ASSERT_EQ(reply.size(), 8u);
    // The byte must start as 1, or writing 0 below would change nothing.
    EXPECT_EQ(reply[3], 0x01);

    const Bytes w = store_cmd(FRAMED_MODE, 5, TABLE_SETTINGS, OFFSET_PRESS_COMP, 0x00);
    // A 7-byte header, one data byte and 6 bytes of framing.
    ASSERT_EQ(w.size(), 14u);
    c.send(w);
    reply = c.read_reply();
    EXPECT_TRUE(store_reply_accepted(reply.data(), reply.size(), STATUS_WRITE_OK)) << hex(reply);
    EXPECT_EQ(frame_check(reply.data(), reply.size()), FRAME_OK);

    c.send(read_cmd(FRAMED_MODE, 5, TABLE_SETTINGS, OFFSET_PRESS_COMP, 1));
    reply = c.read_reply();
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(reply[3], 0x00);
    // Looks at the module's table directly, so the new value does not rest on the read reply
    // alone.
    EXPECT_EQ(r.bench.table(0, 5, TABLE_SETTINGS).at(OFFSET_PRESS_COMP), 0x00);

    c.send(burn_cmd(FRAMED_MODE, 5));
    reply = c.read_reply();
    EXPECT_TRUE(store_reply_accepted(reply.data(), reply.size(), STATUS_BURN_OK)) << hex(reply);
    // Four commands were sent: read, write, read, burn. The write is therefore entry 1 and the
    // burn entry 3.
    ASSERT_TRUE(r.bench.wait_for_log(4, 1000));
    EXPECT_EQ(r.bench.log()[1].parsed, "w can=5 table=4 offset=19 count=1 data=00 framed");
    EXPECT_EQ(r.bench.log()[3].parsed, "b can=5 table=4 framed");
}

TEST(SimProtocol, WriteThenReadReturnsTheNewBytePlain)
{
    Running r(shipped("kb2-plain.json"));
    RawClient c(r.bench.slave_path(0));
    std::uint8_t buf[COMMAND_MAX_SIZE];
    const Bytes x(buf, buf + cmd_address_write(buf, PLAIN_MODE, 2, 7));
    c.send(x);
    // A plain reply to a write is the status byte alone.
    EXPECT_EQ(c.read_reply(), (Bytes{0x00}));
    c.send(read_cmd(PLAIN_MODE, 2, TABLE_I2C, 0, 1));
    EXPECT_EQ(c.read_reply(), (Bytes{0x07}));
    c.send(burn_cmd(PLAIN_MODE, 2));
    EXPECT_EQ(c.read_reply(), (Bytes{0x00}));
    // Compares the whole table, so its length of one byte is checked as well.
    EXPECT_EQ(r.bench.table(0, 2, TABLE_I2C), (Bytes{0x07}));
}

TEST(SimProtocol, AdapterBurnAnswersFour)
{
    Running r(shipped("lnkcan-500k.json"));
    RawClient c(r.bench.slave_path(0), 500000);
    c.send({'I'});
    const Bytes id = c.read_reply();
    ASSERT_EQ(id.size(), 1u);
    std::uint8_t buf[COMMAND_MAX_SIZE];
    c.send(Bytes(buf, buf + cmd_baud_code_write(buf, id[0], BAUD_CODE_115200)));
    Bytes reply = c.read_reply(500, 50);
    EXPECT_TRUE(store_reply_accepted(reply.data(), reply.size(), STATUS_WRITE_OK)) << hex(reply);
    // Still sent at 500000: storing a new baud code does not change the speed of the running line
    // here.
    c.send(burn_cmd(FRAMED_MODE, id[0]));
    reply = c.read_reply(500, 50);
    // A burn on this adapter is confirmed with a status of its own, not the STATUS_BURN_OK of the
    // other modules.
    EXPECT_TRUE(store_reply_accepted(reply.data(), reply.size(), STATUS_BURN_BAUD_OK)) << hex(reply);
    EXPECT_EQ(r.bench.table(0, id[0], TABLE_SETTINGS).at(OFFSET_BAUD_CODE), BAUD_CODE_115200);
}

TEST(SimProtocol, ReadPastTheEndOfATableGivesZeros)
{
    Running r(shipped("kb3-framed.json"));
    RawClient c(r.bench.slave_path(0));
    c.send(read_cmd(FRAMED_MODE, 3, TABLE_SIGNATURE, 15, 8));  // bytes 15..22 of 20
    const Bytes reply = c.read_reply();
    ASSERT_EQ(reply.size(), 15u);
    EXPECT_EQ(frame_check(reply.data(), reply.size()), FRAME_OK);
    // Offset 15 holds the last character of the text, 16 to 19 are its zero padding, and 20 to 22
    // lie beyond the table. The reply keeps the full count of 8 instead of being shortened.
    EXPECT_EQ(Bytes(reply.begin() + 3, reply.begin() + 11), (Bytes{'4', 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SimProtocol, NoiseIsSkippedAndLogged)
{
    Running r(shipped("kb2-plain.json"));
    RawClient c(r.bench.slave_path(0));
    c.send({0x01, 0xFF, 0x7A, 'Q'});
    EXPECT_EQ(c.read_reply(), bytes_of(std::string("KB2 3.07\0", 9)));
    ASSERT_TRUE(r.bench.wait_for_log(2, 1000));
    const auto log = r.bench.log();
    EXPECT_EQ(log[0].parsed, "noise");
    // Neighbouring noise bytes are collected into one entry, and the query behind them is still
    // found.
    EXPECT_EQ(log[0].bytes, (Bytes{0x01, 0xFF, 0x7A}));
    EXPECT_EQ(log[1].parsed, "Q");
}

TEST(SimProtocol, IncompleteCommandIsDroppedAndTheNextOneServed)
{
    Running r(shipped("kb3-framed.json"));
    RawClient c(r.bench.slave_path(0));
    // The length 0x0007 promises 7 payload bytes and 4 of CRC, 13 in total, but 4 arrive.
    c.send({0x00, 0x07, 0x72, 0x03});  // a frame that never completes
    // The wait also gives the bench time to drop the fragment. Otherwise the next command's bytes
    // would be taken as the rest of this frame.
    EXPECT_TRUE(c.read_reply(500).empty());
    c.send(read_cmd(FRAMED_MODE, 3, TABLE_SIGNATURE, 0, SIGNATURE_LENGTH));
    const Bytes reply = c.read_reply();
    EXPECT_EQ(frame_check(reply.data(), reply.size()), FRAME_OK) << hex(reply);
    ASSERT_TRUE(r.bench.wait_for_log(2, 1000));
    EXPECT_EQ(r.bench.log()[0].parsed, "incomplete");
}

TEST(SimProtocol, FrameWithBadCrcIsIgnored)
{
    Running r(shipped("kb3-framed.json"));
    RawClient c(r.bench.slave_path(0));
    Bytes cmd = read_cmd(FRAMED_MODE, 3, TABLE_SIGNATURE, 0, SIGNATURE_LENGTH);
    cmd.back() ^= 0xFF;
    c.send(cmd);
    // A damaged frame gets no error reply, so a client sees the same silence as from a missing
    // module. The log tells the two apart.
    EXPECT_TRUE(c.read_reply(400).empty());
    ASSERT_TRUE(r.bench.wait_for_log(1, 1000));
    EXPECT_EQ(r.bench.log()[0].parsed, "bad frame: crc does not match");
}

TEST(SimProtocol, NothingAttachedNeverAnswers)
{
    Running r(shipped("empty-port.json"));
    RawClient c(r.bench.slave_path(0));
    c.send({'Q'});
    EXPECT_TRUE(c.read_reply(600).empty());
    ASSERT_TRUE(r.bench.wait_for_log(1, 1000));
    // Bytes sent to a port with nothing attached are still recorded, though no answer follows.
    EXPECT_EQ(r.bench.log()[0].parsed, "unattached");
}

TEST(SimProtocol, PortsAreServedIndependently)
{
    // A slow reply on one port does not hold up another port.
    sim::BenchConfig cfg = shipped("demo.json");
    cfg.ports[0].faults.push_back({'Q', -1, -1, -1, sim::Fault::delay(400)});
    Running r(cfg);
    RawClient slow(r.bench.slave_path(0));
    RawClient fast(r.bench.slave_path(1));
    // Taken before both sends, so the time measured below includes them.
    const auto t0 = std::chrono::steady_clock::now();
    slow.send({'Q'});
    fast.send({'Q'});
    EXPECT_EQ(fast.read_reply(300, 50), bytes_of(std::string("KB2 3.07\0", 9)));
    // The slow port holds its reply for 400 ms. An answer within 380 ms therefore cannot have
    // waited for it.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(380));
    EXPECT_EQ(slow.read_reply(800, 50), bytes_of(std::string("KB3 4.12\0", 9)));
}

// The name keeps clear of "link": `scripts/test -R link` picks the link library's tests.
TEST(SimProtocol, SymbolicLinkIsMadeAndRemoved)
{
    sim::BenchConfig cfg = shipped("picovln.json");
    const std::string link = ::testing::TempDir() + "simtest-link-" + std::to_string(::getpid());
    cfg.ports[0].link = link;
    {
        sim::Bench bench(cfg);
        char target[256] = {};
        // The link exists once the constructor is done, before start(). One byte of the zeroed
        // buffer is held back, so the target stays terminated although readlink adds no zero.
        ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), bench.slave_path(0));
        bench.start();
        // Opens the port through the link, as a program that knows just the fixed name would.
        RawClient c(link);
        ASSERT_TRUE(c.ok());
        c.send({'Q'});
        EXPECT_EQ(c.read_reply(), bytes_of(std::string("VeltrinodeT 1.4.2\0", 18)));
    }
    EXPECT_NE(::access(link.c_str(), F_OK), 0);
}
