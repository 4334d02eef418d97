/*
 * Builds and checks frames in the caller's buffer, with frame_crc32 serving both directions.
 * frame_build puts length and CRC around a payload already in place; frame_check recomputes the
 * CRC and compares, and frame_result_text words its result. The CRC table is constant and no other
 * state is shared, so no call depends on an earlier one.
 */
#include "link/frame.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array<std::uint32_t, 256> make_crc_table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // Eight shifts run one byte value through the polynomial in advance, so that frame_crc32
        // needs one lookup per byte.
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> CRC_TABLE = make_crc_table();
static_assert(CRC_TABLE[1] == 0x77073096u, "CRC-32 table for polynomial 0xEDB88320");

std::size_t declared_length(const std::uint8_t* buffer)
{
    // Reads two bytes, so the caller must have checked that they arrived. 01 02 gives 256 + 2 =
    // 258.
    return static_cast<std::size_t>(buffer[0]) << 8 | buffer[1];
}

}  // namespace

std::uint32_t frame_crc32(const std::uint8_t* data, std::size_t n)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i)
        c = (c >> 8) ^ CRC_TABLE[(c ^ data[i]) & 0xFFu];
    return c ^ 0xFFFFFFFFu;
}

int frame_build(std::uint8_t* buffer, std::size_t n)
{
    if (n == 0 || n > FRAME_MAX_PAYLOAD) {
        std::fputs("Invalid length\n", stdout);
        return 0;
    }
    buffer[0] = static_cast<std::uint8_t>(n >> 8);
    buffer[1] = static_cast<std::uint8_t>(n & 0xFF);
    const std::uint32_t c = frame_crc32(buffer + FRAME_PAYLOAD_OFFSET, n);
    std::uint8_t* crc = buffer + FRAME_PAYLOAD_OFFSET + n;
    crc[0] = static_cast<std::uint8_t>(c >> 24);
    crc[1] = static_cast<std::uint8_t>(c >> 16);
    crc[2] = static_cast<std::uint8_t>(c >> 8);
    crc[3] = static_cast<std::uint8_t>(c);
    return 1;
}

int frame_check(const std::uint8_t* buffer, std::size_t received)
{
    if (received < 2)
        return FRAME_LENGTH_MISMATCH;
    const std::size_t n = declared_length(buffer);
    if (n == 0 || n > FRAME_MAX_PAYLOAD)
        return FRAME_BAD_LENGTH;
    // Equality, not a minimum: a declared length of 3 needs exactly 9 bytes, so trailing bytes
    // fail too. Passing this also guarantees that the payload and CRC read below lie within the
    // received bytes.
    if (received != n + FRAME_OVERHEAD)
        return FRAME_LENGTH_MISMATCH;
    const std::uint32_t c = frame_crc32(buffer + FRAME_PAYLOAD_OFFSET, n);
    const std::uint8_t* crc = buffer + FRAME_PAYLOAD_OFFSET + n;
    if (crc[0] != static_cast<std::uint8_t>(c >> 24) || crc[1] != static_cast<std::uint8_t>(c >> 16) ||
        crc[2] != static_cast<std::uint8_t>(c >> 8) || crc[3] != static_cast<std::uint8_t>(c))
        return FRAME_CRC_MISMATCH;
    // Read only after the CRC matched, so that a damaged byte is not reported as a module error.
    // The payload has at least one byte here, so the status exists.
    const std::uint8_t status = buffer[FRAME_STATUS_OFFSET];
    if (status >= 0x80)
        return status;
    return FRAME_OK;
}

char* frame_result_text(int result, char* out, std::size_t size)
{
    switch (result) {
    case FRAME_OK: std::snprintf(out, size, "%s", ""); break;
    case FRAME_BAD_LENGTH: std::snprintf(out, size, "Invalid length\n"); break;
    case FRAME_LENGTH_MISMATCH: std::snprintf(out, size, "Length does not match\n"); break;
    case FRAME_CRC_MISMATCH: std::snprintf(out, size, "crc does not match\n"); break;
    // Module status bytes land here: 0x84 is printed as 0x84.
    default: std::snprintf(out, size, "Packet contains error code 0x%x\n", static_cast<unsigned>(result)); break;
    }
    return out;
}
