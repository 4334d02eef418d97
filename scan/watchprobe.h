// The probe of one port that a watch saw come (the window's and
// sondex-scan --watch's). Before the port is opened, udev gets up to
// PORT_SET_UP_WAIT_MS to set it up (udevready.h), and the port's entry is
// read again once it has (its manufacturer decides the FTDI retry). An open
// that the system refuses with EACCES or ENOENT while the port is new (less
// than PORT_SET_UP_WAIT_MS since it came) is tried again until then: the
// node's permissions or name may still be coming. The probes of one watch
// take turns (WatchTurns), so that --sequential holds for them too.
#pragma once

#include "portreport.h"
#include "probe.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class WatchProbe;

// How many probes of one watch open their ports at once; the others wait
// for a turn, in the order they asked. Used on one thread; outlives its
// probes.
class WatchTurns
{
public:
    // At most `probes` at once (at least 1; 1: one port after the other).
    explicit WatchTurns(int probes);
    void set_limit(int probes);
    int limit() const { return most; }

private:
    friend class WatchProbe;
    // Queues `probe`; its turn comes through WatchProbe::take_turn().
    void ask(WatchProbe* probe);
    // `probe` is done with its turn or no longer wants one.
    void give_back(WatchProbe* probe);
    void grant();

    int most;
    QList<QPointer<WatchProbe>> waiting;
    QList<WatchProbe*> holding;
};

class WatchProbe : public QObject
{
    Q_OBJECT

public:
    explicit WatchProbe(WatchTurns& turns, QObject* parent = nullptr);
    // Stops first (see stop()).
    ~WatchProbe() override;

    // What the probe asks beyond the port scan's own (--retry-500k); before start().
    void set_options(const ProbeOptions& options);

    // Probes `port`, which came `appeared` ago (a started timer). Once only.
    void start(const PortEntry& port, const QElapsedTimer& appeared);

    // Ends the probe: before its next request, and this returns once its
    // thread has ended. Nothing more is signalled.
    void stop();
    // Ends the probe before its next request without waiting: its thread
    // ends by itself (leftthreads.h). Nothing more is signalled.
    void let_go();
    // Asks the probe to end before its next request and returns at once;
    // finished() follows once the port is closed (at once when it was not
    // opened yet). A report is not signalled after this.
    void request_stop();

    // From start() until finished() (or a stop).
    bool running() const { return phase != Phase::Idle; }

signals:
    // The report as far as it goes, after each piece (runner's piece()).
    void piece(const PortReport& soFar);
    // The port's whole report, once.
    void portReport(const PortReport& report);
    // The probe has ended and its port is closed.
    void finished();

private:
    enum class Phase { Idle, SettingUp, WaitingTurn, Probing, Pausing };

    friend class WatchTurns;
    void take_turn();
    void look_at_set_up();
    void open_now();
    bool retried(const PortReport& report) const;
    void end_quietly(bool wait);

    struct State;
    std::unique_ptr<State> state;
    WatchTurns& turns;
    Phase phase = Phase::Idle;
};
