#include "watchprobe.h"

#include "portsource.h"
#include "scanrunner.h"
#include "udevready.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cerrno>

namespace {

// How often the probe looks whether udev is done, and how long it pauses
// before it tries a refused open again.
constexpr int SET_UP_POLL_MS = 20;
constexpr int RETRY_PAUSE_MS = 50;

// The port's entry as the port source gives it now, or `port` when the
// source does not list it.
PortEntry entry_now(const PortEntry& port)
{
    const QList<PortEntry> ports = list_ports();
    const auto it = std::find_if(ports.begin(), ports.end(),
                                 [&](const PortEntry& p) { return p.systemLocation == port.systemLocation; });
    return it != ports.end() ? *it : port;
}

}  // namespace

WatchTurns::WatchTurns(int probes) : most(std::max(1, probes)) {}

void WatchTurns::set_limit(int probes)
{
    most = std::max(1, probes);
    grant();
}

void WatchTurns::ask(WatchProbe* probe)
{
    waiting.append(probe);
    grant();
}

void WatchTurns::give_back(WatchProbe* probe)
{
    waiting.removeAll(probe);
    holding.removeAll(probe);
    grant();
}

void WatchTurns::grant()
{
    while (holding.size() < most && !waiting.isEmpty()) {
        const QPointer<WatchProbe> next = waiting.takeFirst();
        if (!next)
            continue;
        holding.append(next.data());
        // From the event loop: not inside the signal or the stop of the
        // probe that gave its turn back (a watch that ends lets go of its
        // probes one by one, and none should start in between).
        QMetaObject::invokeMethod(
            next.data(), [next] {
                if (next)
                    next->take_turn();
            },
            Qt::QueuedConnection);
    }
}

struct WatchProbe::State {
    PortEntry port;
    QElapsedTimer appeared;
    ScanRunner runner;
    QTimer timer;
    bool stopRequested = false;
    bool retryPending = false;
    // Changes with every stop, so that a queued end of an earlier run does
    // not end a later one.
    quint64 generation = 0;
};

WatchProbe::WatchProbe(WatchTurns& watchTurns, QObject* parent)
    : QObject(parent), state(std::make_unique<State>()), turns(watchTurns)
{
    State& s = *state;
    s.timer.setSingleShot(true);
    connect(&s.timer, &QTimer::timeout, this, [this] {
        if (phase == Phase::SettingUp)
            look_at_set_up();
        else if (phase == Phase::Pausing)
            open_now();
    });
    connect(&s.runner, &ScanRunner::piece, this, [this](int, const PortReport& soFar, ReportPiece) {
        if (!state->stopRequested && !retried(soFar))
            emit piece(soFar);
    });
    connect(&s.runner, &ScanRunner::portReport, this, [this](int, const PortReport& report) {
        if (state->stopRequested)
            return;
        if (retried(report)) {
            state->retryPending = true;
            return;
        }
        emit portReport(report);
    });
    connect(&s.runner, &ScanRunner::finished, this, [this] {
        if (phase != Phase::Probing)
            return;
        if (state->retryPending && !state->stopRequested) {
            state->retryPending = false;
            phase = Phase::Pausing;
            state->timer.start(RETRY_PAUSE_MS);
            return;
        }
        phase = Phase::Idle;
        turns.give_back(this);
        emit finished();
    });
}

WatchProbe::~WatchProbe()
{
    end_quietly(true);
}

void WatchProbe::set_options(const ProbeOptions& options)
{
    state->runner.set_options(options);
}

void WatchProbe::start(const PortEntry& port, const QElapsedTimer& appeared)
{
    if (phase != Phase::Idle)
        return;
    state->port = port;
    state->appeared = appeared;
    if (!state->appeared.isValid())
        state->appeared.start();
    state->stopRequested = state->retryPending = false;
    phase = Phase::SettingUp;
    if (port_set_up(port.systemLocation)) {
        phase = Phase::WaitingTurn;
        turns.ask(this);
        return;
    }
    state->timer.start(SET_UP_POLL_MS);
}

void WatchProbe::look_at_set_up()
{
    State& s = *state;
    const bool ready = port_set_up(s.port.systemLocation);
    if (!ready && s.appeared.elapsed() < PORT_SET_UP_WAIT_MS) {
        s.timer.start(SET_UP_POLL_MS);
        return;
    }
    // Its properties were not there when the port was listed.
    s.port = entry_now(s.port);
    phase = Phase::WaitingTurn;
    turns.ask(this);
}

void WatchProbe::take_turn()
{
    if (phase == Phase::WaitingTurn)
        open_now();
}

void WatchProbe::open_now()
{
    phase = Phase::Probing;
    state->runner.start({state->port});
}

bool WatchProbe::retried(const PortReport& report) const
{
    return report.outcome == ScanOutcome::CantOpen && (report.openErrno == EACCES || report.openErrno == ENOENT)
           && state->appeared.elapsed() < PORT_SET_UP_WAIT_MS;
}

void WatchProbe::end_quietly(bool wait)
{
    State& s = *state;
    ++s.generation;
    s.timer.stop();
    if (wait)
        s.runner.stop();
    else
        s.runner.let_go();
    if (phase != Phase::Idle)
        turns.give_back(this);
    phase = Phase::Idle;
}

void WatchProbe::stop()
{
    end_quietly(true);
}

void WatchProbe::let_go()
{
    end_quietly(false);
}

void WatchProbe::request_stop()
{
    State& s = *state;
    if (phase == Phase::Idle)
        return;
    s.stopRequested = true;
    if (phase == Phase::Probing) {
        s.runner.request_stop();
        return;
    }
    // Not opened (or closed again before a retry): done now, signalled
    // from the event loop as a probe's end would be.
    s.timer.stop();
    turns.give_back(this);
    phase = Phase::Idle;
    const quint64 generation = ++s.generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (state->generation == generation)
                emit finished();
        },
        Qt::QueuedConnection);
}
