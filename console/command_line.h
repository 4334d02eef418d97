// The command line of sondex-scan:
//   sondex-scan [--json] [--sequential] [--retry-500k] [--watch] [--trace FILE]
//               [--port NAME]...
//   sondex-scan -h | --help | --version
// Plain C++, so that every case can be checked without a port or Qt.
#pragma once

#include <string>
#include <vector>

namespace console {

struct Options {
    enum class Action { Scan, Help, Version, Usage };
    Action action = Action::Scan;
    bool json = false;
    bool sequential = false;
    bool watch = false;
    bool retry500k = false;  // retry every unknown or silent port at 500000 baud
    std::vector<std::string> ports;  // --port values, in the order given
    std::string trace;               // --trace FILE ("-": standard error); empty: no trace
    std::string error;               // with Action::Usage: what was wrong, one line
};

// Reads the arguments after the program name. --help and --version win over
// the options beside them (the later of the two counts), but not over a
// fault anywhere in the line.
Options parse_command_line(const std::vector<std::string>& args);

// The synopsis lines, each ending in a newline, none over 80 columns.
std::string usage_text();
// Everything --help prints: synopsis, options, exit codes.
std::string help_text();
// What --version prints: "sondex-scan VERSION\n".
std::string version_text(const std::string& version);

}  // namespace console
