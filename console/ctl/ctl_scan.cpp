/*
 * Runs one ScanRunner over the ports on a nested event loop and hands back its reports, unless a
 * stop signal ends the loop first. The way options reach a runner is kept apart from the scan,
 * because the station sets up its own probes with it too.
 */
#include "ctl_scan.h"

#include "progress_line.h"
#include "scanrunner.h"
#include "stop_signals.h"
#include "wiretrace.h"

#include <QEventLoop>

namespace ctl {

void configure_runner(ScanRunner& runner, const Options& options)
{
    runner.set_limit(options.sequential ? 1 : SCAN_PROBES_AT_ONCE);
    runner.set_options(probe_options(options));
}

ProbeOptions probe_options(const Options& options)
{
    ProbeOptions probe;
    probe.retry500k = options.retry500k;
    return probe;
}

bool scan_ports(const QList<PortEntry>& ports, const Options& options, StopSignals& stops, QList<PortReport>& reports)
{
    console::ProgressLine progress(stderr, console::progress_shown() && !wire_trace_to_stderr());
    ScanRunner runner;
    configure_runner(runner, options);
    QEventLoop loop;
    QObject::connect(&runner, &ScanRunner::progress, &loop,
                     [&progress](int done, int total) { progress.update(done, total); });
    QObject::connect(&runner, &ScanRunner::finished, &loop, &QEventLoop::quit);
    QObject::connect(&stops, &StopSignals::stopRequested, &loop, [&runner, &loop] {
        runner.stop();
        loop.quit();
    });
    progress.update(0, ports.size());
    runner.start(ports);
    // A quit() before exec() has no effect, so a stop already received must keep the loop from
    // being entered at all.
    if (StopSignals::received() == 0)
        loop.exec();
    progress.clear();
    if (StopSignals::received() != 0) {
        runner.stop();
        return false;
    }
    reports = runner.reports();
    return true;
}

}  // namespace ctl
