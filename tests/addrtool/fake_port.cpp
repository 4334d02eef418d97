/*
 * Stands in for the port functions that the link layer calls: what is written goes into a record
 * and, with echo on, back into the queue that reads take from, and a read returns what is there
 * without waiting. The state is shared by the whole program, so a test resets it, sets results and
 * limits, runs the code and then inspects the record.
 */
#include "fake_port.h"

#include "addrtool/link_layer.h"
#include "addrtool/port.h"
#include "addrtool/port_args.h"

#include <algorithm>

namespace fake_port {

namespace {
State the_state;
// Echo bytes queued since the last reset, over all writes, so echo_limit caps the total and not
// each write.
int echoed = 0;
}  // namespace

State& state() { return the_state; }

void reset()
{
    the_state = State();
    echoed = 0;
}

void queue(const std::vector<std::uint8_t>& bytes)
{
    the_state.incoming.insert(the_state.incoming.end(), bytes.begin(), bytes.end());
}

}  // namespace fake_port

using fake_port::the_state;

PortStyle port_style()
{
    return PORT_STYLE_POSIX;
}

int port_configure(const PortSpec& port, unsigned baud, const char*)
{
    ++the_state.configures;
    the_state.configured_device = port.device;
    the_state.configured_baud = baud;
    return the_state.configure_result;
}

int port_write(const std::uint8_t* data, int n)
{
    // A forced result returns before anything is recorded, so `written` holds no bytes of a failed
    // write.
    if (the_state.write_result)
        return the_state.write_result;
    int taken = the_state.write_limit < 0 ? n : std::min(n, the_state.write_limit);
    the_state.written.insert(the_state.written.end(), data, data + taken);
    for (int i = 0; i < taken && the_state.echo; ++i) {
        if (the_state.echo_limit >= 0 && fake_port::echoed >= the_state.echo_limit)
            break;
        the_state.incoming.push_back(data[i]);
        ++fake_port::echoed;
    }
    return taken;
}

int port_read(std::uint8_t* buffer, int n)
{
    the_state.reads.push_back(n);
    if (the_state.read_result)
        return the_state.read_result;
    int got = 0;
    while (got < n && !the_state.incoming.empty()) {
        buffer[got++] = the_state.incoming.front();
        the_state.incoming.pop_front();
    }
    return got;
}

void port_purge()
{
    ++the_state.purges;
    if (the_state.purge_drops_input)
        the_state.incoming.clear();
}

int port_close()
{
    ++the_state.closes;
    return 0;
}
