// The rows' text measured in a grab of the window after a scan of the demo
// bench: at least 4.5:1 against the rows area's Dark background, and 3:1
// while the rows are disabled, on the Fusion and the Windows palette.
#include "casetable.h"

#include "devicerows.h"
#include "rowcolours.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

using namespace scantest;

namespace {

// Scans the demo bench once and then, for each style and enabled state, measures the row labels as
// they appear in grabs of the window. The test scrolls through the rows area, row_areas picks the
// labels shown whole at each position, and measure finds the two colours of one label and their
// ratio. The rig and window made in initTestCase are shared, so style, palette and enabled state
// carry over to the next data row, and each row sets them anew. The last two tests use fixed
// colours and no window.
struct Measured {
    QColor background;  // the commonest colour of the label's area
    QColor text;        // its pixel of the highest contrast against that
    double ratio = 0;
};

Measured measure(const QImage& picture, const QRect& area)
{
    // Smoothed glyph edges spread the text over many shades, so the flat background wins the count
    // as long as it covers more pixels than one single shade.
    QHash<QRgb, int> count;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++count[picture.pixel(x, y)];
    Measured m;
    int most = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            m.background = QColor(it.key());
        }
    // A second pass, because ratios need the background settled first. An area of one flat colour
    // ends with ratio 1 and text equal to background, which fails both limits.
    for (auto it = count.cbegin(); it != count.cend(); ++it) {
        const double r = contrast_ratio(QColor(it.key()), m.background);
        if (r > m.ratio) {
            m.ratio = r;
            m.text = QColor(it.key());
        }
    }
    return m;
}

// Each row label and message that the rows area's viewport shows whole,
// with its area in the grab.
QList<QPair<QLabel*, QRect>> row_areas(MainWindow& window)
{
    // Label and viewport are both mapped to the window, so the rectangles can be compared whatever
    // the scroll offset.
    QWidget* viewport = window.findChild<QScrollArea*>()->viewport();
    const QRect shown(viewport->mapTo(&window, QPoint(0, 0)), viewport->size());
    QList<QPair<QLabel*, QRect>> areas;
    QList<QLabel*> labels;
    for (const QPointer<OpenerLabel>& l : rowLabels)
        labels << l.data();
    for (const QPointer<QLabel>& l : messageLabels)
        labels << l.data();
    for (QLabel* l : labels) {
        // The QPointer of a deleted label is null.
        if (!l || !l->isVisible())
            continue;
        const QRect r(l->mapTo(&window, QPoint(0, 0)), l->size());
        // A label cut by the viewport's edge would be measured with pixels that are not its own,
        // so it waits for a later scroll position.
        if (shown.contains(r))
            areas << qMakePair(l, r);
    }
    return areas;
}

}  // namespace

class TestRowColours : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScanRig> rig;
    std::unique_ptr<MainWindow> window;

