/*
 * Builds simulated benches, turns their ports into command-line arguments and times the scanner as
 * a child process. A caller starts a sim::Bench on the config from kb3_bench, picks ports by
 * index, and hands the result of port_args to run_ms or best_of. Failure travels as a negative
 * time, which is no measurement.
 */
#include "scanrun.h"

#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <string>

double run_ms(const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    // Started before the process, so that the cost of launching it counts too.
    t.start();
    p.start(QStringLiteral(SONDEX_SCAN_PATH), args);
    // waitForFinished is also false when the program could not start; after a time-out, p's
    // destructor kills the child.
    if (!p.waitForFinished(SCAN_RUN_LIMIT_MS) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "sondex-scan failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double best_of(int runs, const QStringList& args)
{
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        const double ms = run_ms(args);
        // A negative best means no success yet: runs of -1, 120 and 110 give 110.
        if (ms >= 0 && (best < 0 || ms < best))
            best = ms;
    }
    return best;
}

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

sim::BenchConfig kb3_bench(int hosts, bool silentPort)
{
    sim::BenchConfig c;
    c.name = "KB3 hosts";
    for (int i = 0; i < hosts; ++i)
        c.ports.push_back(kb3_host(i));
    // Appended last, so its index equals `hosts`; the start-up benchmark selects it that way.
    if (silentPort) {
        sim::Port silent;
        silent.name = "silent";
        silent.attached = false;
        c.ports.push_back(silent);
    }
    return c;
}

std::vector<std::size_t> all_ports(const sim::Bench& bench)
{
    std::vector<std::size_t> all(bench.port_count());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    return all;
}

QStringList port_args(const sim::Bench& bench, const std::vector<std::size_t>& ports)
{
    QStringList args;
    // Ports {0, 2} give four arguments, in that order.
    for (std::size_t i : ports)
        args << QStringLiteral("--port") << QString::fromStdString(bench.slave_path(i));
    return args;
}
