// "Copy report" and "Save report..." over a real scan of the simulator:
// when they are enabled, the text on the clipboard (Ctrl+C), the file that
// Save writes in either format (Ctrl+S, the file dialog answered), the box
// when the file cannot be written, and the rows area's context menu.
#include "changingports.h"
#include "scanrig.h"

#include "devicerows.h"
#include "mainwindow.h"
#include "portwatch.h"
#include "portwatcher.h"
#include "reportactions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace scantest;

namespace {

std::vector<CasePort> bench()
{
    sim::Port silent = port_with("");
    silent.attached = false;
    return {simulated(port_with("VeltrinodeT 1.4", "PicoVln, 4 in 2 out", "000")), simulated(silent)};
}

// sondex-scan's text for the bench.
const char BENCH_TEXT[] = "Port: %P0\n"
                          "    Simulated port Sim\n"
                          "  PicoVln [Upgrade firmware, Change CAN ID]\n"
                          "    PicoVln, 4 in 2 out\n"
                          "\n"
                          "Port: %P1\n"
                          "    Simulated port Sim\n"
                          "  No device detected\n";

QAction* window_action(MainWindow& window, const char* text)
{
    for (QAction* a : window.actions())
        if (a->text() == QLatin1String(text))
            return a;
    return nullptr;
}

// Answers the modal dialogs and the popup menu from a timer, in order, and
// writes down what each showed:
//   "file <caption> | <filters>"      the file dialog: selects `filter`
//                                      (when given), types `name`, Return
//   "box <text>"                       a message box: Yes, else its default
//   "menu <entry>[ (disabled)]; ..."   a popup menu: closed
struct Answers : QObject {
    QString filter, name;
    QStringList seen;
    QTimer timer;
    QPointer<QFileDialog> answered;
    Answers()
    {
        connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start(20);
    }
    void poll()
    {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QStringList entries;
            for (QAction* a : menu->actions())
                entries << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
            seen << QStringLiteral("menu ") + entries.join(QStringLiteral("; "));
            menu->close();
            return;
        }
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (auto* files = qobject_cast<QFileDialog*>(w)) {
            if (files == answered)
                return;
            answered = files;
            seen << QStringLiteral("file ") + files->windowTitle() + QStringLiteral(" | ")
                        + files->nameFilters().join(QStringLiteral(";;"));
            // As a user does: the filter from the keyboard (which signals the
            // choice), then the name.
            if (auto* types = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                for (int i = 0; i < types->count() && !filter.isEmpty() && types->currentText() != filter; ++i)
                    QTest::keyClick(types, Qt::Key_Down);
            auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!edit || name.isEmpty()) {
                files->reject();
                return;
            }
            edit->setText(name);
            // From outside this poll: the dialog may ask a question of its
            // own (replace the file?), which the next poll answers.
            QTimer::singleShot(0, edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); });
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            seen << QStringLiteral("box ") + box->text();
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->defaultButton())->click();
        }
    }
};

QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

}  // namespace

