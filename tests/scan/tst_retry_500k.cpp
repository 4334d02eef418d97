// The retry at 500000 baud: by default only an FTDI adapter whose answer
// names no module is asked again; with ProbeOptions::retry500k every port
// that gives no answer or an unknown one is, whatever its manufacturer. An
// LNK-CAN adapter fixed at 500000 (silent, or garbage, at another speed)
// stands for one whose chip does not report FTDI.
#include "enginerig.h"

#include "probe.h"
#include "rowmodel.h"
#include "scanrunner.h"
#include "signatures.h"

#include <QEventLoop>
#include <QTimer>
#include <QtTest>

using namespace enginetest;

namespace {

sim::Port adapter_at_500k(sim::WrongSpeed wrongSpeed, const std::string& manufacturer)
{
    sim::Port p = port_with("LNK_CAN 2.3", "adapter", "002");
    p.framed = true;
    p.speed = 500000;
    p.wrongSpeed = wrongSpeed;
    p.manufacturer = manufacturer;
    p.modules = {module(1, "LNK_CAN 2.3", "adapter")};
    add_refusing_modules(p, other_ids({1}));
    return p;
}

// The reports of one scan of `ports` with `options`.
QList<PortReport> scan(const QList<PortEntry>& ports, const ProbeOptions& options)
{
    ScanRunner runner;
    runner.set_options(options);
    QEventLoop loop;
    QObject::connect(&runner, &ScanRunner::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    runner.start(ports);
    loop.exec();
    return runner.reports();
}

// The speeds at which the port got its 'Q's, whether it understood them or
// not (the rig has one port: the bench's first).
QStringList signature_queries(BenchRig& rig)
{
    QStringList speeds;
    for (const sim::LogEntry& e : rig.bench().log())
        if (e.bytes == std::vector<std::uint8_t>{'Q'})
            speeds << QString::number(e.speed);
    return speeds;
}

}  // namespace

Q_DECLARE_METATYPE(sim::Port)

class TestRetry500k : public QObject
{
    Q_OBJECT

private slots:
    void retry_data()
    {
        QTest::addColumn<sim::Port>("port");
        QTest::addColumn<bool>("retry500k");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("queries");  // the speeds of the 'Q's
        QTest::addColumn<QString>("portRow");

        const QStringList both{"115200", "500000"}, once{"115200"};
        using W = sim::WrongSpeed;
        QTest::newRow("silent at 115200, retried") << adapter_at_500k(W::Silent, "Prolific") << true << "module"
                                                   << 500000 << "lnk-can" << both << "\nPort: %1 (500k baud)";
        QTest::newRow("garbage at 115200, retried") << adapter_at_500k(W::Garbage, "Prolific") << true << "module"
                                                    << 500000 << "lnk-can" << both << "\nPort: %1 (500k baud)";
        QTest::newRow("no manufacturer, retried") << adapter_at_500k(W::Silent, "") << true << "module" << 500000
                                                  << "lnk-can" << both << "\nPort: %1 (500k baud)";
        // Without the option nothing changes: no retry on silence, nor
        // on another manufacturer's adapter.
        QTest::newRow("silent, no option") << adapter_at_500k(W::Silent, "Prolific") << false << "no-device"
                                           << 115200 << "" << once << "\nPort: %1";
        QTest::newRow("garbage, no option") << adapter_at_500k(W::Garbage, "Prolific") << false << "unknown-device"
                                            << 115200 << "" << once << "\nPort: %1";
        QTest::newRow("silent FTDI, no option") << adapter_at_500k(W::Silent, "FTDI") << false << "no-device"
                                                << 115200 << "" << once << "\nPort: %1";
        QTest::newRow("garbage FTDI, no option") << adapter_at_500k(W::Garbage, "FTDI") << false << "module"
                                                 << 500000 << "lnk-can" << both << "\nPort: %1 (500k baud)";
        // A known answer is never retried; nothing attached is asked twice
        // and stays "No device detected", the port row telling the speed.
        QTest::newRow("known at 115200") << port_with("KWZgauge 2.1") << true << "module" << 115200
                                         << "kwz-cangauge" << once << "\nPort: %1";
        QTest::newRow("nothing attached") << silent_port() << true << "no-device" << 500000 << "" << both
                                          << "\nPort: %1 (500k baud)";
    }

    void retry()
    {
        QFETCH(sim::Port, port);
        QFETCH(bool, retry500k);
        QFETCH(QString, outcome);
        QFETCH(int, baud);
        QFETCH(QString, model);
        QFETCH(QStringList, queries);
        QFETCH(QString, portRow);

        BenchRig rig({simulated(port)});
        ProbeOptions options;
        options.retry500k = retry500k;
        const QList<PortReport> reports = scan(rig.entries(), options);
        QCOMPARE(reports.size(), 1);
        const PortReport& r = reports.first();
        QCOMPARE(QString::fromLatin1(outcome_name(r.outcome)), outcome);
        QCOMPARE(r.baud, baud);
        QCOMPARE(r.module ? r.module->model : QString(), model);
        QCOMPARE(signature_queries(rig), queries);
        QCOMPARE(describe_report(r).first().text, portRow.arg(rig.entries().first().name));
        if (r.module && r.module->model == QLatin1String("lnk-can")) {
            QCOMPARE(r.module->kind, quint8(KIND_LNK_CAN));
            QCOMPARE(r.module->firmwareVersion, std::optional<QString>(QStringLiteral("2.3")));
            QCOMPARE(r.can.size(), 1);
        }
    }

    // probe_port itself takes the option, for a caller without a runner.
    void probe_port_takes_the_option()
    {
        BenchRig rig({simulated(adapter_at_500k(sim::WrongSpeed::Silent, "Prolific"))});
        ProbeOptions options;
        options.retry500k = true;
        const PortReport r = probe_port(rig.entries().first(), {}, nullptr, options);
        QCOMPARE(r.outcome, ScanOutcome::Module);
        QCOMPARE(r.baud, 500000);
    }
};

QTEST_GUILESS_MAIN(TestRetry500k)
#include "tst_retry_500k.moc"
