// Reaching a row without the mouse, and taking its text away: the row's
// "Copy" entry (text and tooltip, markup left as it came), the rows area's
// context menu, Tab reaching every row with its tooltip shown, Shift+F1,
// the action buttons' names and hint, and F5 / Ctrl+R starting a scan.
#include "casetable.h"

#include "devicerows.h"
#include "rowmenu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolTip>

using namespace scantest;

namespace {

// A PicoVln whose status text looks like markup.
std::vector<CasePort> marked_up_bench()
{
    return {simulated(port_with("VeltrinodeT 1.4.2", std::string("<b>4 in</b> & 2 out"), std::string("000")))};
}

QList<QLabel*> all_rows()
{
    QList<QLabel*> rows;
    for (const QPointer<OpenerLabel>& l : rowLabels)
        rows << l.data();
    for (const QPointer<QLabel>& l : messageLabels)
        rows << l.data();
    return rows;
}

QLabel* row_with_text(const QString& text)
{
    for (QLabel* l : all_rows())
        if (l->text() == text)
            return l;
    return nullptr;
}

// The entries of a row's menu, and what each copied.
QStringList copy_from(QLabel* row)
{
    QMenu menu;
    fill_row_menu(menu, row);
    QStringList seen;
    for (QAction* a : menu.actions()) {
        QGuiApplication::clipboard()->clear();
        a->trigger();
        seen << a->text() + QStringLiteral(" -> ") + QGuiApplication::clipboard()->text();
    }
    return seen;
}

bool whats_this_shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && QLatin1String(w->metaObject()->className()) == QLatin1String("QWhatsThat"))
            return true;
    return false;
}

}  // namespace

