// sondexctl update --model over many ports with a stand-in loader that
// takes 3 s: the ports run at once, so the whole run should take about what
// one port's modules take one after another.
//
//   sondex_ctl_bench [--ports N] [--modules M] [--runs R]
//
// Prints the best of R runs of each: one port alone, and N ports; the ratio
// of the two. Each port is a framed KB3 host with M Vln modules (the other
// CAN IDs answer the signature read with an error status, so that the scan
// of a port takes a fraction of a second).
#include "sim/bench.h"

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

namespace {

sim::Port host(int modules)
{
    sim::Port p;
    p.name = "KB3";
    p.q = "KB3 4.12";
    p.s = "KB3 Plus";
    p.f = "002";
    p.framed = true;
    for (int id = 0; id < 15; ++id) {
        if (id >= 1 && id <= modules) {
            p.modules.push_back(sim::make_module(static_cast<std::uint8_t>(id), "Veltrinode 3.1.4", "Vln"));
        } else {
            sim::Module refusing = sim::make_module(static_cast<std::uint8_t>(id), "");
            sim::FaultRule rule;
            rule.command = 'r';
            rule.table = 15;
            rule.fault = sim::Fault::error_status(0x85);
            refusing.faults.push_back(rule);
            p.modules.push_back(refusing);
        }
    }
    return p;
}

// One run of sondexctl over the first `ports` ports of the bench; its wall
// time in ms, or -1 when it failed.
qint64 run(const sim::Bench& bench, int ports, const QString& file)
{
    QStringList args{"update", file, "--model", "vln", "--yes"};
    for (int i = 0; i < ports; ++i)
        args << "--port" << QString::fromStdString(bench.slave_path(static_cast<std::size_t>(i)));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", QStringLiteral(STANDIN_DIR) + ":" + env.value("PATH"));
    env.insert("STANDIN_SCRIPT", "o0\\n|s1500|o50\\n|s1500|o100\\n");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(SONDEXCTL_PATH), args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sondexctl failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return clock.elapsed();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int ports = 16, modules = 2, runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--ports"))
            ports = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--modules"))
            modules = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[i + 1]);
    }
    sim::BenchConfig config;
    config.name = "ctl bench";
    for (int i = 0; i < ports; ++i)
        config.ports.push_back(host(modules));
    sim::Bench bench(config);
    bench.set_keep_log(false);
    bench.start();
    QTemporaryDir dir;
    const QString file = dir.filePath("fw.s19");
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
    }

    qint64 one = -1, all = -1;
    for (int r = 0; r < runs; ++r) {
        const qint64 a = run(bench, 1, file);
        const qint64 b = run(bench, ports, file);
        if (a < 0 || b < 0)
            return 1;
        one = one < 0 ? a : std::min(one, a);
        all = all < 0 ? b : std::min(all, b);
    }
    std::printf("update --model: 1 port of %d modules  %8lld ms (best of %d)\n", modules,
                static_cast<long long>(one), runs);
    std::printf("update --model: %d ports of %d modules %8lld ms (best of %d)  ratio %.4f (goal <= 1.05)\n", ports,
                modules, static_cast<long long>(all), runs, static_cast<double>(all) / static_cast<double>(one));
    return 0;
}
