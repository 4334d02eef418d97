// A scan of many ports at once: one probe per port, each in a worker thread
// of its own with its own QSerialPort and packet buffer, at most `limit` at
// a time and never more than the process's descriptors allow. Reports come
// back on the thread that owns the runner, in port order.
#pragma once

#include "portreport.h"
#include "probe.h"

#include <QList>
#include <QObject>

#include <memory>

// The most probes at once; fewer when the descriptors that the process may
// still open do not allow as many (probelimit.h).
constexpr int SCAN_PROBES_AT_ONCE = 1024;

class ScanRunner : public QObject
{
    Q_OBJECT

public:
    explicit ScanRunner(QObject* parent = nullptr);
    // Stops a running scan first (see stop()).
    ~ScanRunner() override;

    // Probes at most this many ports at once (default SCAN_PROBES_AT_ONCE,
    // at least 1; 1 probes one port after the other). Takes effect at the
    // next start(), which lowers it to what the free descriptors allow; a
    // port that gets no probe for want of them is reported "Can't open".
    void set_limit(int probes);
    int limit() const;

    // How each probe goes about its port (probe.h); takes effect at the
    // next start().
    void set_options(const ProbeOptions& options);
    ProbeOptions options() const;

    // Starts probing `ports`, in that order; a scan already running is
    // stopped first. An empty list finishes at once (finished() is queued).
    void start(const QList<PortEntry>& ports);

    // Ends the scan: every probe stops before its next request, and this
    // returns once every worker thread has ended (at most one request's
    // waits, or an open that the system holds). Nothing more is signalled.
    void stop();
    // Ends the scan without waiting: every probe stops before its next
    // request, and the threads still running (an open that the system
    // holds) end by themselves, away from this runner (see leftthreads.h).
    // Nothing more is signalled.
    void let_go();

    // Asks every running probe to stop before its next request and returns
    // at once: ports that have not started are left out of the scan. What
    // the running probes hand over is still delivered, as far as they got,
    // and finished() follows once they have ended and closed their ports.
    void request_stop();

    bool running() const;
    int total() const;          // ports of the current or last scan
    int done() const;           // probes that have ended
    int most_at_once() const;   // the most probes that ran at one time in this scan
    // The finished reports, in port order, as far as delivered.
    const QList<PortReport>& reports() const;

signals:
    // A piece of port `index`'s report (see ReportPiece), with the report as
    // far as it goes. Pieces come in port order: those of the first port
    // that is not delivered yet as they come, those of later ports held
    // until every earlier port is delivered.
    void piece(int index, const PortReport& soFar, ReportPiece piece);
    // Port `index`'s whole report, after its last piece, in port order.
    void portReport(int index, const PortReport& report);
    // A probe ended (in the order they end): `done` of `total` ports.
    void progress(int done, int total);
    // Every report has been delivered.
    void finished();

private slots:
    // Takes what the probes handed over and delivers it; queued by the
    // first hand-over after the previous drain.
    void drain();

private:
    void launch_more();

    struct State;
    std::unique_ptr<State> state;
};
