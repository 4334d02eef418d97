// sondex-scan with and without --trace, as a user runs it (a process per
// scan). The trace must cost nothing that shows: the goal is a ratio of
// wall times within 1 % of 1.
//
// Two benches: three KB3 hosts (each with modules on its bus) and a silent
// port, and 16 KB3 hosts probed at once (16 threads writing the trace).
// Runs without and with the trace alternate, so that a machine under other
// load slows both alike. Prints the best and the median of each, their
// ratios, and the size of a trace; never pass or fail.
//
//   sondex_trace_bench [--runs N]    (N defaults to 3)
#include "scanrun.h"
#include "sim/bench.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

void measure(const char* title, const sim::BenchConfig& config, int runs, const QString& traceFile)
{
    sim::Bench bench(config);
    bench.start();
    const QStringList args = port_args(bench, all_ports(bench));
    const QStringList traced = QStringList(args) << QStringLiteral("--trace") << traceFile;

    // A failed run (-1) is left out, as best_of leaves it out.
    std::vector<double> without, with;
    for (int i = 0; i < runs; ++i) {
        const double plain = run_ms(args);
        if (plain >= 0)
            without.push_back(plain);
        const double tracing = run_ms(traced);
        if (tracing >= 0)
            with.push_back(tracing);
    }
    bench.stop();
    std::printf("%s\n", title);
    const int failedWithout = runs - static_cast<int>(without.size());
    const int failedWith = runs - static_cast<int>(with.size());
    if (failedWithout > 0 || failedWith > 0)
        std::printf("  FAILED RUNS: %d of %d without --trace, %d of %d with it (left out)\n", failedWithout, runs,
                    failedWith, runs);
    if (without.empty() || with.empty()) {
        const char* which = !without.empty() ? " with --trace" : !with.empty() ? " without --trace" : "";
        std::printf("  no figures: every run%s failed\n", which);
        return;
    }
    const double bestWithout = *std::min_element(without.begin(), without.end());
    const double bestWith = *std::min_element(with.begin(), with.end());
    QFile f(traceFile);
    const QByteArray trace = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    std::printf("  without --trace   best %8.1f ms   median %8.1f ms\n", bestWithout, median(without));
    std::printf("  with --trace FILE best %8.1f ms   median %8.1f ms\n", bestWith, median(with));
    std::printf("  ratio             best %8.4f      median %8.4f    (trace: %d lines, %d bytes)\n",
                bestWith / bestWithout, median(with) / median(without), static_cast<int>(trace.count('\n')),
                static_cast<int>(trace.size()));
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));

    QTemporaryDir dir;
    const QString traceFile = dir.filePath(QStringLiteral("scan.trace"));
    std::printf("sondex-scan with and without --trace, %d runs each, alternating\n", runs);
    measure("3 KB3 hosts + a silent port", kb3_bench(3, true), runs, traceFile);
    measure("16 KB3 hosts at once", kb3_bench(16, false), runs, traceFile);
    return 0;
}
