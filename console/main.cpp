// sondex-scan: the port scan from the console, as text or JSON.
//   sondex-scan [--json] [--sequential] [--retry-500k] [--watch] [--trace FILE]
//               [--port NAME]...
//   sondex-scan -h | --help | --version
#include "command_line.h"
#include "console_scan.h"
#include "console_watch.h"
#include "exit_codes.h"
#include "port_argument.h"
#include "port_listing.h"
#include "port_selection.h"
#include "probelimit.h"
#include "standard_output.h"
#include "wiretrace.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {
const char PROGRAM[] = "sondex-scan";
}

int main(int argc, char* argv[])
{
    std::string outputError;
    const bool outputOpen = console::prepare_standard_output(outputError);

    const console::Options options = console::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.action) {
    case console::Options::Action::Usage:
        // What is wrong, and where the whole usage is: the help would bury it.
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", PROGRAM, options.error.c_str(), PROGRAM);
        return console::EXIT_USAGE;
    case console::Options::Action::Help:
    case console::Options::Action::Version: {
        const std::string text = options.action == console::Options::Action::Help
                                     ? console::help_text()
                                     : console::version_text(SONDEX_VERSION);
        if (!outputOpen || !console::write_output(text, outputError)) {
            console::report_output_failure(PROGRAM, outputError);
            return console::EXIT_NO_OUTPUT;
        }
        return console::EXIT_SCANNED;
    }
    case console::Options::Action::Scan:
        break;
    }
    // Nothing can reach the reader: do not scan for nobody.
    if (!outputOpen) {
        console::report_output_failure(PROGRAM, outputError);
        return console::EXIT_NO_OUTPUT;
    }

    // As many ports probed at once as the descriptors allow.
    raise_descriptor_limit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(PROGRAM));
    QCoreApplication::setApplicationVersion(QStringLiteral(SONDEX_VERSION));

    const QString trace = QFile::decodeName(options.trace.c_str());
    const QString traceTitle = QLatin1String(PROGRAM) + QLatin1String(" " SONDEX_VERSION);
    QString traceError;
    if (!trace.isEmpty() && !wire_trace_start(trace, traceTitle, traceError)) {
        std::fprintf(stderr, "%s: cannot write the trace to %s: %s\n", PROGRAM, options.trace.c_str(),
                     traceError.toLocal8Bit().constData());
        return console::EXIT_NO_OUTPUT;
    }

    QStringList names;
    for (const std::string& port : options.ports)
        names << port_argument(port);
    ConsoleScan how;
    how.json = options.json;
    how.sequential = options.sequential;
    how.retry500k = options.retry500k;
    how.watch = options.watch;
    if (options.watch && !names.isEmpty())
        how.watchSource = named_ports_source(names);
    // A watch takes the ports there now from its source.
    QList<PortEntry> ports;
    if (!options.watch)
        ports = select_ports(names, names_need_port_list(names) ? list_ports() : QList<PortEntry>());
    int exitCode = run_console_scan(ports, how);
    if (!trace.isEmpty() && !wire_trace_finish(traceError)) {
        std::fprintf(stderr, "%s: the trace in %s is incomplete: %s\n", PROGRAM, options.trace.c_str(),
                     traceError.toLocal8Bit().constData());
        exitCode = console::EXIT_NO_OUTPUT;
    }
    return exitCode;
}
