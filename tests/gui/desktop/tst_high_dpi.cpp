// The window at twice the scale: with scaling on, it shows what it shows at
// 96 dpi, each part on twice the pixels, and every action button of a scan
// inside the viewport. Two ways to get there:
//   - offscreen with QT_SCALE_FACTOR=2 (Qt applies that factor whether or
//     not scaling is asked for);
//   - on Qt 5, an X server of 192 dpi (X11_SCREEN_DPI=192, run under
//     xvfb-run): there only the application's own request for scaling gives
//     twice the pixels; without it the fonts double and the window keeps its
//     pixels.
//
// The program is its own reference: run with --reference, at 96 dpi (no
// scale factor, or an X server of 96 dpi) it prints the same window's layout.
#include "devicerows.h"
#include "highdpi.h"
#include "mainwindow.h"
#include "scanrig.h"

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

#include <cstdio>

using namespace scantest;

namespace {

const char* const LOGO = ":/images/orvant_logo_small.png";
constexpr qreal SCALE = 2.0;

QString rect_text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Set when the test runs on an X server of 192 dpi.
bool on_x11_screen()
{
    return qEnvironmentVariableIsSet("X11_SCREEN_DPI");
}

// The window's layout in its own (device-independent) pixels: the logical
// resolution of its fonts, its size, the viewport, every cell of the rows
// and the logo.
QStringList layout_lines(MainWindow& window)
{
    QStringList lines;
    lines << QStringLiteral("dpi %1").arg(window.logicalDpiY());
    lines << QStringLiteral("window %1x%2").arg(window.width()).arg(window.height());
    auto* area = window.findChild<QScrollArea*>();
    lines << QStringLiteral("viewport %1x%2").arg(area->viewport()->width()).arg(area->viewport()->height());
    QGridLayout* grid = rows_grid(window);
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, col = 0, rs = 0, cs = 0;
        grid->getItemPosition(i, &row, &col, &rs, &cs);
        if (QWidget* w = grid->itemAt(i)->widget())
            lines << QStringLiteral("cell %1,%2 %3").arg(row).arg(col).arg(rect_text(w->geometry()));
    }
    auto* layout = qobject_cast<QVBoxLayout*>(window.centralWidget()->layout());
    lines << QStringLiteral("logo ") + rect_text(layout->itemAt(2)->widget()->geometry());
    return lines;
}

// The window stays at its opening height: its growth after a scan follows
// the screen's logical size, which is not the same at twice the scale.
void hold_opening_height(MainWindow& window)
{
    window.setMaximumHeight(window.height());
}

// The demo bench scanned in a shown window, as the test and its reference
// both see it.
QStringList scanned_layout()
{
    ScanRig rig(bench_file(QStringLiteral("demo.json")));
    MainWindow window;
    hold_opening_height(window);
    window.show();
    run_scan(window);
    return layout_lines(window);
}

}  // namespace

class TestHighDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (on_x11_screen()) {
            QCOMPARE(qgetenv("X11_SCREEN_DPI"), QByteArray("192"));
            QVERIFY(qgetenv("QT_SCALE_FACTOR").isEmpty());
        } else {
            QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("2"));
        }
    }

    // Twice the pixels for the window and for the logo, which keeps its
    // size in the layout.
    void twice_the_pixels()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.devicePixelRatioF(), SCALE);
        QCOMPARE(window.size(), QSize(200, 400));
        QCOMPARE(window.grab().size(), window.size() * SCALE);

        auto* layout = qobject_cast<QVBoxLayout*>(window.centralWidget()->layout());
        auto* logo = qobject_cast<QLabel*>(layout->itemAt(2)->widget());
        QVERIFY(logo);
        const QSize picture = QImage(QString::fromLatin1(LOGO)).size();
        QCOMPARE(logo->sizeHint(), picture);
        QCOMPARE(logo->height(), picture.height());
        QCOMPARE(logo->grab().size(), logo->size() * SCALE);
    }

    // After a scan the rows, buttons and logo lie where they lie at 96 dpi
    // (a font may round to one pixel more or less), and every action
    // button is inside the viewport.
    void the_layout_of_96_dpi()
    {
        QProcess reference;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        env.remove(QStringLiteral("X11_SCREEN_DPI"));
        reference.setProcessEnvironment(env);
        const QString self = QCoreApplication::applicationFilePath();
        if (on_x11_screen())
            reference.start(QStringLiteral(XVFB_RUN), {QStringLiteral("-a"), QStringLiteral("-s"),
                                                       QStringLiteral("-screen 0 1280x800x24 -dpi 96"), self,
                                                       QStringLiteral("--reference")});
        else
            reference.start(self, {QStringLiteral("--reference")});
        QVERIFY(reference.waitForFinished(120000));
        QVERIFY2(reference.exitCode() == 0, reference.readAllStandardError().constData());
        const QStringList expected =
            QString::fromUtf8(reference.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(expected.size() > 10);

        ScanRig rig(bench_file(QStringLiteral("demo.json")));
        MainWindow window;
        hold_opening_height(window);
        window.show();
        run_scan(window);
        QCOMPARE(layout_lines(window), expected);

        QWidget* viewport = window.findChild<QScrollArea*>()->viewport();
        QVERIFY(!rowButtons.isEmpty());
        for (const QPointer<MyQToolButton>& b : rowButtons) {
            const QRect r(b->mapTo(viewport, QPoint(0, 0)), b->size());
            QVERIFY2(r.left() >= 0 && r.right() < viewport->width(),
                     qPrintable(b->accessibleName() + QStringLiteral(" at ") + rect_text(r)));
            QCOMPARE(b->grab().size(), b->size() * SCALE);
        }
    }
};

int main(int argc, char* argv[])
{
    const bool reference = argc > 1 && qstrcmp(argv[1], "--reference") == 0;
    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    if (reference) {
        for (const QString& line : scanned_layout())
            std::printf("%s\n", qPrintable(line));
        return 0;
    }
    TestHighDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_high_dpi.moc"
