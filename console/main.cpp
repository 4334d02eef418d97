// sondex-scan: the port scan from the console, as text or JSON.
//   sondex-scan [--json] [--sequential] [--watch] [--port NAME]...
//   sondex-scan --help | --version
#include "command_line.h"
#include "console_scan.h"
#include "console_watch.h"
#include "exit_codes.h"
#include "port_selection.h"
#include "standard_output.h"

#include <QCoreApplication>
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
        std::fprintf(stderr, "%s: %s\n%s", PROGRAM, options.error.c_str(), console::help_text().c_str());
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

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(PROGRAM));
    QCoreApplication::setApplicationVersion(QStringLiteral(SONDEX_VERSION));

    QStringList names;
    for (const std::string& port : options.ports)
        names << QString::fromLocal8Bit(port.c_str());
    ConsoleScan how{options.json, options.sequential, options.watch};
    if (options.watch && !names.isEmpty())
        how.watchSource = named_ports_source(names);
    return run_console_scan(select_ports(names, list_ports()), how);
}
