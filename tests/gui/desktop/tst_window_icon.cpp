// The window's icon from the compiled-in resources, in every size shipped,
// handed to the platform window (_NET_WM_ICON on X11); and the desktop
// entry that the window is matched to.
#include "appidentity.h"
#include "mainwindow.h"
#include "windowicon.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QWindow>
#include <QtTest>

class TestWindowIcon : public QObject
{
    Q_OBJECT

private slots:
    // Desktops match the window to its launcher: the application carries the
    // desktop entry's id, and the entry names the window's X11 class, the
    // program's name.
    void the_launcher_knows_the_window()
    {
        identify_application();
        QCOMPARE(QGuiApplication::desktopFileName(), QString::fromLatin1(DESKTOP_FILE_ID));
        QFile entry(QStringLiteral(PACKAGING_DIR "/") + QString::fromLatin1(DESKTOP_FILE_ID) + ".desktop");
        QVERIFY2(entry.open(QIODevice::ReadOnly), qPrintable(entry.fileName()));
        const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("StartupWMClass=sondex")));
        QVERIFY(lines.contains(QStringLiteral("Exec=sondex")));
    }

    void the_window_has_the_icon()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QIcon icon = window.windowIcon();
        QVERIFY(!icon.isNull());
        QList<QSize> expected;
        for (int size : WINDOW_ICON_SIZES)
            expected << QSize(size, size);
        QCOMPARE(icon.availableSizes(), expected);
        QVERIFY(window.windowHandle());
        QCOMPARE(window.windowHandle()->icon().availableSizes(), expected);
    }

    // Each size is the picture of that size, not one scaled.
    void each_size_is_its_own_picture()
    {
        MainWindow window;  // registers the resources
        const QIcon icon = window_icon();
        for (int size : WINDOW_ICON_SIZES) {
            const QImage shown = icon.pixmap(QSize(size, size)).toImage();
            const QImage file(QStringLiteral(":/icons/sondex-%1.png").arg(size));
            QVERIFY2(!file.isNull(), qPrintable(QString::number(size)));
            QCOMPARE(shown.size(), QSize(size, size));
            QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 file.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }
};

QTEST_MAIN(TestWindowIcon)
#include "tst_window_icon.moc"
