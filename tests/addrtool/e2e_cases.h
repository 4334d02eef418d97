// The end-to-end cases of vlnaddr against the simulator: one table, run by
// the POSIX runner (the native binary on the pty slave) and, for the cases
// marked so, by the wine runner (vlnaddr.exe on a COM port linked to it).
#pragma once

#include "sim/bench.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct E2ECase {
    std::string name;
    // The arguments after the program name. "{port}" stands for the port:
    // the pty slave path on POSIX, COM<com> under wine; "{n}" for <com>.
    std::vector<std::string> args;
    sim::Port port;
    int exit_code = 0;
    // Expected output; "{name}" stands for the port's name in messages and
    // "{argv0}" for the program as started.
    std::string out;
    std::string err;
    Bytes received;          // every byte the simulator must have received
    int i2c = -1;            // table 16 of the module at i2c_can afterwards; -1 unchecked
    std::uint8_t i2c_can = 3;
    bool posix = true;
    bool wine = false;
    int com = 5;             // COM number under wine
    bool untouched = false;  // the run must not open the port at all: it gets a WatchedLine
};

const std::vector<E2ECase>& e2e_cases();
// The cases that one runner takes: E2ECase::posix or E2ECase::wine.
std::vector<E2ECase> e2e_cases_for(bool E2ECase::*runner);

// The bytes the simulator's port 0 received in a run. The simulator reads on
// its own thread: wait until the bytes expected are in, then a little longer
// for any that should not be.
Bytes received_after_run(const sim::Bench& bench, std::size_t expected);

// Test names show the case's name rather than its bytes.
inline void PrintTo(const E2ECase& c, std::ostream* os) { *os << c.name; }

// A stand-in for the port of a run that must not open it: a file of its own
// in a folder of its own, that nothing else knows, watched with inotify. (A
// pty would not do: its number is reused at once, and a test elsewhere that
// reopens a port it saw vanish can open it meanwhile.)
class WatchedLine {
public:
    WatchedLine();
    ~WatchedLine();
    WatchedLine(const WatchedLine&) = delete;
    WatchedLine& operator=(const WatchedLine&) = delete;
    bool ok() const { return wd_ >= 0; }
    const std::string& path() const { return path_; }
    int opens();  // so far

private:
    std::string dir_;
    std::string path_;
    int fd_ = -1;
    int wd_ = -1;
    int opens_ = 0;
};

// Replaces every "{key}" of `text`.
std::string fill(std::string text, const std::string& key, const std::string& value);
