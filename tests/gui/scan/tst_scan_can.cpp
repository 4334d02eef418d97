// The CAN listing through a host: one row per answering ID, the kinds and
// their menus, the pressure-compensation entries, the info tooltips, and the
// requests on the wire in both link modes.
#include "casetable.h"

#include "link/commands.h"

using namespace scantest;

namespace {

// Scans a simulated host with a bus of modules, once framed and once plain, and checks rows, menus
// and requests. Each builder gives its modules a signature, a description, a settings byte or a
// fault that leads to one particular outcome, and returns the port together with what the scan
// should show and send. Modules, row numbers and the ID lists of bus_requests describe the same
// bus, so they have to be changed together.
const QByteArray Q = query('Q'), S = query('S'), F = query('F');

// Works on its own copy of the module and ties the fault to that module's ID and one table, so its
// other reads can still succeed.
sim::Module with_fault(sim::Module m, char command, sim::Fault fault, int table)
{
    m.faults.push_back(rule(command, std::move(fault), m.canId, table));
    return m;
}

// Bit 0 of the settings byte chooses the pressure entry and the whole byte goes into the record:
// 0x03 gives "Disable" with 3, 0x02 gives "Enable" with 2.
ScanCase framed_bus()
{
    // 'Q' answers "KB3", a NUL and more: the signature is "KB3".
    sim::Port p = port_with(std::string("KB3\0 4.12 x", 11), "KB3 Plus", "002", "Veltrinode", "KB3 Plus controller");
    p.framed = true;
    // The description read is disturbed in three ways: silence shows "No response" (ID 10), an
    // error status leaves the text empty (ID 11), and a reply in pieces is still shown whole (ID
    // 14).
    p.modules = {
        module(0, "KB3 4.12", "KB3 host"),
        module(1, "VeltrinodeA  0.2.10", "Level A", 0x03),  // '2' at 15: pressure entry
        module(2, "VeltrinodeA  0.2.10", "Level B", 0x02),
        module(3, "VeltrinodeA  0.1.9", "Level C", 0x03),   // '1' at 15: no read at all
        with_fault(module(4, "VeltrinodeA  0.3.0", "Level D", 0x01), 'r', sim::Fault::error_status(0x84),
                   TABLE_SETTINGS),                          // read fails: no entry
        module(5, "VeltrinodeA  0.9.9", "Level E", 0x81),   // byte with bit 7: no entry
        with_fault(module(7, "Veltrinode 1", "seven"), 'r', sim::Fault::truncate(3),
                   TABLE_SIGNATURE),                         // status 0, no data
        module(8, "Veltr Bootloadr 1.7", "boot"),
        module(9, "Veltr Bootloadr 1.6", "pico boot"),
        with_fault(module(10, "VeltrinodeM  0.2.1", "qx"), 'r', sim::Fault::silence(), TABLE_INFO),
        with_fault(module(11, "Veltrinode 3.1", "vln"), 'r', sim::Fault::error_status(0x90), TABLE_INFO),
        module(12, "KB Ext_CANTHM 1.0", "<b>hot</b> & cold"),
        module(13, "VeltrinodeU 2", "adapter"),
        with_fault(module(14, "VeltrinodeT 2", "pico"), 'r', sim::Fault::split(3, 30), TABLE_INFO),
    };
    // ID 6 takes up no row number either: ID 5 is row 8 and ID 7 is row 9. It is also left out of
    // the IDs given to bus_requests.
    add_refusing_modules(p, {6});  // status 0x85: no row

    // The 1 is the framed protocol and has to agree with p.framed and the true in bus_requests. ID
    // 4 is in the last list there although it gets no entry, since its read is sent and then
    // fails; ID 3 is not, as nothing is sent.
    auto r = [](int id, int kind, int pc = 0) { return rec("%P0", 115200, id, kind, 1, pc); };
    return ScanCase{
        {simulated(p)},
        {"1 L bold \\nPort: %P0 | KB3 Plus controller Veltrinode", "2 L KB3 | KB3 Plus",
         "3 L CAN ID 00: KB3/Max/Plus | KB3 host",
         "4 L CAN ID 01: Ultrasentry | Level A",
         button(4, {upgrade_entry(r(1, 9)), "Disable pressure compensation -> press_comp() " + r(1, 9, 3)}),
         "5 L CAN ID 02: Ultrasentry | Level B",
         button(5, {upgrade_entry(r(2, 9)), "Enable pressure compensation -> press_comp() " + r(2, 9, 2)}),
         "6 L CAN ID 03: Ultrasentry | Level C", upgrade_only(6, r(3, 9)),
         "7 L CAN ID 04: Ultrasentry | Level D", upgrade_only(7, r(4, 9)),
         "8 L CAN ID 05: Ultrasentry | Level E", upgrade_only(8, r(5, 9)),
         "9 L CAN ID 07: Unknown device | seven",
         "10 L CAN ID 08: Ultrasentry (Bootloader) | boot", upgrade_only(10, r(8, 10)),
         "11 L CAN ID 09: PicoVln (Bootloader) | pico boot", upgrade_only(11, r(9, 7)),
         "12 L CAN ID 10: CAN-QX | No response", upgrade_and_change(12, r(10, 11)),
         "13 L CAN ID 11: Vln/CAN-THM+ | ", upgrade_and_change(13, r(11, 1)),
         "14 L CAN ID 12: Orbo CAN-THM+ | <b>hot</b> & cold", upgrade_and_change(14, r(12, 3)),
         "15 L CAN ID 13: LNK-CAN | adapter",
         "16 L CAN ID 14: PicoVln | pico", upgrade_and_change(16, r(14, 2))},
        {Q + S + F + bus_requests(true, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14}, {1, 2, 4, 5})},
        {}};
}