class TestRowAccess : public QObject
{
    Q_OBJECT

private slots:
    void copy_takes_text_and_tooltip_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("copied");
        QTest::newRow("port row") << "\nPort: %P0" << "Copy -> Port: %P0\nSimulated port Sim";
        QTest::newRow("markup stays as it came") << "PicoVln" << "Copy -> PicoVln\n<b>4 in</b> & 2 out";
        QTest::newRow("no row") << "" << "";
    }

    void copy_takes_text_and_tooltip()
    {
        QFETCH(QString, row);
        QFETCH(QString, copied);
        ScanRig rig(marked_up_bench());
        MainWindow window;
        window.show();
        run_scan(window);
        QLabel* label = row.isEmpty() ? nullptr : row_with_text(rig.fill(row));
        QVERIFY(row.isEmpty() || label);
        const QStringList expected = copied.isEmpty() ? QStringList() : QStringList{rig.fill(copied)};
        QCOMPARE(copy_from(label), expected);
    }

    // Right-click on a row or on its button, or the menu key on a focused
    // row, opens a menu with that row's "Copy" first, then the report's
    // entries of the rows area.
    void context_menu_of_the_row()
    {
        ScanRig rig(marked_up_bench());
        MainWindow window;
        window.show();
        run_scan(window);
        QLabel* module = row_with_text(QStringLiteral("PicoVln"));
        QVERIFY(module && !rowButtons.isEmpty());
        QWidget* rows = window.findChild<QScrollArea*>()->widget();
        QCOMPARE(row_at(rows, module->geometry().center()), module);
        QCOMPARE(row_at(rows, rowButtons.first()->geometry().center()), module);
        QCOMPARE(row_at(rows, QPoint(rows->width() - 1, rows->height() - 1)), static_cast<QLabel*>(nullptr));

        QStringList seen;
        auto copyInOpenMenu = [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* a : menu->actions())
                seen << a->text();
            if (!menu->actions().isEmpty())
                menu->actions().first()->trigger();
            menu->close();
        };
        // From the keyboard: the focused row, at its middle.
        module->setFocus(Qt::TabFocusReason);
        QTimer::singleShot(50, &window, copyInOpenMenu);
        QContextMenuEvent key(QContextMenuEvent::Keyboard, module->rect().center(),
                              module->mapToGlobal(module->rect().center()));
        QApplication::sendEvent(module, &key);
        QCOMPARE(seen, (QStringList{QStringLiteral("Copy"), QString(), QStringLiteral("Copy report"),
                                    QStringLiteral("Save report...")}));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("PicoVln\n<b>4 in</b> & 2 out"));

        // With the mouse, on the row or on its button; while the rows are
        // disabled (a scan runs), the rows area's entries alone.
        const QStringList withRow{QStringLiteral("Copy"), QString(), QStringLiteral("Copy report"),
                                  QStringLiteral("Save report...")};
        const QStringList areaOnly{QStringLiteral("Copy report"), QStringLiteral("Save report...")};
        struct Case {
            const char* name;
            QWidget* target;
            bool rowsEnabled;
            QStringList entries;
        };
        const QList<Case> cases{
            {"on the row", module, true, withRow},
            {"on its button", rowButtons.first().data(), true, withRow},
            {"on the row, rows disabled", module, false, areaOnly},
        };
        for (const Case& c : cases) {
            rows->setEnabled(c.rowsEnabled);
            seen.clear();
            QTimer::singleShot(50, &window, copyInOpenMenu);
            const QPoint pos = c.target->rect().center();
            QContextMenuEvent click(QContextMenuEvent::Mouse, pos, c.target->mapToGlobal(pos));
            QApplication::sendEvent(c.target, &click);
            QVERIFY2(seen == c.entries, c.name);
        }
        rows->setEnabled(true);
    }

    // Tab reaches every row, shows its tooltip and draws it in the selection
    // colours; Shift+F1 shows its text too.
    void keyboard_reaches_every_row()
    {
        ScanRig rig(marked_up_bench());
        MainWindow window;
        window.show();
        QApplication::setActiveWindow(&window);
        run_scan(window);
        QList<QLabel*> left = all_rows();
        QVERIFY(left.size() >= 2);
        QLabel* module = row_with_text(QStringLiteral("PicoVln"));
        QVERIFY(module);
        bool tooltipShown = false;
        for (int i = 0; i < 20 && !left.isEmpty(); ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
            auto* focused = qobject_cast<QLabel*>(QApplication::focusWidget());
            if (!focused || !left.contains(focused))
                continue;
            left.removeAll(focused);
            QCOMPARE(focused->backgroundRole(), QPalette::Highlight);
            QCOMPARE(focused->foregroundRole(), QPalette::HighlightedText);
            if (focused == module) {
                QTRY_VERIFY(QToolTip::isVisible());
                tooltipShown = QToolTip::text() == module->toolTip();
                QTest::keyClick(module, Qt::Key_F1, Qt::ShiftModifier);
                QTRY_VERIFY(whats_this_shown());
            }
        }
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("%1 rows never focused").arg(left.size())));
        QVERIFY(tooltipShown);
        QCOMPARE(module->accessibleDescription(), QStringLiteral("<b>4 in</b> & 2 out"));
        // Leaving a row gives it back its colours.
        if (module->hasFocus())
            QTest::keyClick(module, Qt::Key_Tab);
        QCOMPARE(module->hasFocus(), false);
        QCOMPARE(module->foregroundRole(), QPalette::WindowText);
    }

    void action_buttons_named_and_marked()
    {
        ScanRig rig(marked_up_bench());
        MainWindow window;
        window.show();
        run_scan(window);
        QCOMPARE(rowButtons.size(), 1);
        QCOMPARE(rowButtons.first()->accessibleName(), QStringLiteral("Actions for PicoVln"));
        QCOMPARE(rowButtons.first()->toolTip(), QStringLiteral("Actions for PicoVln"));
        QCOMPARE(rowButtons.first()->text(), QStringLiteral("..."));
        // Each entry knows its module, for the firmware update's question.
        QCOMPARE(action_module(*rowButtons.first()->firstAction), QStringLiteral("PicoVln"));
        QCOMPARE(action_module(*rowButtons.first()->secondAction), QStringLiteral("PicoVln"));
    }

    void keys_start_a_scan_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("F5") << QKeySequence(Qt::Key_F5);
        QTest::newRow("Ctrl+R") << QKeySequence(Qt::CTRL | Qt::Key_R);
    }

    void keys_start_a_scan()
    {
        QFETCH(QKeySequence, keys);
        ScanRig rig(marked_up_bench());
        MainWindow window;
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* button = window.findChild<QPushButton*>();
        QCOMPARE(button->text(), QStringLiteral("Scan ports"));
        QVERIFY(button->toolTip().contains(QLatin1String("F5")));
        QTest::keySequence(&window, keys);
        // The waiting text first, as with a click, then the scan.
        QCOMPARE(button->text(), QStringLiteral("scanning... Please wait."));
        QTRY_VERIFY(!button->isEnabled());
        QVERIFY(wait_scan_end());
        QVERIFY(row_with_text(QStringLiteral("PicoVln")));
        QCOMPARE(button->text(), QStringLiteral("Scan ports"));
        QCOMPARE(rig.received(0).count('Q'), 1);
        // During a scan the keys start nothing.
        QTest::keySequence(&window, keys);
        QVERIFY(button->isEnabled());
    }
};

QTEST_MAIN(TestRowAccess)
#include "tst_row_access.moc"
