// A simulated module's answers: a command to its reply, before any fault.
// The port answers the one-byte queries; the module at the command's CAN ID
// answers an addressed command from its memory tables, which the client's
// writes change.
#pragma once

#include "protocol.h"
#include "sim/bench.h"

#include <optional>
#include <string>

namespace sim::detail {

// The reply to a one-byte query ('Q' and 'S' with a NUL appended), or none
// when the port has no reply set for it.
std::optional<Bytes> query_reply(const Port& port, char letter);

struct ModuleReply {
    Bytes bytes;
    std::string note;  // for the log, "" when plainly answered
};

// The module's reply to an addressed command in the port's link mode:
//   read         framed: status 0x00 and the data; plain: the data. Past the
//                end of a table the data are zeros.
//   write, 'x'   store the data; status 0x00 (a status-only frame framed)
//   burn         the module's burnStatus
ModuleReply module_reply(Module& module, const Command& c, bool framedMode);

}  // namespace sim::detail
