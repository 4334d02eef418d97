// A simulated bench as the scan's port source: the bench's ptys under the
// bench's own port names, descriptions and manufacturers.
#pragma once

#include <QString>

#include <memory>

namespace sim {
class Bench;
}

// The bench file for `argument`: a path, or the name of a shipped bench
// ("kb3-framed"); an empty argument means the shipped demo bench. Returns
// an empty string when there is no such file.
QString bench_file(const QString& argument);

// Loads and starts the bench; throws sim::BenchError for a bad file and
// std::runtime_error when the ptys cannot be made.
std::unique_ptr<sim::Bench> start_bench(const QString& path);

// Makes the scan see the bench's ports, in the bench's order.
void use_bench_ports(const sim::Bench& bench);
