// Standard output of sondex-scan, whose losses must not go unnoticed: a
// closed pipe, a full disk, a closed descriptor.
#pragma once

#include <string>

namespace console {

// Call first thing in main(). Puts /dev/null on each of descriptors 0, 1
// and 2 that is closed, so that no port or file opened later takes one of
// their numbers (a port on descriptor 1 would receive the report). A write
// to a closed pipe then fails with an error instead of killing the process.
// Returns false when standard output was closed: its report cannot reach
// anyone, and `error` says so.
bool prepare_standard_output(std::string& error);

// Writes `text` whole to standard output and flushes it. False, with the
// system's reason in `error`, when any of it could not be written.
bool write_output(const std::string& text, std::string& error);

// "PROGRAM: cannot write the output: REASON" on standard error.
void report_output_failure(const char* program, const std::string& error);

}  // namespace console
