// The 'F' reply decides the host's link mode, which the CAN requests and the
// records of the CAN rows then carry.
#include "casetable.h"

using namespace scantest;

namespace {

const QByteArray Q = query('Q'), S = query('S'), F = query('F');

// A KB3 host whose 'F' answers `f` (or nothing), with a Vln at ID 0. A
// framed host refuses the other IDs with an error status; a plain one has
// gauges there, so that no ID stays silent.
ScanCase host(std::optional<std::string> f, bool framed)
{
    sim::Port p = port_with("KB3 5.0", "host", f, "Veltrinode", "KB3");
    p.framed = framed;
    p.modules.push_back(module(0, "Veltrinode 3.3", "vln"));
    QStringList rows{"1 L bold \\nPort: %P0 | KB3 Veltrinode", "2 L KB3 | host", "3 L CAN ID 00: Vln/CAN-THM+ | vln",
                     upgrade_and_change(3, rec("%P0", 115200, 0, 1, framed ? 1 : 0))};
    QList<int> answering{0};
    if (framed) {
        add_refusing_modules(p, other_ids({0}));
    } else {
        for (int id = 1; id <= 14; ++id) {
            p.modules.push_back(module(id, "KWZgauge", "g"));
            rows << QStringLiteral("%1 L CAN ID %2: KWZ CANgauge | g").arg(id + 3).arg(id, 2, 10, QLatin1Char('0'));
            answering << id;
        }
    }
    return ScanCase{{simulated(p)}, rows, {Q + S + F + bus_requests(framed, answering)}, {}};
}

const std::vector<NamedCase> CASES = {
    {"002 framed", [] { return host("002", true); }},
    {"001 framed", [] { return host("001", true); }},
    {"third byte 0x7F framed", [] { return host("00\x7F", true); }},
    {"000 plain", [] { return host("000", false); }},
    {"third byte 0x90 plain", [] { return host("00\x90", false); }},
    {"two bytes plain", [] { return host("02", false); }},
    {"no answer plain", [] { return host(std::nullopt, false); }},
};

}  // namespace

class TestScanProtocol : public QObject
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

QTEST_MAIN(TestScanProtocol)
#include "tst_scan_protocol.moc"
