/*
 * Finds --trace among the raw program arguments and hands the file it names to the wire trace.
 * trace_option only parses; start_trace and finish_trace both take its result, succeed at once
 * when no file is set, and otherwise put a printable line into message if the trace reports a
 * failure.
 */
#include "traceoption.h"

#include "version.h"
#include "wiretrace.h"


#include <cstring>

namespace {

const char TRACE_OPTION[] = "--trace";
const char TRACE_NEEDS_FILE[] = "option --trace needs a file, or - for standard error (--trace sondex.trace)";

std::string reason_line(const char* what, const std::string& file, const QString& reason)
{
    return std::string("sondex: ") + what + " " + file + ": " + reason.toLocal8Bit().toStdString() + "\n";
}

}  // namespace

TraceOption trace_option(int argc, const char* const argv[])
{
    TraceOption option;
    const std::size_t length = std::strlen(TRACE_OPTION);
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A later error leaves an earlier name in file: "--trace a --trace" returns both, so error
        // has to be looked at first.
        if (std::strcmp(arg, TRACE_OPTION) == 0) {
            if (i + 1 == argc) {
                option.error = TRACE_NEEDS_FILE;
                return option;
            }
            // The increment consumes the value, so it is not read again as an option.
            option.file = argv[++i];
        } else if (std::strncmp(arg, TRACE_OPTION, length) == 0 && arg[length] == '=') {
            // "--trace=a" gives "a"; "--tracer" fits neither form and is skipped.
            option.file = arg + length + 1;
        } else {
            continue;
        }
        if (option.file.empty()) {
            option.error = TRACE_NEEDS_FILE;
            return option;
        }
    }
    return option;
}

bool start_trace(const TraceOption& option, std::string& message)
{
    if (option.file.empty())
        return true;
    QString reason;
    if (wire_trace_start_native(option.file, QStringLiteral("sondex " SONDEX_VERSION), reason))
        return true;
    message = reason_line("cannot write the trace to", option.file, reason);
    return false;
}

bool finish_trace(const TraceOption& option, std::string& message)
{
    if (option.file.empty())
        return true;
    QString reason;
    if (wire_trace_finish(reason))
        return true;
    message = reason_line("the trace is incomplete:", option.file, reason);
    return false;
}
