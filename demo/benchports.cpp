#include "benchports.h"

#include "portsource.h"

#include "sim/bench.h"

#include <QFileInfo>

QString bench_file(const QString& argument)
{
    const QString shipped = QStringLiteral(SIM_BENCH_DIR "/%1.json");
    if (argument.isEmpty())
        return shipped.arg(QStringLiteral("demo"));
    if (QFileInfo(argument).isFile())
        return argument;
    // A bare name such as "kb3-framed" (no path, no extension): a shipped bench.
    if (!argument.contains(QLatin1Char('/')) && QFileInfo(shipped.arg(argument)).isFile())
        return shipped.arg(argument);
    return QString();
}

std::unique_ptr<sim::Bench> start_bench(const QString& path)
{
    auto bench = std::make_unique<sim::Bench>(sim::load_bench_file(path.toStdString()));
    // The demo reads no log: keeping one would grow with every scan.
    bench->set_keep_log(false);
    bench->start();
    return bench;
}

void use_bench_ports(const sim::Bench& bench)
{
    QList<PortEntry> ports;
    for (std::size_t i = 0; i < bench.port_count(); ++i) {
        const sim::Port& p = bench.config().ports[i];
        ports.append({QString::fromStdString(p.name), QString::fromStdString(bench.slave_path(i)),
                      QString::fromStdString(p.description), QString::fromStdString(p.manufacturer)});
    }
    set_port_source([ports] { return ports; });
}
