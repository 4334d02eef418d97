// A port that does not open: one whose lock another live program holds
// says so with that program's pid, "Permission denied" names the device's
// group, and every other reason is the system's own.
#include "enginerig.h"

#include "openfailure.h"
#include "probe.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <unistd.h>

using namespace enginetest;

namespace {

// QSerialPort's lock file of a pty, in /run/lock: the first of its lock
// directories, /var/lock, is a link to /run/lock on these machines.
QString lock_path(const QString& systemLocation)
{
    QString name = systemLocation.mid(5);  // after "/dev/"
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("/run/lock/LCK..") + name;
}

}  // namespace

class TestOpenFailure : public QObject
{
    Q_OBJECT

private slots:
    void pid_of_a_lock_file_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<qint64>("pid");
        QTest::newRow("Qt's form") << QByteArray("4242\nminicom\nhost\n") << qint64(4242);
        QTest::newRow("UUCP, ten columns") << QByteArray("      1234\n") << qint64(1234);
        const qint32 binary = 777;
        QTest::newRow("UUCP, binary") << QByteArray(reinterpret_cast<const char*>(&binary), 4) << qint64(777);
        QTest::newRow("empty") << QByteArray() << qint64(0);
        QTest::newRow("not a number") << QByteArray("locked by me\n") << qint64(0);
        QTest::newRow("negative") << QByteArray("-5\n") << qint64(0);
    }

    void pid_of_a_lock_file()
    {
        QFETCH(QByteArray, contents);
        QFETCH(qint64, pid);
        QCOMPARE(lock_file_pid(contents), pid);
    }

    // Another program holds the port's lock: the probe's reason names it,
    // and the port is not touched.
    void held_by_another_program()
    {
        BenchRig rig({simulated(port_with("VeltrinodeT 1.4.2"))});
        const PortEntry entry = rig.entries().first();
        QProcess holder;
        holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(holder.waitForStarted());
        const qint64 pid = holder.processId();
        // What QLockFile writes; it takes a lock of a live process of that
        // name on this host for held.
        const QString lock = lock_path(entry.systemLocation);
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(pid) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        file.close();

        const PortReport report = probe_port(entry);
        QFile::remove(lock);
        holder.kill();
        holder.waitForFinished();
        QCOMPARE(report.outcome, ScanOutcome::CantOpen);
        QCOMPARE(report.error, entry.systemLocation + QStringLiteral(": Port in use by another program (pid %1)").arg(pid));
        QVERIFY(rig.received(0).isEmpty());
    }

    void reasons_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("locking, no lock file") << int(QSerialPort::PermissionError)
                                               << "Permission error while locking the device"
                                               << "Permission error while locking the device";
        QTest::newRow("not found") << int(QSerialPort::DeviceNotFoundError) << "No such file or directory"
                                   << "No such file or directory";
        QTest::newRow("denied, the device's group") << int(QSerialPort::PermissionError) << "Permission denied"
                                                    << "Permission denied: to open the port, be a member of the group "
                                                       "%G (sudo usermod -aG %G \"$USER\", then log in again)";
        QTest::newRow("another permission text") << int(QSerialPort::PermissionError) << "Access is denied."
                                                 << "Access is denied.";
    }

    void reasons()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        QFETCH(QString, reason);
        // A device file of the group dialout (or, without one, of ours).
        QTemporaryDir dir;
        const QString device = dir.filePath(QStringLiteral("ttyS9"));
        QFile f(device);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const struct group* dialout = getgrnam("dialout");
        const gid_t gid = dialout ? dialout->gr_gid : getgid();
        QCOMPARE(chown(QFile::encodeName(device).constData(), static_cast<uid_t>(-1), gid), 0);
        const struct group* g = getgrgid(gid);
        QVERIFY(g);
        reason.replace(QStringLiteral("%G"), QString::fromLocal8Bit(g->gr_name));
        QCOMPARE(open_failure_reason(QSerialPort::SerialPortError(error), text, device), reason);
    }
};

QTEST_GUILESS_MAIN(TestOpenFailure)
#include "tst_open_failure.moc"
