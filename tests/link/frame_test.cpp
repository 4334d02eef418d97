/*
 * Checks the CRC, the building and checking of frames, and the text for each verdict. framed()
 * supplies sound frames through frame_build, and the check tests damage, lengthen or cut these to
 * reach the other verdicts. frame_crc32 is held against a fixed check value and against zlib,
 * which matters because later tests compute their expected bytes with it. Refused builds are also
 * judged by what they print to standard output.
 */
#include "link/frame.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// frame_build works in place: the payload must already lie at its offset, and the call adds the
// length in front and the CRC behind. It fits payloads that frame_build accepts, so an empty one
// fails the expectation here.
std::vector<std::uint8_t> framed(std::vector<std::uint8_t> payload)
{
    std::vector<std::uint8_t> buf(payload.size() + FRAME_OVERHEAD);
    std::copy(payload.begin(), payload.end(), buf.begin() + FRAME_PAYLOAD_OFFSET);
    EXPECT_EQ(frame_build(buf.data(), payload.size()), 1);
    return buf;
}

// Runs f with standard output redirected and returns what it printed.
template <typename F>
std::string stdout_of(F f)
{
    // Text still waiting in the stdio buffer would otherwise be flushed during the capture and be
    // taken for output of f. The second flush pushes out what f itself printed.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(FrameCrc32, CheckValue)
{
    const std::string s = "123456789";
    // 0xCBF43926 is the well-known CRC-32 check value for these nine digits.
    EXPECT_EQ(frame_crc32(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), 0xCBF43926u);
    EXPECT_EQ(frame_crc32(nullptr, 0), 0u);
}

TEST(FrameCrc32, MatchesZlibOnRandomBuffers)
{
    // The fixed seed gives the same buffers on each run, so a failure can be repeated.
    std::mt19937 rng(20261222);
    std::vector<std::uint8_t> buf(FRAME_MAX_SIZE + 100);
    for (auto& b : buf)
        b = static_cast<std::uint8_t>(rng());
    // Lengths 0 to 64 are tried one by one, then in steps of 37.
    for (std::size_t n = 0; n <= buf.size(); n += (n < 64 ? 1 : 37)) {
        // Starts of 0 to 7 also cover unaligned data. The min keeps the range inside the buffer:
        // at the full length with start 5, the last 5 bytes are cut off.
        const std::size_t start = rng() % 8;
        const std::size_t len = std::min(n, buf.size() - start);
        const auto expected = static_cast<std::uint32_t>(crc32(0L, buf.data() + start, static_cast<uInt>(len)));
        ASSERT_EQ(frame_crc32(buf.data() + start, len), expected) << "length " << len;
    }
}

TEST(FrameBuild, LengthFieldAndCrcBigEndian)
{
    const auto f = framed({0x72, 0x03, 0x0F, 0x00, 0x00, 0x00, 0x14});
    ASSERT_EQ(f.size(), 13u);
    EXPECT_EQ(f[0], 0x00);
    EXPECT_EQ(f[1], 0x07);
    const std::uint32_t c = frame_crc32(f.data() + 2, 7);
    EXPECT_EQ(f[9], c >> 24);
    EXPECT_EQ(f[10], (c >> 16) & 0xFF);
    EXPECT_EQ(f[11], (c >> 8) & 0xFF);
    EXPECT_EQ(f[12], c & 0xFF);

    // 300 is 0x012C, so both length bytes are in use.
    const auto big = framed(std::vector<std::uint8_t>(300, 0xAB));
    EXPECT_EQ(big[0], 0x01);
    EXPECT_EQ(big[1], 0x2C);
}

struct BuildCase {
    std::size_t n;
    int result;
    const char* printed;
};

TEST(FrameBuild, LengthLimits)
{
    const BuildCase cases[] = {
        {0, 0, "Invalid length\n"},
        {1, 1, ""},
        {FRAME_MAX_PAYLOAD, 1, ""},
        {FRAME_MAX_PAYLOAD + 1, 0, "Invalid length\n"},
    };
    for (const auto& c : cases) {
        // The spare 16 bytes leave room for the payload that is one byte too long. The fill also
        // serves as payload, and as 0x5A is below 0x80, frame_check does not take its first byte
        // for an error status.
        std::vector<std::uint8_t> buf(FRAME_MAX_SIZE + 16, 0x5A);
        const auto before = buf;
        // -1 is neither result of frame_build, so a result that was not set cannot pass.
        int result = -1;
        EXPECT_EQ(stdout_of([&] { result = frame_build(buf.data(), c.n); }), c.printed) << "n=" << c.n;
        EXPECT_EQ(result, c.result) << "n=" << c.n;
        if (c.result == 0)
            EXPECT_EQ(buf, before) << "a refused frame leaves the buffer as it was";
        else
            EXPECT_EQ(frame_check(buf.data(), c.n + FRAME_OVERHEAD), FRAME_OK) << "n=" << c.n;
    }
}

// Each case derives a received frame from a sound one and names the verdict.
struct CheckCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // Passed to frame_check apart from the size of bytes, so a short read needs no second buffer:
    // 13 of the 14 bytes of ok8 make a frame with one byte missing.
    std::size_t received;
    int expected;
};

