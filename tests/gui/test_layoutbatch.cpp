// A burst of rows added to a grid on screen is laid out once, not once for
// each row that is shown.
#include "layoutbatch.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QtTest>

namespace {

// Counts the passes that lay every row out.
class CountingGrid : public QGridLayout {
public:
    using QGridLayout::QGridLayout;
    int passes = 0;
    void setGeometry(const QRect& rect) override
    {
        ++passes;
        QGridLayout::setGeometry(rect);
    }
};

constexpr int ROWS = 300;

}  // namespace

class TestLayoutBatch : public QObject
{
    Q_OBJECT

private slots:
    void burst_is_laid_out_once_data()
    {
        QTest::addColumn<int>("calls");
        QTest::newRow("one call for the burst") << 1;
        QTest::newRow("a call for each row") << ROWS;
    }
    void burst_is_laid_out_once()
    {
        QFETCH(int, calls);
        QWidget rows;
        auto* grid = new CountingGrid(&rows);
        rows.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rows));
        QCoreApplication::processEvents();
        grid->passes = 0;
        QList<QLabel*> labels;
        for (int i = 0; i < ROWS; ++i) {
            auto* label = new QLabel(QStringLiteral("row %1").arg(i));
            grid->addWidget(label, i, 0);
            labels << label;
            if (calls == ROWS || i == ROWS - 1)
                lay_out_after_queued_shows(grid);
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY2(grid->passes <= 3, qPrintable(QString::number(grid->passes)));
        // Laid out all the same: every row visible, below the one before.
        QVERIFY(grid->isEnabled());
        for (int i = 0; i < ROWS; ++i) {
            QVERIFY(labels.at(i)->isVisible());
            if (i > 0)
                QVERIFY(labels.at(i)->y() > labels.at(i - 1)->y());
        }
    }

    // A layout that someone else disabled stays disabled; one that goes
    // before its turn takes nothing down with it.
    void leaves_others_alone()
    {
        QWidget rows;
        auto* grid = new QGridLayout(&rows);
        rows.show();
        grid->setEnabled(false);
        lay_out_after_queued_shows(grid);
        QCoreApplication::processEvents();
        QVERIFY(!grid->isEnabled());

        auto* other = new QWidget;
        QPointer<QGridLayout> gone = new QGridLayout(other);
        other->show();
        lay_out_after_queued_shows(gone);
        delete other;
        QCoreApplication::processEvents();
        QVERIFY(!gone);
    }
};

QTEST_MAIN(TestLayoutBatch)
#include "test_layoutbatch.moc"
