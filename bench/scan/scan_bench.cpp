// Scan benchmark.
//
// Scans a fixed bench of simulated ports (a KB3 host with 4 modules on its
// bus of 15 IDs, an LNK-CAN adapter found at 500000 baud, an empty port)
// and compares the wall time with the protocol's floor: for every answered
// request its wire time (10 bits a byte, request and reply) plus the 75 ms
// quiet gap that ends the reply, for every silent wait 500 ms. Then the
// same with 1, 4 and 16 host ports, and the resident memory after 1 and
// after many scans.
//
//   sondex_scan_bench [--rss-scans N]     (N defaults to 50)
#include "mainwindow.h"
#include "portsource.h"
#include "signatures.h"

#include "link/commands.h"
#include "sim/bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr double GAP_MS = 75.0;
constexpr double SILENT_MS = 500.0;
constexpr unsigned BAUD_DEFAULT = 115200;
constexpr unsigned BAUD_FAST = 500000;

sim::Module module(int canId, const std::string& signature, const std::string& info, std::uint8_t pressComp = 0)
{
    sim::Module m = sim::make_module(static_cast<std::uint8_t>(canId), signature, info);
    m.tables[TABLE_SETTINGS][OFFSET_PRESS_COMP] = pressComp;
    return m;
}

sim::Port kb3_host()
{
    sim::Port p;
    p.name = "KB3";
    p.manufacturer = "Veltrinode";
    p.description = "KB3 Plus controller";
    p.framed = true;
    p.q = "KB3 4.12";
    p.s = "KB3 Plus, firmware 4.12, 24 I/O";
    p.f = "002";
    p.modules = {module(3, "Veltrinode 3.1.4", "Vln I/O extension, 8 in 8 out"),
                 module(4, "KB Ext_CANTHM 1.05", "Orbo CAN-THM+ thermocouple module"),
                 module(5, "VeltrinodeA  0.2.10", "Ultrasentry ultrasonic level sensor", 0x01),
                 module(8, "Veltr Bootloadr 1.8", "CAN-QX boot loader, waiting for firmware")};
    return p;
}

sim::Port lnk_can()
{
    sim::Port p;
    p.name = "LNK-CAN";
    p.manufacturer = "FTDI";
    p.description = "USB Serial Converter";
    p.framed = true;
    p.speed = BAUD_FAST;
    p.wrongSpeed = sim::WrongSpeed::Garbage;
    p.q = "LNK_CAN 2.3";
    p.s = "LNK-CAN USB to CAN adapter 2.3";
    p.f = "002";
    p.modules = {module(1, "LNK_CAN 2.3", "LNK-CAN USB to CAN adapter"),
                 module(6, "Veltrinode 3.1.4", "Vln I/O extension, 8 in 8 out")};
    return p;
}

sim::Port empty_port()
{
    sim::Port p;
    p.name = "empty";
    p.description = "Communications Port";
    p.attached = false;
    return p;
}

// ---- the protocol floor of a bench ----------------------------------------

struct Floor {
    double ms = 0;
    int answered = 0;
    int silent = 0;

    void answer(std::size_t sent, std::size_t reply, unsigned baud)
    {
        ms += (sent + reply) * 10 * 1000.0 / baud + GAP_MS;
        ++answered;
    }
    void wait()
    {
        ms += SILENT_MS;
        ++silent;
    }
    void add(const Floor& o)
    {
        ms += o.ms;
        answered += o.answered;
        silent += o.silent;
    }
};

QByteArray text_of(const std::string& s)
{
    return QByteArray(s.c_str());  // up to the first NUL
}

const sim::Module* module_at(const sim::Port& p, int id)
{
    for (const sim::Module& m : p.modules)
        if (m.canId == id)
            return &m;
    return nullptr;
}

