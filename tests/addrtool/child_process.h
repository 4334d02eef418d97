// Runs a program as a child process and collects what it prints.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct ChildResult {
    int exit_code = -1;      // -1 when it did not exit normally
    bool timed_out = false;  // killed after the time limit
    std::string out;
    std::string err;
    double seconds = 0;      // from spawn to exit
};

// Starts argv[0] (searched on PATH when it has no '/') in a session of its
// own, standard input from /dev/null, and waits for it at most timeout_ms.
ChildResult run_child(const std::vector<std::string>& argv, int timeout_ms = 30000);

// Starts argv[0] (searched on PATH when it has no '/') in a session of its
// own, standard input from /dev/null, standard output and error on the given
// descriptors. Returns its pid, or -1 if it could not be started.
pid_t spawn_child(const std::vector<std::string>& argv, int out_fd, int err_fd);
