/*
 * Builds simulated benches as lists of port entries, drives a scan runner over them and turns what
 * it delivers into text that tests can compare. A BenchRig starts its bench first and then makes
 * the entries, which a test hands to run(); the reports in the resulting Delivery go through
 * report_lines() or row_lines(). The rig has to outlive the run, as its destructor stops the bench
 * behind the entries. The builders further down make ports, modules and faults for the rig, and
 * the counting functions let a test check that threads and descriptors are released again.
 */
#include "enginerig.h"

#include "rowmodel.h"

#include "link/commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace enginetest {

// Ends with a null pointer, since the header declares the array without a size: loops over it stop
// there, and a new name must go before it.
const char* const SHIPPED_BENCHES[] = {"demo.json",         "empty-port.json", "kb2-plain.json", "kb3-framed.json",
                                       "kb3-single-wire.json", "lnkcan-500k.json", "picovln.json", nullptr};

RigPort simulated(sim::Port port)
{
    RigPort p;
    p.sim = std::move(port);
    return p;
}

RigPort missing(QString location)
{
    RigPort p;
    p.missing = true;
    p.location = std::move(location);
    return p;
}

// Entries keep the order of `ports`, but the bench holds only the simulated ones, so simIndex_
// maps one numbering to the other. For simulated, missing, simulated it becomes 0, -1, 1, and the
// bench has two ports.
BenchRig::BenchRig(std::vector<RigPort> ports)
{
    sim::BenchConfig config;
    config.name = "engine test";
    for (const RigPort& p : ports) {
        // The index is the size before the push, so this must stay ahead of the push_back below.
        simIndex_.push_back(p.missing ? -1 : static_cast<int>(config.ports.size()));
        if (!p.missing)
            config.ports.push_back(p.sim);
    }
    bench_ = std::make_unique<sim::Bench>(config);
    bench_->start();
    int gone = 0;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        PortEntry e;
        if (simIndex_[i] < 0) {
            // Numbered by a count of its own, not by the position: the first missing port is
            // ttyGONE0 even when it comes third in the list.
            e.name = QStringLiteral("ttyGONE%1").arg(gone++);
            e.systemLocation = ports[i].location.isEmpty() ? QStringLiteral("/nonexistent/") + e.name : ports[i].location;
            e.description = QStringLiteral("Vanished adapter");
            e.manufacturer = QStringLiteral("Nobody");
        } else {
            e.systemLocation = QString::fromStdString(bench_->slave_path(static_cast<std::size_t>(simIndex_[i])));
            // Drops the five characters of "/dev/", so that "/dev/pts/7" gives the name "pts/7".
            e.name = e.systemLocation.mid(5);
            e.description = QString::fromStdString(ports[i].sim.description);
            e.manufacturer = QString::fromStdString(ports[i].sim.manufacturer);
        }
        entries_ << e;
    }
}

BenchRig::~BenchRig()
{
    bench_->stop();
}

// `i` counts entries, not bench ports, and at() throws when it is out of range. A missing port has
// -1 here, which matches no log entry, so its log is empty.
QStringList BenchRig::log(int i) const
{
    QStringList out;
    for (const sim::LogEntry& e : bench_->log())
        if (static_cast<int>(e.port) == simIndex_.at(static_cast<std::size_t>(i)))
            out << QString::fromStdString(e.parsed) + QLatin1Char('@') + QString::number(e.speed);
    return out;
}