// Swapping the outer and then the inner pair of the last four bytes reverses the CRC; the rest of
// the frame stays sound.
std::vector<std::uint8_t> crc_little_endian(std::vector<std::uint8_t> f)
{
    std::swap(f[f.size() - 4], f[f.size() - 1]);
    std::swap(f[f.size() - 3], f[f.size() - 2]);
    return f;
}

// Replaces the CRC by one that starts at the length field. For ok8 it runs over 10 bytes instead
// of 8.
std::vector<std::uint8_t> crc_over_length_too(std::vector<std::uint8_t> f)
{
    const std::size_t n = f.size() - FRAME_OVERHEAD;
    const std::uint32_t c = frame_crc32(f.data(), n + 2);
    for (int i = 0; i < 4; ++i)
        f[n + 2 + i] = static_cast<std::uint8_t>(c >> (24 - 8 * i));
    return f;
}

TEST(FrameCheck, Verdicts)
{
    const auto ok8 = framed({0x00, 1, 2, 3, 4, 5, 6, 7});  // 8-byte payload, status 0
    const auto max = framed(std::vector<std::uint8_t>(FRAME_MAX_PAYLOAD, 0x11));
    std::vector<std::uint8_t> tooLong(FRAME_MAX_SIZE + 1, 0);
    tooLong[0] = 0x08;
    tooLong[1] = 0x07;  // 2055
    std::vector<std::uint8_t> withExtra = ok8;
    withExtra.push_back(0x00);

    // Declared length 0 comes with exactly six bytes, so the count agrees and only the range of
    // the length can refuse it. In the last rows a first payload byte of 0x80 or more becomes the
    // verdict itself, while 0x7F still passes.
    const CheckCase cases[] = {
        {"sound frame", ok8, ok8.size(), FRAME_OK},
        {"longest payload", max, max.size(), FRAME_OK},
        {"declared length 0, six bytes", {0, 0, 0, 0, 0, 0}, 6, FRAME_BAD_LENGTH},
        {"declared length 2055", tooLong, tooLong.size(), FRAME_BAD_LENGTH},
        {"one byte more than declared", withExtra, withExtra.size(), FRAME_LENGTH_MISMATCH},
        {"one byte less than declared", ok8, ok8.size() - 1, FRAME_LENGTH_MISMATCH},
        {"nothing received", ok8, 0, FRAME_LENGTH_MISMATCH},
        {"one byte received", ok8, 1, FRAME_LENGTH_MISMATCH},
        {"CRC stored little-endian", crc_little_endian(ok8), ok8.size(), FRAME_CRC_MISMATCH},
        {"CRC over length and payload", crc_over_length_too(ok8), ok8.size(), FRAME_CRC_MISMATCH},
        {"status 0x7F", framed({0x7F, 9}), 7 + 1, FRAME_OK},
        {"status 0x80", framed({0x80}), 7, 0x80},
        {"status 0xFF", framed({0xFF, 1, 2}), 9, 0xFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame_check(c.bytes.data(), c.received), c.expected) << c.what;
}

TEST(FrameCheck, LengthMismatchComesBeforeCrc)
{
    auto f = framed({0x00, 1, 2, 3, 4, 5, 6, 7});
    f.back() ^= 0xFF;  // bad CRC too
    f.push_back(0);
    EXPECT_EQ(frame_check(f.data(), f.size()), FRAME_LENGTH_MISMATCH);
}

TEST(FrameResultText, ToolLines)
{
    const struct {
        int result;
        const char* text;
    } cases[] = {
        {FRAME_OK, ""},
        {FRAME_BAD_LENGTH, "Invalid length\n"},
        {FRAME_LENGTH_MISMATCH, "Length does not match\n"},
        {FRAME_CRC_MISMATCH, "crc does not match\n"},
        {0x80, "Packet contains error code 0x80\n"},
        {0x85, "Packet contains error code 0x85\n"},
    };
    char out[64];
    for (const auto& c : cases)
        EXPECT_STREQ(frame_result_text(c.result, out, sizeof out), c.text);
    // Verdicts and module statuses share one int, and this call tells them apart.
    EXPECT_TRUE(frame_result_is_status(0x80));
    EXPECT_FALSE(frame_result_is_status(FRAME_CRC_MISMATCH));
}
