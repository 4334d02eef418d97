// Which names given with --port spare the listing of the system's ports:
// only paths to pseudo-terminals, which the system never lists.
#include "port_listing.h"

#include <QTemporaryDir>
#include <QtTest>

#include <pty.h>
#include <unistd.h>

// Checks how names_need_port_list sorts the names given to it. One real pseudo-terminal is opened
// before the tests, and links to it and to /dev/null are made in a temporary directory. The table
// builds its rows from these paths, so they must exist before it runs, and the pty stays open
// until the last row is done.
class TestPortListing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        char name[128];
        QVERIFY(openpty(&master, &slave, name, nullptr, nullptr) == 0);
        pty = QString::fromLocal8Bit(name);
        QVERIFY(dir.isValid());
        link = dir.filePath(QStringLiteral("KB3"));
        QVERIFY(QFile::link(pty, link));
        deviceLink = dir.filePath(QStringLiteral("null"));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), deviceLink));
    }
    void cleanupTestCase()
    {
        close(master);
        close(slave);
    }

    void listing_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("listed");
        QTest::newRow("no names: every port") << QStringList() << true;
        QTest::newRow("a pty") << QStringList{pty} << false;
        QTest::newRow("a link to a pty") << QStringList{link} << false;
        QTest::newRow("a pty given twice") << QStringList{pty, pty} << false;
        // One name that needs the list is enough, whatever ptys stand beside it.
        QTest::newRow("a port name") << QStringList{pty, QStringLiteral("ttyS0")} << true;
        // mid(5) drops "/dev/", so "/dev/pts/4" becomes "pts/4": a name and no path, though the
        // pty exists.
        QTest::newRow("a pty's name without /dev/") << QStringList{pty.mid(5)} << true;
        QTest::newRow("a device path") << QStringList{QStringLiteral("/dev/ttyS0"), pty} << true;
        QTest::newRow("a link to another device") << QStringList{pty, deviceLink} << true;
        QTest::newRow("a path that does not exist") << QStringList{QStringLiteral("/nonexistent/pts")} << true;
    }
    void listing()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, listed);
        QCOMPARE(names_need_port_list(names), listed);
    }

private:
    int master = -1, slave = -1;
    QString pty, link, deviceLink;
    QTemporaryDir dir;
};

QTEST_GUILESS_MAIN(TestPortListing)
#include "tst_port_listing.moc"
