// Test rig of the scan engine: a simulated bench on ptys as port entries,
// a runner driven to its end with every piece recorded, reports as lines of
// text, and the threads and file descriptors of the process.
#pragma once

#include "portreport.h"
#include "scanrunner.h"

#include "sim/bench.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace enginetest {

// A port of a case: simulated, or an entry whose location does not exist.
struct RigPort {
    sim::Port sim;
    bool missing = false;
    QString location;  // for a missing one: where it points (default /nonexistent/NAME)
};

RigPort simulated(sim::Port port);
RigPort missing(QString location = QString());

class BenchRig {
public:
    explicit BenchRig(std::vector<RigPort> ports);
    ~BenchRig();

    const QList<PortEntry>& entries() const { return entries_; }
    int size() const { return entries_.size(); }
    // The commands port `i` received: "<parsed>@<line speed>" each, and the raw bytes.
    QStringList log(int i) const;
    QByteArray received(int i) const;
    sim::Bench& bench() { return *bench_; }

private:
    std::vector<int> simIndex_;
    std::unique_ptr<sim::Bench> bench_;
    QList<PortEntry> entries_;
};

// What a runner delivered, in the order it came.
struct Delivery {
    QStringList events;  // "piece <index> <piece>", "report <index>", "progress <done>/<total>"
    QList<PortReport> reports;
    int mostAtOnce = 0;
    qint64 ms = 0;
    QList<qint64> reportMs;  // when each report came, from the start
    bool finished = false;
};

// Runs `ports` through a runner with the given limit until finished (or
// `timeoutMs`), recording every signal.
Delivery run(const QList<PortEntry>& ports, int limit = SCAN_PROBES_AT_ONCE, int timeoutMs = 240000);

// A report as text lines, everything it holds (rows compared as data).
QStringList report_lines(const PortReport& report);
// The rows of a report, as describe_report gives them, one line each.
QStringList row_lines(const PortReport& report);

// Threads and open file descriptors of this process.
int thread_count();
int fd_count();
// Waits (running events) until both are back to at most the given counts.
bool back_to(int threads, int fds, int timeoutMs = 5000);

// Replies to 'Q', 'S', 'F'.
sim::Port port_with(const std::string& q, const std::string& s = "status", const std::string& f = "000");
sim::Port silent_port();
sim::Module module(int canId, const std::string& signature, const std::string& info = "");
sim::FaultRule rule(char command, sim::Fault fault, int times = -1);
// Modules at the given IDs that answer the signature read with an error
// status: on a framed bus such an ID costs one reply gap instead of the
// 500 ms of a silent one.
void add_refusing_modules(sim::Port& port, const QList<int>& ids);
// The IDs 0..14 without those given.
QList<int> other_ids(const QList<int>& ids);
// A framed host with a Vln and an Ultrasentry (CAN IDs 3 and 5); the other
// IDs answer the signature read with an error status, so that its listing
// takes about 1.5 s instead of the 6.5 s of silent IDs. (Named for its
// modules: the console tests have a kb3_host() of their own.)
sim::Port kb3_vln_ultrasentry();
sim::BenchConfig shipped(const char* file);
extern const char* const SHIPPED_BENCHES[];

}  // namespace enginetest
