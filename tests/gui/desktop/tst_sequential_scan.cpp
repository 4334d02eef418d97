// sondex --sequential: the window's scans probe one port at a time; without
// it the ports are probed at once.
#include "commandline.h"
#include "mainwindow.h"
#include "scan.h"
#include "scanrig.h"
#include "scanrunner.h"

#include <QtTest>

using namespace scantest;

class TestSequentialScan : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { set_scan_limit(SCAN_PROBES_AT_ONCE); }

    void one_port_at_a_time_data()
    {
        QTest::addColumn<bool>("oneAtATime");
        QTest::newRow("--sequential") << true;
        QTest::newRow("without") << false;
    }
    void one_port_at_a_time()
    {
        QFETCH(bool, oneAtATime);
        const char* const withOption[] = {"sondex", "--sequential", nullptr};
        const char* const without[] = {"sondex", nullptr};
        // As the program's entry does.
        if (oneAtATime ? sequential_requested(2, withOption) : sequential_requested(1, without))
            set_scan_limit(1);

        std::vector<CasePort> ports;
        for (int i = 0; i < 3; ++i)
            ports.push_back(simulated(port_with("Veltrinode 2.0", "vln", "000")));
        ScanRig rig(ports);
        MainWindow window;
        window.show();
        run_scan(window);
        // Each port's first request against the end of the one before it.
        int overlaps = 0;
        for (int i = 1; i < rig.size(); ++i) {
            const auto before = rig.log(i - 1), now = rig.log(i);
            QCOMPARE(now.size(), std::size_t{3});
            if (now.front().t < before.back().t)
                ++overlaps;
        }
        QCOMPARE(overlaps, oneAtATime ? 0 : 2);
    }
};

QTEST_MAIN(TestSequentialScan)
#include "tst_sequential_scan.moc"
