// The runner: worker threads that probe, a locked inbox that they fill, and
// the delivery of what arrives in port order on the runner's thread.
#include "scanrunner.h"

#include "leftthreads.h"
#include "probe.h"
#include "probelimit.h"
#include "threadstart.h"
#include "tsan.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <vector>

namespace {

// What a probe hands over: a piece, or (last) its whole report.
struct Arrival {
    int index;
    PortReport report;
    ReportPiece piece;
    bool last;
};

// Collects what the probes hand over, from any thread. The first arrival
// after a drain queues the runner's drain() on its own thread (by name: a
// queued functor would be shared between the threads through a reference
// count that ThreadSanitizer cannot see inside Qt).
class Inbox {
public:
    explicit Inbox(ScanRunner* owner) : owner(owner) {}

    // Posting under the lock: once detach() has returned, nothing is
    // posted to the owner, which may then go.
    void put(Arrival a)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!owner)
            return;
        arrivals.push_back(std::move(a));
        if (!drainPosted)
            QMetaObject::invokeMethod(owner, "drain", Qt::QueuedConnection);
        drainPosted = true;
    }

    // The owner lets go of the probes that still hand over here.
    void detach()
    {
        std::lock_guard<std::mutex> lock(mutex);
        owner = nullptr;
        arrivals.clear();
    }

    std::deque<Arrival> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        drainPosted = false;
        std::deque<Arrival> out;
        out.swap(arrivals);
        return out;
    }

private:
    ScanRunner* owner;
    std::mutex mutex;
    std::deque<Arrival> arrivals;
    bool drainPosted = false;
};

// One worker: probes its port in run(), without an event loop. The
// QSerialPort is made inside the probe, so it belongs to this thread. It
// shares the inbox, which outlives a runner that let it go.
class ProbeThread : public QThread {
public:
    ProbeThread(int index, PortEntry port, std::shared_ptr<Inbox> inbox, const ProbeOptions& options)
        : index(index), port(std::move(port)), inbox(std::move(inbox)), options(options)
    {
    }

    std::atomic<bool> stop{false};

protected:
    void run() override
    {
        PortReport report = probe_port(
            port, [this](const PortReport& soFar, ReportPiece piece) { inbox->put({index, soFar, piece, false}); },
            &stop, options);
        inbox->put({index, std::move(report), ReportPiece::PortRow, true});
        tsan_release(this);
    }

private:
    const int index;
    const PortEntry port;
    const std::shared_ptr<Inbox> inbox;
    const ProbeOptions options;
};

struct Held {
    PortReport soFar;
    ReportPiece piece;
};

struct PortSlot {
    ProbeThread* thread = nullptr;
    bool ended = false;
    std::deque<Held> held;
    PortReport report;
};

// The report of a port whose probe got no thread, with nothing else
// running whose end could make room for one.
PortReport refused_report(const PortEntry& port)
{
    PortReport report;
    report.port = port;
    end_with_message(report, ScanOutcome::CantProbe, QString::fromLatin1(THREAD_REFUSED_TEXT));
    return report;
}

}  // namespace

struct ScanRunner::State {
    explicit State(ScanRunner* owner) : inbox(std::make_shared<Inbox>(owner)) {}

    std::shared_ptr<Inbox> inbox;
    int limit = SCAN_PROBES_AT_ONCE;
    int scanLimit = SCAN_PROBES_AT_ONCE;
    ProbeOptions options;
    QList<PortEntry> ports;
    std::vector<PortSlot> probes;
    QList<PortReport> reports;
    int nextToStart = 0;
    int nextToDeliver = 0;
    int probing = 0;
    int ended = 0;
    int endedUnsignalled = 0;  // ended, progress() not yet emitted
    int mostAtOnce = 0;
    bool running = false;
    // Changes with every start() and stop(), so that a delivery that a
    // receiver interrupts with either of them ends there.
    quint64 generation = 0;

    void end_thread(PortSlot& slot)
    {
        if (!slot.thread)
            return;
        slot.thread->wait();
        tsan_acquire(slot.thread);
        delete slot.thread;
        slot.thread = nullptr;
    }
};

ScanRunner::ScanRunner(QObject* parent) : QObject(parent), state(std::make_unique<State>(this)) {}

ScanRunner::~ScanRunner()
{
    stop();
}

void ScanRunner::set_limit(int probes)
{
    state->limit = std::max(1, probes);
}

int ScanRunner::limit() const
{
    return state->limit;
}

void ScanRunner::set_options(const ProbeOptions& options)
{
    state->options = options;
}

ProbeOptions ScanRunner::options() const
{
    return state->options;
}

bool ScanRunner::running() const
{
    return state->running;
}

int ScanRunner::total() const
{
    return state->ports.size();
}

int ScanRunner::done() const
{
    return state->ended;
}

int ScanRunner::most_at_once() const
{
    return state->mostAtOnce;
}

const QList<PortReport>& ScanRunner::reports() const
{
    return state->reports;
}

