// The simulated modules of the configuration changes and the framing of
// their requests, without any widget: shared by the changes' own tests and
// the window's (tests/gui/config/configrig.h takes them in).
#pragma once

#include "sim/bench.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace changetest {

using Rules = QList<sim::FaultRule>;

// An LNK-CAN adapter, framed, that answers 'I' with 5 and whose burn
// answers 0x04. Found at 500000 (`fast`) it answers only at that speed and
// says it is an FTDI converter, so that the scan retries at 500000; its
// table 4 then holds the code of 500000.
struct Adapter {
    bool fast = false;
    Rules portFaults;    // 'I' among them
    Rules moduleFaults;  // of CAN ID 5: 'w', 'b'
    std::uint8_t burnStatus = 0x04;
};
sim::Port adapter_port(const Adapter& a);

// A KB3 host in the given link mode with an Ultrasentry (pressure
// compensation from version 0.2 on) at CAN ID 5.
struct Host {
    bool framed = true;
    std::uint8_t pressComp = 0x00;
    Rules moduleFaults;  // of CAN ID 5
    std::uint8_t burnStatus = 0x00;
};
sim::Port host_port(const Host& h);

// A fault of the command `command`: 'I' of the port, or a command to
// table 4 of CAN ID 5.
sim::FaultRule on(char command, sim::Fault fault);

// A framed request or reply as it travels: length, payload, CRC-32 (zlib's).
QByteArray frame(const QByteArray& payload);
QByteArray frame_hex(const char* payloadHex);

}  // namespace changetest
