// The simulated modules of the configuration changes and the framing of
// their requests, without any widget: shared by the changes' own tests and
// the window's (tests/gui/config/configrig.h takes them in).
#pragma once

#include "sim/bench.h"

#include <QByteArray>
#include <QList>

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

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

// The requests of a change to CAN ID 5 as they travel, every front end's:
// the baud change's identify, write of `code` and burn (the first `sent`
// of them), and the pressure switch's write of `value` and burn (without
// the burn unless `burnSent`).
QByteArray baud_change_requests(int code, int sent = 3);
QByteArray press_switch_requests(bool framed, int value, bool burnSent = true);

// The pauses of a change between its steps on the wire: each case's port,
// the menu entry that asks for the change, and where the pauses are.
constexpr double PAUSE_S = 0.300;
struct PauseCase {
    const char* name;
    std::function<sim::Port()> port;
    const char* entry;  // "Change to 500000 baud" or "Enable pressure compensation"
    int commands;       // logged in all
    QList<int> after;   // indices of the commands that follow a pause
    int lastReplyMs;    // how long the reply before each pause takes to arrive
};
const std::vector<PauseCase>& pause_cases();
// Empty when the log of the change has the case's commands, each pause at
// least PAUSE_S after the end of the reply before it (no upper bound: this
// is no benchmark); else what is wrong.
QString pause_fault(const PauseCase& c, const std::vector<sim::LogEntry>& log);

}  // namespace changetest
