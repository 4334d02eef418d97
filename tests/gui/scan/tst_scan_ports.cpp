// The scan of ports and of the module on each port: rows, texts, fonts,
// tooltips, buttons and their records, and the bytes on the wire.
#include "casetable.h"

using namespace scantest;

namespace {

// The three requests the scan sends to a module directly on a port, in the order Q, S, F. The
// expected byte strings below join them, so a missing or extra letter shows where the scan stopped
// or asked again.
const QByteArray Q = query('Q'), S = query('S'), F = query('F');

// Builds a port that can be opened but has nothing on it to answer. The two texts end up in the
// port's row, description first.
sim::Port empty_port(const std::string& description = "Communications Port", const std::string& manufacturer = "")
{
    sim::Port p;
    p.name = "empty";
    // Detached is not the same as missing: the port still opens and takes the Q, which the cases
    // expect in the received bytes. A port that fails to open comes from missing_port() instead.
    p.attached = false;
    p.description = description;
    p.manufacturer = manufacturer;
    return p;
}

// The text expected from the streaming port, n times the letter U.
QString us(int n) { return QString(n, QLatin1Char('U')); }

// Each entry holds a function, so the ports are built afresh when its test row runs. A case lists
// the ports, the expected rows, the bytes received by each port and, in two cases, the speed of
// each request. In a row, the text after the bar is the tooltip, and "\\n" is a backslash and an
// n, not a line break. A button shares its label's row number. Its record starts with port and
// speed; the third value is 99 for a module directly on the port and the CAN ID for one behind a
// host.
const std::vector<NamedCase> CASES = {
    {"no ports", [] { return ScanCase{{}, {}, {}, {}}; }},

    {"empty port", [] {
         // With no answer to Q, the scan asks neither S nor F. The space after the description
         // stays even though the manufacturer is empty.
         return ScanCase{{simulated(empty_port())},
                         {"1 L bold \\nPort: %P0 | Communications Port ", "2 M No device detected | "},
                         {Q},
                         {}};
     }},

    {"rows numbered across ports", [] {
         // An empty port takes two rows, its header and the message, so the second port starts at
         // row 3 rather than at 1 again.
         return ScanCase{{simulated(empty_port("A", "x")), simulated(empty_port("B", "y"))},
                         {"1 L bold \\nPort: %P0 | A x", "2 M No device detected | ",
                          "3 L bold \\nPort: %P1 | B y", "4 M No device detected | "},
                         {Q, Q},
                         {}};
     }},

    {"open failure", [] {
         // The port that can't be opened receives no bytes, and its error text becomes the
         // message's tooltip. The scan still goes on to the second port, whose header is row 3.
         return ScanCase{{missing_port(), simulated(port_with("Veltrinode 2.0", "Vln 2.0", "000"))},
                         {"1 L bold \\nPort: %P0 | Vanished adapter Nobody", "2 M Can't open %P0 | %E0",
                          "3 L bold \\nPort: %P1 | Simulated port Sim", "4 L Vln | Vln 2.0",
                          "4 button: Upgrade firmware -> getfilename() [%P1 115200 99 1 0 0]; "
                          "Change CAN ID -> changeID() [%P1 115200 99 1 0 0]"},
                         {{}, Q + S + F},
                         {}};
     }},

    {"module kinds on a port", [] {
         // The fourth value of the record follows the module kind: 2 for PicoVln, 6 for the
         // bootloader, 11 for CAN-QX. The bootloader gets no CAN ID entry, and the gauge gets no
         // button at all.
         return ScanCase{
             {simulated(port_with("VeltrinodeT 1.4", "PicoVln", "000")),
              simulated(port_with("Veltr Bootloadr 1.3", "boot", "002")),
              simulated(port_with("VeltrinodeM  0.2.5", "counter", "002")),
              simulated(port_with("KWZgauge 7", "gauge", "000"))},
             {"1 L bold \\nPort: %P0 | Simulated port Sim", "2 L PicoVln | PicoVln",
              "2 button: Upgrade firmware -> getfilename() [%P0 115200 99 2 0 0]; "
              "Change CAN ID -> changeID() [%P0 115200 99 2 0 0]",
              "3 L bold \\nPort: %P1 | Simulated port Sim", "4 L Vln (Bootloader) | boot",
              "4 button: Upgrade firmware -> getfilename() [%P1 115200 99 6 0 0]",
              "5 L bold \\nPort: %P2 | Simulated port Sim", "6 L CAN-QX | counter",
              // A framed module on its own port still gets protocol 0.
              "6 button: Upgrade firmware -> getfilename() [%P2 115200 99 11 0 0]; "
              "Change CAN ID -> changeID() [%P2 115200 99 11 0 0]",
              "7 L bold \\nPort: %P3 | Simulated port Sim", "8 L KWZ CANgauge | gauge"},
             // The bootloader is not asked for its link mode.
             {Q + S + F, Q + S, Q + S + F, Q + S + F},
             {}};
     }},

    {"unknown signature on FTDI retried at 500000", [] {
         // Q goes out twice, once at each speed, while S and F follow only after the retry. The
         // header names 500k even though the second answer is no better known than the first.
         return ScanCase{{simulated(port_with("Mystery box 1", "mystery", "000", "FTDI", "USB Serial"))},
                         {"1 L bold \\nPort: %P0 (500k baud) | USB Serial FTDI", "2 L Unknown device | mystery"},
                         {Q + Q + S + F},
                         {{"Q@115200", "Q@500000", "S@500000", "F@500000"}}};
     }},

    {"unknown signature on ftdi in lower case: no retry", [] {
         // Same module and signature as the case before; only the case of the manufacturer's name
         // differs. The match is exact, so one Q is sent and all three requests stay at 115200.
         return ScanCase{{simulated(port_with("Mystery box 1", "mystery", "000", "ftdi", "USB Serial"))},
                         {"1 L bold \\nPort: %P0 | USB Serial ftdi", "2 L Unknown device | mystery"},
                         {Q + S + F},
                         {{"Q@115200", "S@115200", "F@115200"}}};
     }},

    {"no answer at 115200 on FTDI: no retry", [] {
         sim::Port p = port_with("LNK_CAN 2.3", "x", "002", "FTDI", "USB Serial");
         p.speed = 500000;
         // By default a port at the wrong speed answers with garbage, which counts as an unknown
         // signature and leads to a retry. Silent takes that answer away.
         p.wrongSpeed = sim::WrongSpeed::Silent;
         // The retry needs some answer at 115200, so an adapter that is silent there is reported
         // as no device, although it would answer at 500000.
         return ScanCase{{simulated(p)},
                         {"1 L bold \\nPort: %P0 | USB Serial FTDI", "2 M No device detected | "},
                         {Q},
                         {}};
     }},

    {"LNK-CAN found at 500000 on FTDI", [] {
         sim::Port p = port_with("LNK_CAN 2.3", "LNK-CAN adapter", "002", "FTDI", "USB Serial");
         // The Q at 115200 brings back garbage, and only the one at 500000 brings the real
         // signature.
         p.speed = 500000;
         // Framing on the simulated side has to agree with the "002" reply to F, which makes the
         // scan send framed CAN requests.
         p.framed = true;
         p.modules.push_back(module(2, "Veltrinode 3.0", "Vln module"));
         // The remaining IDs answer with a refusal, so that none of them stays silent while the
         // bus is scanned.
         add_refusing_modules(p, other_ids({2}));
         // The module behind the adapter carries the adapter's port and speed, its own ID 2 and
         // link mode 1: "500000 2 1 1 0". The adapter's own record keeps 99 and mode 0. Its button
         // offers the other speed, here 115200.
         return ScanCase{{simulated(p)},
                         {"1 L bold \\nPort: %P0 (500k baud) | USB Serial FTDI", "2 L LNK-CAN | LNK-CAN adapter",
                          "2 button: Change to 115200 baud -> change_baud() [%P0 500000 99 5 0 0]",
                          "3 L CAN ID 02: Vln/CAN-THM+ | Vln module",
                          "3 button: Upgrade firmware -> getfilename() [%P0 500000 2 1 1 0]; "
                          "Change CAN ID -> changeID() [%P0 500000 2 1 1 0]"},
                         {Q + Q + S + F + bus_requests(true, {2})},
                         {}};
     }},

    {"LNK-CAN found at 115200", [] {
         sim::Port p = port_with("VeltrinodeU 1.1", "adapter", "002", "Sim", "USB");
         p.framed = true;
         // An empty exclusion list makes all the IDs refuse, so the bus is scanned but adds no
         // rows.
         add_refusing_modules(p, other_ids({}));
         // The counterpart of the case above: found at 115200, the adapter offers 500000 and its
         // header names no speed. The CAN requests are still sent after F.
         return ScanCase{{simulated(p)},
                         {"1 L bold \\nPort: %P0 | USB Sim", "2 L LNK-CAN | adapter",
                          "2 button: Change to 500000 baud -> change_baud() [%P0 115200 99 5 0 0]"},
                         {Q + S + F + bus_requests(true, {})},
                         {}};
     }},

    {"'S' replies and texts from devices", [] {
         // A NUL first: empty tooltip. No answer: "No response". Markup is
         // shown as the text it is, in tooltips and in the port row.
         return ScanCase{
             {simulated(port_with("Veltrinode 1", std::string("\0ignored", 8), "000")),
              simulated(port_with("Veltrinode 2", std::nullopt, "000")),
              simulated(port_with("Veltrinode 3", "<b>hot</b> &amp; <i>cold</i>", "000", "<font color=red>X</font>",
                                  "<u>USB</u> serial"))},
             {"1 L bold \\nPort: %P0 | Simulated port Sim", "2 L Vln | ",
              "2 button: Upgrade firmware -> getfilename() [%P0 115200 99 1 0 0]; "
              "Change CAN ID -> changeID() [%P0 115200 99 1 0 0]",
              "3 L bold \\nPort: %P1 | Simulated port Sim", "4 L Vln | No response",
              "4 button: Upgrade firmware -> getfilename() [%P1 115200 99 1 0 0]; "
              "Change CAN ID -> changeID() [%P1 115200 99 1 0 0]",
              "5 L bold \\nPort: %P2 | <u>USB</u> serial <font color=red>X</font>",
              "6 L Vln | <b>hot</b> &amp; <i>cold</i>",
              "6 button: Upgrade firmware -> getfilename() [%P2 115200 99 1 0 0]; "
              "Change CAN ID -> changeID() [%P2 115200 99 1 0 0]"},
             {Q + S + F, Q + S + F, Q + S + F},
             {}};
     }},

    {"signature cut at its NUL, reply in pieces", [] {
         // "Gearo" then NUL then "KB3": a Gearo, no CAN host. The second
         // signature comes in three pieces 30 ms apart and is read whole.
         sim::Port split = port_with("Veltrinode 4.4", "four", "000");
         split.faults.push_back(rule('Q', sim::Fault::split(3, 30)));
         // The length 11 is needed: 5 letters, the NUL and 5 more characters. Without it the
         // string would end at the NUL and the KB3 part would never reach the scan. That no CAN
         // requests follow F shows the port was not taken for a host.
         return ScanCase{{simulated(port_with(std::string("Gearo\0KB3 9", 11), "gear", "000")), simulated(split)},
                         {"1 L bold \\nPort: %P0 | Simulated port Sim", "2 L Gearo Controller | gear",
                          "3 L bold \\nPort: %P1 | Simulated port Sim", "4 L Vln | four",
                          "4 button: Upgrade firmware -> getfilename() [%P1 115200 99 1 0 0]; "
                          "Change CAN ID -> changeID() [%P1 115200 99 1 0 0]"},
                         {Q + S + F, Q + S + F},
                         {}};
     }},

    {"streaming port does not hold the scan", [] {
         // A device that never falls silent: each reply ends at 4096 bytes
         // and the scan goes on to the next port.
         sim::Port stream = port_with("Veltrinode 1", "x", "000", "GPS", "Receiver");
         // The stream starts at Q and goes on, so the reply read after S is also a piece of it.
         // The port's own text "x" never shows.
         stream.faults.push_back(rule('Q', sim::Fault::stream()));
         // The tooltip is the S reply, cut at 4096 letters. The signature is unknown too, but the
         // manufacturer is not FTDI, so Q is not repeated.
         return ScanCase{{simulated(stream), simulated(port_with("Veltrinode 2", "two", "000"))},
                         {"1 L bold \\nPort: %P0 | Receiver GPS", "2 L Unknown device | " + us(4096),
                          "3 L bold \\nPort: %P1 | Simulated port Sim", "4 L Vln | two",
                          "4 button: Upgrade firmware -> getfilename() [%P1 115200 99 1 0 0]; "
                          "Change CAN ID -> changeID() [%P1 115200 99 1 0 0]"},
                         {Q + S + F, Q + S + F},
                         {}};
     }},

    {"vanishing ports", [] {
         // One port goes in the middle of its 'Q' reply: the part that came
         // is an unknown signature, and nothing more is sent. One goes while
         // its 'S' waits for a reply. Each ends in "Port lost during the
         // scan"; the scan goes on with the next port.
         sim::Port cut = port_with("Veltrinode 5", "x", "000");
         cut.faults.push_back(rule('Q', sim::Fault::vanish(0, 5)));
         sim::Port gone = port_with("Veltrinode 6", "x", "000");
         // Q is answered in full before the port goes, so the module is known and its row still
         // gets a button.
         gone.faults.push_back(rule('S', sim::Fault::vanish()));
         // The bytes show where each port was lost: after Q for the first, after Q and S for the
         // second. A lost port leaves the tooltip empty, unlike a port that stays but does not
         // answer S, which gives "No response". The lost message takes a row of its own, so the
         // second port starts at row 4 and the third at row 7.
         return ScanCase{{simulated(cut), simulated(gone), simulated(port_with("Veltrinode 7", "seven", "000"))},
                         {"1 L bold \\nPort: %P0 | Simulated port Sim", "2 L Unknown device | ",
                          "3 M Port lost during the scan | ",
                          "4 L bold \\nPort: %P1 | Simulated port Sim", "5 L Vln | ",
                          "5 button: Upgrade firmware -> getfilename() [%P1 115200 99 1 0 0]; "
                          "Change CAN ID -> changeID() [%P1 115200 99 1 0 0]",
                          "6 M Port lost during the scan | ",
                          "7 L bold \\nPort: %P2 | Simulated port Sim", "8 L Vln | seven",
                          "8 button: Upgrade firmware -> getfilename() [%P2 115200 99 1 0 0]; "
                          "Change CAN ID -> changeID() [%P2 115200 99 1 0 0]"},
                         {Q, Q + S, Q + S + F},
                         {}};
     }},
};

}  // namespace

// Qt Test calls scan_data() once to fill the table, then scan() once for each row. A new case
// therefore only needs an entry in CASES.
class TestScanPorts : public QObject
{
    Q_OBJECT

private slots:
    void scan_data() { add_rows(CASES); }
    void scan()
    {
        QFETCH(int, index);
        // The row carries only the position in CASES, and make() builds the ports and expectations
        // here, so no simulated port is shared between rows. The cast turns the signed column
        // value into the vector's index type.
        check_case(CASES[static_cast<std::size_t>(index)].make());
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included after it;
// without that the Q_OBJECT members would have no definitions.
QTEST_MAIN(TestScanPorts)
#include "tst_scan_ports.moc"
