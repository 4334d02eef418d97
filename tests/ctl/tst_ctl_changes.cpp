// sondexctl end to end against the simulated bench, with the stand-in
// tools on PATH: the bytes and pauses of the two configuration changes (the
// window's, from the configuration tests' own cases), unchanged modules,
// refusals, the five loader arguments, one port's modules one after another
// and ports at once, dry runs, the question, JSON Lines and the summary,
// and a stop while a loader runs.
#include "changerig.h"
#include "ctlrig.h"
#include "enginerig.h"

#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace ctltest;

namespace {

// A framed KB3 host with two Vln modules (CAN IDs 3 and 4) on its bus.
sim::Port two_vln_host()
{
    // The IDs passed to other_ids are those of the modules set one line above; the two lists have
    // to be changed together, as can_id_rescan does when it puts a single module on the bus.
    sim::Port p = enginetest::port_with("KB3 4.12", "KB3 Plus", "002");
    p.framed = true;
    p.modules = {enginetest::module(3, "Veltrinode 3.1.4", "Vln"), enginetest::module(4, "Veltrinode 3.1.4", "Vln")};
    enginetest::add_refusing_modules(p, enginetest::other_ids({3, 4}));
    return p;
}

// The bench's log after the scan: what sondexctl sent to change something.
std::vector<sim::LogEntry> after_scan(const std::vector<sim::LogEntry>& log, std::size_t port, int changeCommands)
{
    // Takes the entries of one port and keeps the last changeCommands of them, counting on the
    // change being the last thing sent there. With 10 entries and 3 commands it returns entries 7
    // to 9. With fewer entries than commands it returns nothing, as the iterator would otherwise
    // go before the beginning.
    std::vector<sim::LogEntry> mine;
    for (const sim::LogEntry& e : log)
        if (e.port == port)
            mine.push_back(e);
    if (static_cast<int>(mine.size()) < changeCommands)
        return {};
    return std::vector<sim::LogEntry>(mine.end() - changeCommands, mine.end());
}

// Whether anything but the scan's queries and reads reached the bench.
QStringList changes_sent(const std::vector<sim::LogEntry>& log)
{
    // An entry counts when it is exactly "I" or begins with "w " or "b "; the space keeps longer
    // words with the same first letter out. Ports are not told apart, so an empty list speaks for
    // the whole bench.
    QStringList sent;
    for (const sim::LogEntry& e : log) {
        const QString parsed = QString::fromStdString(e.parsed);
        if (parsed == QLatin1String("I") || parsed.startsWith(QLatin1String("w ")) || parsed.startsWith(QLatin1String("b ")))
            sent << parsed;
    }
    return sent;
}

// The space in the name is deliberate input for loaders_in_turn_and_at_once, which checks how the
// path arrives. The file is closed when f goes out of scope and is removed with dir, so the
// caller's dir has to outlive the run.
QString firmware_file(QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("fw 1.s19"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("S00600004844521B\n");
    return path;
}

}  // namespace

class TestCtlChanges : public QObject
{
    Q_OBJECT

private slots:
    // The same requests and pauses as the window's change of the same case.
    void bytes_and_pauses_data()
    {
        // A row carries just the index into pause_cases(), and the test looks the case up again.
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < changetest::pause_cases().size(); ++i)
            QTest::newRow(changetest::pause_cases()[i].name) << static_cast<int>(i);
    }
    void bytes_and_pauses()
    {
        QFETCH(int, index);
        const changetest::PauseCase& c = changetest::pause_cases()[static_cast<std::size_t>(index)];
        const sim::Port port = c.port();
        enginetest::BenchRig rig({enginetest::simulated(port)});
        const QString location = rig.entries().first().systemLocation;
        // The case's menu entry decides the command: this one text means the baud change, and any
        // other entry is run as pressure compensation on for CAN ID 5. A case of a third kind
        // would need its own branch here and in the expected bytes and text below.
        const bool baud = QLatin1String(c.entry) == QLatin1String("Change to 500000 baud");
        const QStringList args = baud ? QStringList{"baud", "500000", "--port", location, "--yes"}
                                      : QStringList{"pressure-comp", "on", "--port", location, "--can-id", "5", "--yes"};
        Tools tools;
        const CtlRun run = run_ctl(args, tools);
        QVERIFY2(run.exitCode == 0, run.out + run.err);
        // The port is the bench's only one, hence index 0. The number of commands comes from the
        // case and tells after_scan where the change begins.
        const std::vector<sim::LogEntry> change = after_scan(rig.bench().log(), 0, c.commands);
        const QString fault = changetest::pause_fault(c, change);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // 0x01 is the value for "on", matching the command given above. The framing follows the
        // simulated port, as it alters the bytes on the line.
        const QByteArray expected =
            baud ? changetest::baud_change_requests(6) : changetest::press_switch_requests(port.framed, 0x01);
        // The scan's bytes come first in what the port received, so only the end is compared. On a
        // failure the message shows a tail of the same length in hex.
        QVERIFY2(rig.received(0).endsWith(expected), rig.received(0).right(expected.size()).toHex(' ').constData());
        const QByteArray text = baud ? "ok: Baud rate successfully changed to 500000. Power cycle the device to activate."
                                     : "ok: Pressure compensation successfully enabled. Power cycle the device to activate.";
        QVERIFY2(run.out.contains(text), run.out.constData());
        QVERIFY(run.out.contains("Summary: 1 ok, 0 failed, 0 unchanged, 0 refused, 0 not started"));
        QVERIFY(tools.runs().isEmpty());
    }

