// Frame format of the serial link, shared by Sondex and vlnaddr.
//
// In framed mode every command and every reply travels as
//
//   offset 0      2 bytes   payload length N, big-endian, 1..FRAME_MAX_PAYLOAD
//   offset 2      N bytes   payload
//   offset 2 + N  4 bytes   CRC-32 of the N payload bytes, big-endian
//
// There is no start marker and no escaping: a frame is delimited by its
// length field. The CRC covers the payload only, never the length field.
//
// A reply payload begins with a status byte. Bit 7 set (0x80..0xFF) means the
// module reports an error and the whole byte is its error code; 0x00 is the
// status of an accepted write. A framed reply carrying n data bytes is
// n + 7 bytes on the wire. In plain mode the bare bytes travel instead.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t FRAME_MAX_PAYLOAD = 2054;
constexpr std::size_t FRAME_OVERHEAD = 6;  // length field (2) + CRC field (4)
constexpr std::size_t FRAME_MAX_SIZE = FRAME_MAX_PAYLOAD + FRAME_OVERHEAD;

// Offsets inside a frame.
constexpr std::size_t FRAME_PAYLOAD_OFFSET = 2;  // payload starts after the length
constexpr std::size_t FRAME_STATUS_OFFSET = 2;   // status byte of a reply
constexpr std::size_t FRAME_DATA_OFFSET = 3;     // reply data after the status
constexpr std::size_t FRAME_STATUS_ONLY_SIZE = 7;  // 2 length + status + 4 CRC

// Results of frame_check. A sound frame whose status byte has bit 7 set
// yields that status byte (0x80..0xFF) instead, which can never be confused
// with the codes below.
enum FrameResult : int {
    FRAME_OK = 0,               // length, size and CRC right, status bit 7 clear
    FRAME_BAD_LENGTH = 1,       // declared length is 0 or above FRAME_MAX_PAYLOAD
    FRAME_LENGTH_MISMATCH = 2,  // received count is not declared length + 6
    FRAME_CRC_MISMATCH = 3,     // CRC field differs from the payload's CRC
};

// True when a frame_check result is a module error code.
constexpr bool frame_result_is_status(int result) { return result >= 0x80 && result <= 0xFF; }

// CRC-32 of IEEE 802.3 (zlib's crc32 started from 0): reflected polynomial
// 0xEDB88320, preset 0xFFFFFFFF, final XOR 0xFFFFFFFF. Table-driven; the
// table is a compile-time constant.
std::uint32_t frame_crc32(const std::uint8_t* data, std::size_t n);

// Completes a frame in place. The caller has put n payload bytes at
// buffer[2 .. n+1] and the buffer has room for n + 6 bytes. Writes the length
// at offsets 0..1 and the CRC at n+2 .. n+5; the frame is then the first
// n + 6 bytes. Returns 1 on success. A length of 0 or above
// FRAME_MAX_PAYLOAD prints "Invalid length\n" on standard output, leaves the
// buffer untouched and returns 0.
int frame_build(std::uint8_t* buffer, std::size_t n);

// Judges `received` bytes read from the line, starting with the length
// field. Tests in order, the first failure decides: declared length, byte
// count, CRC, status byte. Returns a FrameResult or the status byte
// (0x80..0xFF). Changes nothing and prints nothing. Fewer than two bytes can
// hold no length field and count as FRAME_LENGTH_MISMATCH.
int frame_check(const std::uint8_t* buffer, std::size_t received);

// The line vlnaddr prints for a frame_check result ("Invalid length\n",
// "Length does not match\n", "crc does not match\n",
// "Packet contains error code 0x%x\n"), written into `out` (at least 40
// bytes). FRAME_OK gives the empty string. Returns `out`.
char* frame_result_text(int result, char* out, std::size_t size);
