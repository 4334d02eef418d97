// Scan benchmark.
//
// Scans benches of simulated ports through the window, as a user's press
// does, and prints ratios (never asserted):
//  - 3 KB3 hosts with modules and a silent port, and 16, 64, 128 and 256
//    hosts: the wall time against the slowest port's own time (that port
//    probed alone);
//  - one host port alone: the wall time against the protocol's floor, both
//    the waits alone (a pty carries no wire time) and the waits plus the
//    wire time of a real line;
//  - the longest gap between two ticks of a 10 ms timer on the GUI thread
//    during a scan (of 3 hosts, of 128 and of 256), while that thread waits
//    for events as the program's does (its CPU time is printed beside);
//  - over the scans of 128 and 256 hosts: the resident memory they add a
//    port, the address space before and after (against the most that the
//    capped malloc arenas may add) and the threads;
//  - the resident memory after 10 and after N scans of 16 ports, and the
//    threads and file descriptors left after them.
//
//   sondex_scan_bench [--rss-scans N]     (N defaults to 200)
//   sondex_scan_bench --hosts N           only a scan of N hosts, with the GUI thread's figures
#include "addressspace.h"
#include "mainwindow.h"
#include "portsource.h"
#include "probe.h"
#include "probelimit.h"
#include "scan.h"
#include "signatures.h"

#include "link/commands.h"
#include "sim/bench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

#include <sys/resource.h>