    // Refusals and modules already as asked: nothing beyond the scan is sent.
    void refused_or_unchanged_data()
    {
        QTest::addColumn<int>("portKind");  // 0 adapter at 115200, 1 adapter at 500000, 2 host (pressure 0), 3 host (pressure 1)
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        // Unchanged modules give exit code 0 and refused ones 3. The arguments leave out --port
        // and --yes, which the test puts in.
        QTest::newRow("adapter at 500000: baud 500000 unchanged")
            << 1 << QStringList{"baud", "500000", "--retry-500k"} << 0 << "unchanged: already at 500000 baud";
        QTest::newRow("pressure on already: unchanged")
            << 3 << QStringList{"pressure-comp", "on", "--can-id", "5"} << 0 << "unchanged: pressure compensation is on already";
        QTest::newRow("Ultrasentry keeps its CAN ID")
            << 2 << QStringList{"can-id", "7", "--can-id", "5"} << 3 << "refused: an Ultrasentry keeps its CAN ID";
        QTest::newRow("adapter has no pressure compensation")
            << 0 << QStringList{"pressure-comp", "on"} << 3 << "refused: only an Ultrasentry on a CAN bus has pressure compensation";
        QTest::newRow("adapter has no firmware upgrade")
            << 0 << QStringList{"update", "FILE"} << 3 << "refused: its row offers no firmware upgrade";
        QTest::newRow("Ultrasentry changes no baud rate")
            << 2 << QStringList{"baud", "500000", "--can-id", "5"} << 3
            << "refused: only the USB-to-CAN adapter on a port changes its baud rate";
        // The empty last column makes the test look for its message on standard error, because
        // here no module is found that could get a result line.
        QTest::newRow("nobody at that CAN ID") << 2 << QStringList{"update", "FILE", "--can-id", "9"} << 3 << "";
    }
    void refused_or_unchanged()
    {
        QFETCH(int, portKind);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        changetest::Adapter adapter;
        // Kinds 0 and 1 use the adapter and kinds 2 and 3 the host, and the odd kind of each pair
        // has the setting already in place. Kind 3, for example, leaves adapter unused and builds
        // a host with pressComp 0x01.
        adapter.fast = portKind == 1;
        changetest::Host host;
        host.pressComp = portKind == 3 ? 0x01 : 0x00;
        const sim::Port port = portKind <= 1 ? changetest::adapter_port(adapter) : changetest::host_port(host);
        enginetest::BenchRig rig({enginetest::simulated(port)});
        QTemporaryDir dir;
        const QString file = firmware_file(dir);
        // The target's --port goes before its --can-id.
        QStringList full = args.mid(0, 2);
        // Done before the port's location is added, so the replacement cannot touch that path.
        // {"can-id", "7", "--can-id", "5"} ends up as can-id 7 --port LOCATION --can-id 5 --yes.
        full.replaceInStrings(QStringLiteral("FILE"), file);
        full << "--port" << rig.entries().first().systemLocation << args.mid(2) << "--yes";
        PortEntry entry = rig.entries().first();
        Tools tools;
        const CtlRun run = run_ctl(full, tools);
        QVERIFY2(run.exitCode == exitCode, run.out + run.err);
        if (!line.isEmpty())
            QVERIFY2(run.out.contains(line.toUtf8()), run.out.constData());
        else
            QVERIFY2(run.err.contains("no module answers at CAN ID 9"), run.err.constData());
        // The scan itself does reach the bench, so the log is not empty; it just may not hold a
        // change.
        QCOMPARE(changes_sent(rig.bench().log()), QStringList());
        QVERIFY(tools.runs().isEmpty());
    }

