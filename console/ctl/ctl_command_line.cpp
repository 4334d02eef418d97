/*
 * Turns the argument words of sondexctl into one Options value, or into a usage error with a
 * one-line message, and builds the usage, help and version texts. Tables drive the parsing: each
 * word is tried as a flag, then as an option with a value, and what remains is the command
 * followed by its single value. Faults within a word end the parsing at once, while rules that
 * span several words are checked after the last one. The resulting command and its value also
 * select the action id that is compared with the scan's JSON.
 */
#include "ctl_command_line.h"

#include "ctl_exit_codes.h"

#include <cstdio>
#include <cstdlib>

namespace ctl {

namespace {

// The setter is a plain function pointer, which the lambdas in the table convert to because they
// capture nothing.
struct Flag {
    const char* name;
    void (*set)(Options&);
};

// Help and version write the same `action` field, so the later one counts: --help --version prints
// the version. A flag takes no value; --json=1 matches nothing here and ends as an unknown option.
const Flag FLAGS[] = {
    {"--json", [](Options& o) { o.json = true; }},
    {"--yes", [](Options& o) { o.yes = true; }},
    {"--dry-run", [](Options& o) { o.dryRun = true; }},
    {"--sequential", [](Options& o) { o.sequential = true; }},
    {"--retry-500k", [](Options& o) { o.retry500k = true; }},
    {"--watch", [](Options& o) { o.watch = true; }},
    {"--help", [](Options& o) { o.action = Options::Action::Help; }},
    {"-h", [](Options& o) { o.action = Options::Action::Help; }},
    {"--version", [](Options& o) { o.action = Options::Action::Version; }},
};

// The options that take a value, and how the value is asked for.
struct Valued {
    const char* name;
    // The whole error message, used both when the line ends after the option and when the value is
    // empty.
    const char* needs;
};

// Each name here also needs its branch in parse_command_line. There --trace is the final else, so
// a new entry without a branch would be stored as the trace file.
const Valued VALUED[] = {
    {"--port", "option --port needs a port name (--port ttyUSB0)"},
    {"--can-id", "option --can-id needs a CAN ID from 0 to 14 (--port ttyUSB0 --can-id 3)"},
    {"--model", "option --model needs a model id, as sondex-scan --json gives it (--model vln-can-thm)"},
    {"--trace", "option --trace needs a file, or - for standard error (--trace change.trace)"},
};

// Shown in error messages only. Parsing uses COMMAND_TABLE, so a new command has to be added in
// both places.
const char COMMANDS[] = "update FILE, can-id NEW, baud 115200|500000, pressure-comp on|off";

Options usage_error(const std::string& error)
{
    // Starts from fresh Options, so nothing read before the fault survives: after --json and a bad
    // word, `json` is false again.
    Options o;
    o.action = Options::Action::Usage;
    o.error = error;
    return o;
}

// A whole decimal number in [low, high].
bool parse_number(const std::string& text, int low, int high, int& out)
{
    // Nine digits are at most 999999999, which fits even a 32-bit long, so strtol below cannot
    // overflow.
    if (text.empty() || text.size() > 9)
        return false;
    // strtol alone would accept a sign, leading spaces or trailing letters. Leading zeros do pass:
    // 007 is 7, and base 10 keeps 010 at ten.
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < low || value > high)
        return false;
    // Written only on success; on failure the caller's variable keeps its value.
    out = static_cast<int>(value);
    return true;
}

struct CommandWord {
    const char* name;
    ctl::Command command;
    const char* needs;  // the value it takes, for the error
};

const CommandWord COMMAND_TABLE[] = {
    {"update", ctl::Command::Update, "command update needs a firmware file (update firmware.s19)"},
    {"can-id", ctl::Command::CanId, "command can-id needs the new CAN ID, 1 to 14 (can-id 7)"},
    {"baud", ctl::Command::Baud, "command baud needs 115200 or 500000 (baud 500000)"},
    {"pressure-comp", ctl::Command::PressComp, "command pressure-comp needs on or off (pressure-comp on)"},
};

// Matches the whole word, with no abbreviations. The pointer leads into the static table, so it
// stays valid for the rest of the parsing.
const CommandWord* find_command(const std::string& word)
{
    for (const CommandWord& c : COMMAND_TABLE)
        if (word == c.name)
            return &c;
    return nullptr;
}

// The command's value; an empty string when it is right, else the error.
std::string take_value(Options& o, const CommandWord& c, const std::string& value)
{
    switch (c.command) {
    case ctl::Command::Update:
        // Only an empty name is refused here; whether the file exists or can be read is not looked
        // at.
        if (value.empty())
            return c.needs;
        o.file = value;
        return {};
    case ctl::Command::CanId:
        // A new ID starts at 1, while --can-id, which names an existing module, also accepts 0.
        if (!parse_number(value, 1, 14, o.newCanId))
            return "bad new CAN ID '" + value + "': a number from 1 to 14 (can-id 7)";
        return {};
    case ctl::Command::Baud:
        // Compared as text, so only these two exact spellings pass; 0115200 is refused although
        // its number would be right.
        if (value != "115200" && value != "500000")
            return "bad baud rate '" + value + "': 115200 or 500000 (baud 500000)";
        o.baud = value == "115200" ? 115200 : 500000;
        return {};
    case ctl::Command::PressComp:
        if (value != "on" && value != "off")
            return "bad pressure compensation '" + value + "': on or off (pressure-comp on)";
        o.pressOn = value == "on";
        return {};
    case ctl::Command::None:
        break;
    }
    return {};
}

// What the whole line must hold together, once every word is read.
std::string check_whole(const Options& o, bool sawModel)
{
    // The order decides which message a line with several faults gets: a missing command is
    // reported before a missing target.
    if (o.command == ctl::Command::None)
        return std::string("a command is needed: ") + COMMANDS;
    if (o.ports.empty() && !sawModel)
        return "a target is needed: --port NAME [--can-id N], or --model MODEL";
    if (sawModel) {
        // Checked here and not while reading, because --model may come before or after the --port
        // and --can-id it conflicts with.
        for (const PortTarget& t : o.ports)
            if (t.canId >= 0)
                return "--can-id goes with a --port target, not with --model (--model scans whole buses)";
    }
    // Two --port targets, or a model that may match many modules, could give several modules the
    // same ID.
    if (o.command == ctl::Command::CanId && (sawModel || o.ports.size() > 1))
        return "can-id changes exactly one module: give one --port NAME [--can-id N]";
    if (o.watch && !(o.command == ctl::Command::Update && sawModel))
        return "--watch goes with update FILE --model MODEL (the station)";
    if (o.watch && o.dryRun)
        return "--watch and --dry-run do not go together";
    return {};
}

}  // namespace