void ScanRunner::start(const QList<PortEntry>& ports)
{
    stop();
    State& s = *state;
    ++s.generation;
    s.ports = ports;
    s.probes.clear();
    s.probes.resize(static_cast<std::size_t>(ports.size()));
    s.reports.clear();
    s.nextToStart = s.nextToDeliver = s.probing = s.ended = s.endedUnsignalled = s.mostAtOnce = 0;
    s.scanLimit = probes_fitting_now(s.limit);
    s.running = true;
    if (ports.isEmpty()) {
        const quint64 generation = s.generation;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (state->generation == generation && state->running) {
                    state->running = false;
                    emit finished();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    launch_more();
}

void ScanRunner::stop()
{
    State& s = *state;
    ++s.generation;
    for (PortSlot& slot : s.probes)
        if (slot.thread)
            slot.thread->stop.store(true);
    for (PortSlot& slot : s.probes)
        s.end_thread(slot);
    s.inbox->take();
    s.probing = s.endedUnsignalled = 0;
    s.running = false;
}

void ScanRunner::let_go()
{
    State& s = *state;
    ++s.generation;
    s.inbox->detach();
    for (PortSlot& slot : s.probes)
        if (slot.thread) {
            slot.thread->stop.store(true);
            leave_thread(slot.thread);
            slot.thread = nullptr;
        }
    s.inbox = std::make_shared<Inbox>(this);
    s.probing = s.endedUnsignalled = 0;
    s.running = false;
}

void ScanRunner::request_stop()
{
    State& s = *state;
    if (!s.running || s.ports.isEmpty())
        return;
    s.ports = s.ports.mid(0, s.nextToStart);
    s.probes.resize(static_cast<std::size_t>(s.nextToStart));
    for (PortSlot& slot : s.probes)
        if (slot.thread)
            slot.thread->stop.store(true);
}

void ScanRunner::launch_more()
{
    State& s = *state;
    // No room for even one probe at the start: perhaps there is now.
    if (s.scanLimit == 0)
        s.scanLimit = probes_fitting_now(s.limit);
    // A port reported without a probe counts as probing until its report
    // is drained, so that a next one waits.
    const auto report_without_probe = [&s](int index, PortReport report) {
        ++s.nextToStart;
        ++s.probing;
        s.inbox->put({index, std::move(report), ReportPiece::PortRow, true});
    };
    while (s.probing < std::max(1, s.scanLimit) && s.nextToStart < s.ports.size()) {
        const int index = s.nextToStart;
        if (s.scanLimit == 0) {
            // A thread now could take the last descriptor and abort the
            // process: the port is reported as the open would fail.
            report_without_probe(
                index, cant_open_report(s.ports.at(index), descriptor_shortage().value_or(qt_error_string(EMFILE))));
            continue;
        }
        auto* thread = new ProbeThread(index, s.ports.at(index), s.inbox, s.options);
        thread->setStackSize(PROBE_STACK_BYTES);
        if (!start_thread(*thread)) {
            delete thread;
            // The end of a running probe may make room: the port waits for
            // it, and launch_more() comes again after that probe's drain.
            if (s.probing > 0)
                return;
            // Nothing to wait for: the port's report says so.
            report_without_probe(index, refused_report(s.ports.at(index)));
            continue;
        }
        ++s.nextToStart;
        s.probes[static_cast<std::size_t>(index)].thread = thread;
        ++s.probing;
        s.mostAtOnce = std::max(s.mostAtOnce, s.probing);
    }
}

void ScanRunner::drain()
{
    State& s = *state;
    if (!s.running)
        return;
    const quint64 generation = s.generation;
    // A receiver may stop or restart the scan, or delete the runner.
    const QPointer<ScanRunner> self(this);
    const auto interrupted = [&] { return !self || s.generation != generation; };

    bool someEnded = false;
    for (Arrival& a : s.inbox->take()) {
        PortSlot& slot = s.probes[static_cast<std::size_t>(a.index)];
        if (!a.last) {
            slot.held.push_back({std::move(a.report), a.piece});
            continue;
        }
        slot.report = std::move(a.report);
        slot.ended = true;
        s.end_thread(slot);
        --s.probing;
        ++s.endedUnsignalled;
        someEnded = true;
    }
    // Free places go to the next ports before anything is delivered, so
    // that a slow receiver does not hold the probes back. Only an end makes
    // room (a port whose thread was refused waits for one).
    if (someEnded)
        launch_more();

    // A receiver may run a nested event loop, and in it a later drain that
    // goes on from where this one is. So each step is taken off the state
    // before it is signalled (nothing comes twice, nothing out of order),
    // and the signals carry copies, which a receiver's restart cannot free.
    while (s.endedUnsignalled > 0) {
        --s.endedUnsignalled;
        ++s.ended;
        emit progress(s.ended, s.ports.size());
        if (interrupted())
            return;
    }

    while (s.nextToDeliver < s.ports.size()) {
        const int index = s.nextToDeliver;
        PortSlot& slot = s.probes[static_cast<std::size_t>(index)];
        if (!slot.held.empty()) {
            const Held h = std::move(slot.held.front());
            slot.held.pop_front();
            emit piece(index, h.soFar, h.piece);
            if (interrupted())
                return;
            continue;
        }
        if (!slot.ended)
            break;
        const PortReport report = slot.report;
        s.reports.append(report);
        ++s.nextToDeliver;
        emit portReport(index, report);
        if (interrupted())
            return;
    }
    if (s.nextToDeliver == s.ports.size() && s.running) {
        s.running = false;
        emit finished();
    }
}
