// The pieces under the tool actions: reading progress numbers out of the
// loader's output, the bounded tail of a tool's output and its reason line,
// finding a tool, the text for how a run ended, and the exit-code table of
// vlnaddr, and the queues of a run on many modules.
#include "batchrun.h"
#include "firmwaretarget.h"
#include "progressoutput.h"
#include "tooloutput.h"
#include "toolpath.h"
#include "toolrun.h"

#include "addrtool/exit_codes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <set>

// Both nested list types are carried in test-data columns, and addColumn and QFETCH need a type
// known to the meta-type system. The macro has to stand at global scope, ahead of the first use of
// the type as a column.
Q_DECLARE_METATYPE(QList<QByteArray>)
Q_DECLARE_METATYPE(QList<QList<int>>)

namespace {

#ifdef Q_OS_WIN
// Appended both to the files the find_tool test creates and to the path it expects, so that one
// set of rows serves both kinds of platform.
const QString EXE_SUFFIX = QStringLiteral(".exe");
#else
const QString EXE_SUFFIX;
#endif

// The reason callback handed to outcome_text(). It knows code 3 alone and answers an empty string
// for the rest, which is how a row such as exit code 7 gets to the tool's own words instead.
QString reason_for_three(int code)
{
    return code == 3 ? QStringLiteral("no module answered") : QString();
}

}  // namespace

