// sondex --trace FILE: the wire trace of the window's scans and
// configuration changes (see wiretrace.h). Read before Qt starts, like
// --help; Qt leaves the two arguments alone.
#pragma once

#include <string>

struct TraceOption {
    std::string file;   // "-": standard error; empty: no trace
    std::string error;  // a --trace without a file: the usage error, one line
};

// The last --trace FILE (or --trace=FILE) among the arguments.
TraceOption trace_option(int argc, const char* const argv[]);

// Starts the trace that the option asks for (nothing without one). False,
// with the line to print, when the file cannot be written.
bool start_trace(const TraceOption& option, std::string& message);

// Ends it. False, with the line to print, when lines could not be written.
bool finish_trace(const TraceOption& option, std::string& message);
