// The request buffer. Every addressed request is built in one: the payload
// at offset 2 and framed in place for framed mode, or at offset 0 for plain
// mode. The "CAN ID %02d: " prefix of a CAN row is formatted in it too. The
// bytes to send are copied out before anything is written.
//
// Each probe of a scan has a PacketBuffer of its own, so that probes of
// several ports at once never share one. The GUI thread's configuration
// changes use the one of packet_buffer(), one request at a time.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

constexpr std::size_t PACKET_BUFFER_SIZE = 256;

class PacketBuffer {
public:
    std::uint8_t* data() { return bytes_; }
    // Copy of the first n bytes (n is capped at the buffer's size).
    QByteArray bytes(std::size_t n) const;

private:
    std::uint8_t bytes_[PACKET_BUFFER_SIZE] = {};
};

// The GUI thread's buffer.
std::uint8_t* packet_buffer();

// Copy of the first n bytes of the GUI thread's buffer (n is capped at its size).
QByteArray packet_bytes(std::size_t n);
