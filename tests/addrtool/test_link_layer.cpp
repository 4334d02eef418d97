// Echo accounting, framing and reply reception of vlnaddr's link layer, over
// the scripted port.
#include "addrtool/link_layer.h"
#include "addrtool/serial.h"
#include "fake_port.h"
#include "link/commands.h"
#include "link/frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The payload is put at its offset first, then frame_build completes the frame around it in place.
// Seven payload bytes become 13.
Bytes frame_of(const Bytes& payload)
{
    Bytes f(payload.size() + FRAME_OVERHEAD);
    std::memcpy(f.data() + FRAME_PAYLOAD_OFFSET, payload.data(), payload.size());
    frame_build(f.data(), payload.size());
    return f;
}

// A framed read reply: status byte, then the data.
Bytes read_reply(std::uint8_t status, const std::string& data)
{
    Bytes payload{status};
    payload.insert(payload.end(), data.begin(), data.end());
    return frame_of(payload);
}

const Bytes SIGNATURE_READ = {0x72, 0x03, 0x0F, 0x00, 0x00, 0x00, 0x14};
const std::string SIGNATURE = "KB3 CAN module v1.20";  // 20 bytes

// Starts each test on a dual wire, unframed, with no echo due and a zeroed frame buffer. Tests
// with several cases call SetUp again between them, so whatever a case changes must be set after
// that call.
class LinkLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_port::reset();
        wire_mode = 'D';
        echo_pending = 0;
        use_framing = 0;
        std::memset(frame_buffer, 0, sizeof frame_buffer);
    }
    // A reference to the fake's one state; reset assigns to that same object, so it stays valid
    // through every SetUp.
    fake_port::State& port = fake_port::state();
};

// The send makes 7 echo bytes due and only 5 come, so 2 stay due. The receive then gives up,
// because reading on could take late echo bytes for the reply.
TEST_F(LinkLayer, PlainSingleWireShortEchoYieldsNothingAndLeavesTheReplyUnread)
{
    wire_mode = 'S';
    port.echo = true;
    port.echo_limit = 5;  // 5 of the 7 echo bytes come back
    EXPECT_EQ(command_send(SIGNATURE_READ.data(), 7), 7);
    EXPECT_EQ(echo_pending, 7);

    std::uint8_t reply[20];
    // Filled with a nonzero value, so the zeros expected below can only come from reply_receive.
    std::memset(reply, 0x55, sizeof reply);
    EXPECT_EQ(reply_receive(reply, 20), 0);
    EXPECT_EQ(port.reads, (std::vector<int>{7}));  // one echo read, no reply read
    EXPECT_EQ(echo_pending, 2);
    EXPECT_EQ(Bytes(reply, reply + 20), Bytes(20, 0));
}

TEST_F(LinkLayer, PlainSingleWireDiscardsTheEchoThenReadsTheReply)
{
    wire_mode = 'S';
    port.echo = true;
    command_send(SIGNATURE_READ.data(), 7);
    // Queued after the send, since the fake appends the echo to the same queue and the echo has to
    // come first.
    fake_port::queue(Bytes(SIGNATURE.begin(), SIGNATURE.end()));

    std::uint8_t reply[20];
    EXPECT_EQ(reply_receive(reply, 20), 20);
    EXPECT_EQ(port.reads, (std::vector<int>{7, 20}));
    EXPECT_EQ(std::string(reply, reply + 20), SIGNATURE);
    EXPECT_EQ(echo_pending, 0);
}

TEST_F(LinkLayer, FramedSingleWireSendsThirteenBytesAndDiscardsThirteen)
{
    wire_mode = 'S';
    use_framing = 1;
    port.echo = true;
    EXPECT_EQ(command_send(SIGNATURE_READ.data(), 7), 7);
    EXPECT_EQ(port.written, frame_of(SIGNATURE_READ));
    // The echo is counted in bytes on the wire, 7 + 6 of framing, not in the 7 that command_send
    // reports.
    EXPECT_EQ(echo_pending, 13);
    fake_port::queue(read_reply(0x00, SIGNATURE));

    std::uint8_t reply[20];
    testing::internal::CaptureStdout();
    EXPECT_EQ(reply_receive(reply, 20), 20);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(port.reads.empty());
    EXPECT_EQ(port.reads[0], 13);
    // 20 data bytes, one status byte and 6 of framing make 27, each read on its own after the
    // echo.
    EXPECT_EQ(port.reads.size(), 1u + 27u);  // then the frame byte by byte
    EXPECT_EQ(std::string(reply, reply + 20), SIGNATURE);
}