    // Four modules on two ports: each loader gets the five arguments; on one
    // port one runs after the other, the two ports run at once.
    void loaders_in_turn_and_at_once()
    {
        enginetest::BenchRig rig({enginetest::simulated(two_vln_host()), enginetest::simulated(two_vln_host())});
        QTemporaryDir dir;
        const QString file = firmware_file(dir);
        const QString a = rig.entries()[0].systemLocation, b = rig.entries()[1].systemLocation;
        Tools tools;
        // The steps between the outputs give each run a length, without which the times compared
        // below could not show an overlap.
        tools.set(QStringLiteral("o0\\n|s300|o50\\n|s300|o100\\n"));
        const CtlRun run = run_ctl({"update", file, "--model", "vln", "--port", a, "--port", b, "--yes"}, tools);
        QVERIFY2(run.exitCode == 0, run.out + run.err);
        QVERIFY2(run.out.contains("Summary: 4 ok, 0 failed, 0 unchanged, 0 refused, 0 not started"), run.out.constData());
        const QList<ToolRunSeen> runs = tools.runs();
        QCOMPARE(runs.size(), 4);
        QList<ToolRunSeen> onA, onB;
        for (const ToolRunSeen& r : runs) {
            // A process group of its own keeps a Ctrl+C meant for sondexctl away from the loader;
            // stop_while_a_loader_runs depends on this.
            QVERIFY(r.ownGroup);
            // This has to hold before the times are compared: a run without an end line has endMs
            // 0, which would pass the "no overlap" check below.
            QVERIFY(r.endMs > 0);
            // The file's path holds a space: it still comes as one argument.
            QCOMPARE(r.arguments.size(), 6);
            // The list read back has six entries for the five values, as the path shows up in two
            // pieces. Entries 3 and 4 are joined with a space to get "fw 1.s19" back, which fits a
            // path with exactly one space.
            const QStringList args{r.arguments[0], r.arguments[1], r.arguments[2],
                                   r.arguments[3] + " " + r.arguments[4], r.arguments[5]};
            QVERIFY(args[0] == a || args[0] == b);
            QCOMPARE(args[1], QStringLiteral("115200"));
            QVERIFY(args[2] == "3" || args[2] == "4");
            QCOMPARE(args[3], file);
            QCOMPARE(args[4], QStringLiteral("1"));
            (args[0] == a ? onA : onB) << r;
        }
        QCOMPARE(onA.size(), 2);
        QCOMPARE(onB.size(), 2);
        for (const QList<ToolRunSeen>& port : {onA, onB}) {
            // runs() is in order of start, so port[0] is the earlier loader of its port. Equal
            // times are allowed, since the clock counts whole milliseconds. The next line also
            // pins the order of the modules: ID 3, then ID 4.
            QVERIFY2(port[0].endMs <= port[1].startMs, "one port's loaders overlap");
            QCOMPARE(QStringList({port[0].arguments[2], port[1].arguments[2]}), QStringList({"3", "4"}));
        }
        // Two spans overlap when each starts before the other ends. With A from 0 to 600 and B
        // from 50 to 650 both comparisons hold; with B starting at 700 the second one, 700 < 600,
        // fails.
        QVERIFY2(onA[0].startMs < onB[0].endMs && onB[0].startMs < onA[0].endMs, "the two ports ran one after the other");
    }

