// A port that does not open: one whose lock another live program holds
// says so with that program's pid, a stale lock names its file and how to
// remove it, "Permission denied" names the device's group when joining it
// helps (else its owner, mode and access list), and every other reason is
// the system's own.
#include "enginerig.h"

#include "openfailure.h"
#include "probe.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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

// A POSIX access list as the kernel keeps it in system.posix_acl_access:
// the owner rw, user `uid` rw, the owning group nothing, mask rw, others
// nothing (what a desktop's seat rule gives the user at the seat).
QByteArray seat_acl(std::uint32_t uid)
{
    QByteArray blob;
    auto put = [&blob](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            blob += char((v >> (8 * i)) & 0xff);
    };
    put(2, 4);
    const std::uint32_t entries[][3] = {{0x01, 6, 0xffffffff}, {0x02, 6, uid}, {0x04, 0, 0xffffffff},
                                        {0x10, 6, 0xffffffff}, {0x20, 0, 0xffffffff}};
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return blob;
}

QString name_of_user(uid_t uid)
{
    const struct passwd* p = getpwuid(uid);
    return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(uid);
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

    // A lock file whose process has ended, which QSerialPort could not
    // remove (another user's): named as stale, with its path and pid and
    // how to clear it; not "in use".
    void stale_lock_file()
    {
        QProcess ended;
        ended.start(QStringLiteral("true"), QStringList());
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished());
        QVERIFY(pid > 0);
        const QString location = QStringLiteral("/dev/ttyStale%1").arg(QCoreApplication::applicationPid());
        for (const QByteArray& contents : {QByteArray::number(pid) + "\nsondex\nhost\n", QByteArray("\n")}) {
            const QString lock = lock_path(location);
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
            file.close();
            const QString found = port_lock_file(location);
            const QString canonical = QFileInfo(found).canonicalFilePath();
            const QString written = QFileInfo(lock).canonicalFilePath();
            const QString reason =
                open_failure_reason(QSerialPort::PermissionError,
                                    QStringLiteral("Permission error while locking the device"), location);
            QFile::remove(lock);
            QVERIFY(!written.isEmpty());
            QCOMPARE(canonical, written);
            const QString owner = contents.size() > 1 ? QStringLiteral("pid %1, which has ended").arg(pid)
                                                      : QStringLiteral("no process named in it");
            QCOMPARE(reason, QStringLiteral("Stale lock file %1 (%2): remove it (sudo rm %1)").arg(found, owner));
        }
    }

    // "Permission denied": a group is named only when its members may read
    // and write the device and it is not root; else the device's owner,
    // group and mode, and whom an access list lets in.
    void permission_denied_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("acl");
        QTest::addColumn<QString>("reason");
        const QString join = QStringLiteral(
            "Permission denied: to open the port, be a member of the group %G (sudo usermod -aG %G \"$USER\", "
            "then log in again)");
        QTest::newRow("dialout 0660") << "dialout" << 0660 << false << join;
        QTest::newRow("dialout 0640: the group may not write")
            << "dialout" << 0640 << false << "Permission denied (%D: owner %U, group %G, mode 0640)";
        QTest::newRow("root 0600") << "root" << 0600 << false << "Permission denied (%D: owner %U, group %G, mode 0600)";
        QTest::newRow("root 0660: never the group root")
            << "root" << 0660 << false << "Permission denied (%D: owner %U, group %G, mode 0660)";
        // The mask (rw) shows as the mode's group bits; the group's own are none.
        QTest::newRow("root 0600 and a seat's access list")
            << "root" << 0600 << true
            << "Permission denied (%D: owner %U, group %G, mode 0660; an access list (ACL) lets in user %N as well, "
               "as a desktop does for the user at its seat: getfacl %D)";
        QTest::newRow("dialout 0600 and a seat's access list")
            << "dialout" << 0600 << true
            << "Permission denied (%D: owner %U, group %G, mode 0660; an access list (ACL) lets in user %N as well, "
               "as a desktop does for the user at its seat: getfacl %D)";
    }

    void permission_denied()
    {
        QFETCH(QString, group);
        QFETCH(int, mode);
        QFETCH(bool, acl);
        QFETCH(QString, reason);
        const struct group* g = getgrnam(group.toLocal8Bit().constData());
        if (!g)
            QSKIP("no such group here");
        const gid_t gid = g->gr_gid;
        if (gid != getgid() && geteuid() != 0)
            QSKIP("giving a file to another group needs root");
        QTemporaryDir dir;
        const QString device = dir.filePath(QStringLiteral("ttyS9"));
        const QByteArray path = QFile::encodeName(device);
        QFile f(device);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(chown(path.constData(), static_cast<uid_t>(-1), gid), 0);
        QCOMPARE(chmod(path.constData(), static_cast<mode_t>(mode)), 0);
        const uid_t seatUser = 65534;
        if (acl) {
            const QByteArray blob = seat_acl(seatUser);
            if (setxattr(path.constData(), "system.posix_acl_access", blob.constData(), blob.size(), 0) != 0)
                QSKIP("no access lists on this file system");
        }
        reason.replace(QStringLiteral("%G"), group)
            .replace(QStringLiteral("%D"), device)
            .replace(QStringLiteral("%U"), name_of_user(geteuid()))
            .replace(QStringLiteral("%N"), name_of_user(seatUser));
        QCOMPARE(open_failure_reason(QSerialPort::PermissionError, QStringLiteral("Permission denied"), device), reason);
        // The system's text in the user's language is told the same way.
        QCOMPARE(open_failure_reason(QSerialPort::PermissionError, qt_error_string(EACCES), device),
                 qt_error_string(EACCES) + reason.mid(int(std::strlen("Permission denied"))));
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
