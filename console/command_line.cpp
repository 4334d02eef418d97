/*
 * Turns the command-line arguments into an Options value and builds the usage, help and version
 * texts. Parsing is one pass from left to right: valueless options go through a table, while
 * --port and --trace are handled in the loop because they take a value. The first bad argument
 * ends the pass, and its message travels in the returned Options. Nothing is printed here; acting
 * on the result is left to the caller.
 */
#include "command_line.h"

#include "exit_codes.h"

#include <cstdio>

namespace console {

namespace {

const char PORT_OPTION[] = "--port";
const char TRACE_OPTION[] = "--trace";
const char TRACE_NEEDS_FILE[] = "option --trace needs a file, or - for standard error (--trace scan.trace)";

// Options without a value, and what each sets.
struct Flag {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*set)(Options&);
};

// Help and version write the same field, so the later one wins: "--help --version" ends as
// Version. Parsing goes on after either, so a bad argument further on still gives a usage error.
const Flag FLAGS[] = {
    {"--json", [](Options& o) { o.json = true; }},
    {"--sequential", [](Options& o) { o.sequential = true; }},
    {"--retry-500k", [](Options& o) { o.retry500k = true; }},
    {"--watch", [](Options& o) { o.watch = true; }},
    {"--help", [](Options& o) { o.action = Options::Action::Help; }},
    {"-h", [](Options& o) { o.action = Options::Action::Help; }},
    {"--version", [](Options& o) { o.action = Options::Action::Version; }},
};

// Starts from fresh Options, so flags and ports read before the error are dropped.
Options usage_error(const std::string& error)
{
    Options o;
    o.action = Options::Action::Usage;
    o.error = error;
    return o;
}

// Matches the whole argument, so "--json=1" is not found and ends as an unknown option.
const Flag* find_flag(const std::string& arg)
{
    for (const Flag& flag : FLAGS)
        if (arg == flag.name)
            return &flag;
    return nullptr;
}

}  // namespace

Options parse_command_line(const std::vector<std::string>& args)
{
    Options options;
    // The "=" is part of the prefix, so "--portable" is not taken for --port.
    const std::string portPrefix = std::string(PORT_OPTION) + "=";
    const std::string tracePrefix = std::string(TRACE_OPTION) + "=";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string port;
        if (arg == PORT_OPTION) {
            if (i + 1 == args.size())
                return usage_error("option --port needs a port name (--port ttyUSB0)");
            port = args[++i];
        } else if (arg.compare(0, portPrefix.size(), portPrefix) == 0) {
            port = arg.substr(portPrefix.size());
        } else if (arg == TRACE_OPTION || arg.compare(0, tracePrefix.size(), tracePrefix) == 0) {
            if (arg == TRACE_OPTION && i + 1 == args.size())
                return usage_error(TRACE_NEEDS_FILE);
            // The next argument is taken as it stands, which lets "--trace -" through although it
            // starts with a dash. The reference arg still names the option itself after ++i. A
            // repeated --trace replaces the earlier file.
            options.trace = arg == TRACE_OPTION ? args[++i] : arg.substr(tracePrefix.size());
            if (options.trace.empty())
                return usage_error(TRACE_NEEDS_FILE);
            // Skips the port handling below, where the empty port would be reported as an error.
            continue;
        } else if (const Flag* flag = find_flag(arg)) {
            flag->set(options);
            // A lone "-" or an empty argument is no option and falls to the last branch.
            continue;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option '" + arg + "'");
        } else {
            return usage_error("unexpected argument '" + arg + "' (ports are given with --port NAME)");
        }
        // Catches both spellings: "--port=" and "--port" followed by an empty argument.
        if (port.empty())
            return usage_error("option --port needs a port name (--port ttyUSB0)");
        // Order and duplicates are kept as given.
        options.ports.push_back(port);
    }
    return options;
}

std::string usage_text()
{
    return "Usage: sondex-scan [--json] [--sequential] [--retry-500k] [--watch]\n"
           "                   [--trace FILE] [--port NAME]...\n"
           "       sondex-scan -h | --help | --version\n";
}

std::string help_text()
{
    std::string text =
        "Scans serial ports for modules and the CAN buses behind their hosts, and prints\n"
        "one report.\n"
        "\n"
        + usage_text()
        + "\n"
          "Options:\n"
          "  --json         print one JSON document instead of text\n"
          "  --sequential   probe one port at a time (for a hub or driver that misbehaves\n"
          "                 under parallel opens); by default every port is probed at once\n"
          "  --retry-500k   ask every port that gives no answer, or one that names no\n"
          "                 module, once more at 500000 baud (an LNK-CAN adapter set to\n"
          "                 500000 whose chip does not report FTDI); by default only an\n"
          "                 FTDI adapter with an unknown answer is retried\n"
          "  --watch        after the report, keep watching: print the report of each port\n"
          "                 that comes and a line for each that goes, until SIGINT, SIGTERM\n"
          "                 or SIGHUP; with --json, one JSON object per line\n"
          "  --trace FILE   write every request and reply on the wire to FILE, one line\n"
          "                 each (- for standard error)\n"
          "  --port NAME    scan only this port; repeatable, scanned in the order given.\n"
          "                 NAME is a port name as the system lists it (COM3, ttyUSB0) or a\n"
          "                 device path (/dev/ttyUSB0, /dev/pts/5, \\\\.\\COM12). Without\n"
          "                 --port, every port that the system lists is scanned.\n"
          "  -h, --help     print this help and exit\n"
          "  --version      print the version and exit\n"
          "\n"
          "Progress goes to standard error, only when it is a terminal.\n"
          "\n"
          "Exit status:\n";
    for (const ExitCodeHelp& e : EXIT_CODE_HELP) {
        // Holds 159 characters and the terminator; snprintf cuts a longer line, losing its newline
        // first.
        char line[160];
        std::snprintf(line, sizeof line, "  %d  %s\n", e.code, e.meaning);
        text += line;
    }
    text += STOPPED_HELP;
    return text;
}

std::string version_text(const std::string& version)
{
    return "sondex-scan " + version + "\n";
}

}  // namespace console
