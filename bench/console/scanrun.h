// One timed run of sondex-scan as a process, and the bench of KB3 hosts
// that the console benchmarks run it over.
#pragma once

#include "sim/bench.h"

#include <QStringList>

#include <cstddef>
#include <vector>

// Longest a run may take before it counts as failed.
constexpr int SCAN_RUN_LIMIT_MS = 300000;

// Wall time of one sondex-scan run with `args`, its output discarded, in ms;
// -1 when it failed (its standard error then goes to ours).
double run_ms(const QStringList& args);

// The best of `runs` runs with `args`, in ms; a failed run does not count,
// and -1 when every run failed.
double best_of(int runs, const QStringList& args);

// A KB3 host (named KB3-n) with four modules on its bus.
sim::Port kb3_host(int n);

// `hosts` KB3 hosts, then a silent port (named "silent") with `silentPort`.
sim::BenchConfig kb3_bench(int hosts, bool silentPort);

// The indices of all the bench's ports.
std::vector<std::size_t> all_ports(const sim::Bench& bench);

// --port and the pty path of each of `ports` of the bench.
QStringList port_args(const sim::Bench& bench, const std::vector<std::size_t>& ports);
