/*
 * Checks the command builders and the reply parsers byte for byte. Builders run through build(),
 * which hands them a prefilled buffer and returns the bytes they report as written. Plain results
 * are compared with the literal payload, framed ones with frame_of(), which wraps the same payload
 * with zlib's CRC. The reply tests pass short byte arrays to the parsers, and those for write and
 * burn replies take their frames from frame_of() too.
 */
#include "link/commands.h"
#include "link/frame.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Builder = std::function<std::size_t(std::uint8_t*, LinkMode)>;

// The frame of a payload, computed independently of frame_build.
Bytes frame_of(const Bytes& payload)
{
    // The two length bytes count the payload alone, high byte first, and the CRC is appended
    // behind it. A payload of 7 bytes gives 00 07, the payload and four CRC bytes, 13 in all.
    Bytes f(payload.size() + 2);
    f[0] = static_cast<std::uint8_t>(payload.size() >> 8);
    f[1] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), f.begin() + 2);
    // The CRC covers the payload only, without the length bytes, and the shifts 24, 16, 8, 0 store
    // it high byte first.
    const auto c = static_cast<std::uint32_t>(crc32(0L, payload.data(), static_cast<uInt>(payload.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        f.push_back(static_cast<std::uint8_t>(c >> shift));
    return f;
}

Bytes build(const Builder& b, LinkMode mode)
{
    std::uint8_t buf[256];
    // With a known fill, a byte that a builder counts but does not write appears as 0xCC in the
    // comparison instead of a random stack value.
    std::fill(std::begin(buf), std::end(buf), 0xCC);
    const std::size_t n = b(buf, mode);
    EXPECT_LE(n, COMMAND_MAX_SIZE);
    return Bytes(buf, buf + n);
}

// One builder call with fixed arguments and the bytes it must give. A row that leaves out plain
// and framed is tried in both modes.
struct CommandCase {
    const char* what;
    Builder builder;
    Bytes payload;  // the plain bytes; framed mode sends frame_of(payload)
    bool plain = true;
    bool framed = true;
};

}  // namespace

TEST(Commands, ExactBytesInBothModes)
{
    // Offset and count go out high byte first: the generic read at offset 0x1234 for 0x0300 bytes
    // ends in 12 34 03 00.
    const CommandCase cases[] = {
        {"signature read, CAN ID 3", [](auto b, auto m) { return cmd_can_signature_read(b, m, 3); },
         {0x72, 0x03, 0x0F, 0x00, 0x00, 0x00, 0x14}},
        {"signature read, CAN ID 0", [](auto b, auto m) { return cmd_can_signature_read(b, m, 0); },
         {0x72, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x14}},
        {"info read, CAN ID 14", [](auto b, auto m) { return cmd_can_info_read(b, m, 14); },
         {0x72, 0x0E, 0x0E, 0x00, 0x00, 0x00, 0x3C}},
        {"pressure-compensation read, CAN ID 0x0E", [](auto b, auto m) { return cmd_press_comp_read(b, m, 0x0E); },
         {0x72, 0x0E, 0x04, 0x00, 0x13, 0x00, 0x01}},
        {"baud code write, CAN ID 5, code 6", [](auto b, auto) { return cmd_baud_code_write(b, 5, BAUD_CODE_500000); },
         {0x77, 0x05, 0x04, 0x00, 0x00, 0x00, 0x01, 0x06}, false, true},
        {"pressure-compensation write, CAN ID 5, 0x02 -> 0x03",
         [](auto b, auto m) { return cmd_press_comp_write(b, m, 5, 0x03); },
         {0x77, 0x05, 0x04, 0x00, 0x13, 0x00, 0x01, 0x03}},
        {"burn table 4, CAN ID 2", [](auto b, auto m) { return cmd_settings_burn(b, m, 2); }, {0x62, 0x02, 0x04}},
        {"address write, CAN ID 4, address 7", [](auto b, auto m) { return cmd_address_write(b, m, 4, 7); },
         {0x78, 0x04, 0x10, 0x00, 0x00, 0x00, 0x01, 0x07}},
        {"final write, CAN ID 9", [](auto b, auto m) { return cmd_final_write(b, m, 9); },
         {0x77, 0x09, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00}},
        {"generic read, 16-bit offset and count",
         [](auto b, auto m) { return command_read(b, m, 1, 0x20, 0x1234, 0x0300); },
         {0x72, 0x01, 0x20, 0x12, 0x34, 0x03, 0x00}},
    };
    for (const auto& c : cases) {
        // The baud code write is not tried here: its lambda ignores the mode, so it yields a frame
        // even when plain bytes are asked for.
        if (c.plain) {
            EXPECT_EQ(build(c.builder, PLAIN_MODE), c.payload) << c.what << " (plain)";
        }
        if (c.framed) {
            EXPECT_EQ(build(c.builder, FRAMED_MODE), frame_of(c.payload)) << c.what << " (framed)";
        }
    }
}

TEST(Commands, FrameSizesOfTheSystem)
{
    // Framing adds 6 bytes, two of length and four of CRC: the payloads of 7, 8 and 3 bytes become
    // 13, 14 and 9.
    EXPECT_EQ(build([](auto b, auto m) { return cmd_can_signature_read(b, m, 3); }, FRAMED_MODE).size(), 13u);
    EXPECT_EQ(build([](auto b, auto m) { return cmd_press_comp_write(b, m, 5, 1); }, FRAMED_MODE).size(), 14u);
    EXPECT_EQ(build([](auto b, auto m) { return cmd_settings_burn(b, m, 5); }, FRAMED_MODE).size(), 9u);
}

TEST(Commands, OneByteQueries)
{
    for (std::uint8_t letter : {CMD_SIGNATURE, CMD_STATUS_TEXT, CMD_PROTOCOL, CMD_IDENTIFY}) {
        // The differing fill shows both that the letter is written to the first byte and that the
        // byte after it stays untouched.
        std::uint8_t buf[4] = {0, 0xCC, 0xCC, 0xCC};
        ASSERT_EQ(command_query(buf, letter), 1u);
        EXPECT_EQ(buf[0], letter);
        EXPECT_EQ(buf[1], 0xCC);
    }
    // The loop compares the constants only with themselves, so their values are pinned here: the
    // ASCII codes of Q, S, F and I.
    EXPECT_EQ(CMD_SIGNATURE, 0x51);
    EXPECT_EQ(CMD_STATUS_TEXT, 0x53);
    EXPECT_EQ(CMD_PROTOCOL, 0x46);
    EXPECT_EQ(CMD_IDENTIFY, 0x49);
}

TEST(Replies, ProtocolQuery)
{
    // The third byte decides: 0x31, 0x32 and 0x7F mean framed, while 0x20, 0x30, 0x80 and 0x90 do
    // not. A reply of two bytes or none is not framed, and a fourth byte does no harm.
    const struct {
        Bytes reply;
        bool framed;
    } cases[] = {
        {{'0', '0', '2'}, true},   {{'0', '0', '1'}, true},   {{'0', '0', 0x7F}, true},
        {{'0', '0', '0'}, false},  {{'0', '0', 0x90}, false}, {{'0', '0', 0x80}, false},
        {{'0', '0', 0x20}, false}, {{'0', '2'}, false},       {{}, false},
        {{'0', '0', '2', 0x00}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(protocol_reply_is_framed(c.reply.data(), c.reply.size()), c.framed)
            << "reply of " << c.reply.size() << " bytes";
}

TEST(Replies, IdentifyAndText)
{
    // The first byte is the ID. An empty reply gives 0 as well, so a caller cannot tell it from a
    // module that answers with ID 0.
    const Bytes id5 = {0x05, 0x00};
    EXPECT_EQ(identify_reply_can_id(id5.data(), id5.size()), 5);
    EXPECT_EQ(identify_reply_can_id(nullptr, 0), 0);
    const Bytes zero = {0x00, 0x07};
    EXPECT_EQ(identify_reply_can_id(zero.data(), zero.size()), 0);

    // The text ends at the first zero byte or at the given size, whichever comes first, so a reply
    // without a terminator is still bounded.
    const Bytes kb3 = {'K', 'B', '3', 0, 'x'};
    EXPECT_EQ(text_reply_length(kb3.data(), kb3.size()), 3u);
    EXPECT_EQ(text_reply_length(kb3.data(), 3), 3u);
    const Bytes nul = {0, 'a'};
    EXPECT_EQ(text_reply_length(nul.data(), nul.size()), 0u);
}

TEST(Replies, WriteAndBurnAccepted)
{
    const Bytes ok = frame_of({0x00});
    const Bytes four = frame_of({0x04});
    // Same status 0 as in ok, but with a second payload byte, so only the total of 8 bytes instead
    // of 7 can get it refused.
    const Bytes eight = frame_of({0x00, 0x00});
    Bytes badCrc = ok;
    badCrc.back() ^= 0xFF;
    const struct {
        const char* what;
        Bytes reply;
        std::uint8_t demanded;
        bool accepted;
    } cases[] = {
        {"status 0 demanded 0", ok, STATUS_WRITE_OK, true},
        {"status 4 demanded 4", four, STATUS_BURN_BAUD_OK, true},
        {"status 0 demanded 4", ok, STATUS_BURN_BAUD_OK, false},
        {"status 4 demanded 0", four, STATUS_BURN_OK, false},
        {"8 bytes", eight, STATUS_WRITE_OK, false},
        {"CRC is not looked at", badCrc, STATUS_WRITE_OK, true},
        {"empty", {}, STATUS_WRITE_OK, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store_reply_accepted(c.reply.data(), c.reply.size(), c.demanded), c.accepted) << c.what;
}
