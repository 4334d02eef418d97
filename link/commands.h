// Commands spoken with the modules, and the judging of their replies.
//
// Two families:
//  - one-byte queries 'Q' (signature), 'S' (status text), 'F' (link mode)
//    and 'I' (identify), always sent bare;
//  - addressed memory commands, sent bare in plain mode or as the payload of
//    one frame in framed mode (see frame.h):
//
//      offset 0  1 byte   letter: 'r' read, 'w' write, 'x', 'b' burn
//      offset 1  1 byte   CAN ID of the module addressed
//      offset 2  1 byte   table number
//      offset 3  2 bytes  offset within the table, big-endian   (not 'b')
//      offset 5  2 bytes  count of bytes, big-endian            (not 'b')
//      offset 7  count    data to store                         ('w', 'x')
//
// Every builder writes into a caller's buffer: in plain mode the payload at
// offset 0, in framed mode the payload at offset 2, framed in place. It
// returns the number of bytes to send from the start of the buffer. The
// buffer must hold COMMAND_MAX_SIZE bytes.
//
// Worked examples (hex):
//   signature read of CAN ID 3, plain:   72 03 0F 00 00 00 14
//   the same, framed:                     00 07 72 03 0F 00 00 00 14 + CRC-32
//   burn of table 4 for CAN ID 2, plain: 62 02 04
//   the same, framed:                     00 03 62 02 04 + CRC-32
//   address write, CAN ID 4, address 7:  78 04 10 00 00 00 01 07
#pragma once

#include <cstddef>
#include <cstdint>

enum LinkMode : std::uint8_t {
    PLAIN_MODE = 0,   // bare bytes
    FRAMED_MODE = 1,  // length, payload, CRC-32
};

// Command letters.
constexpr std::uint8_t CMD_SIGNATURE = 'Q';
constexpr std::uint8_t CMD_STATUS_TEXT = 'S';
constexpr std::uint8_t CMD_PROTOCOL = 'F';
constexpr std::uint8_t CMD_IDENTIFY = 'I';
constexpr std::uint8_t CMD_READ = 'r';
constexpr std::uint8_t CMD_WRITE = 'w';
constexpr std::uint8_t CMD_X = 'x';
constexpr std::uint8_t CMD_BURN = 'b';

// Module memory tables and the places in them that the system uses.
constexpr std::uint8_t TABLE_RESET = 3;       // offset 0 written with 0 after an address write
constexpr std::uint8_t TABLE_SETTINGS = 4;    // baud code and pressure-compensation byte
constexpr std::uint8_t TABLE_INFO = 14;       // 60-byte descriptive text
constexpr std::uint8_t TABLE_SIGNATURE = 15;  // 20-byte signature text
constexpr std::uint8_t TABLE_I2C = 16;        // I2C address, 1..12

constexpr std::uint16_t OFFSET_BAUD_CODE = 0;    // in TABLE_SETTINGS
constexpr std::uint16_t OFFSET_PRESS_COMP = 19;  // in TABLE_SETTINGS; bit 0 = enabled
constexpr std::uint16_t SIGNATURE_LENGTH = 20;
constexpr std::uint16_t INFO_LENGTH = 60;

constexpr std::uint8_t BAUD_CODE_115200 = 4;
constexpr std::uint8_t BAUD_CODE_500000 = 6;

// Status bytes that the callers demand of a status-only reply.
constexpr std::uint8_t STATUS_WRITE_OK = 0x00;      // any accepted write
constexpr std::uint8_t STATUS_BURN_OK = 0x00;       // burn after a pressure-compensation write
constexpr std::uint8_t STATUS_BURN_BAUD_OK = 0x04;  // burn after a baud code write

constexpr std::size_t COMMAND_READ_PAYLOAD = 7;
constexpr std::size_t COMMAND_STORE_PAYLOAD = 8;  // 'w' or 'x' with one data byte
constexpr std::size_t COMMAND_BURN_PAYLOAD = 3;
constexpr std::size_t COMMAND_MAX_SIZE = COMMAND_STORE_PAYLOAD + 6;  // the largest frame sent

// Generic layouts.
std::size_t command_query(std::uint8_t* buf, std::uint8_t letter);  // 1 byte, always plain
std::size_t command_read(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id, std::uint8_t table,
                         std::uint16_t offset, std::uint16_t count);
// 'w' or 'x' carrying one data byte.
std::size_t command_store(std::uint8_t* buf, LinkMode mode, std::uint8_t letter, std::uint8_t can_id,
                          std::uint8_t table, std::uint16_t offset, std::uint8_t value);
std::size_t command_burn(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id, std::uint8_t table);

// The requests of the system.
std::size_t cmd_can_signature_read(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id);  // 20 bytes of table 15
std::size_t cmd_can_info_read(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id);       // 60 bytes of table 14
std::size_t cmd_press_comp_read(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id);     // table 4 offset 19
std::size_t cmd_baud_code_write(std::uint8_t* buf, std::uint8_t can_id, std::uint8_t code);  // always framed
std::size_t cmd_press_comp_write(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id, std::uint8_t value);
std::size_t cmd_settings_burn(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id);  // burn table 4
std::size_t cmd_address_write(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id, std::uint8_t address);
std::size_t cmd_final_write(std::uint8_t* buf, LinkMode mode, std::uint8_t can_id);  // table 3 offset 0 := 0

// Reply judging.

// Length of a text reply ('Q', 'S', table texts): up to its first zero byte.
std::size_t text_reply_length(const std::uint8_t* reply, std::size_t n);

// The 'F' reply means framed mode when its third byte, taken as a signed
// 8-bit value, is above '0'. A shorter reply means plain mode.
bool protocol_reply_is_framed(const std::uint8_t* reply, std::size_t n);

// The first byte of the 'I' reply is the module's CAN ID; an empty reply
// gives 0.
std::uint8_t identify_reply_can_id(const std::uint8_t* reply, std::size_t n);

// A framed write or burn is accepted when its reply is exactly a status-only
// frame (7 bytes) whose status byte equals `demanded`. Neither the length
// field nor the CRC is looked at.
bool store_reply_accepted(const std::uint8_t* reply, std::size_t n, std::uint8_t demanded);
