// The command line of sondexctl:
//   sondexctl COMMAND TARGET... [--json] [--yes] [--dry-run] [--trace FILE]
//             [--sequential] [--retry-500k] [--watch]
//   COMMAND: update FILE | can-id NEW | baud 115200|500000 | pressure-comp on|off
//   TARGET:  --port NAME [--can-id N] | --model MODEL [--port NAME]...
// Plain C++, so that every case can be checked without a port or Qt.
#pragma once

#include <string>
#include <vector>

namespace ctl {

enum class Command { None, Update, CanId, Baud, PressComp };

// One --port, with the --can-id that follows it (-1: the module on the port
// itself).
struct PortTarget {
    std::string port;
    int canId = -1;
};

struct Options {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    Command command = Command::None;
    std::string file;      // update: the firmware file, as given
    int newCanId = 0;      // can-id: 1..14
    int baud = 0;          // baud: 115200 or 500000
    bool pressOn = false;  // pressure-comp: on
    std::vector<PortTarget> ports;  // in the order given
    std::string model;              // --model; empty: none
    bool json = false;
    bool yes = false;
    bool dryRun = false;
    bool sequential = false;
    bool retry500k = false;
    bool watch = false;
    std::string trace;  // --trace FILE ("-": standard error)
    std::string error;  // with Action::Usage: what was wrong, one line
};

// Reads the arguments after the program name. --help and --version win over
// everything beside them but a fault.
Options parse_command_line(const std::vector<std::string>& args);

// The synopsis, each line ending in a newline.
std::string usage_text();
// What --help prints.
std::string help_text();
// "sondexctl VERSION\n".
std::string version_text(const std::string& version);

// The action id (of the scan's JSON format 1) that a command asks for:
// "upgrade-firmware", "change-can-id", "change-to-500000-baud", ...
std::string action_id(const Options& options);

}  // namespace ctl
