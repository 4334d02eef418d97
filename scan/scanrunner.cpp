// The runner: worker threads that probe, a locked inbox that they fill, and
// the delivery of what arrives in port order on the runner's thread.
#include "scanrunner.h"

#include "probe.h"
#include "tsan.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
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

    void put(Arrival a)
    {
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            arrivals.push_back(std::move(a));
            post = !drainPosted;
            drainPosted = true;
        }
        if (post)
            QMetaObject::invokeMethod(owner, "drain", Qt::QueuedConnection);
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
// QSerialPort is made inside the probe, so it belongs to this thread.
class ProbeThread : public QThread {
public:
    ProbeThread(int index, PortEntry port, Inbox& inbox) : index(index), port(std::move(port)), inbox(inbox) {}

    std::atomic<bool> stop{false};

protected:
    void run() override
    {
        PortReport report = probe_port(
            port, [this](const PortReport& soFar, ReportPiece piece) { inbox.put({index, soFar, piece, false}); },
            &stop);
        inbox.put({index, std::move(report), ReportPiece::PortRow, true});
        tsan_release(this);
    }

private:
    const int index;
    const PortEntry port;
    Inbox& inbox;
};

struct Held {
    PortReport soFar;
    ReportPiece piece;
};

struct PortSlot {
    ProbeThread* thread = nullptr;
    bool ended = false;
    std::vector<Held> held;
    PortReport report;
};

}  // namespace

struct ScanRunner::State {
    explicit State(ScanRunner* owner) : inbox(owner) {}

    Inbox inbox;
    int limit = SCAN_PROBES_AT_ONCE;
    int scanLimit = SCAN_PROBES_AT_ONCE;
    QList<PortEntry> ports;
    std::vector<PortSlot> probes;
    QList<PortReport> reports;
    int nextToStart = 0;
    int nextToDeliver = 0;
    int probing = 0;
    int ended = 0;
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
    s.nextToStart = s.nextToDeliver = s.probing = s.ended = s.mostAtOnce = 0;
    s.scanLimit = s.limit;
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
    s.inbox.take();
    s.probing = 0;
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
    while (s.probing < s.scanLimit && s.nextToStart < s.ports.size()) {
        const int index = s.nextToStart++;
        auto* thread = new ProbeThread(index, s.ports.at(index), s.inbox);
        s.probes[static_cast<std::size_t>(index)].thread = thread;
        ++s.probing;
        s.mostAtOnce = std::max(s.mostAtOnce, s.probing);
        thread->start();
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

    int newlyEnded = 0;
    for (Arrival& a : s.inbox.take()) {
        PortSlot& slot = s.probes[static_cast<std::size_t>(a.index)];
        if (!a.last) {
            slot.held.push_back({std::move(a.report), a.piece});
            continue;
        }
        slot.report = std::move(a.report);
        slot.ended = true;
        s.end_thread(slot);
        --s.probing;
        ++newlyEnded;
    }
    // Free places go to the next ports before anything is delivered, so
    // that a slow receiver does not hold the probes back.
    launch_more();

    for (int i = 0; i < newlyEnded; ++i) {
        ++s.ended;
        emit progress(s.ended, s.ports.size());
        if (interrupted())
            return;
    }

    while (s.nextToDeliver < s.ports.size()) {
        const int index = s.nextToDeliver;
        PortSlot& slot = s.probes[static_cast<std::size_t>(index)];
        std::vector<Held> held;
        held.swap(slot.held);
        for (const Held& h : held) {
            emit piece(index, h.soFar, h.piece);
            if (interrupted())
                return;
        }
        if (!slot.ended)
            break;
        s.reports.append(slot.report);
        ++s.nextToDeliver;
        emit portReport(index, slot.report);
        if (interrupted())
            return;
    }
    if (s.nextToDeliver == s.ports.size()) {
        s.running = false;
        emit finished();
    }
}
