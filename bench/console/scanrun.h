// One timed run of sondex-scan as a process, for the console benchmarks.
#pragma once

#include <QStringList>

// Longest a run may take before it counts as failed.
constexpr int SCAN_RUN_LIMIT_MS = 300000;

// Wall time of one sondex-scan run with `args`, its output discarded, in ms;
// -1 when it failed (its standard error then goes to ours).
double run_ms(const QStringList& args);
