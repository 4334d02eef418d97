// The line that the empty rows area shows before the first scan: there,
// readable and greyed, wrapped into the opening window; no row (outside the
// grid, out of the Tab order, in no report); hidden once rows come.
#include "casetable.h"

#include "devicerows.h"
#include "rowcolours.h"
#include "scanhint.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using namespace scantest;

namespace {

QLabel* hint_of(MainWindow& window)
{
    return window.findChild<QLabel*>(QStringLiteral("scanHint"));
}

QScrollArea* scroll_area(MainWindow& window)
{
    return window.findChild<QScrollArea*>();
}

QAction* copy_report(MainWindow& window)
{
    for (QAction* a : window.actions())
        if (a->text() == QLatin1String("Copy report"))
            return a;
    return nullptr;
}

}  // namespace

class TestScanHint : public QObject
{
    Q_OBJECT

private slots:
    void shown_before_the_first_scan()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel* hint = hint_of(window);
        QVERIFY(hint);
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("Press Scan ports (F5) to look for modules on every serial port"));
        QCOMPARE(hint->text(), QString::fromLatin1(SCAN_HINT_TEXT));

        // Inside the viewport of the 200x400 window, whole: wrapped, with
        // no scroll bar for it.
        QScrollArea* area = scroll_area(window);
        const QRect inViewport(hint->mapTo(area->viewport(), QPoint(0, 0)), hint->size());
        QVERIFY2(area->viewport()->rect().contains(inViewport),
                 qPrintable(QStringLiteral("hint at %1,%2 %3x%4 in a viewport of %5x%6")
                                .arg(inViewport.x())
                                .arg(inViewport.y())
                                .arg(inViewport.width())
                                .arg(inViewport.height())
                                .arg(area->viewport()->width())
                                .arg(area->viewport()->height())));
        QVERIFY(hint->height() >= hint->heightForWidth(hint->width()));
        QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(window.size(), QSize(200, 400));

        // Greyed, and still readable on the background it is drawn on:
        // measured from a picture of the window.
        QVERIFY(!hint->isEnabled());
        const QImage picture = window.grab().toImage();
        const QPoint inWindow = hint->mapTo(&window, QPoint(0, 0));
        const QColor background = picture.pixelColor(inWindow + QPoint(hint->width() - 2, hint->height() - 2));
        QColor text = background;
        for (int y = 0; y < hint->height(); ++y)
            for (int x = 0; x < hint->width(); ++x) {
                const QColor c = picture.pixelColor(inWindow + QPoint(x, y));
                if (contrast_ratio(c, background) > contrast_ratio(text, background))
                    text = c;
            }
        QCOMPARE(background.rgb(), area->palette().color(area->backgroundRole()).rgb());
        const QColor rowText = rows_grid(window)->parentWidget()->palette().color(QPalette::Active, QPalette::WindowText);
        QVERIFY(text != rowText);
        QVERIFY2(contrast_ratio(text, background) >= DISABLED_ROW_TEXT_CONTRAST,
                 qPrintable(QString::number(contrast_ratio(text, background))));
    }

    // Not a row: the grid is empty, Tab never stops on it, the mouse passes
    // through it to the rows area.
    void is_no_row()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        QLabel* hint = hint_of(window);
        QVERIFY(hint);
        QVERIFY(describe_rows(window).isEmpty());
        QCOMPARE(rows_grid(window)->indexOf(hint), -1);
        QCOMPARE(hint->focusPolicy(), Qt::NoFocus);
        QVERIFY(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() != hint);
        }
        QVERIFY(!hint->hasFocus());
    }

    // Hidden with the first rows, and for good; the report is the scan's
    // alone.
    void gone_with_the_first_rows()
    {
        ScanRig rig(bench_file(QStringLiteral("picovln.json")));
        MainWindow window;
        window.show();
        QLabel* hint = hint_of(window);
        QVERIFY(hint && hint->isVisible());
        start_scan(window);
        QVERIFY(QTest::qWaitFor([&] { return !rowLabels.isEmpty(); }, 5000));
        QVERIFY(!hint->isVisible());
        QVERIFY(wait_scan_end());
        QVERIFY(!hint->isVisible());

        QAction* copy = copy_report(window);
        QVERIFY(copy && copy->isEnabled());
        QApplication::clipboard()->clear();
        copy->trigger();
        const QString report = QApplication::clipboard()->text();
        QVERIFY(report.contains(QStringLiteral("PicoVln")));
        QVERIFY(!report.contains(QStringLiteral("Press Scan ports")));
        for (const QString& line : describe_rows(window))
            QVERIFY2(!line.contains(QStringLiteral("Press Scan ports")), qPrintable(line));

        run_scan(window);
        QVERIFY(!hint->isVisible());
    }

    // A machine without serial ports: no row comes, and the hint still says
    // what the button does.
    void stays_while_no_row_comes()
    {
        ScanRig rig({});
        MainWindow window;
        window.show();
        run_scan(window);
        QVERIFY(describe_rows(window).isEmpty());
        QVERIFY(hint_of(window)->isVisible());
    }
};

QTEST_MAIN(TestScanHint)
#include "tst_scan_hint.moc"
