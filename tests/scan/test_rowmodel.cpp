// The rows of a report, as data: texts, tooltips, bold, row kinds, menu
// entries with their records, and button names.
#include "rowmodel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row flattened to a string, so that a mismatch prints readably: L or M for the role, the
// text, the tooltip after a bar, each menu entry in brackets, the button name in braces. In
// "[Change to 115200 baud 2: COM7 500000 99 5 0 0]" the 2 is the action kind, followed by the
// record's port, baud, CAN ID, kind, protocol and pressComp.
std::string line(const RowDescription& row)
{
    std::string s = row.role == RowDescription::Role::RowLabel ? "L" : "M";
    if (row.bold)
        s += " bold";
    // Works on a copy, because replace() changes the string in place. A line break becomes a
    // backslash and an n, which keeps the row on one line.
    s += " " + QString(row.text).replace(QLatin1Char('\n'), QLatin1String("\\n")).toStdString();
    // An absent tooltip reads "(none)", while an empty one would leave nothing after the bar, so
    // the two stay distinct.
    s += " | " + (row.tooltip ? row.tooltip->toStdString() : std::string("(none)"));
    for (const RowAction& a : row.actions) {
        const device_stat& r = a.record;
        s += " [" + a.text.toStdString() + " " + std::to_string(static_cast<int>(a.kind)) + ": "
             + r.port.toStdString() + " " + std::to_string(r.baud) + " " + std::to_string(r.canId) + " "
             + std::to_string(r.kind) + " " + std::to_string(r.protocol) + " " + std::to_string(r.pressComp) + "]";
    }
    if (!row.buttonName.isEmpty())
        s += " {" + row.buttonName.toStdString() + "}";
    return s;
}

std::vector<std::string> lines(const PortReport& report)
{
    std::vector<std::string> out;
    for (const RowDescription& row : describe_report(report))
        out.push_back(line(row));
    return out;
}

// The common start of the cases' reports. The baud is left at its default, which the expected
// records show as 115200, and messages, module and bus are for the case to add.
PortReport port(ScanOutcome outcome)
{
    PortReport r;
    // The last two strings come back joined as the port row's tooltip, and the records carry
    // "COM7", not the device path.
    r.port = {"COM7", "/dev/ttyUSB0", "USB Serial", "FTDI"};
    r.outcome = outcome;
    return r;
}

TextAnswer text(const char* t)
{
    TextAnswer a;
    a.state = TextAnswer::State::Text;
    a.text = QString::fromLatin1(t);
    return a;
}

// Not the same as a default TextAnswer: this one gives the tooltip "No response", the default one
// gives no tooltip.
TextAnswer no_response()
{
    TextAnswer a;
    a.state = TextAnswer::State::NoResponse;
    return a;
}

// The framed flag shows up in the records of the modules on the bus, as protocol 1 under the
// framed KB3 and 0 under the plain LNK-CAN. The record of the module on the port itself has
// protocol 0 either way.
ModuleReport module(const char* name, quint8 kind, bool fast = false, bool framed = false,
                    TextAnswer status = text("status"))
{
    ModuleReport m;
    m.signature = QByteArray(name);
    m.name = QString::fromLatin1(name);
    m.kind = kind;
    m.fast = fast;
    m.framed = framed;
    m.status = status;
    return m;
}

// Without a press value the record's pressComp is 0.
CanReport can(quint8 id, const char* name, quint8 kind, TextAnswer info = text("info"),
              std::optional<int> press = std::nullopt)
{
    CanReport c;
    c.id = id;
    c.name = QString::fromLatin1(name);
    c.kind = kind;
    c.info = info;
    c.pressComp = press;
    return c;
}

// A report and the rows expected of it. The maker is a plain function pointer, so the lambdas in
// the table must not capture anything; the report is built only when its test runs.
struct Case {
    const char* name;
    PortReport (*make)();
    std::vector<std::string> rows;
};

// Must stay above CASES, which copies it during static initialization. It fits reports at the
// default baud only; those at 500000 spell out a first row with the speed in it.
const std::string PORT_ROW = "L bold \\nPort: COM7 | USB Serial FTDI";

