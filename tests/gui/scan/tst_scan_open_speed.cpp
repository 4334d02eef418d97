// The speed a port gets when the scan opens it. The scan's one QSerialPort
// keeps the speed it was last set to, and open() applies the stored
// settings: after an FTDI retry at 500000 the next port must still be opened
// at 115200, not first at 500000 (a driver that refuses 500000 would make it
// a "Can't open" row). A pty takes any speed, so the test watches what the
// serial layer asks of each slave: this binary puts its own tcsetattr in
// front of the C library's and records the speed of every call per device.
#include "casetable.h"

#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

std::mutex setsMutex;
std::vector<std::pair<std::string, speed_t>> sets;  // device, output speed

std::string device_of(int fd)
{
    char path[256];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

extern "C" int tcsetattr(int fd, int action, const struct termios* t)
{
    using Real = int (*)(int, int, const struct termios*);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "tcsetattr"));
    if (t) {
        std::lock_guard<std::mutex> lock(setsMutex);
        sets.emplace_back(device_of(fd), ::cfgetospeed(t));
    }
    return real(fd, action, t);
}

using namespace scantest;

namespace {

// The speeds set on a device, in order.
QList<speed_t> speeds_set_on(const QString& device)
{
    std::lock_guard<std::mutex> lock(setsMutex);
    QList<speed_t> out;
    for (const auto& s : sets)
        if (QString::fromStdString(s.first) == device)
            out << s.second;
    return out;
}

sim::Port unknown_on_ftdi()
{
    return port_with("Mystery box 1", "mystery", "000", "FTDI", "USB Serial");
}

sim::Port lnkcan_on_ftdi()
{
    sim::Port p = port_with("LNK_CAN 2.3", "LNK-CAN adapter", "002", "FTDI", "USB Serial");
    p.speed = 500000;  // garbage at 115200, so the scan retries
    return p;
}

}  // namespace

class TestScanOpenSpeed : public QObject
{
    Q_OBJECT

private slots:
    void nextPortOpensAt115200_data()
    {
        QTest::addColumn<int>("fastPorts");
        QTest::addColumn<bool>("lnkcan");
        QTest::newRow("after an unknown module retried at 500000") << 1 << false;
        QTest::newRow("after two ports retried at 500000") << 2 << false;
        QTest::newRow("after a LNK-CAN found at 500000") << 1 << true;
    }

    void nextPortOpensAt115200()
    {
        QFETCH(int, fastPorts);
        QFETCH(bool, lnkcan);
        std::vector<CasePort> ports;
        for (int i = 0; i < fastPorts; ++i)
            ports.push_back(simulated(lnkcan ? lnkcan_on_ftdi() : unknown_on_ftdi()));
        ports.push_back(simulated(port_with("Veltrinode 2.0", "Vln 2.0", "000")));
        ScanRig rig(ports);
        {
            std::lock_guard<std::mutex> lock(setsMutex);
            sets.clear();
        }
        MainWindow window;
        window.show();
        run_scan(window);

        // The fast ports did go to 500000: the serial layer's calls are seen.
        for (int i = 0; i < fastPorts; ++i)
            QVERIFY2(speeds_set_on(rig.systemLocation(i)).contains(B500000), qPrintable(rig.systemLocation(i)));
        // The last port never saw 500000, from its open on.
        const int last = fastPorts;
        const QList<speed_t> speeds = speeds_set_on(rig.systemLocation(last));
        QVERIFY2(!speeds.isEmpty(), "no tcsetattr seen on the last port");
        for (speed_t s : speeds)
            QCOMPARE(s, speed_t(B115200));
        QCOMPARE(rig.bench().line_speed(static_cast<std::size_t>(last)), 115200u);
        // And the scan went on as usual there.
        const QStringList rows = describe_rows(window);
        QVERIFY2(rows.contains(QStringLiteral("%1 L Vln | Vln 2.0").arg(2 * fastPorts + 2)), qPrintable(rows.join('\n')));
    }
};

QTEST_MAIN(TestScanOpenSpeed)
#include "tst_scan_open_speed.moc"