// Qt Test calls each slot with a _data partner once per row of the table that the partner fills,
// and QFETCH picks the values up by column name, so the names and types must agree between the
// two. Several slots bear the name of the function they test. The slots share no members, so they
// can run alone or in another order.
class TestToolHelpers : public QObject
{
    Q_OBJECT

private slots:
    // One queue per port, in the order of each port's first module; a
    // queue keeps the order given.
    void port_queues_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QList<QList<int>>>("queues");
        QTest::newRow("none") << QStringList() << QList<QList<int>>();
        QTest::newRow("one port") << QStringList{"A", "A", "A"} << QList<QList<int>>{{0, 1, 2}};
        QTest::newRow("each its own") << QStringList{"A", "B", "C"} << QList<QList<int>>{{0}, {1}, {2}};
        // B is seen at 0 and 2, A at 1 and 4, C at 3, which gives {0, 2}, {1, 4}, {3}. The queues
        // follow the first indexes 0, 1, 3 and not the port names, or A would come first.
        QTest::newRow("mixed") << QStringList{"B", "A", "B", "C", "A"} << QList<QList<int>>{{0, 2}, {1, 4}, {3}};
        QTest::newRow("case counts") << QStringList{"a", "A"} << QList<QList<int>>{{0}, {1}};
    }

    void port_queues()
    {
        QFETCH(QStringList, ports);
        QFETCH(QList<QList<int>>, queues);
        // The leading :: is needed: inside the class the plain name finds this slot, which takes
        // no arguments, and hides the function under test.
        QCOMPARE(::port_queues(ports), queues);
    }

    // How the progress window, the question and the result name a module.
    void firmware_module_names()
    {
        device_stat onPort;
        onPort.port = QStringLiteral("ttyUSB0");
        // This value stands for the module on the port itself, so its name carries no CAN ID.
        // onBus is a copy that differs in nothing but the ID, which ties the extra text to that
        // field.
        onPort.canId = CAN_ID_PORT_MODULE;
        device_stat onBus = onPort;
        onBus.canId = 3;
        QCOMPARE(firmware_module(onPort, QStringLiteral("Vln")), QStringLiteral("Vln, on ttyUSB0"));
        QCOMPARE(firmware_module(onBus, QStringLiteral("Vln/CAN-THM+")), QStringLiteral("Vln/CAN-THM+, CAN ID 3, on ttyUSB0"));
        // With an empty type name the comma after it goes too, so the text starts at the CAN ID.
        QCOMPARE(firmware_module(onBus, QString()), QStringLiteral("CAN ID 3, on ttyUSB0"));
        QCOMPARE(firmware_target(onBus, QStringLiteral("Vln/CAN-THM+")),
                 QStringLiteral("Module: Vln/CAN-THM+, CAN ID 3, on ttyUSB0"));
    }

    // Each read is taken on its own: its last whole number 0..100 between
    // white space, or -1.
    void progress_output_data()
    {
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<int>("value");

        QTest::newRow("a line") << QByteArray("42\n") << 42;
        QTest::newRow("a number and a blank") << QByteArray("42 ") << 42;
        // The end of the read closes a word just as white space does; a number need not wait for
        // its line end.
        QTest::newRow("a bare number") << QByteArray("42") << 42;
        QTest::newRow("two lines give the last") << QByteArray("41\n42\n") << 42;
        QTest::newRow("white space around a number") << QByteArray("  7 \t \n") << 7;
        // A lone CR separates words as well, so this is 10 and then 20, not one spoiled word.
        QTest::newRow("CR and CRLF line ends") << QByteArray("10\r20\r\n") << 20;
        // Digits inside a longer word do not count: neither 12abc nor x7 is a whole number.
        QTest::newRow("no number at all") << QByteArray("garbage\n12abc x7\n") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
        // 101 is past the range, the signs make -5 and +5 no plain numbers, and the last one does
        // not fit in 32 bits, so it must be refused and not wrap round to some value in range.
        QTest::newRow("outside 0..100 or signed") << QByteArray("101 -5 +5 1000000000000") << -1;
        QTest::newRow("0") << QByteArray("0") << 0;
        QTest::newRow("100") << QByteArray("100\n") << 100;
        QTest::newRow("leading zeros") << QByteArray("007") << 7;
        // 30, 31 and 40 each stand alone between blanks; the last of them wins, and the % after it
        // is a word without a number.
        QTest::newRow("the last whole number of a mixed piece") << QByteArray("writing 30\nblock 31 ok\n40 %\n") << 40;
        // The length is passed because a zero byte would otherwise end the array early; 6 takes in
        // the literal's own closing zero. The literal is in two parts since \02 in one would be
        // read as a single octal escape. The second word is thus spoiled and 3 is the last good
        // one.
        QTest::newRow("a zero byte spoils its word") << QByteArray("3 4\0" "2", 6) << 3;
    }

    void progress_output()
    {
        QFETCH(QByteArray, piece);
        QFETCH(int, value);
        QCOMPARE(progress_in(piece), value);
    }

    // The tail kept of a tool's output, and the reason line read from it.
    void tool_output_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("reason");

        QTest::newRow("the last line") << QList<QByteArray>{"starting\nline 12: bad checksum\n"}
                                       << "line 12: bad checksum";
        // A line of several numbers, like the closing "30 40", is progress as much as a line of
        // one, so the search goes back to the last line with words.
        QTest::newRow("progress numbers and empty lines are skipped")
            << QList<QByteArray>{"10\n", "no module\n", "20\n\n", "  \n", "30 40 \n"} << "no module";
        // The pieces are joined before lines are looked for, and the last line counts without a
        // line end.
        QTest::newRow("a line across pieces") << QList<QByteArray>{"bad ", "check", "sum"} << "bad checksum";
        QTest::newRow("trimmed, CR line ends") << QList<QByteArray>{"  port busy \r\n"} << "port busy";
        QTest::newRow("nothing but progress") << QList<QByteArray>{"0\n", "50 ", "100"} << "";
        QTest::newRow("no output") << QList<QByteArray>{} << "";
        QTest::newRow("at most 200 characters")
            << QList<QByteArray>{QByteArray(300, 'x') + "\n"} << QString(200, QLatin1Char('x'));
        // The length 9 keeps the bytes behind the zero in the input, so the row shows that they
        // are cut off by the code under test and not by the QByteArray constructor.
        QTest::newRow("a zero byte ends the text") << QList<QByteArray>{QByteArray("why\0junk\n", 9)} << "why";
        // The 2000 progress lines make 6000 bytes, more than the 4096 kept, so the early reason
        // has been pushed out and only numbers are left.
        QTest::newRow("only the last 4 KiB are kept")
            << QList<QByteArray>{"early reason\n", QByteArray("50\n").repeated(2000)} << "";
    }

    void tool_output()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, reason);
        ToolOutput out;
        for (const QByteArray& piece : pieces)
            out.take(piece);
        QVERIFY(out.kept().size() <= TOOL_OUTPUT_KEEP);
        QCOMPARE(out.reason(), reason);
    }

    // A tool that writes without end keeps its memory bounded.
    void tool_output_bounded()
    {
        ToolOutput out;
        // Each piece is 1001 bytes, so about 2 MB pass through.
        for (int i = 0; i < 2000; ++i)
            out.take(QByteArray(1000, 'a') + "\n");
        out.take("the end\n");
        // The size is exactly the limit, so the tail is cut by bytes and may begin in the middle
        // of a line; the last line is still read whole.
        QCOMPARE(out.kept().size(), TOOL_OUTPUT_KEEP);
        QCOMPARE(out.reason(), QStringLiteral("the end"));
    }

    void find_tool_data()
    {
        QTest::addColumn<QStringList>("own");     // files in the executable's directory ("+x" executable)
        QTest::addColumn<QStringList>("first");   // in the first PATH directory
        QTest::addColumn<QStringList>("second");  // in the second
        QTest::addColumn<bool>("withOwnDir");
        QTest::addColumn<QString>("expected");    // own/first/second, or the bare name

        QTest::newRow("beside the executable first")
            << QStringList{"tool+x"} << QStringList{"tool+x"} << QStringList{} << true << "own";
        QTest::newRow("then the PATH in order")
            << QStringList{} << QStringList{"tool+x"} << QStringList{"tool+x"} << true << "first";
        QTest::newRow("a later PATH entry") << QStringList{} << QStringList{"other+x"} << QStringList{"tool+x"} << true
                                            << "second";
        // In these lists a plain name makes a file without the execute bit, and a name ending in a
        // slash makes a directory. Both must be passed over and the search must go on to the next
        // place.
        QTest::newRow("a file that is not executable is no tool")
            << QStringList{"tool"} << QStringList{} << QStringList{"tool+x"} << true << "second";
        QTest::newRow("a directory of that name is no tool")
            << QStringList{"tool/"} << QStringList{} << QStringList{"tool+x"} << true << "second";
        QTest::newRow("no own directory") << QStringList{"tool+x"} << QStringList{} << QStringList{"tool+x"} << false
                                          << "second";
        // Two near misses: the right name without the execute bit, and an executable whose name
        // merely begins with the one wanted.
        QTest::newRow("found nowhere: the bare name")
            << QStringList{"tool"} << QStringList{"tools+x"} << QStringList{} << true << "tool";
    }

    void find_tool()
    {
        QFETCH(QStringList, own);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(bool, withOwnDir);
        QFETCH(QString, expected);

        // Each row gets a fresh tree, which is removed with its contents when root goes out of
        // scope.
        QTemporaryDir root;
        QMap<QString, QString> dirs;
        const QList<QPair<QString, QStringList>> layout{{"own", own}, {"first", first}, {"second", second}};
        for (const auto& d : layout) {
            const QString dir = root.filePath(d.first);
            QVERIFY(QDir().mkpath(dir));
            dirs[d.first] = dir;
            for (QString entry : d.second) {
                if (entry.endsWith('/')) {
                    QVERIFY(QDir(dir).mkdir(entry.chopped(1)));
                    continue;
                }
                // Windows knows a program by its suffix, not by a mode bit.
                const bool exec = entry.endsWith("+x");
                // "tool+x" becomes "tool", or "tool.exe" on Windows. An entry without the mark
                // keeps its bare name there, which is what makes it no program.
                if (exec)
                    entry = entry.chopped(2) + EXE_SUFFIX;
                QFile f(dir + '/' + entry);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("#!/bin/sh\n");
                f.close();
                // The mode is set outright, so the umask has no say in whether a file counts as
                // executable.
                QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
                if (exec)
                    p |= QFileDevice::ExeOwner;
                QVERIFY(f.setPermissions(p));
            }
        }
        const QString found =
            ::find_tool("tool", withOwnDir ? dirs["own"] : QString(), {dirs["first"], dirs["second"]});
        // expected is either a key of dirs, standing for the tool's full path in that directory,
        // or the literal result: "second" becomes the path of second plus "/tool", while "tool" is
        // no key and is compared as it is, without a suffix.
        QCOMPARE(found, dirs.contains(expected) ? dirs[expected] + "/tool" + EXE_SUFFIX : expected);
    }

    void outcome_text_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("withReasons");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("expected");

        QTest::newRow("exit 0") << true << true << false << 0 << true << false << "why" << "done";
        QTest::newRow("exit 1") << true << true << false << 1 << false << false << "" << "failed (exit code 1)";
        QTest::newRow("exit 1 with the tool's reason")
            << true << true << false << 1 << false << false << "line 12: bad checksum"
            << "failed (exit code 1): line 12: bad checksum";
        QTest::newRow("exit 3 with its reason")
            << true << true << false << 3 << true << false << "" << "failed (exit code 3): no module answered";
        QTest::newRow("the code's reason before the tool's")
            << true << true << false << 3 << true << false << "why" << "failed (exit code 3): no module answered";
        QTest::newRow("a code without a reason: the tool's")
            << true << true << false << 7 << true << false << "why" << "failed (exit code 7): why";
        QTest::newRow("negative code") << true << true << false << -1 << false << false << "" << "failed (exit code -1)";
        // The exit code 0 here must not turn a crash into a success, so the crash has to be looked
        // at before the code.
        QTest::newRow("crash, whatever the code")
            << true << true << true << 0 << true << false << "why" << "failed (the tool crashed)";
        // A stop wins over both the crash flag and the code, since a tool that is killed can look
        // like one that crashed.
        QTest::newRow("stopped") << true << true << true << 9 << true << true << "why" << "failed (stopped)";
        // The code is 0 in this row and the next, yet neither is a success: a code means something
        // only after a run that started and was seen to end.
        QTest::newRow("not started") << false << false << false << 0 << true << false << "" << "failed";
        QTest::newRow("end not seen") << true << false << false << 0 << true << false << "" << "failed";
    }

    void outcome_text()
    {
        QFETCH(bool, started);
        QFETCH(bool, finished);
        QFETCH(bool, crashed);
        QFETCH(int, exitCode);
        QFETCH(bool, withReasons);
        QFETCH(bool, stopped);
        QFETCH(QString, said);
        QFETCH(QString, expected);
        ToolOutcome o;
        o.stopped = stopped;
        o.said = said;
        o.started = started;
        o.finished = finished;
        o.crashed = crashed;
        o.exitCode = exitCode;
        QCOMPARE(::outcome_text(o, "done", "failed", withReasons ? reason_for_three : nullptr), expected);
    }

    // The one table of vlnaddr's codes: each code once, each with a name and
    // a reason, and a lookup that knows only those.
    void exit_code_table()
    {
        std::set<int> codes;
        // insert() reports false for a code already in the set, so a duplicate row fails with its
        // name as the message.
        for (const AddrExitCode& row : ADDR_EXIT_CODES) {
            QVERIFY2(codes.insert(row.code).second, row.name);
            QVERIFY(row.name && *row.name);
            QVERIFY(row.reason && *row.reason);
            // Pointers are compared: the lookup must return the row of the table itself, not an
            // equal copy.
            QCOMPARE(addr_exit_code(row.code), &row);
        }
        // There is no code 8, and the loop below checks that looking it up gives null. A code
        // added to the table has to be added here too.
        QCOMPARE(codes, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 9}));
        for (int unknown : {-1, 8, 10, 255})
            QVERIFY(addr_exit_code(unknown) == nullptr);
        // Only this part of the sentence is fixed; the words around it may change.
        QVERIFY(QString(addr_exit_code(EXIT_BAD_CAN_ID)->reason).contains("no whole signature came from that CAN ID"));
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestToolHelpers)
#include "tst_tool_helpers.moc"
