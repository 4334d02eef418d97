// A tiny raw serial client for the simulator's own tests: opens a pty slave
// like a serial port (raw, 8N1, a speed), writes bytes, reads with time-outs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& s);
std::string hex(const Bytes& b);

struct Piece {
    double t = 0;  // seconds since the read began
    Bytes bytes;
};

class RawClient {
public:
    explicit RawClient(const std::string& path, unsigned speed = 115200);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool ok() const { return fd_ >= 0; }
    void set_speed(unsigned speed);  // 115200, 500000 or another standard rate
    void send(const Bytes& b);
    // Collects bytes until `n` have come or `timeout_ms` passed.
    Bytes read_n(std::size_t n, int timeout_ms);
    // Waits up to first_ms for a first byte, then keeps reading while bytes
    // come within gap_ms of each other; every read() is one piece. Pieces
    // closer than merge_ms to the previous one are merged into it.
    std::vector<Piece> read_pieces(int first_ms, int gap_ms, int merge_ms = 5);
    Bytes read_reply(int first_ms = 500, int gap_ms = 75);
    // True when the line hung up (read error or end of file) within timeout_ms.
    bool hung_up(int timeout_ms);

private:
    int fd_ = -1;
};

Bytes concat(const std::vector<Piece>& pieces);

}  // namespace simtest
