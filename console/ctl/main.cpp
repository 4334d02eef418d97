// sondexctl: every change the window's row menus make, from the console.
//   sondexctl COMMAND TARGET... [--json] [--yes] [--dry-run] [--trace FILE]
//   sondexctl --help | --version
#include "ctl_command_line.h"
#include "ctl_exit_codes.h"
#include "ctl_session.h"
#include "ctl_station.h"
#include "ctl_steps.h"

#include "probelimit.h"
#include "standard_output.h"
#include "wiretrace.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

const char PROGRAM[] = "sondexctl";

// The firmware file must be there and readable before any port is opened.
bool file_readable(const std::string& path, QString& why)
{
    QFile file(QFile::decodeName(path.c_str()));
    if (QFileInfo(file.fileName()).isDir()) {
        why = QStringLiteral("is a directory");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    std::string outputError;
    const bool outputOpen = console::prepare_standard_output(outputError);

    const ctl::Options options = ctl::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.action) {
    case ctl::Options::Action::Usage:
        // What is wrong, then the synopsis that teaches the right form.
        std::fprintf(stderr, "%s: %s\n%sTry '%s --help' for more.\n", PROGRAM, options.error.c_str(),
                     ctl::usage_text().c_str(), PROGRAM);
        return ctl::EXIT_USAGE;
    case ctl::Options::Action::Help:
    case ctl::Options::Action::Version: {
        const std::string text = options.action == ctl::Options::Action::Help ? ctl::help_text()
                                                                              : ctl::version_text(SONDEX_VERSION);
        if (!outputOpen || !console::write_output(text, outputError)) {
            console::report_output_failure(PROGRAM, outputError);
            return ctl::EXIT_FAILED;
        }
        return ctl::EXIT_DONE;
    }
    case ctl::Options::Action::Run:
        break;
    }
    if (!outputOpen) {
        console::report_output_failure(PROGRAM, outputError);
        return ctl::EXIT_FAILED;
    }
    if (options.command == ctl::Command::Update) {
        QString why;
        if (!file_readable(options.file, why)) {
            std::fprintf(stderr, "%s: cannot read the firmware file %s: %s\n", PROGRAM, options.file.c_str(),
                         why.toLocal8Bit().constData());
            return ctl::EXIT_USAGE;
        }
    }

    raise_descriptor_limit();
    QCoreApplication app(argc, argv);
    // Qt keeps the program's path in a cache that it fills on the first
    // call, unguarded: fill it here, before the port workers look for the
    // tools beside the program at once.
    QCoreApplication::applicationFilePath();
    QCoreApplication::setApplicationName(QString::fromLatin1(PROGRAM));
    QCoreApplication::setApplicationVersion(QStringLiteral(SONDEX_VERSION));

    // The trace file is opened by the argument's own bytes, as --port's are.
    const bool traced = !options.trace.empty();
    QString traceError;
    if (traced
        && !wire_trace_start_native(options.trace, QLatin1String(PROGRAM) + QLatin1String(" " SONDEX_VERSION),
                                    traceError)) {
        std::fprintf(stderr, "%s: cannot write the trace to %s: %s\n", PROGRAM, options.trace.c_str(),
                     traceError.toLocal8Bit().constData());
        return ctl::EXIT_FAILED;
    }

    const ctl::StepFunction step = ctl::change_step(options);
    int exitCode = options.watch ? ctl::run_station(options, step) : ctl::run_session(options, step);
    if (traced && !wire_trace_finish(traceError)) {
        std::fprintf(stderr, "%s: the trace in %s is incomplete: %s\n", PROGRAM, options.trace.c_str(),
                     traceError.toLocal8Bit().constData());
        if (exitCode == ctl::EXIT_DONE)
            exitCode = ctl::EXIT_FAILED;
    }
    return exitCode;
}
