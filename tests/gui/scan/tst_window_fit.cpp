// The window after a scan: widened just enough that every action button is
// on screen, never narrowed, never wider than the screen; taller to show
// the rows, up to two thirds of the screen; and each button named for the
// module of its row.
#include "casetable.h"

#include "devicerows.h"
#include "windowfit.h"

#include <QDir>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

using namespace scantest;

namespace {

constexpr int OPEN_WIDTH = 200;
constexpr int OPEN_HEIGHT = 400;
const int CAN_PREFIX = 11;  // "CAN ID %02d: "

QScrollArea* scroll_area(MainWindow& window)
{
    return window.findChild<QScrollArea*>();
}

// Buttons whose horizontal extent is not inside the viewport.
QStringList buttons_off_screen(MainWindow& window)
{
    QWidget* viewport = scroll_area(window)->viewport();
    QStringList off;
    for (const QPointer<MyQToolButton>& b : rowButtons) {
        const QRect r(b->mapTo(viewport, QPoint(0, 0)), b->size());
        if (r.left() < 0 || r.right() >= viewport->width())
            off << QStringLiteral("%1 at x %2..%3 of %4")
                       .arg(b->accessibleName())
                       .arg(r.left())
                       .arg(r.right())
                       .arg(viewport->width());
    }
    return off;
}

// The module name of a button's row, as its label shows it.
QString row_module_name(MainWindow& window, MyQToolButton* button)
{
    QGridLayout* grid = rows_grid(window);
    int row = -1, col = -1, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(button), &row, &col, &rs, &cs);
    auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
    const QString text = label ? label->text() : QString();
    return text.startsWith(QLatin1String("CAN ID ")) ? text.mid(CAN_PREFIX) : text;
}

}  // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void shipped_bench_data()
    {
        QTest::addColumn<QString>("file");
        const QDir benches(QStringLiteral(SIM_BENCH_DIR));
        for (const QString& name : benches.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(name)) << name;
    }

    // Every action button lies inside the viewport, the window is no wider
    // than that needs, and each button says whose actions it holds.
    void shipped_bench()
    {
        QFETCH(QString, file);
        ScanRig rig(bench_file(file));
        MainWindow window;
        window.show();
        run_scan(window);

        const QStringList off = buttons_off_screen(window);
        QVERIFY2(off.isEmpty(), qPrintable(off.join(QStringLiteral("; "))));
        // Taller only to show more rows: either every row shows, or the
        // window has reached two thirds of the screen's available height.
        QVERIFY(window.height() >= OPEN_HEIGHT);
        QVERIFY(window.width() >= OPEN_WIDTH);
        const int cap = window.screen()->availableGeometry().height() * 2 / 3;
        const int frameHeight = window.frameGeometry().height();
        QVERIFY(scroll_area(window)->verticalScrollBar()->maximum() == 0 || frameHeight >= cap);
        QVERIFY(window.height() == OPEN_HEIGHT || frameHeight <= cap);

        QScrollArea* area = scroll_area(window);
        const int needed = area->widget()->minimumSizeHint().width();
        QVERIFY2(area->horizontalScrollBar()->maximum() == 0, "no horizontal scrolling left");
        if (window.width() > OPEN_WIDTH) {
            // Widened: at most a scroll bar's width to spare.
            const int spare = area->viewport()->width() - needed;
            QVERIFY2(spare >= 0 && spare <= area->verticalScrollBar()->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 pixels to spare").arg(spare)));
        }

        for (const QPointer<MyQToolButton>& b : rowButtons) {
            const QString expected = QStringLiteral("Actions for ") + row_module_name(window, b);
            QCOMPARE(b->accessibleName(), expected);
            QCOMPARE(b->toolTip(), expected);
            // The visible hint of what the button is; no icon.
            QCOMPARE(b->text(), QStringLiteral("..."));
            QVERIFY(b->icon().isNull());
        }
    }

    void names_of_a_framed_bus()
    {
        ScanRig rig(bench_file(QStringLiteral("kb3-framed.json")));
        MainWindow window;
        window.show();
        run_scan(window);
        QStringList names;
        for (const QPointer<MyQToolButton>& b : rowButtons)
            names << b->accessibleName();
        const QStringList expected{"Actions for Vln/CAN-THM+", "Actions for Orbo CAN-THM+", "Actions for Ultrasentry",
                                   "Actions for CAN-QX (Bootloader)"};
        QCOMPARE(names, expected);
    }

    void nothing_found_keeps_the_opening_size()
    {
        ScanRig rig({});
        MainWindow window;
        window.show();
        run_scan(window);
        QCOMPARE(window.size(), QSize(OPEN_WIDTH, OPEN_HEIGHT));
        run_scan(window);
        QCOMPARE(window.size(), QSize(OPEN_WIDTH, OPEN_HEIGHT));
    }

    // A window the user made wider stays as wide, also over a second scan.
    void never_narrows()
    {
        ScanRig rig(bench_file(QStringLiteral("picovln.json")));
        MainWindow window;
        window.show();
        window.resize(600, OPEN_HEIGHT);
        run_scan(window);
        QCOMPARE(window.width(), 600);
        run_scan(window);
        QCOMPARE(window.width(), 600);
    }

    // Rows wider than the free part of the screen: the window moves left;
    // rows wider than the screen: it takes the screen's available width.
    void stays_on_the_screen_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("rowChars");
        QTest::addColumn<bool>("capped");
        QTest::newRow("fits where it is") << 30 << 40 << false;
        QTest::newRow("moved left") << 600 << 40 << false;
        QTest::newRow("wider than the screen") << 30 << 400 << true;
        QTest::newRow("wider than the screen, from the right") << 600 << 400 << true;
    }

    void stays_on_the_screen()
    {
        QFETCH(int, left);
        QFETCH(int, rowChars);
        QFETCH(bool, capped);
        clear_rows();
        MainWindow window;
        window.show();
        window.move(left, 60);
        QGridLayout* grid = rows_grid(window);
        add_row_label(grid, QString(rowChars, QLatin1Char('W')));
        widen_to_rows(&window, scroll_area(window));

        const QRect available = window.screen()->availableGeometry();
        const QRect frame = window.frameGeometry();
        const QString where = QStringLiteral("frame %1,%2 %3x%4")
                                  .arg(frame.x())
                                  .arg(frame.y())
                                  .arg(frame.width())
                                  .arg(frame.height());
        QVERIFY2(available.contains(frame), qPrintable(where));
        QVERIFY(window.width() > OPEN_WIDTH);
        if (capped) {
            QCOMPARE(frame.width(), available.width());
        } else {
            QCOMPARE(scroll_area(window)->horizontalScrollBar()->maximum(), 0);
            QCOMPARE(frame.left(), qMin(left, available.right() + 1 - frame.width()));
        }
        clear_rows();
    }

    // Rows below the viewport: the window grows just enough to show them,
    // up to two thirds of the available height, moving up when its bottom
    // would leave the screen; it never shrinks.
    void grows_in_height_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("expect");  // "fits", "capped" or "same"
        QTest::newRow("a few rows") << 60 << 150 << 8 << "fits";
        QTest::newRow("more than two thirds of the screen") << 60 << 150 << 60 << "capped";
        QTest::newRow("near the bottom: moved up") << 480 << 150 << 8 << "fits";
        QTest::newRow("room to spare: as it was") << 60 << 300 << 2 << "same";
        QTest::newRow("taller than two thirds already") << 20 << 550 << 60 << "same";
    }

    void grows_in_height()
    {
        QFETCH(int, top);
        QFETCH(int, height);
        QFETCH(int, rows);
        QFETCH(QString, expect);
        clear_rows();
        MainWindow window;
        window.show();
        window.setGeometry(30, top, OPEN_WIDTH, height);
        QGridLayout* grid = rows_grid(window);
        for (int i = 0; i < rows; ++i)
            add_row_label(grid, QStringLiteral("row %1").arg(i));
        grow_to_rows(&window, scroll_area(window));

        const QRect available = window.screen()->availableGeometry();
        const QRect frame = window.frameGeometry();
        const QString where =
            QStringLiteral("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
        QCOMPARE(window.width(), OPEN_WIDTH);
        const int margin = window.geometry().top() - frame.top();
        if (expect == QLatin1String("same")) {
            QCOMPARE(window.height(), height);
            QCOMPARE(window.geometry().top(), top);
        } else {
            QVERIFY2(available.contains(frame), qPrintable(where));
            QVERIFY2(window.height() > height, qPrintable(where));
        }
        if (expect == QLatin1String("fits")) {
            QCOMPARE(scroll_area(window)->verticalScrollBar()->maximum(), 0);
            QCOMPARE(frame.top(), qMin(top - margin, available.bottom() + 1 - frame.height()));
            // No more than the rows need.
            QVERIFY(scroll_area(window)->viewport()->height() - scroll_area(window)->widget()->minimumSizeHint().height()
                    <= 1);
        }
        if (expect == QLatin1String("capped"))
            QCOMPARE(frame.height(), available.height() * 2 / 3);
        clear_rows();
    }
};

QTEST_MAIN(TestWindowFit)
#include "tst_window_fit.moc"