Options parse_command_line(const std::vector<std::string>& args)
{
    // Reads the words from left to right. Options may stand between the command and its value, so
    // "update --yes fw.s19" and "--yes update fw.s19" give the same result.
    Options options;
    bool sawModel = false;
    const CommandWord* command = nullptr;
    bool commandValueSeen = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The lambda lets the search return from its inner loop and yield either the matching flag
        // or null.
        if (const Flag* flag = [&]() -> const Flag* {
                for (const Flag& f : FLAGS)
                    if (arg == f.name)
                        return &f;
                return nullptr;
            }()) {
            flag->set(options);
            continue;
        }
        const Valued* valued = nullptr;
        std::string value;
        for (const Valued& v : VALUED) {
            const std::string name = v.name;
            if (arg == name) {
                if (i + 1 == args.size())
                    return usage_error(v.needs);
                valued = &v;
                // Takes the next word as it stands, even with a leading dash, which is what makes
                // "--trace -" work. The increment keeps the loop from reading that word again.
                value = args[++i];
                break;
            }
            // The "=" is part of the comparison, so a longer name that merely starts alike does
            // not match. For --port=ttyUSB0 the first 7 characters are compared, and the value is
            // the rest, ttyUSB0.
            if (arg.compare(0, name.size() + 1, name + "=") == 0) {
                valued = &v;
                value = arg.substr(name.size() + 1);
                break;
            }
        }
        if (valued) {
            const std::string name = valued->name;
            // Catches "--port=" as well as an empty word after the option.
            if (value.empty())
                return usage_error(valued->needs);
            if (name == "--port") {
                options.ports.push_back(PortTarget{value, -1});
            } else if (name == "--can-id") {
                // --can-id belongs to the latest --port before it, so the order of the two
                // matters. Two modules behind one host are given as --port A --can-id 3 --port A
                // --can-id 4, which makes two targets.
                if (options.ports.empty())
                    return usage_error("--can-id N follows the --port NAME of its host (--port ttyUSB0 --can-id 3)");
                // -1 marks a target with no ID yet. The test is >= 0 because 0 is a valid ID.
                if (options.ports.back().canId >= 0)
                    return usage_error("--port " + options.ports.back().port
                                       + " has a --can-id already: give --port again for another module");
                int id = 0;
                if (!parse_number(value, 0, 14, id))
                    return usage_error("bad CAN ID '" + value + "': a number from 0 to 14");
                options.ports.back().canId = id;
            } else if (name == "--model") {
                // Repeating the same model is harmless and accepted; only a different one is a
                // fault.
                if (sawModel && options.model != value)
                    return usage_error("one --model at a time");
                sawModel = true;
                options.model = value;
            } else {
                // A later --trace replaces an earlier one.
                options.trace = value;
            }
            continue;
        }
        // A lone "-" is not an option and goes on as a plain word, so "update -" stores it as the
        // file. Any longer word with a leading dash that matched no table is refused, even where a
        // value is due.
        if (arg.size() > 1 && arg[0] == '-')
            return usage_error("unknown option '" + arg + "'");
        // The first plain word has to be the command, the second is its value, and a third is a
        // fault.
        if (!command) {
            command = find_command(arg);
            if (!command)
                return usage_error("unknown command '" + arg + "': the commands are " + COMMANDS);
            options.command = command->command;
            continue;
        }
        if (commandValueSeen)
            return usage_error("unexpected argument '" + arg + "' (targets are given with --port NAME or --model MODEL)");
        commandValueSeen = true;
        const std::string error = take_value(options, *command, arg);
        if (!error.empty())
            return usage_error(error);
    }
    // Help and version return before the checks of the whole line, so --help needs neither command
    // nor target. A faulty word anywhere has already returned a usage error by now.
    if (options.action != Options::Action::Run)
        return options;
    // The command's own message is more exact than those of check_whole, so it comes first: "baud"
    // alone asks for a rate, not for a target.
    if (command && !commandValueSeen)
        return usage_error(command->needs);
    const std::string error = check_whole(options, sawModel);
    if (!error.empty())
        return usage_error(error);
    return options;
}

