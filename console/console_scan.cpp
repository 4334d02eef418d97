/*
 * Probes serial ports with a ScanRunner while a local event loop runs, then writes the collected
 * report to standard output in one piece. The runner's signals feed the progress line and end the
 * loop; a stop signal ends it too, and then no report is written. A watch reads its ports from the
 * watch source, and after the report hands the same list, source, stop signals and probe options
 * to run_console_watch.
 */
#include "console_scan.h"

#include "console_watch.h"
#include "exit_codes.h"
#include "json_report.h"
#include "progress_line.h"
#include "scanrunner.h"
#include "standard_output.h"
#include "stop_signals.h"
#include "text_report.h"
#include "wiretrace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QHash>

#include <cstdio>

int run_console_scan(const QList<PortEntry>& ports, const ConsoleScan& how)
{
    const QByteArray program = QCoreApplication::applicationName().toLocal8Bit();
    if (ports.isEmpty() && !how.watch) {
        std::fprintf(stderr, "%s: no serial port to scan: the system lists none, and none was given with --port NAME\n",
                     program.constData());
        return console::EXIT_NO_OUTPUT;
    }

    // A watch scans the ports that are there as it starts, and watches the
    // others come.
    const WatchSource source = how.watchSource ? how.watchSource : WatchSource(watched_ports);
    QList<WatchedPort> present;
    QList<PortEntry> scanned = ports;
    if (how.watch) {
        present = source();
        // The scan needs just the PortEntry part; `present` keeps the full entries, so that scan
        // and watch start from one reading of the source.
        scanned.clear();
        for (const WatchedPort& p : present)
            scanned << p.port;
    }

    StopSignals stops;
    // A trace on standard error has whole lines only: no progress line among them.
    console::ProgressLine progress(stderr, console::progress_shown() && !wire_trace_to_stderr());
    ScanRunner runner;
    runner.set_limit(how.sequential ? 1 : SCAN_PROBES_AT_ONCE);
    ProbeOptions probeOptions;
    probeOptions.retry500k = how.retry500k;
    runner.set_options(probeOptions);
    QEventLoop loop;
    QObject::connect(&runner, &ScanRunner::progress, &loop, [&progress](int done, int total) {
        progress.update(done, total);
    });
    QObject::connect(&runner, &ScanRunner::finished, &loop, &QEventLoop::quit);
    // A watch's events carry the time each port's report was complete.
    QHash<int, QDateTime> reportTimes;
    if (how.watch)
        QObject::connect(&runner, &ScanRunner::portReport, &loop, [&reportTimes](int index, const PortReport&) {
            // Keyed by the port's index in the scan, which the loop over reports() below looks up
            // again. The events are written together at the end, so each needs its own time kept.
            reportTimes.insert(index, QDateTime::currentDateTimeUtc());
        });
    // Stopping waits for every probe to close its port.
    QObject::connect(&stops, &StopSignals::stopRequested, &loop, [&runner, &loop] {
        runner.stop();
        loop.quit();
    });
    progress.update(0, scanned.size());
    runner.start(scanned);
    loop.exec();
    progress.clear();
    // Checked however the loop ended, so a signal wins even over a complete report. SIGINT, number
    // 2, gives 130 outside a watch.
    if (const int signalNumber = StopSignals::received()) {
        runner.stop();
        return how.watch ? console::EXIT_SCANNED : 128 + signalNumber;
    }

    const QList<PortReport> reports = runner.reports();
    QByteArray output;
    if (how.watch && how.json) {
        for (int i = 0; i < reports.size(); ++i)
            output += port_event(reports.at(i), true, false, reportTimes.value(i, QDateTime::currentDateTimeUtc()));
    } else if (!reports.isEmpty() || !how.watch) {
        // A text watch that starts with no ports skips this: `output` stays empty, and the watch's
        // first paragraph then gets no blank line before it.
        output = how.json ? scan_json(reports, QStringLiteral(SONDEX_VERSION)) : scan_text(reports).toUtf8();
    }
    std::string error;
    if (!console::write_output(output.toStdString(), error)) {
        console::report_output_failure(program.constData(), error);
        return console::EXIT_NO_OUTPUT;
    }
    if (!how.watch)
        return console::EXIT_SCANNED;
    return run_console_watch(present, source, how.json, !output.isEmpty(), stops, probeOptions);
}