private slots:
    // One scan for every palette: the colours follow a change of style.
    void initTestCase()
    {
        rig = std::make_unique<ScanRig>(bench_file(QStringLiteral("demo.json")));
        window = std::make_unique<MainWindow>();
        window->show();
        run_scan(*window);
    }

    void cleanupTestCase()
    {
        // Taken down in the reverse order of their making: the window goes while the rig it
        // scanned still stands.
        window.reset();
        rig.reset();
    }

    void measured_in_a_grab_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<double>("least");
        QTest::newRow("Fusion") << "Fusion" << false << ROW_TEXT_CONTRAST;
        QTest::newRow("Fusion, disabled") << "Fusion" << true << DISABLED_ROW_TEXT_CONTRAST;
        QTest::newRow("Windows") << "Windows" << false << ROW_TEXT_CONTRAST;
        QTest::newRow("Windows, disabled") << "Windows" << true << DISABLED_ROW_TEXT_CONTRAST;
    }

    void measured_in_a_grab()
    {
        QFETCH(QString, style);
        QFETCH(bool, disabled);
        QFETCH(double, least);
        QStyle* s = QStyleFactory::create(style);
        QVERIFY(s);
        QApplication::setStyle(s);
        QApplication::setPalette(s->standardPalette());

        MainWindow& window = *this->window;
        auto* area = window.findChild<QScrollArea*>();
        QCOMPARE(area->backgroundRole(), QPalette::Dark);
        // As during a scan or a tool run.
        area->widget()->setEnabled(!disabled);
        QCoreApplication::processEvents();
        const QColor dark = area->palette().color(disabled ? QPalette::Disabled : QPalette::Active, QPalette::Dark);
        double lowest = 21;
        // Every row, scrolled into view half a viewport at a time.
        QSet<QLabel*> measured;
        QScrollBar* bar = area->verticalScrollBar();
        for (int y = 0;; y += qMax(1, area->viewport()->height() / 2)) {
            bar->setValue(y);
            QCoreApplication::processEvents();
            const QImage picture = window.grab().toImage();
            for (const auto& row : row_areas(window)) {
                if (measured.contains(row.first))
                    continue;
                measured.insert(row.first);
                const QString text = row.first->text().trimmed();
                const Measured m = measure(picture, row.second);
                lowest = qMin(lowest, m.ratio);
                QVERIFY2(contrast_ratio(m.background, dark) < 1.05,
                         qPrintable(text + ": background " + m.background.name() + ", Dark " + dark.name()));
                QVERIFY2(m.ratio >= least, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                                           .arg(text, m.text.name(), m.background.name())
                                                           .arg(m.ratio, 0, 'f', 2)));
            }
            if (y >= bar->maximum())
                break;
        }
        bar->setValue(0);
        QCOMPARE(measured.size(), rowLabels.size() + messageLabels.size());
        // Every port's row and at least its name or message: a module that a
        // loaded machine's scan missed (a wait ran out) leaves fewer CAN rows,
        // which changes nothing of the colours measured here.
        QVERIFY(measured.size() >= 2 * rig->size());
        qInfo("%s: lowest %.2f:1 on %s over %d rows", qPrintable(style + (disabled ? ", disabled" : "")), lowest,
              qPrintable(dark.name()), int(measured.size()));
        // Disabled rows still look disabled: fainter than enabled ones.
        if (disabled) {
            const QColor enabled = area->widget()->palette().color(QPalette::Active, QPalette::WindowText);
            const QColor faded = area->widget()->palette().color(QPalette::Disabled, QPalette::WindowText);
            QVERIFY(contrast_ratio(faded, dark) < contrast_ratio(enabled, dark));
        }
    }

    // The colour rules themselves, against WCAG's figures.
    void contrast_figures_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor(120, 30, 200) << QColor(120, 30, 200) << 1.0;
        // Worked through: grey 159 has a relative luminance of about 0.347, and (1 + 0.05) /
        // (0.347 + 0.05) is about 2.65.
        QTest::newRow("white on grey 159") << QColor(Qt::white) << QColor(159, 159, 159) << 2.65;
        QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    }

    void contrast_figures()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The expected figures are rounded to two places, hence the tolerance. The order of the
        // two colours must not matter.
        QVERIFY(qAbs(contrast_ratio(a, b) - ratio) < 0.01);
        QVERIFY(qAbs(contrast_ratio(b, a) - ratio) < 0.01);
    }

    void faded_text_keeps_its_ratio_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::newRow("Fusion's Dark") << QColor(159, 159, 159);
        QTest::newRow("near black") << QColor(20, 20, 30);
        QTest::newRow("mid blue") << QColor(60, 90, 200);
        QTest::newRow("white") << QColor(Qt::white);
    }

    void faded_text_keeps_its_ratio()
    {
        QFETCH(QColor, background);
        const QColor text = readable_text(background);
        QVERIFY(contrast_ratio(text, background) >= ROW_TEXT_CONTRAST);
        const QColor faded = faded_text(text, background, 3.2);
        QVERIFY(contrast_ratio(faded, background) >= 3.2);
        // The upper bound shows that fading took place: the unfaded text would pass the lower one.
        QVERIFY(contrast_ratio(faded, background) < 3.6);
        // Asked for more than the text has, the text stays as it is.
        QCOMPARE(faded_text(QColor(150, 150, 150), background, 30.0), QColor(150, 150, 150));
    }
};

QTEST_MAIN(TestRowColours)
#include "tst_row_colours.moc"
