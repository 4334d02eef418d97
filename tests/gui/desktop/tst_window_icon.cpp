// The window's icon from the compiled-in resources, in every size shipped,
// handed to the platform window (_NET_WM_ICON on X11).
#include "mainwindow.h"
#include "windowicon.h"

#include <QIcon>
#include <QImage>
#include <QWindow>
#include <QtTest>

class TestWindowIcon : public QObject
{
    Q_OBJECT

private slots:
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
