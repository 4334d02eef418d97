// sondex-demo end to end, offscreen: it starts, scans its bench through the
// real window and scan code, shows the bench's rows, and saves its pictures.
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The result of one demo run. With exitCode at -1 the process did not start, did not end in time
// or crashed; out, raw and err stay empty in the first two cases.
struct DemoRun {
    int exitCode = -1;
    // Standard output as UTF-8, split into lines with the blank ones dropped, so last() is the
    // last line with text.
    QStringList out;
    QByteArray raw;  // standard output as it came
    QString err;
};

// Runs the demo program to its end and collects its exit code and both output streams. It blocks
// for up to two minutes; the tests turn a failure into a message by checking exitCode first.
DemoRun run_demo(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment())
{
    DemoRun r;
    QProcess p;
    // A default env counts as empty, and the process then inherits the test's own environment. A
    // caller that passes one replaces the whole environment, not just single variables.
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(QStringLiteral(SONDEX_DEMO_PATH), args);
    // Also false when the program could not be started, so a wrong path ends here as well and not
    // only a hang.
    if (!p.waitForFinished(120000)) {
        p.kill();
        // Waits for the killed process to go, because QProcess warns when it is destroyed while
        // its process still runs.
        p.waitForFinished();
        return r;
    }
    // exitCode() means nothing after a crash, so a crash is mapped to -1, which no test expects.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Kept beside out because the split loses the blank lines, which the console text needs for an
    // exact comparison.
    r.raw = p.readAllStandardOutput();
    r.out = QString::fromUtf8(r.raw).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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

// The same bench from --console: the rows with their tooltips and menus.
const char DEMO_TEXT[] =
    "Port: KB3\n"
    "    KB3 Plus controller Veltrinode\n"
    "  KB3\n"
    "    KB3 Plus, firmware 4.12, 24 I/O\n"
    "  CAN ID 00: KB3/Max/Plus\n"
    "    KB3 Plus controller, CAN host, 24 I/O\n"
    "  CAN ID 03: Vln/CAN-THM+ [Upgrade firmware, Change CAN ID]\n"
    "    Vln I/O extension, 8 in 8 out\n"
    "  CAN ID 04: Orbo CAN-THM+ [Upgrade firmware, Change CAN ID]\n"
    "    Orbo CAN-THM+ thermocouple module\n"
    "  CAN ID 05: Ultrasentry [Upgrade firmware, Disable pressure compensation]\n"
    "    Ultrasentry ultrasonic level sensor\n"
    "  CAN ID 08: CAN-QX (Bootloader) [Upgrade firmware]\n"
    "    CAN-QX boot loader, waiting for firmware\n"
    "\n"
    "Port: KB2\n"
    "    KB2 controller Veltrinode\n"
    "  KB2\n"
    "    KB2/nK, firmware 3.07\n"
    "  CAN ID 00: KB2/nK/nKM\n"
    "    KB2 controller, CAN host\n"
    "  CAN ID 02: Vln/CAN-THM+ [Upgrade firmware, Change CAN ID]\n"
    "    Vln I/O extension, 4 in 4 out\n"
    "  CAN ID 06: CAN-QX [Upgrade firmware, Change CAN ID]\n"
    "    CAN-QX counter module\n"
    "\n"
    "Port: LNK-CAN (500k baud)\n"
    "    USB Serial Converter FTDI\n"
    "  LNK-CAN [Change to 115200 baud]\n"
    "    LNK-CAN USB to CAN adapter 2.3\n"
    "  CAN ID 01: LNK-CAN\n"
    "    LNK-CAN USB to CAN adapter\n"
    "  CAN ID 06: Vln/CAN-THM+ [Upgrade firmware, Change CAN ID]\n"
    "    Vln I/O extension, 8 in 8 out\n"
    "\n"
    "Port: PicoVln\n"
    "    PicoVln Veltrinode\n"
    "  PicoVln [Upgrade firmware, Change CAN ID]\n"
    "    PicoVln, 4 in 2 out\n"
    "\n"
    "Port: ttyS-empty\n"
    "    Communications Port \n"
    "  No device detected\n";

// The same bench as JSON, port by port.
struct DemoPort {
    // The first five fields down to result are compared for each port; those from module on only
    // where a module is expected.
    const char* name;
    const char* manufacturer;
    int baud;            // 0: null
    const char* result;
    const char* module;  // nullptr: none
    // Compared with the module's "kind" number in the JSON.
    int kind;
    bool framed;
    // Labels of the module's own actions, in the order the JSON lists them.
    QStringList actions;
    // Ids of the "can" rows in their JSON order; an empty list demands that there are none.
    QList<int> canIds;
};

// Compared by index, so the order here must be the order of the ports in the output. The third
// entry, for example, demands 500000 baud, kind 5, one action and the CAN ids 1 and 6, in that
// order.
const DemoPort DEMO_PORTS[] = {
    {"KB3", "Veltrinode", 115200, "module", "KB3", 0, true, {}, {0, 3, 4, 5, 8}},
    {"KB2", "Veltrinode", 115200, "module", "KB2", 0, false, {}, {0, 2, 6}},
    {"LNK-CAN", "FTDI", 500000, "module", "LNK-CAN", 5, true, {"Change to 115200 baud"}, {1, 6}},
    {"PicoVln", "Veltrinode", 115200, "module", "PicoVln", 2, false, {"Upgrade firmware", "Change CAN ID"}, {}},
    {"ttyS-empty", "", 0, "no-device", nullptr, 0, false, {}, {}},  // no module: no baud
};

}  // namespace