const Case CASES[] = {
    {"cannot open",
     [] {
         PortReport r = port(ScanOutcome::CantOpen);
         r.error = "Permission denied";
         // The reason reaches the tooltip through the message's second field; the error set above
         // adds no row of its own.
         r.messages.append({"Can't open COM7", QString("Permission denied"), false});
         return r;
     },
     {PORT_ROW, "M Can't open COM7 | Permission denied"}},
    {"no device",
     [] {
         PortReport r = port(ScanOutcome::NoDevice);
         r.messages.append({"No device detected", std::nullopt, false});
         return r;
     },
     {PORT_ROW, "M No device detected | (none)"}},
    {"adapter at 500000",
     [] {
         PortReport r = port(ScanOutcome::Module);
         // The speed appears in the port row, and the menu offers the other one. The record keeps
         // the current speed, 500000, and has 99 as the CAN ID, as for every module directly on
         // the port.
         r.baud = 500000;
         r.module = module("LNK-CAN", 5, true, true);
         return r;
     },
     {"L bold \\nPort: COM7 (500k baud) | USB Serial FTDI",
      "L LNK-CAN | status [Change to 115200 baud 2: COM7 500000 99 5 0 0] {Actions for LNK-CAN}"}},
    {"adapter at 115200, no status",
     [] {
         PortReport r = port(ScanOutcome::Module);
         r.module = module("LNK-CAN", 5, false, false, no_response());
         return r;
     },
     {PORT_ROW, "L LNK-CAN | No response [Change to 500000 baud 2: COM7 115200 99 5 0 0] {Actions for LNK-CAN}"}},
    {"bootloader on the port",
     [] {
         PortReport r = port(ScanOutcome::Module);
         r.module = module("Vln (Bootloader)", 6);
         return r;
     },
     {PORT_ROW, "L Vln (Bootloader) | status [Upgrade firmware 0: COM7 115200 99 6 0 0] {Actions for Vln (Bootloader)}"}},
    {"unknown device",
     [] {
         PortReport r = port(ScanOutcome::UnknownDevice);
         // Kind 0 gets no menu entries and so no button name, here as well as for the KB3 host
         // below.
         r.module = module("Unknown device", 0);
         return r;
     },
     {PORT_ROW, "L Unknown device | status"}},
    {"host with a failed status query and its bus",
     [] {
         PortReport r = port(ScanOutcome::Module);
         r.module = module("KB3", 0, false, true, TextAnswer{});
         // With true as its last field the message becomes an L row, where false gave M. It is
         // expected between the host's row and those of its bus.
         r.messages.append({"Transmission problem", std::nullopt, true});
         // Kinds 1 and 4 may change their CAN ID, kinds 8 and 9 only get the upgrade. For kind 9
         // the press value decides on one more entry: 3 offers to disable compensation, 2 to
         // enable it, and -3 and 0x81 offer neither.
         r.can = {can(0, "KB3/Max/Plus", 0), can(3, "Vln/CAN-THM+", 1, no_response()),
                  can(5, "Ultrasentry", 9, TextAnswer{}, 3), can(6, "Ultrasentry", 9, text("u"), 2),
                  can(7, "Ultrasentry", 9, text("u"), -3), can(8, "Ultrasentry", 9, text("u"), 0x81),
                  can(14, "CAN-QX (Bootloader)", 8)};
         return r;
     },
     {PORT_ROW, "L KB3 | (none)", "L Transmission problem | (none)", "L CAN ID 00: KB3/Max/Plus | info",
      "L CAN ID 03: Vln/CAN-THM+ | No response [Upgrade firmware 0: COM7 115200 3 1 1 0] [Change CAN ID 1: COM7 "
      "115200 3 1 1 0] {Actions for Vln/CAN-THM+}",
      "L CAN ID 05: Ultrasentry | (none) [Upgrade firmware 0: COM7 115200 5 9 1 0] [Disable pressure compensation "
      "3: COM7 115200 5 9 1 3] {Actions for Ultrasentry}",
      "L CAN ID 06: Ultrasentry | u [Upgrade firmware 0: COM7 115200 6 9 1 0] [Enable pressure compensation 3: "
      "COM7 115200 6 9 1 2] {Actions for Ultrasentry}",
      "L CAN ID 07: Ultrasentry | u [Upgrade firmware 0: COM7 115200 7 9 1 0] {Actions for Ultrasentry}",
      "L CAN ID 08: Ultrasentry | u [Upgrade firmware 0: COM7 115200 8 9 1 0] {Actions for Ultrasentry}",
      "L CAN ID 14: CAN-QX (Bootloader) | info [Upgrade firmware 0: COM7 115200 14 8 1 0] {Actions for CAN-QX "
      "(Bootloader)}"}},
    {"plain host at 500000",
     [] {
         PortReport r = port(ScanOutcome::Module);
         r.baud = 500000;
         r.module = module("LNK-CAN", 5, true, false);
         // The bus module's record takes over the host's 500000 baud.
         r.can = {can(2, "Zyra4", 4)};
         return r;
     },
     {"L bold \\nPort: COM7 (500k baud) | USB Serial FTDI",
      "L LNK-CAN | status [Change to 115200 baud 2: COM7 500000 99 5 0 0] {Actions for LNK-CAN}",
      "L CAN ID 02: Zyra4 | info [Upgrade firmware 0: COM7 500000 2 4 0 0] [Change CAN ID 1: COM7 500000 2 4 0 0] "
      "{Actions for Zyra4}"}},
};

class RowModel : public ::testing::TestWithParam<Case> {};

TEST_P(RowModel, Rows)
{
    // Whole lists are compared, so a missing, extra or misplaced row fails too.
    EXPECT_EQ(lines(GetParam().make()), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Reports, RowModel, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n = info.param.name;
                             // Test names may hold only letters, digits and underscores: "adapter
                             // at 115200, no status" becomes "adapter_at_115200__no_status". Case
                             // names must therefore differ in more than punctuation, as duplicates
                             // are refused.
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

TEST(RowModel, OutcomeNames)
{
    // These words are also the first field of the lines that scan_under_limit prints, so a changed
    // name changes that output as well.
    const std::pair<ScanOutcome, const char*> names[] = {
        {ScanOutcome::Module, "module"},
        {ScanOutcome::UnknownDevice, "unknown-device"},
        {ScanOutcome::NoDevice, "no-device"},
        {ScanOutcome::CantOpen, "cant-open"},
        {ScanOutcome::TransmissionProblem, "transmission-problem"},
        {ScanOutcome::CantSetLine, "cant-set-line"},
    };
    for (const auto& n : names)
        EXPECT_STREQ(outcome_name(n.first), n.second);
}

// A markup-looking device text stays as it came: the window shows it as
// plain text.
TEST(RowModel, TooltipsAreTheDeviceText)
{
    PortReport r = port(ScanOutcome::Module);
    r.module = module("Vln", 1, false, false, text("<b>x</b> & y"));
    // Row 0 is the port, row 1 the module. Comparing optionals makes a missing tooltip a plain
    // failure instead of an access to an empty one.
    EXPECT_EQ(describe_report(r).at(1).tooltip, std::optional<QString>(QString("<b>x</b> & y")));
}

}  // namespace
