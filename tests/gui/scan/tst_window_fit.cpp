// The window after a scan: widened just enough that every action button is
// on screen, never narrowed, never wider than the screen; taller to show
// the rows, up to two thirds of the screen; and each button named for the
// module of its row. During a scan it grows the same way as the rows come,
// once per drawn batch, never shrinking, and not once the user resized it.
#include "casetable.h"

#include "devicerows.h"
#include "layoutbatch.h"
#include "scan.h"
#include "windowfit.h"

#include <QDir>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

using namespace scantest;

namespace {

constexpr int OPEN_WIDTH = 200;
constexpr int OPEN_HEIGHT = 400;
constexpr int SHORT_HEIGHT = 150;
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

// The sizes a window is resized to, as its resize events tell them, each
// with the number of row labels there were then.
class Resizes : public QObject
{
public:
    explicit Resizes(QWidget* window) : window(window) { window->installEventFilter(this); }
    ~Resizes() override { window->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window && event->type() == QEvent::Resize)
            seen << qMakePair(static_cast<QResizeEvent*>(event)->size(), int(rowLabels.size()));
        return false;
    }

    QWidget* window;
    QList<QPair<QSize, int>> seen;
};

// Lets the queued shows, the layout pass and the growth step run.
void run_posted()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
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

    // One drawn batch of rows, as the scan draws it: the window grows once,
    // to show the rows within the limits, and only after the layout pass.
    void grows_with_drawn_rows_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("rowChars");
        QTest::addColumn<bool>("wider");
        QTest::addColumn<bool>("taller");
        QTest::newRow("a wide row") << OPEN_HEIGHT << 1 << 40 << true << false;
        QTest::newRow("many rows") << SHORT_HEIGHT << 30 << 5 << false << true;
        QTest::newRow("wide and many") << SHORT_HEIGHT << 30 << 40 << true << true;
        QTest::newRow("beyond the screen both ways") << SHORT_HEIGHT << 200 << 400 << true << true;
        QTest::newRow("room to spare") << OPEN_HEIGHT << 2 << 5 << false << false;
    }

    void grows_with_drawn_rows()
    {
        QFETCH(int, height);
        QFETCH(int, rows);
        QFETCH(int, rowChars);
        QFETCH(bool, wider);
        QFETCH(bool, taller);
        clear_rows();
        MainWindow window;
        // The offscreen screen is 800x600: a window that is to grow taller
        // starts shorter than two thirds of it. Set before the window
        // shows, so no user's size.
        window.setGeometry(30, 60, OPEN_WIDTH, height);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!resized_by_user(&window));
        QGridLayout* grid = rows_grid(window);
        for (int i = 0; i < rows; ++i)
            add_row_label(grid, QString(rowChars, QLatin1Char('W')));
        lay_out_after_queued_shows(grid);
        Resizes resizes(&window);
        grow_with_drawn_rows(&window, scroll_area(window));
        QVERIFY(resizes.seen.isEmpty());  // not before the rows are laid out
        run_posted();

        QCOMPARE(resizes.seen.size(), (wider || taller) ? 1 : 0);
        QCOMPARE(window.width() > OPEN_WIDTH, wider);
        QCOMPARE(window.height() > height, taller);
        const QRect available = window.screen()->availableGeometry();
        const QRect frame = window.frameGeometry();
        QVERIFY(available.contains(frame));
        QVERIFY(frame.height() <= available.height() * 2 / 3 || !taller);
        QScrollArea* area = scroll_area(window);
        QVERIFY2(area->horizontalScrollBar()->maximum() == 0 || frame.width() == available.width(),
                 qPrintable(QStringLiteral("%1x%2, rows need %3, viewport %4")
                                .arg(window.width())
                                .arg(window.height())
                                .arg(area->widget()->minimumSizeHint().width())
                                .arg(area->viewport()->width())));
        QVERIFY(area->verticalScrollBar()->maximum() == 0 || frame.height() == available.height() * 2 / 3);
        QVERIFY(!resized_by_user(&window));
        clear_rows();
    }

    // Calls before the step runs are one step; a window the user resized
    // does not grow; nor does it shrink when the rows go.
    void grows_once_never_shrinks_and_not_after_the_user()
    {
        clear_rows();
        MainWindow window;
        window.setGeometry(30, 60, OPEN_WIDTH, SHORT_HEIGHT);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QGridLayout* grid = rows_grid(window);
        for (int i = 0; i < 20; ++i)
            add_row_label(grid, QString(40, QLatin1Char('W')));
        lay_out_after_queued_shows(grid);
        Resizes resizes(&window);
        for (int i = 0; i < 3; ++i)
            grow_with_drawn_rows(&window, scroll_area(window));
        run_posted();
        QCOMPARE(resizes.seen.size(), 1);
        const QSize grown = window.size();

        clear_rows();
        run_posted();
        grow_with_drawn_rows(&window, scroll_area(window));
        run_posted();
        QCOMPARE(window.size(), grown);

        window.resize(grown.width() - 20, grown.height() - 20);  // as a user's drag does
        QVERIFY(resized_by_user(&window));
        for (int i = 0; i < 40; ++i)
            add_row_label(grid, QString(60, QLatin1Char('W')));
        lay_out_after_queued_shows(grid);
        run_posted();
        grow_with_drawn_rows(&window, scroll_area(window));
        run_posted();
        QCOMPARE(window.size(), QSize(grown.width() - 20, grown.height() - 20));
        clear_rows();
    }

    // A scan of the demo bench: the window grows before the last rows have
    // come (the KB3's CAN rows come one by one), never shrinks meanwhile,
    // and ends as the fit after a scan leaves it. Once the user has resized
    // it, only that fit at the end changes its size.
    void grows_during_a_scan_data()
    {
        QTest::addColumn<bool>("userResized");
        QTest::newRow("as opened") << false;
        QTest::newRow("resized by the user") << true;
    }

    void grows_during_a_scan()
    {
        QFETCH(bool, userResized);
        ScanRig rig(bench_file(QStringLiteral("demo.json")));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (userResized)
            window.resize(OPEN_WIDTH + 10, OPEN_HEIGHT - 10);
        Resizes resizes(&window);
        start_scan(window);
        QVERIFY(wait_scan_end());
        const int finalRows = rowLabels.size();

        QList<QSize> during;
        for (const auto& r : resizes.seen)
            if (r.second < finalRows)
                during << r.first;
        if (userResized) {
            QVERIFY2(during.isEmpty(), qPrintable(QStringLiteral("%1 resizes").arg(during.size())));
        } else {
            QVERIFY2(!during.isEmpty(), "the window grew only at the end");
            // At most once per drawn batch: fewer steps than rows.
            QVERIFY(during.size() < finalRows);
        }
        for (int i = 1; i < resizes.seen.size(); ++i) {
            const QSize was = resizes.seen.at(i - 1).first, now = resizes.seen.at(i).first;
            QVERIFY2(now.width() >= was.width() && now.height() >= was.height(),
                     qPrintable(QStringLiteral("%1x%2 after %3x%4")
                                    .arg(now.width())
                                    .arg(now.height())
                                    .arg(was.width())
                                    .arg(was.height())));
        }
        QCOMPARE(scroll_area(window)->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(resized_by_user(&window), userResized);
    }
};

QTEST_MAIN(TestWindowFit)
#include "tst_window_fit.moc"
