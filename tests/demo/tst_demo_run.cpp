// sondex-demo end to end, offscreen: it starts, scans its bench through the
// real window and scan code, shows the bench's rows, and saves its pictures.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct DemoRun {
    int exitCode = -1;
    QStringList out;
    QString err;
};

DemoRun run_demo(const QStringList& args)
{
    DemoRun r;
    QProcess p;
    p.start(QStringLiteral(SONDEX_DEMO_PATH), args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The shipped demo bench as a user sees it after a scan: every port with its
// own name, the FTDI adapter found on the retry at 500000 baud, the empty
// port's message, and each button named for its module.
const QStringList DEMO_ROWS = {
    "Port: KB3",
    "KB3",
    "CAN ID 00: KB3/Max/Plus",
    "CAN ID 03: Vln/CAN-THM+",
    "  [Actions for Vln/CAN-THM+: Upgrade firmware; Change CAN ID]",
    "CAN ID 04: Orbo CAN-THM+",
    "  [Actions for Orbo CAN-THM+: Upgrade firmware; Change CAN ID]",
    "CAN ID 05: Ultrasentry",
    "  [Actions for Ultrasentry: Upgrade firmware; Disable pressure compensation]",
    "CAN ID 08: CAN-QX (Bootloader)",
    "  [Actions for CAN-QX (Bootloader): Upgrade firmware]",
    "Port: KB2",
    "KB2",
    "CAN ID 00: KB2/nK/nKM",
    "CAN ID 02: Vln/CAN-THM+",
    "  [Actions for Vln/CAN-THM+: Upgrade firmware; Change CAN ID]",
    "CAN ID 06: CAN-QX",
    "  [Actions for CAN-QX: Upgrade firmware; Change CAN ID]",
    "Port: LNK-CAN (500k baud)",
    "LNK-CAN",
    "  [Actions for LNK-CAN: Change to 115200 baud]",
    "CAN ID 01: LNK-CAN",
    "CAN ID 06: Vln/CAN-THM+",
    "  [Actions for Vln/CAN-THM+: Upgrade firmware; Change CAN ID]",
    "Port: PicoVln",
    "PicoVln",
    "  [Actions for PicoVln: Upgrade firmware; Change CAN ID]",
    "Port: ttyS-empty",
    "No device detected",
};

}  // namespace

class TestDemoRun : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void scans_the_demo_bench_and_saves_its_pictures()
    {
        const QString shots = dir.filePath(QStringLiteral("shots"));
        const DemoRun r = run_demo({QStringLiteral("--print-rows"), QStringLiteral("--screenshots"), shots});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));

        const QString scanShot = shots + QStringLiteral("/sondex-scan.png");
        const QString menuShot = shots + QStringLiteral("/sondex-menu.png");
        const QStringList expected = DEMO_ROWS + QStringList{"Screenshot: " + scanShot, "Screenshot: " + menuShot};
        QCOMPARE(r.out, expected);

        const QImage scan(scanShot), menu(menuShot);
        QVERIFY(!scan.isNull());
        QVERIFY(!menu.isNull());
        // The window opened at 200 wide and was widened to its rows.
        QVERIFY2(scan.width() > 240, qPrintable(QString::number(scan.width())));
        QVERIFY(scan.height() >= 400);
        QVERIFY2(menu != scan, "the menu picture shows the open menu");
    }

    // The firmware update of the first row finds the stand-in loader beside
    // the demo, shows its progress and ends with the loader's success.
    void updates_firmware_with_the_stand_in_loader()
    {
        const QString shots = dir.filePath(QStringLiteral("firmware"));
        const DemoRun r = run_demo({QStringLiteral("--screenshots"), shots, QStringLiteral("--firmware"),
                                    QStringLiteral(DEMO_FIRMWARE)});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("Screenshot: ") + shots + QStringLiteral("/sondex-firmware.png")),
                 qPrintable(r.out.join(QLatin1Char('\n'))));
        QCOMPARE(r.out.last(), QStringLiteral("Firmware update: Firmware updated successfully"));
        QVERIFY(!QImage(shots + QStringLiteral("/sondex-firmware.png")).isNull());
    }

    void bench_argument_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("error");  // part of standard error

        QTemporaryDir* d = &dir;
        const QString broken = d->filePath(QStringLiteral("broken.json"));
        QFile f(broken);
        if (f.open(QIODevice::WriteOnly))
            f.write("{ \"ports\": [ { \"name\": \"A\", \"speed\": \"fast\" } ] }");
        f.close();
        const QString file = QStringLiteral(SIM_BENCH_DIR "/picovln.json");
        const QStringList pico{"Port: PicoVln", "PicoVln", "  [Actions for PicoVln: Upgrade firmware; Change CAN ID]"};

        QTest::newRow("shipped bench by name") << QStringList{"--print-rows", "picovln"} << 0 << pico << QString();
        QTest::newRow("bench file") << QStringList{"--print-rows", file} << 0 << pico << QString();
        QTest::newRow("no such bench") << QStringList{"--print-rows", "no-such-bench"} << 1 << QStringList()
                                       << QStringLiteral("sondex-demo: no bench file no-such-bench");
        QTest::newRow("bad bench file") << QStringList{"--print-rows", broken} << 1 << QStringList() << broken;
        QTest::newRow("two benches") << QStringList{"--print-rows", "picovln", "demo"} << 2 << QStringList()
                                     << QStringLiteral("Usage:");
    }

    void bench_argument()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, rows);
        QFETCH(QString, error);
        const DemoRun r = run_demo(args);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        if (exitCode == 0)
            QCOMPARE(r.out, rows);
        else
            QVERIFY2(r.err.contains(error) || r.out.join(QLatin1Char('\n')).contains(error), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestDemoRun)
#include "tst_demo_run.moc"
