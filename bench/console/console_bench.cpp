// sondex-scan benchmark, as a user runs it (a process per scan).
//
// A bench of three KB3 hosts (each with modules on its bus) and a silent
// port. Prints, as ratios and never as pass or fail:
//   - the wall time of one run over all four ports against the slowest
//     port's own time (the same program with that port alone); the ports
//     are probed at once, so this stays near 1;
//   - the same with --sequential, against the sum of the ports' own times;
//   - runs over 64, 128 and 256 hosts against one host's own time;
//   - the start-up: from the process start to the first command on the
//     wire (the simulator's log), over several runs.
//
//   sondex_console_bench [--runs N]    (N defaults to 3)
#include "scanrun.h"
#include "sim/bench.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int HOSTS = 3;
constexpr int STARTUP_RUNS = 10;

// From the process start to the first command that reaches the port.
double startup_ms(sim::Bench& bench, std::chrono::steady_clock::time_point benchStart)
{
    bench.clear_log();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    const double startedAt =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - benchStart).count();
    p.start(QStringLiteral(SONDEX_SCAN_PATH), port_args(bench, {HOSTS}));  // the silent port: one 'Q'
    p.waitForFinished(SCAN_RUN_LIMIT_MS);
    const std::vector<sim::LogEntry> log = bench.log();
    if (log.empty())
        return -1;
    return (log.front().t - startedAt) * 1000.0;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));

    sim::Bench bench(kb3_bench(HOSTS, true));
    bench.start();
    // Just after the simulator's own clock starts: a start-up reads a
    // hair longer, never shorter.
    const auto benchStart = std::chrono::steady_clock::now();
    const std::size_t ports = bench.port_count();

    std::printf("sondex-scan on %d KB3 hosts and a silent port, best of %d runs each\n", HOSTS, runs);
    double slowest = 0, sum = 0;
    for (std::size_t i = 0; i < ports; ++i) {
        const double ms = best_of(runs, port_args(bench, {i}));
        std::printf("  %-8s alone        %8.1f ms\n", bench.config().ports[i].name.c_str(), ms);
        slowest = std::max(slowest, ms);
        sum += ms;
    }
    const std::vector<std::size_t> all = all_ports(bench);
    const double together = best_of(runs, port_args(bench, all));
    const double sequential = best_of(runs, port_args(bench, all) << QStringLiteral("--sequential"));
    std::printf("  all at once          %8.1f ms   / slowest port alone %8.1f ms = %.3f\n", together, slowest,
                together / slowest);
    std::printf("  --sequential         %8.1f ms   / sum of the ports   %8.1f ms = %.3f\n", sequential, sum,
                sequential / sum);

    for (int hosts : {64, 128, 256}) {
        sim::Bench many(kb3_bench(hosts, false));
        many.start();
        const double ms = best_of(runs, port_args(many, all_ports(many)));
        std::printf("  %3d hosts at once     %8.1f ms   / one host alone     %8.1f ms = %.3f\n", hosts, ms, slowest,
                    ms / slowest);
        std::fflush(stdout);
        many.stop();
    }

    std::vector<double> startups;
    for (int i = 0; i < STARTUP_RUNS; ++i) {
        const double ms = startup_ms(bench, benchStart);
        if (ms >= 0)
            startups.push_back(ms);
    }
    std::sort(startups.begin(), startups.end());
    if (!startups.empty())
        std::printf("  start-up to the first command on the wire: min %.1f ms, median %.1f ms, max %.1f ms (%zu runs)\n",
                    startups.front(), startups[startups.size() / 2], startups.back(), startups.size());
    bench.stop();
    return 0;
}
