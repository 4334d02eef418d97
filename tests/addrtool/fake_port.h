// A scripted port for testing the link layer and the main flow without a
// line: what the port "receives" is queued in advance, and every write,
// read and purge is recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace fake_port {

struct State {
    int configure_result = 1;          // what port_configure returns
    std::deque<std::uint8_t> incoming;  // bytes a read can take at once
    bool echo = false;                  // written bytes are queued back (single wire)
    int echo_limit = -1;                // only this many echo bytes come back; -1 all
    int write_limit = -1;               // a write takes at most this many bytes; -1 all
    int write_result = 0;               // when nonzero, every write returns this
    int read_result = 0;                // when nonzero, every read returns this
    bool purge_drops_input = true;      // port_purge empties `incoming`

    // Recorded.
    int configures = 0;             // port_configure calls: opening the port
    std::string configured_device;  // the device of the last one
    unsigned configured_baud = 0;
    std::vector<std::uint8_t> written;
    std::vector<int> reads;  // sizes asked for, in order
    int purges = 0;
    int closes = 0;
};

// The fake's state; reset() before each test.
State& state();
void reset();
void queue(const std::vector<std::uint8_t>& bytes);

}  // namespace fake_port
