/*
 * Builds the simulated ports for the tests of configuration changes, the request bytes such a
 * change puts on the wire, and a check of the pauses between its commands. A port gets one module
 * at CAN ID 5 with its own settings and faults, then refusing modules at other IDs. The byte
 * builders have the same CAN ID and table 4 fixed in their payloads, so the two sides must change
 * together. Each pause case pairs a port factory with the figures that pause_fault() holds against
 * the log.
 */
#include "changerig.h"

#include "enginerig.h"

#include "link/commands.h"

#include <zlib.h>

#include <utility>

namespace changetest {

namespace {

sim::Port port_with(const std::string& q, const std::string& s, const std::string& f, const std::string& manufacturer,
                    const std::string& description)
{
    sim::Port p;
    p.name = q;
    p.manufacturer = manufacturer;
    p.description = description;
    p.q = q;
    p.s = s;
    p.f = f;
    return p;
}

sim::Module module(int canId, const std::string& signature, const std::string& info, std::uint8_t pressComp = 0)
{
    sim::Module m = sim::make_module(static_cast<std::uint8_t>(canId), signature, info);
    m.tables[TABLE_SETTINGS][OFFSET_PRESS_COMP] = pressComp;
    return m;
}

}  // namespace

sim::Port adapter_port(const Adapter& a)
{
    sim::Port p = port_with("LNK_CAN 2.3", "LNK-CAN USB to CAN adapter 2.3", "002", a.fast ? "FTDI" : "Sim",
                            "USB Serial Converter");
    p.framed = true;
    p.id = 5;
    if (a.fast) {
        p.speed = 500000;
        p.wrongSpeed = sim::WrongSpeed::Garbage;
    }
    p.faults.assign(a.portFaults.begin(), a.portFaults.end());
    sim::Module m = module(5, "LNK_CAN 2.3", "LNK-CAN adapter");
    // The starting code matches the port's speed, so it differs from the code a change writes and
    // a lost write shows in the table.
    m.tables[TABLE_SETTINGS][OFFSET_BAUD_CODE] = a.fast ? BAUD_CODE_500000 : BAUD_CODE_115200;
    m.burnStatus = a.burnStatus;
    m.faults.assign(a.moduleFaults.begin(), a.moduleFaults.end());
    p.modules.push_back(m);
    enginetest::add_refusing_modules(p, enginetest::other_ids({5}));
    return p;
}

sim::Port host_port(const Host& h)
{
    sim::Port p = port_with("KB3 1.0", "KB3 host", h.framed ? "002" : "000", "Sim", "Simulated port");
    p.framed = h.framed;
    sim::Module m = module(5, "VeltrinodeA  0.2.1", "Ultrasentry", h.pressComp);
    m.burnStatus = h.burnStatus;
    m.faults.assign(h.moduleFaults.begin(), h.moduleFaults.end());
    p.modules.push_back(m);
    enginetest::add_refusing_modules(p, enginetest::other_ids({5}));
    return p;
}

sim::FaultRule on(char command, sim::Fault fault)
{
    sim::FaultRule r;
    r.command = command;
    // 'I' travels as a bare letter without CAN ID or table, so its rule leaves both fields at
    // their defaults.
    if (command != 'I') {
        r.canId = 5;
        r.table = TABLE_SETTINGS;
    }
    r.fault = std::move(fault);
    return r;
}

QByteArray frame(const QByteArray& payload)
{
    // The CRC covers the payload alone, not the length before it. Both go high byte first: 62 05
    // 04 becomes 00 03 62 05 04 and four CRC bytes, 9 in all. The length field holds at most
    // 65535.
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(payload.constData()), static_cast<uInt>(payload.size()));
    QByteArray out;
    out.append(static_cast<char>((payload.size() >> 8) & 0xFF));
    out.append(static_cast<char>(payload.size() & 0xFF));
    out += payload;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((crc >> shift) & 0xFF));
    return out;
}

QByteArray frame_hex(const char* payloadHex)
{
    return frame(QByteArray::fromHex(payloadHex));
}

QByteArray baud_change_requests(int code, int sent)
{
    const QList<QByteArray> all{QByteArray("I"),
                                frame(QByteArray::fromHex("77050400000001") + QByteArray(1, static_cast<char>(code))),
                                frame_hex("620504")};
    return all.mid(0, sent).join();
}

QByteArray press_switch_requests(bool framed, int value, bool burnSent)
{
    const QByteArray write = QByteArray::fromHex("77050400130001") + QByteArray(1, static_cast<char>(value));
    const QByteArray burn = QByteArray::fromHex("620504");
    // Each request gets a frame of its own. With the burn that makes 14 + 9 = 23 bytes framed, or
    // 8 + 3 = 11 bare.
    return (framed ? frame(write) : write) + (burnSent ? (framed ? frame(burn) : burn) : QByteArray());
}

const std::vector<PauseCase>& pause_cases()
{
    static const std::vector<PauseCase> all = {
        {"baud change", [] { return adapter_port(Adapter{}); }, "Change to 500000 baud", 3, {1, 2}, 0},
        {"baud change, write reply in three pieces",
         [] {
             // Three pieces 40 ms apart end 80 ms after the first. Only index 2 is listed:
             // lastReplyMs applies to every index of a case, and the unsplit reply to 'I' would
             // wrongly push the limit for index 1 to 380 ms.
             Adapter a;
             a.moduleFaults = Rules{on('w', sim::Fault::split(3, 40))};
             return adapter_port(a);
         },
         "Change to 500000 baud", 3, {2}, 80},
        {"pressure switch, framed", [] { return host_port(Host{}); }, "Enable pressure compensation", 2, {1}, 0},
        {"pressure switch, plain",
         [] {
             Host h;
             h.framed = false;
             return host_port(h);
         },
         "Enable pressure compensation", 2, {1}, 0},
        {"pressure switch, write reply in three pieces",
         [] {
             Host h;
             h.moduleFaults = Rules{on('w', sim::Fault::split(3, 40))};
             return host_port(h);
         },
         "Enable pressure compensation", 2, {1}, 80},
    };
    return all;
}

QString pause_fault(const PauseCase& c, const std::vector<sim::LogEntry>& log)
{
    // The count comes first because the indices below are valid only in a log of the expected
    // length.
    if (static_cast<int>(log.size()) != c.commands)
        return QStringLiteral("%1 commands, not %2").arg(log.size()).arg(c.commands);
    for (int i : c.after) {
        const auto at = static_cast<std::size_t>(i);
        // A write logged at 1.000 s whose reply takes 80 ms ends at 1.080 s, so the burn may not
        // come before 1.380 s.
        const double replyEnd = log[at - 1].t + c.lastReplyMs / 1000.0;
        const double gap = log[at].t - replyEnd;
        if (gap < PAUSE_S)
            return QStringLiteral("%1 -> %2: %3 s")
                .arg(QString::fromStdString(log[at - 1].parsed), QString::fromStdString(log[at].parsed))
                .arg(gap);
    }
    return QString();
}

}  // namespace changetest