// Each test starts demo processes of its own and looks only at their output, exit code and files.
// The tests share nothing but the temporary folder, where each uses its own names (shots,
// firmware, broken.json), so they do not depend on their order.
class TestDemoRun : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // Runs one scan with both the rows printed and the pictures saved, then checks the order of
    // the output lines and that the three pictures differ where they should.
    void scans_the_demo_bench_and_saves_its_pictures()
    {
        // Nothing here creates this folder, so the run itself has to make it for the pictures to
        // load below.
        const QString shots = dir.filePath(QStringLiteral("shots"));
        const DemoRun r = run_demo({QStringLiteral("--print-rows"), QStringLiteral("--screenshots"), shots});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));

        const QString startShot = shots + QStringLiteral("/sondex-start.png");
        const QString scanShot = shots + QStringLiteral("/sondex-scan.png");
        const QString menuShot = shots + QStringLiteral("/sondex-menu.png");
        // The order is part of the check: the first picture is reported before any row, the other
        // two after the last row.
        const QStringList expected = QStringList{"Screenshot: " + startShot} + DEMO_ROWS +
                                     QStringList{"Screenshot: " + scanShot, "Screenshot: " + menuShot};
        // Compares the full list, so one extra, missing or swapped line on standard output fails
        // the test.
        QCOMPARE(r.out, expected);

        // QImage is null when a file is missing or cannot be decoded, so the three checks below
        // cover both.
        const QImage start(startShot), scan(scanShot), menu(menuShot);
        QVERIFY(!start.isNull());
        QVERIFY(!scan.isNull());
        QVERIFY(!menu.isNull());
        QVERIFY2(start != scan, "the first picture is of the window before the scan");
        // The window opened at 200 wide and was widened to its rows.
        QVERIFY2(scan.width() > 240, qPrintable(QString::number(scan.width())));
        // A lower bound only, as the exact size depends on fonts and style.
        QVERIFY(scan.height() >= 400);
        QVERIFY2(menu != scan, "the menu picture shows the open menu");
    }

    // The firmware update of the first row finds the stand-in loader beside
    // the demo, shows its progress and ends with the loader's success.
    void updates_firmware_with_the_stand_in_loader()
    {
        // A folder apart from the other test's, so that a picture left by that run cannot satisfy
        // the checks here.
        const QString shots = dir.filePath(QStringLiteral("firmware"));
        const DemoRun r = run_demo({QStringLiteral("--screenshots"), shots, QStringLiteral("--firmware"),
                                    QStringLiteral(DEMO_FIRMWARE)});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // contains() on a string list matches a whole line, not a part of one, so path and prefix
        // must both be exact.
        QVERIFY2(r.out.contains(QStringLiteral("Screenshot: ") + shots + QStringLiteral("/sondex-firmware.png")),
                 qPrintable(r.out.join(QLatin1Char('\n'))));
        // The singular "Firmware update:" reports the single update; the batch below reports with
        // the plural "Firmware updates:".
        QVERIFY2(r.out.contains(QStringLiteral("Firmware update: Firmware updated successfully")),
                 qPrintable(r.out.join(QLatin1Char('\n'))));
        // Then the three Vln/CAN-THM+ of the bench in one go.
        QVERIFY2(r.out.contains(QStringLiteral("Screenshot: ") + shots + QStringLiteral("/sondex-batch.png")),
                 qPrintable(r.out.join(QLatin1Char('\n'))));
        // The batch result must be the very last line, so nothing may be printed after it.
        QCOMPARE(r.out.last(), QStringLiteral("Firmware updates: Firmware updated successfully"));
        QVERIFY(!QImage(shots + QStringLiteral("/sondex-batch.png")).isNull());
        QVERIFY(!QImage(shots + QStringLiteral("/sondex-firmware.png")).isNull());
        // The file dialog opened where the demo's firmware file is.
        const QString demoDir = QFileInfo(QStringLiteral(SONDEX_DEMO_PATH)).absolutePath();
        // Again a whole-line match: the dialog's folder must be written just as absolutePath()
        // gives it, without a trailing slash.
        QVERIFY2(r.out.contains(QStringLiteral("File dialog: ") + demoDir), qPrintable(r.out.join(QLatin1Char('\n'))));
        QVERIFY(QFileInfo::exists(demoDir + QStringLiteral("/demo-firmware.s19")));
    }

    // Compares the complete standard output with DEMO_TEXT, including indents, blank lines and the
    // final newline.
    void console_text_shows_the_bench()
    {
        const DemoRun r = run_demo({QStringLiteral("--console")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Uses raw, since out has lost the blank lines that separate the ports.
        QCOMPARE(QString::fromUtf8(r.raw), QString::fromUtf8(DEMO_TEXT));
    }

    // The adapter on the FTDI port is found on the retry at 500000 baud.
    void console_json_shows_the_bench()
    {
        const DemoRun r = run_demo({QStringLiteral("--console"), QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QJsonParseError error;
        // Chaining before the error check is harmless: text that does not parse gives a null
        // document, from which object() and toArray() come out empty. The next check then reports
        // the parse error.
        const QJsonArray ports = QJsonDocument::fromJson(r.raw, &error).object()["ports"].toArray();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        // This must come before the loop: QCOMPARE leaves the test on a mismatch, which keeps the
        // index into DEMO_PORTS within its bounds.
        QCOMPARE(ports.size(), int(std::size(DEMO_PORTS)));
        for (int i = 0; i < ports.size(); ++i) {
            const QJsonObject p = ports[i].toObject();
            const DemoPort& e = DEMO_PORTS[i];
            QCOMPARE(p["name"].toString(), QString::fromLatin1(e.name));
            QCOMPARE(p["manufacturer"].toString(), QString::fromLatin1(e.manufacturer));
            // Only the prefix is fixed, because the system hands out the pty number anew on each
            // run.
            QVERIFY(p["location"].toString().startsWith(QLatin1String("/dev/pts/")));
            // Compared as JSON values, so that a 0 in the table demands a real null. A number 0 or
            // a missing key, which reads as undefined, would both fail.
            QCOMPARE(p["baud"], e.baud ? QJsonValue(e.baud) : QJsonValue(QJsonValue::Null));
            QCOMPARE(p["result"].toString(), QString::fromLatin1(e.result));
            // The port without a module has to say why in "error"; the remaining checks read the
            // module, so the loop goes on to the next port.
            if (!e.module) {
                QVERIFY(p["module"].isNull());
                QCOMPARE(p["error"].toString(), QStringLiteral("No device detected"));
                continue;
            }
            // The reverse of the case above: with a module, "error" must be present and null.
            QVERIFY(p["error"].isNull());
            const QJsonObject m = p["module"].toObject();
            QCOMPARE(m["name"].toString(), QString::fromLatin1(e.module));
            QCOMPARE(m["kind"].toInt(), e.kind);
            QCOMPARE(m["framed"].toBool(), e.framed);
            QStringList actions;
            for (const QJsonValue a : m["actions"].toArray())
                actions << a.toObject()["label"].toString();
            // Compares labels and order together; the LNK-CAN port, for example, must give exactly
            // "Change to 115200 baud".
            QCOMPARE(actions, e.actions);
            QList<int> ids;
            for (const QJsonValue c : m["can"].toArray())
                ids << c.toObject()["id"].toInt();
            QCOMPARE(ids, e.canIds);
        }
    }

    // Without a display: the window's runs say so in one line and exit 1,
    // the help and the console scan need none.
    void without_a_display_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");  // the start of standard output
        QTest::addColumn<QString>("err");  // all of standard error
        // The newline at the end belongs to the text, because standard error is compared whole and
        // not by lines.
        const QString noDisplay = QStringLiteral(
            "sondex-demo: the demo's window needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
            "sondex-demo --console scans the bench without one.\n");
        // The rows that demand exit code 1 leave out as QString(), which any output starts with,
        // so they check the code and standard error only.
        QTest::newRow("the window") << QStringList() << 1 << QString() << noDisplay;
        QTest::newRow("pictures") << QStringList{"--print-rows", "picovln"} << 1 << QString() << noDisplay;
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: " << QString();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "Usage: " << QString();
        // The console scan must get as far as printing the port while leaving standard error
        // empty.
        QTest::newRow("the console") << QStringList{"--console", "picovln"} << 0 << "Port: PicoVln" << QString();
    }
    void without_a_display()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // Starts from the system's environment and takes variables out, since run_demo replaces
        // the whole environment and the program may need the rest, such as its library paths.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM has to go too: a test run often sets it to offscreen, which lets Qt open
        // windows with no display at all.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        const DemoRun r = run_demo(args, env);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        // An exact comparison, so the help and console rows also prove that nothing is written to
        // standard error.
        QCOMPARE(r.err, err);
        QVERIFY2(QString::fromUtf8(r.raw).startsWith(out), r.raw.constData());
    }

    // Option combinations that contradict each other; the test below expects exit code 2 for each
    // row, unlike the 1 of a missing display.
    void console_options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("json without console") << QStringList{"--json"} << "sondex-demo: --json goes with --console";
        QTest::newRow("console with pictures") << QStringList{"--console", "--print-rows"}
                                               << "sondex-demo: --console shows no window";
    }
    void console_options()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const DemoRun r = run_demo(args);
        QCOMPARE(r.exitCode, 2);
        // Looks for a part only, which leaves room for further text around the message.
        QVERIFY2(r.err.contains(error), qPrintable(r.err));
    }

    // Rows for naming the bench on the command line: by shipped name, by file path, and three ways
    // to get it wrong. A bench that cannot be found or read ends with 1, a wrong number of
    // arguments with 2.
    void bench_argument_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("error");  // part of standard error

        QTemporaryDir* d = &dir;
        // Lives in the shared folder, which stays until the test object is destroyed, so the file
        // is still there when its row runs after this function has returned.
        const QString broken = d->filePath(QStringLiteral("broken.json"));
        QFile f(broken);
        if (f.open(QIODevice::WriteOnly))
            f.write("{ \"ports\": [ { \"name\": \"A\", \"speed\": \"fast\" } ] }");
        // Closing writes out the buffered text, which the demo, as another process, could not see
        // before.
        f.close();
        // The path to a bench file, where the row before gives the bare name picovln; both must
        // lead to the same rows.
        const QString file = QStringLiteral(SIM_BENCH_DIR "/picovln.json");
        const QStringList pico{"Port: PicoVln", "PicoVln", "  [Actions for PicoVln: Upgrade firmware; Change CAN ID]"};

        QTest::newRow("shipped bench by name") << QStringList{"--print-rows", "picovln"} << 0 << pico << QString();
        QTest::newRow("bench file") << QStringList{"--print-rows", file} << 0 << pico << QString();
        QTest::newRow("no such bench") << QStringList{"--print-rows", "no-such-bench"} << 1 << QStringList()
                                       << QStringLiteral("sondex-demo: no bench file no-such-bench");
        // The message must name the broken file by its path; its other wording is left open.
        QTest::newRow("bad bench file") << QStringList{"--print-rows", broken} << 1 << QStringList() << broken;
        QTest::newRow("two benches") << QStringList{"--print-rows", "picovln", "demo"} << 2 << QStringList()
                                     << QStringLiteral("Usage:");
    }

    // A row with exit code 0 is judged by its complete output, the others by their error text.
    void bench_argument()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, rows);
        QFETCH(QString, error);
        const DemoRun r = run_demo(args);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        // On failure the text may stand on either stream, so both are searched; out is joined
        // again because contains() on the list would match whole lines only.
        if (exitCode == 0)
            QCOMPARE(r.out, rows);
        else
            QVERIFY2(r.err.contains(error) || r.out.join(QLatin1Char('\n')).contains(error), qPrintable(r.err));
    }
};

// No GUI application is needed here: the windows belong to the demo process, and QImage loads and
// compares pictures without one.
QTEST_GUILESS_MAIN(TestDemoRun)
#include "tst_demo_run.moc"