namespace {

constexpr double GAP_MS = 75.0;
constexpr double SILENT_MS = 500.0;
constexpr unsigned BAUD_DEFAULT = 115200;
constexpr unsigned BAUD_FAST = 500000;
constexpr int RSS_FIRST_SCANS = 10;
constexpr int TICK_MS = 10;
// How often the end of a scan is looked for.
constexpr int END_POLL_MS = 5;
// Identical hosts: the slowest of these few probed alone stands for all.
constexpr std::size_t ALONE_SAMPLE = 3;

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

// A module on its own port: 'Q', 'S' and 'F', no bus.
sim::Port vln_port()
{
    sim::Port p;
    p.name = "Vln";
    p.manufacturer = "Veltrinode";
    p.description = "Vln I/O extension";
    p.q = "Veltrinode 3.1.4";
    p.s = "Vln I/O extension, 8 in 8 out";
    p.f = "000";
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

// Two floors: the waits alone (the 75 ms gap that ends each reply, 500 ms
// for each silent wait), which is all that a pty costs, and the waits plus
// the wire time that a real line adds (10 bits a byte, request and reply).
struct Floor {
    double waitsMs = 0;
    double wireMs = 0;
    int answered = 0;
    int silent = 0;

    double ms() const { return waitsMs + wireMs; }
    void answer(std::size_t sent, std::size_t reply, unsigned baud)
    {
        wireMs += (sent + reply) * 10 * 1000.0 / baud;
        waitsMs += GAP_MS;
        ++answered;
    }
    void wait()
    {
        waitsMs += SILENT_MS;
        ++silent;
    }
    void add(const Floor& o)
    {
        waitsMs += o.waitsMs;
        wireMs += o.wireMs;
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
        for (std::size_t i = 0; i < bench.port_count(); ++i) {
            const QString path = QString::fromStdString(bench.slave_path(i));
            const sim::Port& p = config.ports[i];
            ports.append({path.mid(5), path, QString::fromStdString(p.description),
                          QString::fromStdString(p.manufacturer)});
        }
        const QList<PortEntry> listed = ports;
        set_port_source([listed] { return listed; });
    }
    ~Rig()
    {
        set_port_source({});
        bench.stop();
    }
    sim::Bench bench;
    QList<PortEntry> ports;
};

// CPU time of the calling thread, in ms.
double thread_cpu_ms()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3
           + usage.ru_stime.tv_usec / 1e3;
}

// What the GUI thread did during a scan.
struct GuiThread {
    double longestTickGap = 0;  // ms between two ticks of a TICK_MS timer
    double cpuMs = 0;           // its CPU time during the scan
};

// Scans through the window and runs the event loop until the last report is
// drawn; the loop waits for events between them, as the program's does.
// With `gui`, a TICK_MS timer runs on this thread meanwhile, and the
// longest time between two of its ticks is stored there.
double scan_ms(MainWindow& window, GuiThread* gui = nullptr)
{
    QTimer ticker;
    QElapsedTimer sinceTick;
    double longest = 0;
    ticker.setInterval(TICK_MS);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    QEventLoop loop;
    QTimer ended;
    ended.setInterval(END_POLL_MS);
    QObject::connect(&ended, &QTimer::timeout, [&] {
        if (!scan_running())
            loop.quit();
    });
    const double cpuBefore = thread_cpu_ms();
    QElapsedTimer t;
    t.start();
    sinceTick.start();
    if (gui)
        ticker.start();
    QMetaObject::invokeMethod(&window, "scan_ports", Qt::DirectConnection);
    ended.start();
    loop.exec();
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    if (gui) {
        gui->longestTickGap = longest;
        gui->cpuMs = thread_cpu_ms() - cpuBefore;
    }
    return ms;
}

// The slowest port's own time: each port probed alone, on this thread (of
// a bench of identical ports, the first few).
double slowest_port_ms(const Rig& rig, std::size_t most = SIZE_MAX)
{
    double slowest = 0;
    for (int i = 0; i < rig.ports.size() && static_cast<std::size_t>(i) < most; ++i) {
        QElapsedTimer t;
        t.start();
        probe_port(rig.ports.at(i));
        slowest = std::max(slowest, static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    return slowest;
}

void print_gui(const GuiThread& gui, double wall)
{
    std::printf("%-36s longest gap between %d ms ticks: %.1f ms (its CPU %.0f ms of %.0f ms)\n",
                "  GUI thread during that scan", TICK_MS, gui.longestTickGap, gui.cpuMs, wall);
    std::fflush(stdout);
}

// A figure of /proc/self/status in kB ("VmRSS:", "VmSize:").
long status_kb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const int length = static_cast<int>(std::strlen(field));
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(length).trimmed().split(' ').first().toLong();
    return -1;
}

long rss_kb()
{
    return status_kb("VmRSS:");
}

int entries(const char* dir)
{
    return static_cast<int>(QDir(QLatin1String(dir)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// The process's memory and threads at one point.
struct Footprint {
    long rssKb = rss_kb();
    long sizeKb = status_kb("VmSize:");
    int threads = entries("/proc/self/task");
};

// What a scan of `ports` ports left behind: resident memory a port, the
// address space against the most that the capped malloc arenas may add,
// and the threads.
void print_footprint(const Footprint& before, int ports)
{
    // Qt's worker threads end just after they say so: give them a moment.
    QElapsedTimer settle;
    settle.start();
    while (entries("/proc/self/task") > before.threads && settle.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const Footprint after;
    const double arenasMb = malloc_arenas_capped() * MALLOC_ARENA_BYTES / 1048576.0;
    std::printf("%-36s RSS %ld -> %ld kB (%.3f MB a port); address space %.0f -> %.0f MB (goal <= +%.0f MB, %d "
                "arenas); threads %d -> %d\n",
                "  memory over that scan", before.rssKb, after.rssKb, (after.rssKb - before.rssKb) / 1024.0 / ports,
                before.sizeKb / 1024.0, after.sizeKb / 1024.0, arenasMb, malloc_arenas_capped(), before.threads,
                after.threads);
    std::fflush(stdout);
}

void print_line(const char* what, double wall, const char* against, double base)
{
    std::printf("%-36s wall %9.1f ms  %s %9.1f ms  ratio %.4f\n", what, wall, against, base, wall / base);
    std::fflush(stdout);
}

sim::BenchConfig bench_of(const std::vector<sim::Port>& ports)
{
    sim::BenchConfig c;
    c.name = "bench";
    c.ports = ports;
    return c;
}

// A scan of `hosts` identical KB3 hosts against the slowest of the first
// ALONE_SAMPLE of them probed alone; with `showGui`, a ticker runs during the
// scan and the GUI thread's figures are printed.
void hosts_scan(MainWindow& window, int hosts, bool showGui)
{
    Rig rig(bench_of(std::vector<sim::Port>(static_cast<std::size_t>(hosts), kb3_host())));
    const double slowest = slowest_port_ms(rig, ALONE_SAMPLE);
    GuiThread gui;
    const Footprint before;
    const double wall = scan_ms(window, showGui ? &gui : nullptr);
    print_line((std::to_string(hosts) + " KB3 hosts").c_str(), wall, "slowest port", slowest);
    if (showGui) {
        print_gui(gui, wall);
        print_footprint(before, hosts);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    // As the programs do, before any thread.
    cap_malloc_arenas();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int rssScans = 200;
    int onlyHosts = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rss-scans") == 0 && i + 1 < argc) {
            rssScans = std::max(RSS_FIRST_SCANS, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--hosts") == 0 && i + 1 < argc) {
            onlyHosts = std::max(1, std::min(static_cast<int>(sim::BENCH_MAX_PORTS), std::atoi(argv[++i])));
        } else {
            std::fprintf(stderr, "usage: %s [--rss-scans N] [--hosts N]\n", argv[0]);
            return 2;
        }
    }
    // As the programs do: 256 hosts take some 1300 descriptors here.
    raise_descriptor_limit();
    QApplication app(argc, argv);
    MainWindow window;
    window.show();

    if (onlyHosts > 0) {
        hosts_scan(window, onlyHosts, true);
        return 0;
    }

    std::printf("Scan benchmark (goals: <= 1.1 and <= 1.15 x the slowest port, 64 and 128 hosts <= 1.02,\n"
                "256 <= 1.05, <= 1.01 x the floor, tick gap <= 50 ms, RSS growth <= 2048 kB, no thread\n"
                "or fd left)\n");
    {
        Rig rig(bench_of({kb3_host(), kb3_host(), kb3_host(), empty_port()}));
        const double slowest = slowest_port_ms(rig);
        GuiThread gui;
        const double wall = scan_ms(window, &gui);
        print_line("3 KB3 hosts + silent port", wall, "slowest port", slowest);
        print_gui(gui, wall);
    }
    for (int hosts : {16, 64, 128, 256})
        hosts_scan(window, hosts, hosts >= 128);
    {
        const sim::BenchConfig one = bench_of({kb3_host()});
        Rig rig(one);
        const Floor floor = bench_floor(one);
        const double wall = scan_ms(window);
        print_line("1 KB3 host", wall, "waits floor", floor.waitsMs);
        print_line("1 KB3 host", wall, "waits+wire floor", floor.ms());
        std::printf("%-36s (%d answered, %d silent requests)\n", "", floor.answered, floor.silent);
    }
    {
        // The bench keeps a log of every request in this same process: it is
        // cleared after each scan, so that only the scan's own memory counts.
        std::vector<sim::Port> ports(16, vln_port());
        Rig rig(bench_of(ports));
        const int threadsBefore = entries("/proc/self/task");
        const int fdsBefore = entries("/proc/self/fd");
        long first = 0;
        for (int i = 1; i <= rssScans; ++i) {
            scan_ms(window);
            rig.bench.clear_log();
            if (i == RSS_FIRST_SCANS) {
                first = rss_kb();
                std::printf("RSS after %3d scans of 16 ports: %ld kB\n", i, first);
                std::fflush(stdout);
            }
        }
        const long last = rss_kb();
        std::printf("RSS after %3d scans of 16 ports: %ld kB (growth %ld kB)\n", rssScans, last, last - first);
        // Qt's worker threads end just after they say so: give them a moment.
        QElapsedTimer settle;
        settle.start();
        while (entries("/proc/self/task") > threadsBefore && settle.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::printf("threads before %d, after %d; fds before %d, after %d\n", threadsBefore,
                    entries("/proc/self/task"), fdsBefore, entries("/proc/self/fd"));
    }
    return 0;
}