    void dry_run_starts_no_tool()
    {
        enginetest::BenchRig rig({enginetest::simulated(two_vln_host())});
        QTemporaryDir dir;
        const QString file = firmware_file(dir);
        Tools tools;
        // There is no --yes and no terminal here, yet the run ends with 0: a dry run does not ask.
        const CtlRun run = run_ctl({"update", file, "--port", rig.entries()[0].systemLocation, "--can-id", "3",
                                    "--dry-run", "--json"},
                                   tools);
        QVERIFY2(run.exitCode == 0, run.out + run.err);
        QVERIFY(tools.runs().isEmpty());
        const QList<QJsonObject> events = json_lines(run.out);
        // One begin, one result for the single module and one summary; a dry run reports no start
        // or progress.
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[0]["event"].toString(), QStringLiteral("begin"));
        QCOMPARE(events[0]["dry_run"].toBool(), true);
        QCOMPARE(events[1]["result"].toString(), QStringLiteral("not-started"));
        QCOMPARE(events[1]["error"].toString(), QStringLiteral("dry-run"));
        QCOMPARE(events[2]["not_started"].toInt(), 1);
        QCOMPARE(changes_sent(rig.bench().log()), QStringList());
    }

    // Without --yes and without a terminal nothing is done; on a terminal
    // the one question comes there, never on standard output.
    void asked_or_refused()
    {
        enginetest::BenchRig rig({enginetest::simulated(two_vln_host())});
        QTemporaryDir dir;
        const QString file = firmware_file(dir);
        const QString port = rig.entries()[0].systemLocation;
        // Each --can-id needs its own --port before it, so two modules on one port name the port
        // twice.
        const QStringList args{"update", file, "--port", port, "--can-id", "3", "--port", port, "--can-id", "4"};
        Tools tools;
        const CtlRun unasked = run_ctl(args, tools);
        // The same exit code as for a question answered with no, below.
        QCOMPARE(unasked.exitCode, 2);
        QVERIFY2(unasked.err.contains("no terminal to ask on: give --yes"), unasked.err.constData());
        QVERIFY(tools.runs().isEmpty());

        QByteArray asked;
        const CtlRun no = run_on_terminal(args, tools, "n\n", asked);
        QCOMPARE(no.exitCode, 2);
        QVERIFY2(asked.contains("Upgrade 2 modules with " + file.toUtf8() + "?"), asked.constData());
        // The question lists the modules with the CAN ID padded to two digits, though it is given
        // as 3 on the command line.
        QVERIFY(asked.contains(" CAN ID 03 Vln/CAN-THM+"));
        QVERIFY(!no.out.contains("[y/N]"));
        QVERIFY(tools.runs().isEmpty());

        // Emptied so that the first question cannot be mistaken for the second.
        asked.clear();
        const CtlRun yes = run_on_terminal(args, tools, "y\n", asked);
        // Standard error goes to the terminal in this kind of run, so asked takes its place in the
        // failure message.
        QVERIFY2(yes.exitCode == 0, yes.out + asked);
        QVERIFY(!yes.out.contains("[y/N]"));
        // The Tools object counts over all three runs of sondexctl. The first two started nothing,
        // so both loaders belong to this one.
        QCOMPARE(tools.runs().size(), 2);
    }

    // JSON Lines: begin first, then per module start, progress and done
    // with the scan's module object, last the summary.
    void json_events()
    {
        enginetest::BenchRig rig({enginetest::simulated(two_vln_host())});
        QTemporaryDir dir;
        const QString file = firmware_file(dir);
        Tools tools;
        tools.set(QStringLiteral("o0\\n|s100|o40\\n|s100|o100\\n"), QStringLiteral("3"));
        const QString port = rig.entries()[0].systemLocation;
        const CtlRun run = run_ctl({"update", file, "--port", port, "--can-id", "4", "--json", "--yes"}, tools);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.startsWith("{\"event\":\"begin\","));
        const QList<QJsonObject> events = json_lines(run.out);
        QStringList kinds;
        for (const QJsonObject& e : events)
            kinds << e["event"].toString();
        // The script prints 0, 40 and 100, yet two progress events are expected: the leading 0
        // brings none.
        QCOMPARE(kinds, QStringList({"begin", "start", "progress", "progress", "done", "summary"}));
        QCOMPARE(events[0]["format"].toInt(), 1);
        QVERIFY(!events[0]["version"].toString().isEmpty());
        // Events 1 to 4 are those about the module, from start to done. Module 3 sits on the same
        // port, so the ID also shows that --can-id picked the right one.
        for (int i = 1; i <= 4; ++i) {
            QCOMPARE(events[i]["action"].toString(), QStringLiteral("upgrade-firmware"));
            QCOMPARE(events[i]["port"].toObject()["location"].toString(), port);
            QCOMPARE(events[i]["module"].toObject()["id"].toInt(), 4);
            QCOMPARE(events[i]["module"].toObject()["model"].toString(), QStringLiteral("vln"));
            // The times have to parse as ISO dates with milliseconds, and the Z at the end marks
            // them as UTC.
            QVERIFY(QDateTime::fromString(events[i]["time"].toString(), Qt::ISODateWithMs).isValid());
            QVERIFY(events[i]["time"].toString().endsWith('Z'));
        }
        QCOMPARE(events[2]["percent"].toInt(), 40);
        QCOMPARE(events[3]["percent"].toInt(), 100);
        QCOMPARE(events[4]["result"].toString(), QStringLiteral("failed"));
        QCOMPARE(events[4]["exit_code"].toInt(), 3);
        QCOMPARE(events[4]["error"].toString(), QStringLiteral("tool-failed"));
        QCOMPARE(events[4]["text"].toString(), QStringLiteral("Error in updating firmware 3"));
        QCOMPARE(events[5]["failed"].toInt(), 1);
        QCOMPARE(events[5]["ok"].toInt(), 0);
    }

    // Ctrl+C while the first of two loaders runs: the loader is not hit,
    // runs to its end, the second is not started; 128 + SIGINT.
    void stop_while_a_loader_runs()
    {
        enginetest::BenchRig rig({enginetest::simulated(two_vln_host())});
        QTemporaryDir dir;
        const QString file = firmware_file(dir);
        Tools tools;
        // The "w" step holds the loader between 10 and 100 percent until open_gate() creates the
        // file, so the signal falls within the run however fast the machine is.
        tools.set(QStringLiteral("o10\\n|w") + tools.gate() + QStringLiteral("|o100\\n"));
        Running ctl({"update", file, "--model", "vln", "--port", rig.entries()[0].systemLocation, "--yes"}, tools);
        QVERIFY(ctl.wait_for("Upgrade firmware with"));
        // The stop comes while the loader runs: once it has started.
        QTRY_COMPARE(tools.runs().size(), 1);
        ctl.signal_group(SIGINT);
        // Gives sondexctl time to react to the signal. Afterwards there must still be one run
        // without an end: the first loader was not stopped and the second was not started.
        QTest::qWait(300);
        QCOMPARE(tools.runs().size(), 1);
        QCOMPARE(tools.runs()[0].endMs, 0);
        tools.open_gate();
        // The gate has to be open before this, as sondexctl waits for its running loader and would
        // otherwise not end in time.
        QCOMPARE(ctl.finish(), 128 + SIGINT);
        QCOMPARE(tools.runs().size(), 1);
        QVERIFY(tools.runs()[0].endMs > 0);
        QVERIFY2(ctl.out.contains("CAN ID 03 Vln/CAN-THM+: ok: Firmware updated successfully"), ctl.out.constData());
        QVERIFY(ctl.out.contains("CAN ID 04 Vln/CAN-THM+: not-started"));
        QVERIFY(ctl.out.contains("Summary: 1 ok, 0 failed, 0 unchanged, 0 refused, 1 not started"));
    }

    // A second signal ends sondexctl at once and names the loader it leaves.
    void second_signal_exits_at_once()
    {
        enginetest::BenchRig rig({enginetest::simulated(two_vln_host())});
        QTemporaryDir dir;
        const QString file = firmware_file(dir);
        Tools tools;
        // With nothing but the wait, the loader cannot end by itself before both signals are sent.
        tools.set(QStringLiteral("w") + tools.gate());
        Running ctl({"update", file, "--port", rig.entries()[0].systemLocation, "--can-id", "3", "--yes"}, tools);
        QVERIFY(ctl.wait_for("Upgrade firmware with"));
        QTRY_COMPARE(tools.runs().size(), 1);
        ctl.signal_group(SIGTERM);
        // Signals of the same number do not queue: a second SIGTERM sent while the first is still
        // pending would merge with it. The pause lets the first one be handled.
        QTest::qWait(200);
        ctl.signal_group(SIGTERM);
        // The gate is still closed, so an end within 5 seconds means that sondexctl did not wait
        // for the loader.
        QCOMPARE(ctl.finish(5000), 128 + SIGTERM);
        const QByteArray pid = QByteArray::number(tools.runs()[0].pid);
        QVERIFY2(ctl.err.contains("still running: vlnload pid " + pid), ctl.err.constData());
        // Signal 0 sends nothing and just checks that the process exists, so the loader has
        // outlived sondexctl.
        QVERIFY(::kill(static_cast<pid_t>(tools.runs()[0].pid), 0) == 0);
        // Lets the loader that was left behind finish, as nobody else will end it.
        tools.open_gate();
    }

    void unreadable_file_opens_no_port()
    {
        enginetest::BenchRig rig({enginetest::simulated(two_vln_host())});
        Tools tools;
        const CtlRun run =
            run_ctl({"update", "/nonexistent/fw.s19", "--port", rig.entries()[0].systemLocation, "--yes"}, tools);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("cannot read the firmware file /nonexistent/fw.s19"), run.err.constData());
        // An empty log means that not even the scan's queries were sent: the file is checked
        // before a port is used.
        QVERIFY(rig.bench().log().empty());
    }

    // After vlnident, sondexctl's own rescan tells whether the module
    // answers at its new ID. The stand-in changes nothing; to let the
    // module "move", the test points the port's link at a second bench
    // port whose bus has it at the new ID while the tool runs.
    void can_id_rescan_data()
    {
        QTest::addColumn<bool>("moves");
        QTest::newRow("found at the new ID") << true;
        QTest::newRow("not found at the new ID") << false;
    }
    void can_id_rescan()
    {
        QFETCH(bool, moves);
        sim::Port at3 = two_vln_host(), at7 = two_vln_host();
        at3.modules = {enginetest::module(3, "Veltrinode 3.1.4", "Vln")};
        enginetest::add_refusing_modules(at3, enginetest::other_ids({3}));
        at7.modules = {enginetest::module(7, "Veltrinode 3.1.4", "Vln")};
        enginetest::add_refusing_modules(at7, enginetest::other_ids({7}));
        enginetest::BenchRig rig({enginetest::simulated(at3), enginetest::simulated(at7)});
        QTemporaryDir dir;
        // sondexctl is given this link in place of the port itself, so the test can swap the port
        // behind an unchanged name.
        const QString link = dir.filePath(QStringLiteral("ttyKB3"));
        QVERIFY(QFile::link(rig.entries()[0].systemLocation, link));
        Tools tools;
        tools.set(QStringLiteral("w") + tools.gate());
        Running ctl({"can-id", "7", "--port", link, "--can-id", "3", "--yes"}, tools);
        QVERIFY(ctl.wait_for("Change CAN ID to 7"));
        // Once the tool runs, the first scan is over and has found module 3. Moving the link
        // earlier could make that scan see the wrong bus.
        QTRY_COMPARE(tools.runs().size(), 1);
        if (moves) {
            // QFile::link does not replace an existing file, so the old link goes first. Both
            // steps must be done before the gate opens, as the rescan follows the tool's end.
            QVERIFY(QFile::remove(link));
            QVERIFY(QFile::link(rig.entries()[1].systemLocation, link));
        }
        tools.open_gate();
        // The tool ends with 0 in both rows; the rescan alone decides between success and failure.
        QCOMPARE(ctl.finish(), moves ? 0 : 1);
        // The tool gets the link as it was typed, not the port it points to, followed by the rate,
        // the old ID and the new ID.
        QCOMPARE(tools.runs()[0].arguments, QStringList({link, "115200", "3", "7", "1"}));
        const QByteArray text = moves ? "ok: CAN ID changed successfully. The rescan finds Vln/CAN-THM+ at CAN ID 7."
                                      : "failed: CAN ID changed successfully. The rescan finds no module at CAN ID 7.";
        QVERIFY2(ctl.out.contains(text), ctl.out.constData());
    }

    // A port that another program holds (its lock file) is not touched.
    void port_held_by_another_program()
    {
        enginetest::BenchRig rig({enginetest::simulated(changetest::adapter_port(changetest::Adapter{}))});
        QSerialPort holder;
        holder.setPortName(rig.entries()[0].systemLocation);
        // The port has to stay open until run_ctl returns; closed earlier, it would be free for
        // sondexctl to scan.
        QVERIFY(holder.open(QIODevice::ReadWrite));
        Tools tools;
        const CtlRun run = run_ctl({"baud", "500000", "--port", rig.entries()[0].systemLocation, "--yes", "--json"}, tools);
        holder.close();
        QCOMPARE(run.exitCode, 1);
        const QList<QJsonObject> events = json_lines(run.out);
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[1]["result"].toString(), QStringLiteral("failed"));
        // The error comes as the module's result between begin and summary, and the exit code is
        // 1, not the 2 of a command line that cannot be carried out.
        QCOMPARE(events[1]["error"].toString(), QStringLiteral("scan-failed"));
        QVERIFY2(events[1]["text"].toString().contains("Port in use by another program"), run.out.constData());
        QVERIFY(rig.bench().log().empty());
    }

    // can-id takes one module: a model that matches two is refused.
    void can_id_takes_one_module()
    {
        enginetest::BenchRig rig({enginetest::simulated(two_vln_host())});
        Tools tools;
        // The port is named twice without a CAN ID, which makes two targets. The run ends with 2
        // and starts no tool.
        const CtlRun run = run_ctl({"can-id", "7", "--port", rig.entries()[0].systemLocation, "--port",
                                    rig.entries()[0].systemLocation, "--yes"},
                                   tools);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(tools.runs().isEmpty());
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The .moc file has to be included
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCtlChanges)
#include "tst_ctl_changes.moc"
