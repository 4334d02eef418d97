/*
 * Hands out one static array for writing in place and returns deep copies of its start.
 */
#include "packetbuffer.h"

#include <algorithm>

namespace {
std::uint8_t buffer[PACKET_BUFFER_SIZE];
}

std::uint8_t* packet_buffer()
{
    return buffer;
}

QByteArray packet_bytes(std::size_t n)
{
    return QByteArray(reinterpret_cast<const char*>(buffer),
                      static_cast<int>(std::min(n, PACKET_BUFFER_SIZE)));
}
