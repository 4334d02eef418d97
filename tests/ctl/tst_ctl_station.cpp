// sondexctl update --model --watch, the station, end to end: ports plugged
// in while it runs (links to simulated ptys, made and removed by the test),
// each module of the model updated once; a board plugged back in with the
// signature its update left behind is not updated again, one with another
// signature is; a stop ends it with 0.
#include "ctlrig.h"
#include "enginerig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace ctltest;

namespace {

sim::Port vln_host(const std::string& version)
{
    sim::Port p = enginetest::port_with("KB3 4.12", "KB3 Plus", "002");
    p.framed = true;
    p.modules = {enginetest::module(3, "Veltrinode " + version, "Vln")};
    enginetest::add_refusing_modules(p, enginetest::other_ids({3}));
    return p;
}

}  // namespace

class TestCtlStation : public QObject
{
    Q_OBJECT

private slots:
    void ports_plugged_in()
    {
        enginetest::BenchRig rig({enginetest::simulated(vln_host("3.1.4")), enginetest::simulated(vln_host("3.1.5"))});
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("fw.s19"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString a = dir.filePath(QStringLiteral("ttyA")), b = dir.filePath(QStringLiteral("ttyB"));
        Tools tools;
        tools.set(QStringLiteral("o0\\n|s200|o100\\n"));
        Running station({"update", file, "--model", "vln", "--watch", "--port", a, "--port", b, "--yes"}, tools);

        // A board comes: updated once, then probed again.
        QVERIFY(QFile::link(rig.entries()[0].systemLocation, a));
        QVERIFY2(station.wait_for("ok: Firmware updated successfully; it answers now: Veltrinode 3.1.4"),
                 station.out + station.err);
        // Plugged back in, with the signature its update left: done already.
        QTest::qWait(300);
        QVERIFY(QFile::remove(a));
        QTest::qWait(1500);
        QVERIFY(QFile::link(rig.entries()[0].systemLocation, a));
        QVERIFY2(station.wait_for("unchanged: updated by this station already"), station.out + station.err);
        // Another board, of another signature, on the other port.
        QVERIFY(QFile::link(rig.entries()[1].systemLocation, b));
        QVERIFY2(station.wait_for("ok: Firmware updated successfully; it answers now: Veltrinode 3.1.5"),
                 station.out + station.err);

        station.signal_group(SIGTERM);
        QCOMPARE(station.finish(), 0);
        QVERIFY2(station.out.contains("Summary: 2 ok, 0 failed, 1 unchanged, 0 refused, 0 not started"),
                 station.out.constData());
        const QList<ToolRunSeen> runs = tools.runs();
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs[0].arguments.value(0), a);
        QCOMPARE(runs[1].arguments.value(0), b);
    }

    // A stop while a board's update runs waits for it, then ends with 0.
    void stop_during_an_update()
    {
        enginetest::BenchRig rig({enginetest::simulated(vln_host("3.1.4"))});
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("fw.s19"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Tools tools;
        tools.set(QStringLiteral("w") + tools.gate());
        Running station({"update", file, "--model", "vln", "--watch", "--port", rig.entries()[0].systemLocation,
                         "--yes", "--json"},
                        tools);
        QVERIFY(station.wait_for("\"event\":\"start\""));
        // The stop comes during the update: once its loader has started.
        QTRY_COMPARE(tools.runs().size(), 1);
        station.signal_group(SIGINT);
        QTest::qWait(300);
        QCOMPARE(tools.runs().size(), 1);
        QCOMPARE(tools.runs()[0].endMs, 0);
        tools.open_gate();
        QCOMPARE(station.finish(), 0);
        const QList<QJsonObject> events = json_lines(station.out);
        QVERIFY(events.size() >= 4);
        QCOMPARE(events.last()["event"].toString(), QStringLiteral("summary"));
        QCOMPARE(events.last()["ok"].toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCtlStation)
#include "tst_ctl_station.moc"
