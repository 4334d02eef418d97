/*
 * Keeps the GUI thread's one buffer in a static and copies request bytes out of a PacketBuffer.
 */
#include "packetbuffer.h"

#include <algorithm>

namespace {
PacketBuffer& gui_buffer()
{
    static PacketBuffer buffer;
    return buffer;
}
}  // namespace

QByteArray PacketBuffer::bytes(std::size_t n) const
{
    // Asking for 300 bytes gives 256.
    return QByteArray(reinterpret_cast<const char*>(bytes_), static_cast<int>(std::min(n, PACKET_BUFFER_SIZE)));
}

std::uint8_t* packet_buffer()
{
    return gui_buffer().data();
}

QByteArray packet_bytes(std::size_t n)
{
    return gui_buffer().bytes(n);
}
