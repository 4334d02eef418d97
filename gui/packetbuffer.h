// The GUI's one request buffer. Every addressed request is built here: the
// payload at offset 2 and framed in place for framed mode, or at offset 0
// for plain mode. The "CAN ID %02d: " prefix of a CAN row is formatted here
// too. Only the GUI thread uses it, one request at a time, and the bytes to
// send are copied out before anything is written.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

constexpr std::size_t PACKET_BUFFER_SIZE = 256;

std::uint8_t* packet_buffer();

// Copy of the first n bytes of the buffer (n is capped at its size).
QByteArray packet_bytes(std::size_t n);
