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
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

sim::Port kb3_host(int n)
{
    sim::Port p;
    p.name = "KB3-" + std::to_string(n);
    p.framed = true;
    p.q = "KB3 4.12";
    p.s = "KB3 Plus, firmware 4.12, 24 I/O";
    p.f = "002";
    p.modules = {sim::make_module(0, "KB3 4.12", "KB3 Plus controller, CAN host"),
                 sim::make_module(3, "Veltrinode 3.1.4", "Vln I/O extension, 8 in 8 out"),
                 sim::make_module(4, "KB Ext_CANTHM 1.05", "Orbo CAN-THM+ thermocouple module"),
                 sim::make_module(8, "Veltr Bootloadr 1.8", "CAN-QX boot loader")};
    return p;
}

sim::BenchConfig hosts(int count, bool silentPort)
{
    sim::BenchConfig c;
    c.name = "trace bench";
    for (int i = 0; i < count; ++i)
        c.ports.push_back(kb3_host(i));
    if (silentPort) {
        sim::Port silent;
        silent.name = "silent";
        silent.attached = false;
        c.ports.push_back(silent);
    }
    return c;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

void measure(const char* title, const sim::BenchConfig& config, int runs, const QString& traceFile)
{
    sim::Bench bench(config);
    bench.start();
    QStringList args;
    for (std::size_t i = 0; i < bench.port_count(); ++i)
        args << QStringLiteral("--port") << QString::fromStdString(bench.slave_path(i));
    const QStringList traced = QStringList(args) << QStringLiteral("--trace") << traceFile;

    std::vector<double> without, with;
    for (int i = 0; i < runs; ++i) {
        without.push_back(run_ms(args));
        with.push_back(run_ms(traced));
    }
    bench.stop();
    const double bestWithout = *std::min_element(without.begin(), without.end());
    const double bestWith = *std::min_element(with.begin(), with.end());
    QFile f(traceFile);
    const QByteArray trace = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    std::printf("%s\n", title);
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
    measure("3 KB3 hosts + a silent port", hosts(3, true), runs, traceFile);
    measure("16 KB3 hosts at once", hosts(16, false), runs, traceFile);
    return 0;
}
