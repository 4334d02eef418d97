// The exit codes of sondex-scan, with the line that --help prints for each.
// The manual page lists the same codes.
#pragma once

namespace console {

enum ExitCode : int {
    EXIT_SCANNED = 0,    // the scan ran, whatever it found
    EXIT_NO_OUTPUT = 1,  // nothing to scan, or the output or the trace could not be written
    EXIT_USAGE = 2,      // a bad command line
};

struct ExitCodeHelp {
    int code;
    const char* meaning;
};

inline constexpr ExitCodeHelp EXIT_CODE_HELP[] = {
    {EXIT_SCANNED, "the scan ran, whatever it found"},
    {EXIT_NO_OUTPUT, "no port to scan (none listed and none given), or standard\n"
                     "     output or the trace could not be written"},
    {EXIT_USAGE, "a bad command line (what is wrong goes to standard error)"},
};

// Stopped by a signal: 128 + its number, as a shell counts it.
inline constexpr char STOPPED_HELP[] =
    "  128+N  stopped by signal N (SIGINT, SIGTERM, SIGHUP) before the report; every\n"
    "         port is closed first. A --watch that is stopped exits with 0.\n";

}  // namespace console
