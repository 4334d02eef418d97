// Scans of the simulator's shipped benches.
#include "casetable.h"

using namespace scantest;

namespace {

// Runs the window's scan over five bench files and compares the result with the rows, menu entries
// and requests written out here. Each case is a name with a function that builds its ScanCase: the
// bench, the expected rows in order, and the requests expected on the port. The test fetches an
// index, builds that one case and hands it to check_case.
const QByteArray Q = query('Q'), S = query('S'), F = query('F');

// The record expected behind a menu entry. pc stays 0 except in pressure compensation entries.
QString r(int baud, int id, int kind, int protocol, int pc = 0) { return rec("%P0", baud, id, kind, protocol, pc); }

// The number opening a row is repeated in the button helper that follows it, so inserting a row
// means renumbering both.
const std::vector<NamedCase> CASES = {
    {"kb3-framed", [] {
         // ID 5, the Ultrasentry, is alone in the last list of bus_requests because it is the one
         // module here with a pressure entry.
         return ScanCase{
             bench_file(QStringLiteral("kb3-framed.json")),
             {"1 L bold \\nPort: %P0 | KB3 Plus controller Veltrinode", "2 L KB3 | KB3 Plus, firmware 4.12, 24 I/O",
              "3 L CAN ID 00: KB3/Max/Plus | KB3 Plus controller, CAN host, 24 I/O",
              "4 L CAN ID 03: Vln/CAN-THM+ | Vln I/O extension, 8 in 8 out", upgrade_and_change(4, r(115200, 3, 1, 1)),
              "5 L CAN ID 04: Orbo CAN-THM+ | Orbo CAN-THM+ thermocouple module",
              upgrade_and_change(5, r(115200, 4, 3, 1)),
              "6 L CAN ID 05: Ultrasentry | Ultrasentry ultrasonic level sensor",
              button(6, {upgrade_entry(r(115200, 5, 9, 1)),
                         "Disable pressure compensation -> press_comp() " + r(115200, 5, 9, 1, 1)}),
              "7 L CAN ID 08: CAN-QX (Bootloader) | CAN-QX boot loader, waiting for firmware",
              upgrade_only(7, r(115200, 8, 8, 1))},
             {Q + S + F + bus_requests(true, {0, 3, 4, 5, 8}, {5})},
             {}};
     }},
    {"kb2-plain", [] {
         // The plain link: protocol 0 in the records goes with false in bus_requests.
         return ScanCase{bench_file(QStringLiteral("kb2-plain.json")),
                         {"1 L bold \\nPort: %P0 | KB2 controller Veltrinode", "2 L KB2 | KB2/nK, firmware 3.07",
                          "3 L CAN ID 00: KB2/nK/nKM | KB2 controller, CAN host",
                          "4 L CAN ID 02: Vln/CAN-THM+ | Vln I/O extension, 4 in 4 out",
                          upgrade_and_change(4, r(115200, 2, 1, 0)), "5 L CAN ID 06: CAN-QX | CAN-QX counter module",
                          upgrade_and_change(5, r(115200, 6, 11, 0))},
                         {Q + S + F + bus_requests(false, {0, 2, 6})},
                         {}};
     }},
    {"lnkcan-500k", [] {
         // Listed at 500000 baud, with two 'Q' requests in the log where the other cases have one.
         // The adapter's own entry has protocol 0, the module behind it 1.
         return ScanCase{bench_file(QStringLiteral("lnkcan-500k.json")),
                         {"1 L bold \\nPort: %P0 (500k baud) | USB Serial Converter FTDI",
                          "2 L LNK-CAN | LNK-CAN USB to CAN adapter 2.3",
                          button(2, {"Change to 115200 baud -> change_baud() " + r(500000, 99, 5, 0)}),
                          "3 L CAN ID 01: LNK-CAN | LNK-CAN USB to CAN adapter",
                          "4 L CAN ID 06: Vln/CAN-THM+ | Vln I/O extension, 8 in 8 out",
                          upgrade_and_change(4, r(500000, 6, 1, 1))},
                         {Q + Q + S + F + bus_requests(true, {1, 6})},
                         {}};
     }},
    {"picovln", [] {
         // A device on the port itself has 99 as its ID in the record, and no bus requests follow.
         return ScanCase{bench_file(QStringLiteral("picovln.json")),
                         {"1 L bold \\nPort: %P0 | PicoVln Veltrinode", "2 L PicoVln | PicoVln, 4 in 2 out",
                          upgrade_and_change(2, r(115200, 99, 2, 0))},
                         {Q + S + F},
                         {}};
     }},
    {"empty-port", [] {
         // With no answer to 'Q' the scan sends neither 'S' nor 'F', and a message row (M) takes
         // the place of the device row.
         return ScanCase{bench_file(QStringLiteral("empty-port.json")),
                         {"1 L bold \\nPort: %P0 | Communications Port ", "2 M No device detected | "},
                         {Q},
                         {}};
     }},
};

}  // namespace

class TestScanBenches : public QObject
{
    Q_OBJECT

private slots:
    void scan_data() { add_rows(CASES); }
    void scan()
    {
        QFETCH(int, index);
        check_case(CASES[static_cast<std::size_t>(index)].make());
    }
};

QTEST_MAIN(TestScanBenches)
#include "tst_scan_benches.moc"
