// The exit codes of sondexctl, with the line that --help prints for each.
// The manual page lists the same codes.
#pragma once

namespace ctl {

enum ExitCode : int {
    EXIT_DONE = 0,        // every module done or already as asked
    EXIT_FAILED = 1,      // a change failed, a port could not be scanned, or the output failed
    EXIT_USAGE = 2,       // a bad command line, an unreadable file, or not confirmed
    EXIT_NOTHING = 3,     // no module matched, or none offers the change
};

struct ExitCodeHelp {
    int code;
    const char* meaning;
};

inline constexpr ExitCodeHelp EXIT_CODE_HELP[] = {
    {EXIT_DONE, "every module was changed, or was already as asked (a stopped\n"
                "     --watch, too)"},
    {EXIT_FAILED, "a change failed, a targeted port could not be scanned, or standard\n"
                  "     output could not be written (the running changes then finish and no\n"
                  "     new one starts)"},
    {EXIT_USAGE, "a bad command line, an unreadable FILE, more than one module for\n"
                 "     can-id, or no confirmation (no terminal to ask on and no --yes, or\n"
                 "     not answered y)"},
    {EXIT_NOTHING, "no module matched the targets, or none of them offers the change"},
};

inline constexpr char STOPPED_HELP[] =
    "  128+N  stopped by signal N (SIGINT, SIGTERM, SIGHUP): the changes that had\n"
    "         started were finished first, and no other was started\n";

}  // namespace ctl