std::string usage_text()
{
    return "Usage: sondexctl COMMAND TARGET... [--json] [--yes] [--dry-run] [--trace FILE]\n"
           "                 [--sequential] [--retry-500k]\n"
           "       sondexctl update FILE --model MODEL [--port NAME]... --watch [--yes]\n"
           "       sondexctl --help | --version\n"
           "COMMAND: update FILE | can-id NEW | baud 115200|500000 | pressure-comp on|off\n"
           "TARGET:  --port NAME [--can-id N] | --model MODEL [--port NAME]...\n";
}

std::string help_text()
{
    // The synopsis comes from usage_text() and the exit codes from EXIT_CODE_HELP, so help cannot
    // differ from either.
    std::string text =
        "Changes modules as the window's row menus do: firmware, CAN ID, the adapter's\n"
        "baud rate, pressure compensation. Scans the ports first, and changes only the\n"
        "modules whose row would offer the change.\n"
        "\n"
        + usage_text()
        + "\n"
          "Commands:\n"
          "  update FILE          upgrade the firmware with vlnload and the S-record FILE\n"
          "  can-id NEW           give one module the CAN ID NEW (1..14) with vlnident\n"
          "  baud 115200|500000   switch a USB-to-CAN adapter to that baud rate\n"
          "  pressure-comp on|off switch an Ultrasentry's pressure compensation\n"
          "\n"
          "Targets:\n"
          "  --port NAME          the module on port NAME (as the system lists it, or a\n"
          "                       device path); repeatable\n"
          "  --can-id N           after --port NAME: the module at CAN ID N behind the host\n"
          "                       on that port\n"
          "  --model MODEL        every module of that model (the \"model\" of sondex-scan\n"
          "                       --json) on the --port ports, or on every listed port\n"
          "\n"
          "Options:\n"
          "  --yes                do not ask; without it sondexctl asks once on the\n"
          "                       terminal, and refuses to act when there is none\n"
          "  --dry-run            scan and list what would be done; change nothing\n"
          "  --json               JSON Lines: begin, start, progress, done, summary\n"
          "  --trace FILE         write every request and reply on the wire to FILE\n"
          "                       (- for standard error)\n"
          "  --sequential         scan one port at a time\n"
          "  --retry-500k         retry a silent port at 500000 baud, as sondex-scan does\n"
          "  --watch              with update and --model: the station; update every module\n"
          "                       of the model on each port that is plugged in, until\n"
          "                       SIGINT, SIGTERM or SIGHUP\n"
          "  -h, --help           print this help and exit\n"
          "  --version            print the version and exit\n"
          "\n"
          "The modules on one port are changed one after another, different ports at once.\n"
          "\n"
          "Exit status:\n";
    for (const ExitCodeHelp& e : EXIT_CODE_HELP) {
        char line[400];
        // snprintf cuts a row after 399 characters and its newline would go with the rest, so a
        // meaning has to stay well below that.
        std::snprintf(line, sizeof line, "  %d  %s\n", e.code, e.meaning);
        text += line;
    }
    text += STOPPED_HELP;
    return text;
}

std::string version_text(const std::string& version)
{
    return "sondexctl " + version + "\n";
}

// For Options that parsed as Action::Run, since the answer depends on the command's value too:
// baud 500000 gives "change-to-500000-baud". Without a command the id is empty.
std::string action_id(const Options& options)
{
    switch (options.command) {
    case ctl::Command::Update:
        return "upgrade-firmware";
    case ctl::Command::CanId:
        return "change-can-id";
    case ctl::Command::Baud:
        // take_value lets only two rates through, so whatever is not 115200 is 500000.
        return options.baud == 115200 ? "change-to-115200-baud" : "change-to-500000-baud";
    case ctl::Command::PressComp:
        return options.pressOn ? "enable-pressure-compensation" : "disable-pressure-compensation";
    case ctl::Command::None:
        break;
    }
    return {};
}

}  // namespace ctl