// The same listing over the plain link, with an unbroken run of IDs from 0 to 13.
ScanCase plain_bus()
{
    sim::Port p = port_with("KB2 3.07", "KB2/nK", "000", "Veltrinode", "KB2 controller");
    p.framed = false;
    p.modules = {
        module(0, "KB2 3.07", "KB2 host"),
        module(1, "VeltrinodeA  0.2.1", "Level", 0x01),
        // A plain reply of two bytes: the read fails, no entry.
        with_fault(module(2, "VeltrinodeA  0.2.1", "Level 2", 0x00), 'r', sim::Fault::extend(1), TABLE_SETTINGS),
        module(3, "Veltrinode 2.9", "vln"),
    };
    // IDs 4 to 12 hold gauges (no buttons); ID 14 stays silent.
    for (int id = 4; id <= 12; ++id)
        p.modules.push_back(module(id, "KWZgauge " + std::to_string(id), "gauge " + std::to_string(id)));
    // A signature of 15 bytes has no character at position 15: no read.
    p.modules.push_back(module(13, "VeltrinodeA 0.2", "short", 0x00));

    // Protocol 0 here, to agree with p.framed being false.
    auto r = [](int id, int kind, int pc = 0) { return rec("%P0", 115200, id, kind, 0, pc); };
    QStringList rows{"1 L bold \\nPort: %P0 | KB2 controller Veltrinode", "2 L KB2 | KB2/nK",
                     "3 L CAN ID 00: KB2/nK/nKM | KB2 host",
                     "4 L CAN ID 01: Ultrasentry | Level",
                     button(4, {upgrade_entry(r(1, 9)), "Disable pressure compensation -> press_comp() " + r(1, 9, 1)}),
                     "5 L CAN ID 02: Ultrasentry | Level 2", upgrade_only(5, r(2, 9)),
                     "6 L CAN ID 03: Vln/CAN-THM+ | vln", upgrade_and_change(6, r(3, 1))};
    // Two rows come before the bus and no ID is skipped, so an ID stands in row ID + 3: ID 4 in
    // row 7, ID 12 in row 15. The ID is padded to two digits, 4 becoming "04".
    for (int id = 4; id <= 12; ++id)
        rows << QStringLiteral("%1 L CAN ID %2: KWZ CANgauge | gauge %3").arg(id + 3).arg(id, 2, 10, QLatin1Char('0')).arg(id);
    // The short signature still names the kind, so the upgrade entry is there, but ID 13 is
    // missing from the settings reads below.
    rows << "16 L CAN ID 13: Ultrasentry | short" << upgrade_only(16, r(13, 9));
    return ScanCase{{simulated(p)},
                    rows,
                    {Q + S + F + bus_requests(false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {1, 2})},
                    {}};
}

// Holds the builders themselves, so a bus is put together when its test runs and not at program
// start.
const std::vector<NamedCase> CASES = {
    {"framed bus", framed_bus},
    {"plain bus", plain_bus},
};

}  // namespace

class TestScanCan : public QObject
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

QTEST_MAIN(TestScanCan)
#include "tst_scan_can.moc"
