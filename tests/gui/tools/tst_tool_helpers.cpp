// The pieces under the tool actions: reading progress numbers out of the
// loader's output, finding a tool, the text for how a run ended, and the
// exit-code table of vlnaddr.
#include "progressoutput.h"
#include "toolpath.h"
#include "toolrun.h"

#include "addrtool/exit_codes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <set>

// Stands at global scope because the macro specialises a Qt template, which can't be done from
// inside the unnamed namespace below.
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// An empty string means that no reason is known for the code. outcome_text() then leaves out the
// colon and what follows it, as the row with code 7 shows.
QString reason_for_three(int code)
{
    return code == 3 ? QStringLiteral("no module answered") : QString();
}

}  // namespace

class TestToolHelpers : public QObject
{
    Q_OBJECT

private slots:
    void progress_output_data()
    {
        // Each piece is one take() call on the same ProgressOutput, and -1 in the results means
        // that the call completed no valid number.
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<int>>("results");  // of each take(); the last piece is taken as final
        QTest::addColumn<bool>("lastIsFinal");

        QTest::newRow("one number per piece") << QList<QByteArray>{"0\n", "5\n", "5\n"} << QList<int>{0, 5, 5} << false;
        QTest::newRow("two lines in one piece give the last")
            << QList<QByteArray>{"41\n42\n"} << QList<int>{42} << false;
        // "4" has no line end yet, so it is held back and -1 returned; "2\n" then completes it to
        // 42. Without the buffer the progress would jump to 2.
        QTest::newRow("a number cut across pieces waits for its line end")
            << QList<QByteArray>{"4", "2\n"} << QList<int>{-1, 42} << false;
        QTest::newRow("a line and the start of the next")
            << QList<QByteArray>{"10\n9", "9\n"} << QList<int>{10, 99} << false;
        QTest::newRow("white space around a number") << QList<QByteArray>{"  7 \t \n"} << QList<int>{7} << false;
        // A lone CR already ends the number. In "20\r\n" the LF after the CR ends only an empty
        // line, which must not replace the 20 by -1.
        QTest::newRow("CR and CRLF line ends") << QList<QByteArray>{"10\r", "20\r\n"} << QList<int>{10, 20} << false;
        QTest::newRow("no number at all")
            << QList<QByteArray>{"garbage\n", "\n", "12abc\n", "x7\n"} << QList<int>{-1, -1, -1, -1} << false;
        // The sign alone rules out "+5", although its value lies within the range. The last piece
        // is too large for a 32-bit int and must give -1, not some wrapped value.
        QTest::newRow("outside 0..100 or signed")
            << QList<QByteArray>{"101\n", "-5\n", "+5\n", "1000000000000\n"} << QList<int>{-1, -1, -1, -1} << false;
        QTest::newRow("bounds") << QList<QByteArray>{"0\n", "100\n", "007\n"} << QList<int>{0, 100, 7} << false;
        // Numbers are looked for word by word, not line by line: 30, 31 and 40 all qualify, the
        // last one wins, and the "%" after it does not undo that.
        QTest::newRow("the last whole number of a mixed piece")
            << QList<QByteArray>{"writing 30\nblock 31 ok\n40 %\n"} << QList<int>{40} << false;
        // The literal is split so that the 2 isn't read as part of the octal escape, and the
        // lengths are given because a plain conversion would stop at the zero byte. In the second
        // piece the 3 is already complete when the zero byte comes.
        QTest::newRow("a zero byte spoils its word")
            << QList<QByteArray>{QByteArray("4\0" "2\n", 4), QByteArray("3\n\0", 3)} << QList<int>{-1, 3} << false;
        // The first call returns 30 and keeps "60". The second brings no data, but being final it
        // lets the 60 count without a line end.
        QTest::newRow("an unfinished last line counts once the loader has ended")
            << QList<QByteArray>{"30\n60", ""} << QList<int>{30, 60} << true;
        // Were the 5000 bytes kept, the 9 would be glued to them as the end of one long word and
        // the second result would be -1.
        QTest::newRow("a very long line without end is dropped")
            << QList<QByteArray>{QByteArray(5000, 'x'), "9\n"} << QList<int>{-1, 9} << false;
    }

