// Times whole happy-path runs of vlnaddr against the simulator, in each link
// mode and wire mode, and sets them beside the protocol floor: the time the
// bytes the flow waits for take on the wire at the line speed, plus the
// read time-outs the flow really sits out (none on a happy path), plus the
// start of the process (a run that only prints the usage text).
//
//   vlnaddr_bench [runs]      (default 20; prints medians)
#include "child_process.h"
#include "sim/bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned BAUD = 115200;
constexpr double BITS_PER_BYTE = 10;  // start, 8 data, stop

struct Mode {
    const char* name;
    bool framed;
    bool echo;
    // Bytes the flow waits for on the wire: each command until it has left
    // (the purge drains it), and each reply that is read. The echo of a
    // single-wire line comes back while the command goes out.
    int wire_bytes;
    int timeouts_ms;  // read time-outs sat out on a happy path
};

// plain:  7 out, 20 back, 8 out, 8 out                       = 43
// framed: 13 out, 27 back, 14 out, 7 back, 14 out, 7 back   = 82
const Mode MODES[] = {
    {"plain, dual wire", false, false, 7 + 20 + 8 + 8, 0},
    {"framed, dual wire", true, false, 13 + 27 + 14 + 7 + 14 + 7, 0},
    {"plain, single wire", false, true, 7 + 20 + 8 + 8, 0},
    {"framed, single wire", true, true, 13 + 27 + 14 + 7 + 14 + 7, 0},
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

sim::Port module_port(const Mode& m)
{
    sim::Port p;
    p.name = "bench";
    p.framed = m.framed;
    p.echo = m.echo;
    p.modules.push_back(sim::make_module(3, "KB3 CAN module v1.20"));
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    std::vector<double> starts;
    for (int i = 0; i < runs; ++i) {
        ChildResult r = run_child({VLNADDR_PATH});
        if (r.exit_code != 4) {
            std::fprintf(stderr, "vlnaddr without arguments exited %d, not 4\n", r.exit_code);
            return 1;
        }
        starts.push_back(r.seconds * 1000);
    }
    const double start_ms = median(starts);

    std::printf("vlnaddr at %u baud, median of %d runs; process start (usage only) %.2f ms\n\n", BAUD, runs, start_ms);
    std::printf("%-22s %9s %9s %9s %9s %7s\n", "mode", "run ms", "wire ms", "waits ms", "floor ms", "ratio");
    int failures = 0;
    for (const Mode& m : MODES) {
        sim::BenchConfig config;
        config.name = m.name;
        config.ports.push_back(module_port(m));
        sim::Bench bench(config);
        bench.start();
        const std::string port = bench.slave_path(0) + (m.echo ? ":S" : "");
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            ChildResult r = run_child({VLNADDR_PATH, port, std::to_string(BAUD), "3", "7", m.framed ? "1" : "0"});
            if (r.exit_code != 0) {
                std::fprintf(stderr, "%s: run %d exited %d\n%s%s", m.name, i, r.exit_code, r.out.c_str(), r.err.c_str());
                ++failures;
            }
            times.push_back(r.seconds * 1000);
        }
        bench.stop();
        const double run_ms = median(times);
        const double wire_ms = m.wire_bytes * BITS_PER_BYTE * 1000 / BAUD;
        const double floor_ms = wire_ms + m.timeouts_ms + start_ms;
        std::printf("%-22s %9.2f %9.2f %9d %9.2f %7.2f\n", m.name, run_ms, wire_ms, m.timeouts_ms, floor_ms,
                    run_ms / floor_ms);
    }
    std::printf("\nfloor = wire time + time-outs waited for + process start; ratio = run / floor\n");
    return failures ? 1 : 0;
}
