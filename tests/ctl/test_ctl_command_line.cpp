// The command line of sondexctl as a table: each line, what it asks for or
// what is wrong with it.
#include "ctl_command_line.h"
#include "ctl_question.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Action = ctl::Options::Action;
using ctl::Command;

// One row of the table. The name becomes part of the test's name and args is the line without the
// program's name. How check is used depends on the action: for Run it must equal what describe()
// returns, for Usage it must occur somewhere in the error, and for Help and Version it is not
// compared.
struct LineCase {
    const char* name;
    std::vector<std::string> args;
    Action action;
    Command command;
    const char* check;  // with Run: what must hold, as "ports=... model=... id=..."; with Usage: a piece of the error
};

// Turns parsed options into one line of words, so that a Run row can state its whole result as a
// string. The order is fixed here and not taken from the command line: --yes before --json still
// gives "json yes". An option without a word here could be parsed wrongly and the Run rows would
// not notice.
std::string describe(const ctl::Options& o)
{
    std::string s;
    // A negative canId stands for a target without an ID and prints no slash. Zero is printed, so
    // --port A --can-id 0 gives "port=A/0".
    for (const ctl::PortTarget& t : o.ports)
        s += "port=" + t.port + (t.canId >= 0 ? "/" + std::to_string(t.canId) : "") + " ";
    if (!o.model.empty())
        s += "model=" + o.model + " ";
    if (!o.file.empty())
        s += "file=" + o.file + " ";
    // Zero counts as not given, here and for the baud rate. For the new ID this hides nothing,
    // since "can-id 0" ends as a Usage error.
    if (o.newCanId)
        s += "new=" + std::to_string(o.newCanId) + " ";
    if (o.baud)
        s += "baud=" + std::to_string(o.baud) + " ";
    // A bool cannot say "not given", so the switch is printed for its own command and left out of
    // the other commands' rows.
    if (o.command == Command::PressComp)
        s += std::string("press=") + (o.pressOn ? "on " : "off ");
    // The first element names std::pair and so fixes the element type of the list; the bare braces
    // after it convert to that type.
    for (auto [flag, name] : {std::pair{o.json, "json"}, {o.yes, "yes"}, {o.dryRun, "dry-run"},
                              {o.sequential, "sequential"}, {o.retry500k, "retry-500k"}, {o.watch, "watch"}})
        if (flag)
            s += std::string(name) + " ";
    if (!o.trace.empty())
        s += "trace=" + o.trace + " ";
    // Each word brought a space after it, and the last one has to go. An empty string must be left
    // out, as pop_back on it is undefined.
    if (!s.empty())
        s.pop_back();
    return s;
}