    void progress_output()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<int>, results);
        QFETCH(bool, lastIsFinal);
        ProgressOutput out;
        QList<int> got;
        for (int i = 0; i < pieces.size(); ++i)
            got << out.take(pieces.at(i), lastIsFinal && i == pieces.size() - 1);
        QCOMPARE(got, results);
    }

    // Without clear() the held "5" would join the next piece and "0\n" would read as 50, so a new
    // run would start with the old run's remains.
    void progress_output_clear()
    {
        ProgressOutput out;
        QCOMPARE(out.take("5"), -1);
        out.clear();
        QCOMPARE(out.take("0\n"), 0);
    }

    void find_tool_data()
    {
        QTest::addColumn<QStringList>("own");     // files in the executable's directory ("+x" executable)
        QTest::addColumn<QStringList>("first");   // in the first PATH directory
        QTest::addColumn<QStringList>("second");  // in the second
        QTest::addColumn<bool>("withOwnDir");
        // Names the directory in which the tool must be found. A value that is none of the three
        // is compared as it stands.
        QTest::addColumn<QString>("expected");    // own/first/second, or the bare name

        QTest::newRow("beside the executable first")
            << QStringList{"tool+x"} << QStringList{"tool+x"} << QStringList{} << true << "own";
        QTest::newRow("then the PATH in order")
            << QStringList{} << QStringList{"tool+x"} << QStringList{"tool+x"} << true << "first";
        QTest::newRow("a later PATH entry") << QStringList{} << QStringList{"other+x"} << QStringList{"tool+x"} << true
                                            << "second";
        QTest::newRow("a file that is not executable is no tool")
            << QStringList{"tool"} << QStringList{} << QStringList{"tool+x"} << true << "second";
        // A directory usually has execute permission as well, so testing the permission alone
        // would not rule it out.
        QTest::newRow("a directory of that name is no tool")
            << QStringList{"tool/"} << QStringList{} << QStringList{"tool+x"} << true << "second";
        // A usable tool lies in the own directory, but find_tool() gets an empty string for that
        // directory and must go on to the PATH entries.
        QTest::newRow("no own directory") << QStringList{"tool+x"} << QStringList{} << QStringList{"tool+x"} << false
                                          << "second";
        // Neither the file without execute permission nor the longer name "tools" may match, so
        // the name comes back without a directory.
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

        QTemporaryDir root;
        QMap<QString, QString> dirs;
        const QList<QPair<QString, QStringList>> layout{{"own", own}, {"first", first}, {"second", second}};
        for (const auto& d : layout) {
            const QString dir = root.filePath(d.first);
            QVERIFY(QDir().mkpath(dir));
            dirs[d.first] = dir;
            // Taken by value, since the "+x" mark is cut off below while the fetched list stays as
            // it is.
            for (QString entry : d.second) {
                if (entry.endsWith('/')) {
                    QVERIFY(QDir(dir).mkdir(entry.chopped(1)));
                    continue;
                }
                const bool exec = entry.endsWith("+x");
                if (exec)
                    entry.chop(2);
                QFile f(dir + '/' + entry);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("#!/bin/sh\n");
                f.close();
                // Set outright, so that the execute bit depends on the entry's mark alone and not
                // on the defaults for new files.
                QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
                if (exec)
                    p |= QFileDevice::ExeOwner;
                QVERIFY(f.setPermissions(p));
            }
        }
        // The leading :: is needed because the test function of the same name hides the global
        // one.
        const QString found =
            ::find_tool("tool", withOwnDir ? dirs["own"] : QString(), {dirs["first"], dirs["second"]});
        // "second" is a key of dirs and becomes that directory plus "/tool"; "tool" is no key and
        // is expected back unchanged.
        QCOMPARE(found, dirs.contains(expected) ? dirs[expected] + "/tool" : expected);
    }

    void outcome_text_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("withReasons");
        QTest::addColumn<QString>("expected");

        QTest::newRow("exit 0") << true << true << false << 0 << true << "done";
        QTest::newRow("exit 1") << true << true << false << 1 << false << "failed (exit code 1)";
        QTest::newRow("exit 3 with its reason")
            << true << true << false << 3 << true << "failed (exit code 3): no module answered";
        QTest::newRow("a code without a reason") << true << true << false << 7 << true << "failed (exit code 7)";
        QTest::newRow("negative code") << true << true << false << -1 << false << "failed (exit code -1)";
        // Exit code 0 comes with the crash here, so the crash must be looked at before the code,
        // or the run would read as "done".
        QTest::newRow("crash, whatever the code") << true << true << true << 0 << true << "failed (the tool crashed)";
        // The exit code is 0 in this row and the next, yet neither may count as success: a code
        // means something only once the tool has both started and finished.
        QTest::newRow("not started") << false << false << false << 0 << true << "failed";
        QTest::newRow("end not seen") << true << false << false << 0 << true << "failed";
    }

    void outcome_text()
    {
        QFETCH(bool, started);
        QFETCH(bool, finished);
        QFETCH(bool, crashed);
        QFETCH(int, exitCode);
        QFETCH(bool, withReasons);
        QFETCH(QString, expected);
        ToolOutcome o;
        o.started = started;
        o.finished = finished;
        o.crashed = crashed;
        o.exitCode = exitCode;
        // Without reasons a null pointer goes in place of the function, and outcome_text() must
        // then give the bare exit code.
        QCOMPARE(::outcome_text(o, "done", "failed", withReasons ? reason_for_three : nullptr), expected);
    }

    // The one table of vlnaddr's codes: each code once, each with a name and
    // a reason, and a lookup that knows only those.
    void exit_code_table()
    {
        std::set<int> codes;
        for (const AddrExitCode& row : ADDR_EXIT_CODES) {
            QVERIFY2(codes.insert(row.code).second, row.name);
            QVERIFY(row.name && *row.name);
            QVERIFY(row.reason && *row.reason);
            // Compares addresses, so the lookup has to return the row of the table itself and not
            // a copy. The loop variable is a reference for that reason.
            QCOMPARE(addr_exit_code(row.code), &row);
        }
        // Adding or dropping a code means changing this set too. 8 is a gap within the range,
        // which is why it is among the unknown codes below.
        QCOMPARE(codes, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 9}));
        for (int unknown : {-1, 8, 10, 255})
            QVERIFY(addr_exit_code(unknown) == nullptr);
        QVERIFY(QString(addr_exit_code(EXIT_BAD_CAN_ID)->reason).contains("no module answered at that CAN ID"));
    }
};

// Starts without a GUI application, so these tests need no display; nothing here creates a widget.
QTEST_GUILESS_MAIN(TestToolHelpers)
#include "tst_tool_helpers.moc"
