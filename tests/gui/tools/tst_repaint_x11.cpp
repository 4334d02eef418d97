// What the screen shows during and after a CAN ID change, on a real X
// server with a window manager: the window's pixels on the screen (read
// back from the X server, not drawn again by Qt) match what the window
// draws, while the busy dialog is up, while the result box is up, and once
// it has gone, outside the dialogs. Run under xvfb-run; starts its own
// window manager, twm, whose path SONDEX_TEST_WM gives.
#include "toolrig.h"

#include "mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace tooltest;

namespace {

constexpr int SETTLE_MS = 400;
// A channel may differ this much (X's and Qt's rounding), and this share of
// the compared pixels beyond it (the cursor, a moving busy bar's shadow).
constexpr int CHANNEL_TOLERANCE = 24;
constexpr double PIXEL_SHARE = 0.002;

bool differs(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) > CHANNEL_TOLERANCE || qAbs(qGreen(a) - qGreen(b)) > CHANNEL_TOLERANCE
           || qAbs(qBlue(a) - qBlue(b)) > CHANNEL_TOLERANCE;
}

// Compares the window as on the screen with the window as it draws itself,
// outside the frames of `covering` (dialogs above it). "" when they match.
QString compare_on_screen(QWidget& window, const QList<QWidget*>& covering)
{
    const QRect area = window.geometry();  // the client area, in screen coordinates
    const QImage screen = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    const QImage drawn = window.grab().toImage();
    if (screen.size() != drawn.size())
        return QStringLiteral("sizes %1x%2 and %3x%4")
            .arg(screen.width())
            .arg(screen.height())
            .arg(drawn.width())
            .arg(drawn.height());
    QList<QRect> above;
    for (QWidget* w : covering)
        if (w && w->isVisible())
            above << w->frameGeometry().translated(-area.topLeft()).adjusted(-2, -2, 2, 2);
    int compared = 0;
    int off = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QPoint p(x, y);
            bool hidden = false;
            for (const QRect& r : above)
                hidden = hidden || r.contains(p);
            if (hidden)
                continue;
            ++compared;
            if (differs(screen.pixel(p), drawn.pixel(p))) {
                if (off++ == 0)
                    first = p;
            }
        }
    if (compared == 0)
        return QStringLiteral("nothing left to compare");
    if (off > compared * PIXEL_SHARE)
        return QStringLiteral("%1 of %2 pixels differ, the first at %3,%4")
            .arg(off)
            .arg(compared)
            .arg(first.x())
            .arg(first.y());
    return QString();
}

void settle()
{
    QTest::qWait(SETTLE_MS);
}

}  // namespace

class TestRepaintX11 : public QObject
{
    Q_OBJECT

    QProcess wm;
    QTemporaryDir wmDir;
    Standin standin;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (xvfb-run)");
        const QString manager = qEnvironmentVariable("SONDEX_TEST_WM");
        if (manager.isEmpty())
            QSKIP("no window manager given (SONDEX_TEST_WM)");
        // "none": the same checks on a bare X server.
        if (manager != QLatin1String("none")) {
            // twm's default fonts are not on a bare X server; "fixed" is.
            QVERIFY(wmDir.isValid());
            QFile rc(wmDir.filePath(QStringLiteral("twmrc")));
            QVERIFY(rc.open(QIODevice::WriteOnly));
            for (const char* font : {"TitleFont", "ResizeFont", "MenuFont", "IconFont", "IconManagerFont"})
                rc.write(QByteArray(font) + " \"fixed\"\n");
            rc.close();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
            wm.setProcessEnvironment(env);
            wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            wm.start(manager, QStringList{QStringLiteral("-f"), rc.fileName()});
            QVERIFY2(wm.waitForStarted(), qPrintable(manager));
            QTest::qWait(500);
            QVERIFY2(wm.state() == QProcess::Running, "the window manager ended");
        }
        track_objects();
        set_path(standin_path());
    }

    void cleanupTestCase()
    {
        if (wm.state() != QProcess::NotRunning) {
            wm.terminate();
            if (!wm.waitForFinished(3000))
                wm.kill();
        }
    }

    void repaints_around_a_can_id_change()
    {
        standin.set(QStringLiteral("s1500"));
        MainWindow window;
        // Rows to look at: labels that the dialogs cover in part.
        QGridLayout* grid = window.findChild<QScrollArea*>()->widget()->findChild<QGridLayout*>();
        QVERIFY(grid);
        for (int i = 0; i < 12; ++i)
            add_row_label(grid, QStringLiteral("Row %1 with some text").arg(i));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        settle();
        QCOMPARE(compare_on_screen(window, {}), QString());

        QStringList seen;
        // Looks at the screen while each dialog is up, then answers it.
        QTimer look;
        bool busyChecked = false;
        QTimer::singleShot(0, &look, [&] { look.start(50); });
        connect(&look, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            look.stop();
            if (!(busyChecked && modal->objectName() == QLatin1String("toolBusyDialog")))
                settle();
            if (modal->objectName() == QLatin1String("toolBusyDialog")) {
                if (!busyChecked) {
                    seen << QStringLiteral("busy: ") + compare_on_screen(window, {modal});
                    // The comparison reads the screen: there the dialog covers the window.
                    if (compare_on_screen(window, {}).isEmpty())
                        seen << QStringLiteral("the busy dialog is not seen on the screen");
                }
                busyChecked = true;
                look.start(50);
                return;
            }
            if (auto* input = qobject_cast<QInputDialog*>(modal)) {
                input->setIntValue(5);
                input->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen << box->text().left(20) + QStringLiteral(": ") + compare_on_screen(window, {box});
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    yes->click();
                else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                    ok->click();
            }
            look.start(50);
        });
        action_for(window, record(QStringLiteral("COM2"), 115200, 3, 1), SLOT(changeID()))->trigger();
        look.stop();
        settle();
        seen << QStringLiteral("after: ") + compare_on_screen(window, {});
        QVERIFY(busyChecked);
        QCOMPARE(seen, (QStringList{"Do you really want t: ", "busy: ", "CAN ID changed succe: ", "after: "}));
    }
};

QTEST_MAIN(TestRepaintX11)
#include "tst_repaint_x11.moc"