class TestReportActions : public QObject
{
    Q_OBJECT

private slots:
    void enabled_once_a_scan_has_ended()
    {
        ScanRig rig(bench());
        MainWindow window;
        QAction* copy = window_action(window, "Copy report");
        QAction* save = window_action(window, "Save report...");
        QVERIFY(copy && save);
        QCOMPARE(copy->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
        QCOMPARE(save->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        QVERIFY(!copy->isEnabled() && !save->isEnabled());
        run_scan(window);
        QVERIFY(copy->isEnabled() && save->isEnabled());
        start_scan(window);
        QVERIFY(!copy->isEnabled() && !save->isEnabled());
        QVERIFY(wait_scan_end());
        QVERIFY(copy->isEnabled() && save->isEnabled());
    }

    // Ctrl+C anywhere in the window: sondex-scan's text of the same reports.
    void copy_puts_the_text_report_on_the_clipboard()
    {
        ScanRig rig(bench());
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));  // nothing scanned yet

        run_scan(window);
        QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), rig.fill(QString::fromLatin1(BENCH_TEXT)));
    }

    // After the scan the watch changes the rows: a port plugged in between
    // two scanned ones, one of those pulled out. Copy and Save hand over
    // what the window shows: each port in its place, the pulled one marked.
    void what_the_watch_changed_is_in_the_report()
    {
        set_watch_interval(50);
        std::vector<CasePort> ports = bench();
        ports.push_back(simulated(port_with("Veltrinode 2.0", "Vln 2.0", "000")));
        ScanRig rig(ports);
        ChangingPorts listed(rig.entries({0, 2}));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        run_scan(window);

        listed.set(rig.entries({0, 1}));
        QTRY_VERIFY_WITH_TIMEOUT(describe_rows(window).join('\n').contains(QStringLiteral("No device detected"))
                                     && describe_rows(window).join('\n').contains(QStringLiteral("(unplugged)")),
                                 5000);
        // The silent port's probe has ended: its rows are enabled again.
        // It came after the last port listed, so it is drawn last.
        QTRY_VERIFY_WITH_TIMEOUT(rowLabels.size() == 5 && rowLabels.at(4)->isEnabled(), 5000);
        const QString text = rig.fill(QStringLiteral("Port: %P0\n"
                                                     "    Simulated port Sim\n"
                                                     "  PicoVln [Upgrade firmware, Change CAN ID]\n"
                                                     "    PicoVln, 4 in 2 out\n"
                                                     "\n"
                                                     "Port: %P2 (unplugged)\n"
                                                     "    Simulated port Sim\n"
                                                     "  Vln [Upgrade firmware, Change CAN ID]\n"
                                                     "    Vln 2.0\n"
                                                     "\n"
                                                     "Port: %P1\n"
                                                     "    Simulated port Sim\n"
                                                     "  No device detected\n"));
        QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), text);

        QTemporaryDir dir;
        Answers answers;
        answers.name = dir.filePath(QStringLiteral("watched.json"));
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        const QJsonArray saved =
            QJsonDocument::fromJson(read_file(answers.name)).object().value(QStringLiteral("ports")).toArray();
        QStringList seen;
        for (const QJsonValue& port : saved)
            seen << port.toObject().value("name").toString() + QLatin1Char(' ')
                        + port.toObject().value("result").toString() + QLatin1Char(' ')
                        + (port.toObject().value("present").toBool() ? QStringLiteral("present") : QStringLiteral("gone"));
        QCOMPARE(seen, rig.fill(QStringList{"%P0 module present", "%P2 module gone", "%P1 no-device present"}));
        set_watch_interval(PORT_WATCH_INTERVAL_MS);
    }

    void save_data()
    {
        QTest::addColumn<QString>("filter");  // chosen in the dialog, "" for the first
        QTest::addColumn<QString>("name");    // typed
        QTest::addColumn<QString>("file");    // written
        QTest::addColumn<bool>("json");
        QTest::newRow("text") << "" << "scan.txt" << "scan.txt" << false;
        QTest::newRow("text, bare name") << "" << "scan" << "scan.txt" << false;
        QTest::newRow("json by its name") << "" << "scan.json" << "scan.json" << true;
        QTest::newRow("json by its name in capitals") << "" << "SCAN.JSON" << "SCAN.JSON" << true;
        QTest::newRow("json by the filter") << "JSON (*.json)" << "scan" << "scan.json" << true;
        QTest::newRow("a .txt name wins over the filter") << "JSON (*.json)" << "scan.txt" << "scan.txt" << false;
    }
    void save()
    {
        QFETCH(QString, filter);
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(bool, json);
        QTemporaryDir dir;
        ScanRig rig(bench());
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        run_scan(window);

        Answers answers;
        answers.filter = filter;
        answers.name = dir.filePath(name);
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(answers.seen, QStringList{"file Save report | Text (*.txt);;JSON (*.json)"});
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{file});
        const QByteArray written = read_file(dir.filePath(file));
        if (!json) {
            QCOMPARE(QString::fromUtf8(written), rig.fill(QString::fromLatin1(BENCH_TEXT)));
            return;
        }
        QJsonParseError error;
        const QJsonObject doc = QJsonDocument::fromJson(written, &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, written.constData());
        QCOMPARE(doc.value("format"), QJsonValue(1));
        const QJsonArray ports = doc.value("ports").toArray();
        QCOMPARE(ports.size(), 2);
        QCOMPARE(ports[0].toObject().value("name").toString(), rig.name(0));
        QCOMPARE(ports[0].toObject().value("module").toObject().value("name").toString(), QStringLiteral("PicoVln"));
        QCOMPARE(ports[1].toObject().value("result").toString(), QStringLiteral("no-device"));
    }

    // Over an existing file: the dialog asks first; the old content goes
    // whole.
    void save_replaces_a_file_whole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("scan.txt");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(4096, 'x'));
        }
        ScanRig rig(bench());
        MainWindow window;
        run_scan(window);
        Answers answers;
        answers.name = path;
        window_action(window, "Save report...")->trigger();
        QCOMPARE(answers.seen.size(), 2);
        QVERIFY2(answers.seen[1].startsWith("box ") && answers.seen[1].contains("already exists"),
                 qPrintable(answers.seen.join('\n')));
        QCOMPARE(QString::fromUtf8(read_file(path)), rig.fill(QString::fromLatin1(BENCH_TEXT)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"scan.txt"});
    }

    void save_that_fails_shows_the_reason()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("gone/scan.txt");
        ScanRig rig(bench());
        MainWindow window;
        run_scan(window);
        Answers answers;
        answers.name = path;
        window_action(window, "Save report...")->trigger();
        QCOMPARE(answers.seen.size(), 2);
        QCOMPARE(answers.seen[1], "box Can't save the report to " + path + ": " + qt_error_string(ENOENT));
        QVERIFY(!QFile::exists(path));
    }

    // A name that is a device or a pipe is refused with the reason; the
    // node stays what it was (a save would rename a plain file over it).
    void save_onto_a_device_or_pipe_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("a pipe") << int(S_IFIFO);
        QTest::newRow("a character device (null's numbers)") << int(S_IFCHR);
    }
    void save_onto_a_device_or_pipe()
    {
        QFETCH(int, type);
        QTemporaryDir dir;
        const QString path = dir.filePath("scan.txt");
        const QByteArray native = QFile::encodeName(path);
        if (::mknod(native.constData(), static_cast<mode_t>(type) | 0666, type == S_IFCHR ? makedev(1, 3) : 0) != 0)
            QSKIP("cannot make the node here (a device needs root)");
        ScanRig rig(bench());
        MainWindow window;
        run_scan(window);
        Answers answers;
        answers.name = path;
        window_action(window, "Save report...")->trigger();
        QVERIFY2(!answers.seen.isEmpty(), "no dialog");
        QCOMPARE(answers.seen.last(), "box Can't save the report to " + path +
                                          ": it is not a regular file (a device, a pipe or a folder); "
                                          "choose a file name");
        struct stat st {};
        QCOMPARE(::lstat(native.constData(), &st), 0);
        QCOMPARE(int(st.st_mode & S_IFMT), type);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
                 QStringList{"scan.txt"});
    }

    // Before the first scan Ctrl+S asks nothing; a cancelled dialog shows
    // no box.
    void save_before_a_scan_and_cancelled()
    {
        ScanRig rig(bench());
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Answers answers;  // no name: the dialog is cancelled
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        QTest::qWait(60);
        QCOMPARE(answers.seen, QStringList());
        run_scan(window);
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        QTest::qWait(60);
        QCOMPARE(answers.seen, QStringList{"file Save report | Text (*.txt);;JSON (*.json)"});
    }

    // A right click on the rows area, also while a scan has the rows
    // disabled.
    void context_menu_of_the_rows_area()
    {
        ScanRig rig(bench());
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* area = window.findChild<QScrollArea*>();
        QVERIFY(area);
        const auto right_click = [&] {
            QWidget* target = area->widget();
            const QPoint pos(5, 5);
            QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
            QApplication::sendEvent(target, &event);
        };
        Answers answers;
        right_click();
        run_scan(window);
        right_click();
        start_scan(window);
        right_click();
        QVERIFY(wait_scan_end());
        const QString off = QStringLiteral("menu Copy report (disabled); Save report... (disabled)");
        const QString on = QStringLiteral("menu Copy report; Save report...");
        QCOMPARE(answers.seen, (QStringList{off, on, off}));
    }

    void fill_rows_menu_adds_the_two_entries()
    {
        MainWindow window;
        ReportActions* report = report_actions(&window);
        QVERIFY(report);
        QMenu menu;
        fill_rows_menu(menu, *report);
        QCOMPARE(menu.actions(), (QList<QAction*>{report->copy_action(), report->save_action()}));
    }
};

QTEST_MAIN(TestReportActions)
#include "tst_report_actions.moc"