TEST_F(LinkLayer, DualWireWritesWithoutEchoAccounting)
{
    EXPECT_EQ(command_send(SIGNATURE_READ.data(), 7), 7);
    EXPECT_EQ(echo_pending, 0);
    EXPECT_EQ(port.written, SIGNATURE_READ);
}

// A framed result is the port's result minus the 6 framing bytes, even for a failure: 9 gives 3
// and -1 gives -7. A caller can compare with the length it asked for, but a test for exactly -1
// would miss a framed failure.
TEST_F(LinkLayer, CutWritesReportWhatWentOut)
{
    struct {
        std::uint8_t framing;
        int limit;
        int failure;
        int result;
    } cases[] = {
        {0, 3, 0, 3},    // plain: the bytes written
        {0, -1, -1, -1}, // plain: the failure
        {1, 9, 0, 3},    // framed: bytes written minus 6
        {1, -1, -1, -7}, // framed failure
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        SetUp();
        use_framing = c.framing;
        port.write_limit = c.limit;
        port.write_result = c.failure;
        EXPECT_EQ(command_send(SIGNATURE_READ.data(), 7), c.result);
    }
}

TEST_F(LinkLayer, FramedCommandOutOfRangeIsRefusedUnsent)
{
    use_framing = 1;
    std::uint8_t big[FRAME_MAX_PAYLOAD + 1] = {};
    // Just below and just above the allowed payload range; the fake is not reset between the two,
    // so the last check covers both.
    for (int n : {0, (int)FRAME_MAX_PAYLOAD + 1}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(command_send(big, n), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid length\n");
    }
    EXPECT_TRUE(port.written.empty());
}

// Framed replies: what is handed back, the count and the frame-check line.
struct FramedReplyCase {
    const char* what;
    Bytes incoming;
    // Data bytes without the status: a frame cut to 10 bytes gives 10 - 6 - 1 = 3, and one of 31
    // bytes is capped at the 20 asked for.
    int expected_count;
    std::string expected_data;  // the first bytes of the 20-byte buffer; the rest must be 0
    const char* line;
};

Bytes cut(Bytes b, std::size_t n)
{
    b.resize(n);
    return b;
}

// Flips every bit of the last byte, enough to fail the crc check while the data stays whole. The
// input must not be empty.
Bytes bad_crc(Bytes b)
{
    b.back() ^= 0xFF;
    return b;
}

// On a frame of full length, an error status or a bad crc shows only in the printed line: the
// count is still 20 and the data is handed back.
TEST_F(LinkLayer, FramedReplyHandsBackOnlyWhatArrived)
{
    const Bytes full = read_reply(0x00, SIGNATURE);
    const FramedReplyCase cases[] = {
        {"whole", full, 20, SIGNATURE, ""},
        {"error status", read_reply(0x85, SIGNATURE), 20, SIGNATURE, "Packet contains error code 0x85\n"},
        {"bad crc", bad_crc(full), 20, SIGNATURE, "crc does not match\n"},
        {"10 of 27 bytes", cut(full, 10), 3, SIGNATURE.substr(0, 3), "Length does not match\n"},
        {"status only", read_reply(0x81, ""), 0, "", "Packet contains error code 0x81\n"},
        {"nothing", {}, 0, "", ""},
        {"longer than asked", read_reply(0x00, SIGNATURE + "tail"), 20, SIGNATURE, "Length does not match\n"},
    };
    for (const FramedReplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        use_framing = 1;
        // An earlier, longer frame leaves its bytes in the frame buffer.
        std::memset(frame_buffer, 0x77, sizeof frame_buffer);
        fake_port::queue(c.incoming);

        std::uint8_t reply[20];
        std::memset(reply, 0x55, sizeof reply);
        testing::internal::CaptureStdout();
        EXPECT_EQ(reply_receive(reply, 20), c.expected_count);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        Bytes expected(c.expected_data.begin(), c.expected_data.end());
        expected.resize(20, 0);
        EXPECT_EQ(Bytes(reply, reply + 20), expected);
    }
}

// A silent line costs three one-byte reads before the receive returns 0, a failed read only one.
// Once bytes have come there is no retry: three bytes and one empty read make four reads.
TEST_F(LinkLayer, FrameReceiveGivesTheFirstByteThreeTriesAndStopsOnAFailedRead)
{
    EXPECT_EQ(frame_receive(7), 0);
    EXPECT_EQ(port.reads, (std::vector<int>{1, 1, 1}));

    SetUp();
    port.read_result = -1;
    EXPECT_EQ(frame_receive(7), 0);
    EXPECT_EQ(port.reads, (std::vector<int>{1}));

    SetUp();
    fake_port::queue({0x00, 0x01, 0x00});
    EXPECT_EQ(frame_receive(7), 3);  // one silent read ends a frame that has begun
    EXPECT_EQ(port.reads.size(), 4u);
}

TEST_F(LinkLayer, PlainReplyZeroesWhatDidNotArrive)
{
    fake_port::queue({'K', 'B', '3'});
    std::uint8_t reply[20];
    std::memset(reply, 0x55, sizeof reply);
    EXPECT_EQ(reply_receive(reply, 20), 3);
    Bytes expected = {'K', 'B', '3'};
    expected.resize(20, 0);
    EXPECT_EQ(Bytes(reply, reply + 20), expected);

    // The buffer still holds the first reply here, so the zeros show that a failed read clears it
    // too.
    port.read_result = -1;
    EXPECT_EQ(reply_receive(reply, 20), -1);
    EXPECT_EQ(Bytes(reply, reply + 20), Bytes(20, 0));
}

TEST_F(LinkLayer, ResetReadsBackTheEchoStillDueThenPurges)
{
    // With or without the echo there is one read for the 7 bytes due, and then the count drops to
    // 0, so a missing echo is not still awaited by the next command.
    for (bool echo_arrives : {true, false}) {
        SCOPED_TRACE(echo_arrives);
        SetUp();
        wire_mode = 'S';
        port.echo = echo_arrives;
        command_send(SIGNATURE_READ.data(), 7);
        link_reset();
        EXPECT_EQ(port.reads, (std::vector<int>{7}));
        EXPECT_EQ(echo_pending, 0);
        EXPECT_EQ(port.purges, 1);
    }

    SetUp();  // dual wire: nothing to read back
    command_send(SIGNATURE_READ.data(), 7);
    link_reset();
    EXPECT_TRUE(port.reads.empty());
    EXPECT_EQ(port.purges, 1);
}

// serial_open over the scripted port: the wire mode it settles, and a bad
// mode or speed refused before the port is opened at all.
TEST_F(LinkLayer, SerialOpenChecksModeAndSpeedBeforeOpening)
{
    const char* BAD_MODE = "Bad serial mode specified: 'x' (use 'S', 'D' or '?' only)\n";
    // In these cases `echo` matters only for '?', which settles on 'S' if the fake sends back what
    // is written and on 'D' if not. For a refused case `mode` is a filler that is not compared.
    struct {
        const char* spec;
        const char* speed;
        bool echo;
        int result;
        char mode;
        const char* out;
        const char* err;
    } cases[] = {
        {"COM5", "115200", false, 0, 'D', "", ""},
        {"com5:s", "115200", false, 0, 'S', "", ""},
        {"5,d", "500000", false, 0, 'D', "", ""},
        {"COM5:?", "115200", false, 0, 'D', "", ""},
        {"COM5:?", "115200", true, 0, 'S', "RS232 single wire mode detected.\n", ""},
        {"COM5:x", "115200", false, -1, 0, "", BAD_MODE},
        {"COM5:x", "1e6", false, -1, 0, "", BAD_MODE},  // the port spec is judged first
        {"COM5", "1e6", false, -1, 0, "", "Invalid speed specified (1e6)\n"},
        {"COM5:S", "115200abc", false, -1, 0, "", "Invalid speed specified (115200abc)\n"},
        {"COM5", "0", false, -1, 0, "", "Invalid speed specified (0)\n"},
        {"COM5", "", false, -1, 0, "", "Invalid speed specified ()\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " @ " + c.speed);
        SetUp();
        port.echo = c.echo;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(serial_open(c.spec, c.speed), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        if (c.result == 0) {
            EXPECT_EQ(wire_mode, c.mode);
            EXPECT_EQ(port.configures, 1);
            // The fake reports the POSIX style, so each spelling of port 5 maps to the device
            // numbered one lower.
            EXPECT_EQ(port.configured_device, "/dev/ttyS4");
        } else {
            EXPECT_EQ(port.configures, 0) << "the port was opened";
            EXPECT_TRUE(port.written.empty());
        }
    }
}

}  // namespace
