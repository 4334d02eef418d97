/*
 * Builds the request bytes for the modules and judges their replies. Each named request fixes its
 * table and offset and goes through command_read, command_store or command_burn to place(), which
 * alone decides between bare and framed bytes; command_query bypasses it. No state is kept and
 * nothing is sent here: the caller owns the buffer, sends the returned number of bytes and must
 * pass the mode that the module is in.
 */
#include "link/commands.h"

#include "link/frame.h"

#include <cstring>

namespace {

// Places a payload for the given mode and returns the bytes to send.
std::size_t place(std::uint8_t* buf, LinkMode mode, const std::uint8_t* payload, std::size_t n)
{
    if (mode == PLAIN_MODE) {
        std::memcpy(buf, payload, n);
        return n;
    }
    // The payload goes behind the two length bytes because frame_build expects it there. A 7-byte
    // read becomes 7 + 6 = 13 bytes; a length that frame_build refuses gives 0, nothing to send.
    std::memcpy(buf + FRAME_PAYLOAD_OFFSET, payload, n);
    return frame_build(buf, n) ? n + FRAME_OVERHEAD : 0;
}

// Splitting by shift and mask puts the high byte first whatever the host's byte order: offset 19
// goes out as 00 13 (hex).
std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

}  // namespace

std::size_t command_query(std::uint8_t* buf, std::uint8_t letter)
{
    buf[0] = letter;
    return 1;
}

std::size_t command_read(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id, std::uint8_t table,
                         std::uint16_t offset, std::uint16_t count)
{
    const std::uint8_t p[COMMAND_READ_PAYLOAD] = {CMD_READ, can_id, table, hi(offset), lo(offset), hi(count), lo(count)};
    return place(buf, mode, p, sizeof p);
}

std::size_t command_store(std::uint8_t* buf, LinkMode mode, std::uint8_t letter, std::uint8_t can_id,
                          std::uint8_t table, std::uint16_t offset, std::uint8_t value)
{
    // The count is fixed at 00 01 to match the single data byte behind it; the two must change
    // together.
    const std::uint8_t p[COMMAND_STORE_PAYLOAD] = {letter, can_id, table, hi(offset), lo(offset), 0x00, 0x01, value};
    return place(buf, mode, p, sizeof p);
}

std::size_t command_burn(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id, std::uint8_t table)
{
    const std::uint8_t p[COMMAND_BURN_PAYLOAD] = {CMD_BURN, can_id, table};
    return place(buf, mode, p, sizeof p);
}

std::size_t cmd_can_signature_read(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id)
{
    return command_read(buf, mode, can_id, TABLE_SIGNATURE, 0, SIGNATURE_LENGTH);
}

std::size_t cmd_can_info_read(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id)
{
    return command_read(buf, mode, can_id, TABLE_INFO, 0, INFO_LENGTH);
}

std::size_t cmd_press_comp_read(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id)
{
    return command_read(buf, mode, can_id, TABLE_SETTINGS, OFFSET_PRESS_COMP, 1);
}

std::size_t cmd_baud_code_write(std::uint8_t* buf, std::uint8_t can_id, std::uint8_t code)
{
    return command_store(buf, FRAMED_MODE, CMD_WRITE, can_id, TABLE_SETTINGS, OFFSET_BAUD_CODE, code);
}

std::size_t cmd_press_comp_write(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id, std::uint8_t value)
{
    return command_store(buf, mode, CMD_WRITE, can_id, TABLE_SETTINGS, OFFSET_PRESS_COMP, value);
}

std::size_t cmd_settings_burn(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id)
{
    return command_burn(buf, mode, can_id, TABLE_SETTINGS);
}

std::size_t cmd_address_write(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id, std::uint8_t address)
{
    return command_store(buf, mode, CMD_X, can_id, TABLE_I2C, 0, address);
}

std::size_t cmd_final_write(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id)
{
    return command_store(buf, mode, CMD_WRITE, can_id, TABLE_RESET, 0, 0x00);
}

std::size_t text_reply_length(const std::uint8_t* reply, std::size_t n)
{
    // The search stops at n, so a reply without a zero byte counts in full.
    const void* nul = std::memchr(reply, 0, n);
    return nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - reply) : n;
}

bool protocol_reply_is_framed(const std::uint8_t* reply, std::size_t n)
{
    // The length test must come first, as reply[2] exists only from three bytes on. The signed
    // cast matters: 0x31 means framed, but 0x80 and above turn negative and mean plain.
    return n >= 3 && static_cast<std::int8_t>(reply[2]) > 0x30;
}

std::uint8_t identify_reply_can_id(const std::uint8_t* reply, std::size_t n)
{
    return n > 0 ? reply[0] : 0;
}

bool store_reply_accepted(const std::uint8_t* reply, std::size_t n, std::uint8_t demanded)
{
    // The status must be equal, not merely free of the error bit: when 0x04 is demanded, a reply
    // with 0x00 is refused.
    return n == FRAME_STATUS_ONLY_SIZE && reply[FRAME_STATUS_OFFSET] == demanded;
}