// What the scan must send to one port of the bench, and what it costs at
// the least. Covers what the benches here use: no faults.
Floor port_floor(const sim::Port& p)
{
    Floor f;
    if (!p.attached || !p.q) {
        f.wait();
        return f;
    }
    unsigned baud = BAUD_DEFAULT;
    QByteArray signature;
    for (;;) {
        if (p.speed != 0 && p.speed != baud) {
            if (p.wrongSpeed == sim::WrongSpeed::Silent) {
                f.wait();
                return f;
            }
            f.answer(1, 2, baud);  // framing garbage, matches nothing
            signature = QByteArray("\xF0\x80");
        } else {
            f.answer(1, p.q->size() + 1, baud);
            signature = text_of(*p.q);
        }
        if (lookup_port_signature(signature) || baud == BAUD_FAST || p.manufacturer != "FTDI")
            break;
        baud = BAUD_FAST;
    }
    const auto match = lookup_port_signature(signature);
    const quint8 kind = match ? match->kind : quint8(KIND_NONE);
    p.s ? f.answer(1, p.s->size() + 1, baud) : f.wait();
    bool framed = false;
    if (kind != KIND_VLN_BOOT && kind != KIND_PICOVLN_BOOT && kind != KIND_BOOT) {
        if (p.f) {
            f.answer(1, p.f->size(), baud);
            framed = protocol_reply_is_framed(reinterpret_cast<const std::uint8_t*>(p.f->data()), p.f->size());
        } else {
            f.wait();
        }
    }
    const bool host = signature.startsWith("KB2") || signature.startsWith("KB3") || signature.startsWith("VeltrinodeU")
                      || signature.startsWith("LNK_CAN");
    if (!host)
        return f;
    const std::size_t request = framed ? 13 : 7;
    const std::size_t overhead = framed ? 7 : 0;  // length, status, CRC
    for (int id = 0; id <= 14; ++id) {
        const sim::Module* m = module_at(p, id);
        if (!m) {
            f.wait();
            continue;
        }
        f.answer(request, SIGNATURE_LENGTH + overhead, baud);
        const std::vector<std::uint8_t>& t = m->tables.at(TABLE_SIGNATURE);
        const QByteArray sig = text_of(std::string(t.begin(), t.end()));
        if (lookup_can_signature(sig).kind == KIND_ULTRASENTRY && sig.size() > 15 && sig.at(15) > '1')
            f.answer(request, 1 + overhead, baud);
        f.answer(request, INFO_LENGTH + overhead, baud);
    }
    return f;
}

Floor bench_floor(const sim::BenchConfig& c)
{
    Floor f;
    for (const sim::Port& p : c.ports)
        f.add(port_floor(p));
    return f;
}

// ---- running scans ----------------------------------------------------------

struct Rig {
    explicit Rig(const sim::BenchConfig& config) : bench(config)
    {
        bench.start();
        QList<PortEntry> ports;
        for (std::size_t i = 0; i < bench.port_count(); ++i) {
            const QString path = QString::fromStdString(bench.slave_path(i));
            const sim::Port& p = config.ports[i];
            ports.append({path.mid(5), path, QString::fromStdString(p.description),
                          QString::fromStdString(p.manufacturer)});
        }
        set_port_source([ports] { return ports; });
    }
    ~Rig()
    {
        set_port_source({});
        bench.stop();
    }
    sim::Bench bench;
};

double scan_ms(MainWindow& window)
{
    QElapsedTimer t;
    t.start();
    QMetaObject::invokeMethod(&window, "scan_ports", Qt::DirectConnection);
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

long rss_kb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void report(const char* what, double wall, const Floor& floor)
{
    std::printf("%-34s wall %9.1f ms  floor %9.1f ms  ratio %.4f  (%d answered, %d silent)\n", what, wall, floor.ms,
                wall / floor.ms, floor.answered, floor.silent);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int rssScans = 50;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rss-scans") == 0 && i + 1 < argc) {
            rssScans = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--rss-scans N]\n", argv[0]);
            return 2;
        }
    }
    QApplication app(argc, argv);
    MainWindow window;
    window.show();

    sim::BenchConfig fixed;
    fixed.name = "fixed";
    fixed.ports = {kb3_host(), lnk_can(), empty_port()};
    std::printf("Scan benchmark (goal: ratio <= 1.03, no RSS growth)\n"
                "The simulator's ptys carry bytes at once, so the wire part of the floor is\n"
                "not spent: a ratio a little under 1 means no time lost beyond the waits.\n");
    {
        Rig rig(fixed);
        report("KB3 host + LNK-CAN + empty port", scan_ms(window), bench_floor(fixed));
    }

    for (int hosts : {1, 4, 16}) {
        sim::BenchConfig c;
        c.name = "hosts";
        for (int i = 0; i < hosts; ++i)
            c.ports.push_back(kb3_host());
        Rig rig(c);
        const double wall = scan_ms(window);
        char what[64];
        std::snprintf(what, sizeof what, "%2d host port(s), %.1f ms each", hosts, wall / hosts);
        report(what, wall, bench_floor(c));
    }

    {
        // The bench keeps a log of every request in this same process: it is
        // cleared after each scan, so that only the scan's own memory counts.
        Rig rig(fixed);
        scan_ms(window);
        rig.bench.clear_log();
        const long first = rss_kb();
        std::printf("RSS after 1 scan:   %ld kB\n", first);
        std::fflush(stdout);
        for (int i = 1; i < rssScans; ++i) {
            scan_ms(window);
            rig.bench.clear_log();
        }
        const long last = rss_kb();
        std::printf("RSS after %d scans: %ld kB (growth %ld kB)\n", rssScans, last, last - first);
    }
    return 0;
}