QByteArray BenchRig::received(int i) const
{
    const int s = simIndex_.at(static_cast<std::size_t>(i));
    // Without this the -1 of a missing port would be cast to a huge index.
    if (s < 0)
        return {};
    const std::vector<std::uint8_t> bytes = bench_->received(static_cast<std::size_t>(s));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

namespace {
const char* piece_name(ReportPiece piece)
{
    switch (piece) {
    case ReportPiece::PortRow:
        return "port";
    case ReportPiece::Message:
        return "message";
    case ReportPiece::NameRow:
        return "name";
    case ReportPiece::CanRow:
        return "can";
    }
    // The switch has no default, so that a compiler can warn about an enumerator without a case; a
    // value outside the enum ends here.
    return "?";
}
}  // namespace

// Blocks in a local event loop while the lambdas record the signals. They are connected without a
// context object and so run directly at each emit, which keeps `events` in the order of emission
// across the different signals.
Delivery run(const QList<PortEntry>& ports, int limit, int timeoutMs)
{
    Delivery d;
    ScanRunner runner;
    runner.set_limit(limit);
    QElapsedTimer clock;
    QEventLoop loop;
    QObject::connect(&runner, &ScanRunner::piece, [&](int index, const PortReport&, ReportPiece piece) {
        d.events << QStringLiteral("piece %1 %2").arg(index).arg(QLatin1String(piece_name(piece)));
    });
    QObject::connect(&runner, &ScanRunner::portReport, [&](int index, const PortReport& report) {
        d.events << QStringLiteral("report %1").arg(index);
        d.reports << report;
        d.reportMs << clock.elapsed();
    });
    QObject::connect(&runner, &ScanRunner::progress, [&](int done, int total) {
        d.events << QStringLiteral("progress %1/%2").arg(done).arg(total);
    });
    QObject::connect(&runner, &ScanRunner::finished, [&] {
        d.finished = true;
        loop.quit();
    });
    // On a timeout the loop ends the same way but `finished` stays false, and the Delivery holds
    // what had come until then. A test has to check `finished` before it relies on the rest.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // Started before the runner, so that the times in reportMs include its start.
    clock.start();
    runner.start(ports);
    loop.exec();
    d.ms = clock.elapsed();
    d.mostAtOnce = runner.most_at_once();
    return d;
}

namespace {
QString answer(const TextAnswer& a)
{
    switch (a.state) {
    case TextAnswer::State::Text:
        return QStringLiteral("text \"%1\"").arg(a.text);
    case TextAnswer::State::NoResponse:
        return QStringLiteral("no response");
    case TextAnswer::State::Missing:
        break;
    }
    return QStringLiteral("missing");
}
}  // namespace

QStringList report_lines(const PortReport& r)
{
    QStringList out;
    // The call with four strings fills %1 to %4 in one pass; the later calls then take the lowest
    // marker left, so their order has to follow the numbers.
    out << QStringLiteral("port %1 at %2 (%3, %4) baud %5 %6 error \"%7\"")
               .arg(r.port.name, r.port.systemLocation, r.port.description, r.port.manufacturer)
               .arg(r.baud)
               .arg(QLatin1String(outcome_name(r.outcome)), r.error);
    if (r.module)
        out << QStringLiteral("module %1 \"%2\" kind %3 fast %4 framed %5 status %6")
                   .arg(QString::fromLatin1(r.module->signature.toHex(' ')), r.module->name)
                   .arg(r.module->kind)
                   .arg(r.module->fast)
                   .arg(r.module->framed)
                   .arg(answer(r.module->status));
    // A pressComp that is not set prints as "-", which keeps it apart from a value of 0.
    for (const CanReport& c : r.can)
        out << QStringLiteral("can %1 %2 \"%3\" kind %4 info %5 press %6")
                   .arg(c.id)
                   .arg(QString::fromLatin1(c.signature.toHex(' ')), c.name)
                   .arg(c.kind)
                   .arg(answer(c.info))
                   .arg(c.pressComp ? QString::number(*c.pressComp) : QStringLiteral("-"));
    for (const ScanMessage& m : r.messages)
        out << QStringLiteral("message \"%1\" %2 tooltip \"%3\"")
                   .arg(m.text, m.rowLabel ? QStringLiteral("label") : QStringLiteral("message"),
                        m.tooltip.value_or(QStringLiteral("-")));
    return out;
}

QStringList row_lines(const PortReport& report)
{
    QStringList out;
    for (const RowDescription& row : describe_report(report)) {
        QString line = (row.role == RowDescription::Role::RowLabel ? QStringLiteral("L") : QStringLiteral("M"));
        if (row.bold)
            line += QStringLiteral(" bold");
        // Replaces in a copy, as the row is const. A line break in the text becomes a backslash
        // and an n, so each row stays one line: a label that starts with a break prints as "L
        // \nPort: ...".
        line += QLatin1Char(' ') + QString(row.text).replace(QLatin1Char('\n'), QLatin1String("\\n"));
        line += QStringLiteral(" | ") + row.tooltip.value_or(QStringLiteral("(none)"));
        // The action's kind is printed as its enum number, so reordering that enum changes the
        // expected lines.
        for (const RowAction& a : row.actions)
            line += QStringLiteral(" [%1 %2: %3 %4 %5 %6 %7 %8]")
                        .arg(a.text)
                        .arg(static_cast<int>(a.kind))
                        .arg(a.record.port)
                        .arg(a.record.baud)
                        .arg(a.record.canId)
                        .arg(a.record.kind)
                        .arg(a.record.protocol)
                        .arg(a.record.pressComp);
        if (!row.buttonName.isEmpty())
            line += QStringLiteral(" button \"%1\"").arg(row.buttonName);
        out << line;
    }
    return out;
}

namespace {
// The System filter is needed for descriptors: links to pipes and sockets have targets that do not
// exist as files, and QDir leaves those out otherwise.
int entries(const char* dir)
{
    return static_cast<int>(
        QDir(QLatin1String(dir)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden).size());
}
}  // namespace

int thread_count()
{
    return entries("/proc/self/task");
}

// Includes the descriptor that is open for reading the directory itself. Compare counts with each
// other, not with an absolute number.
int fd_count()
{
    return entries("/proc/self/fd");
}

namespace {
// What the process still holds, for a failed back_to: its threads' names
// and where its descriptors point.
QString holdings()
{
    QStringList threads;
    for (const QString& id : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(id));
        // A thread can end between the listing and the open; its ID then stands in for the name.
        threads << (comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : id);
    }
    QStringList fds;
    const QDir fdDir(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fdDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        fds << fd + QLatin1Char('=') + QFile::symLinkTarget(fdDir.filePath(fd));
    return QStringLiteral("threads [%1], fds [%2]").arg(threads.join(QLatin1Char(' ')), fds.join(QLatin1Char(' ')));
}
}  // namespace

// Fewer than the given counts passes too, so take them before the work under test. On a timeout it
// logs what is still held, which names the leftover in the test's output.
bool back_to(int threads, int fds, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (thread_count() > threads || fd_count() > fds) {
        if (t.elapsed() > timeoutMs) {
            qWarning("back_to: %d threads (%d before), %d descriptors (%d before): %s", thread_count(), threads,
                     fd_count(), fds, qPrintable(holdings()));
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending, so the sleep keeps the wait from
        // spinning.
        QThread::msleep(10);
    }
    return true;
}

sim::Port port_with(const std::string& q, const std::string& s, const std::string& f)
{
    sim::Port p;
    p.name = q;
    p.manufacturer = "Sim";
    p.description = "Simulated port";
    p.q = q;
    p.s = s;
    p.f = f;
    return p;
}

sim::Port silent_port()
{
    sim::Port p;
    p.name = "silent";
    p.description = "Communications Port";
    p.attached = false;
    return p;
}

sim::Module module(int canId, const std::string& signature, const std::string& info)
{
    return sim::make_module(static_cast<std::uint8_t>(canId), signature, info);
}

sim::FaultRule rule(char command, sim::Fault fault, int times)
{
    sim::FaultRule r;
    r.command = command;
    r.times = times;
    r.fault = std::move(fault);
    return r;
}

// Each module carries its own rule, limited to command 'r', its own ID and the signature table, so
// the other modules on the port answer as before. Existing modules are kept; the new ones are
// appended.
void add_refusing_modules(sim::Port& port, const QList<int>& ids)
{
    for (int id : ids) {
        sim::Module m = module(id, "");
        sim::FaultRule refuse;
        refuse.command = 'r';
        refuse.canId = id;
        refuse.table = TABLE_SIGNATURE;
        refuse.fault = sim::Fault::error_status(0x85);
        m.faults.push_back(refuse);
        port.modules.push_back(m);
    }
}

// Both ends count, so there are 15 IDs: without 3 and 5, 13 remain. Given IDs outside the range
// have no effect.
QList<int> other_ids(const QList<int>& ids)
{
    QList<int> out;
    for (int id = 0; id <= 14; ++id)
        if (!ids.contains(id))
            out << id;
    return out;
}

sim::Port kb3_vln_ultrasentry()
{
    sim::Port p = port_with("KB3 4.12", "KB3 Plus", "002");
    p.framed = true;
    // The assignment replaces the whole list, so it has to come before the refusing modules are
    // appended. Together they fill all 15 IDs, and none is left silent.
    p.modules = {module(3, "Veltrinode 3.1.4", "Vln"), module(5, "VeltrinodeA  0.2.10", "level")};
    add_refusing_modules(p, other_ids({3, 5}));
    return p;
}

sim::BenchConfig shipped(const char* file)
{
    // SIM_BENCH_DIR must be a string literal, as it is joined with the "/" at compile time.
    return sim::load_bench_file(std::string(SIM_BENCH_DIR "/") + file);
}

}  // namespace enginetest
