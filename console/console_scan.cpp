#include "console_scan.h"

#include "exit_codes.h"
#include "json_report.h"
#include "progress_line.h"
#include "scanrunner.h"
#include "standard_output.h"
#include "text_report.h"
#include "wiretrace.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

int run_console_scan(const QList<PortEntry>& ports, const ConsoleScan& how)
{
    const QByteArray program = QCoreApplication::applicationName().toLocal8Bit();
    if (ports.isEmpty()) {
        std::fprintf(stderr, "%s: no serial port to scan: the system lists none, and none was given with --port NAME\n",
                     program.constData());
        return console::EXIT_NO_OUTPUT;
    }

    // A trace on standard error has whole lines only: no progress line among them.
    console::ProgressLine progress(stderr, console::progress_shown() && !wire_trace_to_stderr());
    ScanRunner runner;
    runner.set_limit(how.sequential ? 1 : SCAN_PROBES_AT_ONCE);
    QEventLoop loop;
    QObject::connect(&runner, &ScanRunner::progress, &loop, [&progress](int done, int total) {
        progress.update(done, total);
    });
    QObject::connect(&runner, &ScanRunner::finished, &loop, &QEventLoop::quit);
    progress.update(0, ports.size());
    runner.start(ports);
    loop.exec();
    progress.clear();

    const QList<PortReport> reports = runner.reports();
    const QByteArray output = how.json ? scan_json(reports, QStringLiteral(SONDEX_VERSION))
                                       : scan_text(reports).toUtf8();
    std::string error;
    if (!console::write_output(output.toStdString(), error)) {
        console::report_output_failure(program.constData(), error);
        return console::EXIT_NO_OUTPUT;
    }
    return console::EXIT_SCANNED;
}