// A --can-id belongs to the --port before it, so in several_modules the line A, 3, A, 4, B becomes
// "port=A/3 port=A/4 port=B". help_wins gets Help although update has no file, but
// help_beside_fault shows that an unknown option beats --help. Command::None in a Usage row is a
// filler that is not compared.
const LineCase CASES[] = {
    {"update_one_port", {"update", "fw.s19", "--port", "ttyUSB0"}, Action::Run, Command::Update,
     "port=ttyUSB0 file=fw.s19"},
    {"options_anywhere", {"--yes", "--port=ttyUSB0", "--can-id=3", "update", "--json", "fw.s19"}, Action::Run,
     Command::Update, "port=ttyUSB0/3 file=fw.s19 json yes"},
    {"several_modules", {"update", "a.s19", "--port", "A", "--can-id", "3", "--port", "A", "--can-id", "4", "--port", "B"},
     Action::Run, Command::Update, "port=A/3 port=A/4 port=B file=a.s19"},
    {"model_over_ports", {"update", "a.s19", "--model", "vln", "--port", "A", "--dry-run", "--sequential"}, Action::Run,
     Command::Update, "port=A model=vln file=a.s19 dry-run sequential"},
    {"station", {"update", "a.s19", "--model", "vln", "--watch", "--yes", "--retry-500k"}, Action::Run, Command::Update,
     "model=vln file=a.s19 yes retry-500k watch"},
    {"can_id", {"can-id", "7", "--port", "A", "--can-id", "0"}, Action::Run, Command::CanId, "port=A/0 new=7"},
    {"baud", {"baud", "115200", "--port", "COM3", "--trace", "-"}, Action::Run, Command::Baud,
     "port=COM3 baud=115200 trace=-"},
    {"pressure_off", {"pressure-comp", "off", "--port", "A", "--can-id", "5"}, Action::Run, Command::PressComp,
     "port=A/5 press=off"},
    {"help_wins", {"update", "--help"}, Action::Help, Command::Update, ""},
    {"version", {"--version"}, Action::Version, Command::None, ""},
    {"nothing", {}, Action::Usage, Command::None, "a command is needed"},
    {"unknown_command", {"flash", "x"}, Action::Usage, Command::None, "unknown command 'flash'"},
    {"unknown_option", {"update", "x", "--port", "A", "--force"}, Action::Usage, Command::None, "unknown option '--force'"},
    {"update_without_file", {"update"}, Action::Usage, Command::None, "command update needs a firmware file"},
    {"no_target", {"update", "x"}, Action::Usage, Command::None, "a target is needed"},
    {"can_id_first", {"update", "x", "--can-id", "3", "--port", "A"}, Action::Usage, Command::None,
     "--can-id N follows the --port NAME"},
    {"can_id_twice", {"update", "x", "--port", "A", "--can-id", "3", "--can-id", "4"}, Action::Usage, Command::None,
     "has a --can-id already"},
    {"can_id_range", {"update", "x", "--port", "A", "--can-id", "15"}, Action::Usage, Command::None, "bad CAN ID '15'"},
    {"new_id_zero", {"can-id", "0", "--port", "A"}, Action::Usage, Command::None, "bad new CAN ID '0'"},
    {"new_id_word", {"can-id", "seven", "--port", "A"}, Action::Usage, Command::None, "bad new CAN ID 'seven'"},
    {"can_id_two_targets", {"can-id", "7", "--port", "A", "--port", "B"}, Action::Usage, Command::None,
     "can-id changes exactly one module"},
    {"can_id_model", {"can-id", "7", "--model", "vln"}, Action::Usage, Command::None, "can-id changes exactly one module"},
    {"bad_baud", {"baud", "9600", "--port", "A"}, Action::Usage, Command::None, "bad baud rate '9600'"},
    {"bad_switch", {"pressure-comp", "yes", "--port", "A"}, Action::Usage, Command::None,
     "bad pressure compensation 'yes'"},
    {"extra_word", {"update", "a", "b", "--port", "A"}, Action::Usage, Command::None, "unexpected argument 'b'"},
    {"model_with_can_id", {"update", "a", "--model", "vln", "--port", "A", "--can-id", "3"}, Action::Usage,
     Command::None, "--can-id goes with a --port target"},
    {"two_models", {"update", "a", "--model", "vln", "--model", "orbo"}, Action::Usage, Command::None,
     "one --model at a time"},
    {"watch_without_model", {"update", "a", "--port", "A", "--watch"}, Action::Usage, Command::None,
     "--watch goes with update FILE --model MODEL"},
    {"watch_with_baud", {"baud", "500000", "--model", "lnk-can", "--watch"}, Action::Usage, Command::None,
     "--watch goes with update FILE --model MODEL"},
    {"empty_port", {"update", "a", "--port="}, Action::Usage, Command::None, "option --port needs a port name"},
    {"port_without_value", {"update", "a", "--port"}, Action::Usage, Command::None, "option --port needs a port name"},
    {"help_beside_fault", {"--help", "--bogus"}, Action::Usage, Command::None, "unknown option '--bogus'"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase. Without it a failure would show the row as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

// The rows run under the suite name Lines/CommandLine, so the plain TEST(CommandLine, ...) cases
// below do not clash with them.
class CommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, Parses)
{
    const LineCase& c = GetParam();
    const ctl::Options o = ctl::parse_command_line(c.args);
    // A wrong action ends the test here, since the checks below choose what to compare by the
    // expected action.
    ASSERT_EQ(o.action, c.action) << o.error;
    if (c.action == Action::Usage) {
        EXPECT_NE(o.error.find(c.check), std::string::npos) << o.error;
        return;
    }
    EXPECT_EQ(o.command, c.command);
    if (c.action == Action::Run) {
        EXPECT_EQ(describe(o), c.check);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique,
// which binds the name of each new row.
INSTANTIATE_TEST_SUITE_P(Lines, CommandLine, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(CommandLine, ActionIdsAreTheScansIds)
{
    // The baud rate and the on/off switch are part of the ID, so these two commands have two rows
    // each.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"update", "f", "--port", "A"}, "upgrade-firmware"},
        {{"can-id", "3", "--port", "A"}, "change-can-id"},
        {{"baud", "115200", "--port", "A"}, "change-to-115200-baud"},
        {{"baud", "500000", "--port", "A"}, "change-to-500000-baud"},
        {{"pressure-comp", "on", "--port", "A"}, "enable-pressure-compensation"},
        {{"pressure-comp", "off", "--port", "A"}, "disable-pressure-compensation"},
    };
    for (const auto& [args, id] : cases)
        EXPECT_EQ(ctl::action_id(ctl::parse_command_line(args)), id);
}

TEST(CommandLine, HelpListsEveryExitCode)
{
    const std::string help = ctl::help_text();
    // The spaces around a digit keep it from matching inside another number or word of the help
    // text.
    for (const char* code : {"  0  ", "  1  ", "  2  ", "  3  ", "128+N"})
        EXPECT_NE(help.find(code), std::string::npos) << code;
    EXPECT_EQ(ctl::version_text("1.6"), "sondexctl 1.6\n");
}

TEST(Question, OnlyYesIsYes)
{
    // Case does not matter, and blanks and a carriage return around the word are dropped.
    for (const char* yes : {"y", "Y", "yes", " YES \r"})
        EXPECT_TRUE(ctl::answer_is_yes(yes)) << yes;
    // An empty answer means no. "yess" and "y y" show that the whole trimmed answer has to match,
    // not just its beginning.
    for (const char* no : {"", "n", "no", "yess", "y y", "ja"})
        EXPECT_FALSE(ctl::answer_is_yes(no)) << no;
}

}  // namespace
