// The port watcher: what it signals for each change of the list, how soon,
// and that it reads nothing and signals nothing once stopped.
#include "portwatcher.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <mutex>

// Tests that run a PortWatcher give it a ChangingList as its source, connect their receivers, call
// start() with the list to compare against, and then change the list while the watch runs. The
// watcher reads on its own thread, so tests pace themselves by the list's count of reads, and the
// test thread's event loop has to run before signals arrive. The last test uses no watcher and
// calls watched_ports() directly, with and without a replaced source.
Q_DECLARE_METATYPE(WatchedPort)
Q_DECLARE_METATYPE(QList<WatchedPort>)

namespace {

// The name is the part of the location after its last slash, so "/dev/ttyUSB0" gives "ttyUSB0".
WatchedPort port(const QString& location, const QString& serial = QString(), const QString& description = QString())
{
    return {{location.section(QLatin1Char('/'), -1), location, description, QStringLiteral("Maker")}, serial};
}

// A list that the test changes while the watcher reads it from its thread.
class ChangingList {
public:
    void set(const QList<WatchedPort>& ports)
    {
        std::lock_guard<std::mutex> lock(mutex);
        list = ports;
    }
    WatchSource source()
    {
        // The function keeps a pointer to this object, so the list must outlive the watcher that
        // reads it. The count goes up before the lock is taken: a count of n says that read n has
        // begun, not that it has returned.
        return [this] {
            ++reads;
            std::lock_guard<std::mutex> lock(mutex);
            return list;
        };
    }
    // Atomic because the watcher's thread raises it while the test polls it without the mutex.
    std::atomic<int> reads{0};

private:
    std::mutex mutex;
    QList<WatchedPort> list;
};

// "+location" and "-location", in the order signalled.
void events_of(PortWatcher& watcher, QStringList& events)
{
    QObject::connect(&watcher, &PortWatcher::portAdded,
                     [&events](const WatchedPort& p) { events << QLatin1Char('+') + p.port.systemLocation; });
    QObject::connect(&watcher, &PortWatcher::portRemoved,
                     [&events](const WatchedPort& p) { events << QLatin1Char('-') + p.port.systemLocation; });
}

}  // namespace

class TestPortWatcher : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy stores signal arguments by their metatype, so the type is registered before a
    // test makes a spy.
    void initTestCase() { qRegisterMetaType<WatchedPort>(); }

    void signals_each_change_data()
    {
        QTest::addColumn<QList<WatchedPort>>("before");
        QTest::addColumn<QList<WatchedPort>>("after");
        QTest::addColumn<QStringList>("expected");
        const WatchedPort a = port("/dev/ttyUSB0", "A1"), b = port("/dev/ttyUSB1"), c = port("/dev/ttyS0");
        QTest::newRow("one added, in its place") << QList<WatchedPort>{a, c} << QList<WatchedPort>{a, b, c}
                                                 << QStringList{"+/dev/ttyUSB1"};
        QTest::newRow("two added at once") << QList<WatchedPort>{c} << QList<WatchedPort>{a, b, c}
                                           << QStringList{"+/dev/ttyUSB0", "+/dev/ttyUSB1"};
        QTest::newRow("removed before added") << QList<WatchedPort>{a, c} << QList<WatchedPort>{b, c}
                                              << QStringList{"-/dev/ttyUSB0", "+/dev/ttyUSB1"};
        QTest::newRow("all gone") << QList<WatchedPort>{a, b} << QList<WatchedPort>{}
                                  << QStringList{"-/dev/ttyUSB0", "-/dev/ttyUSB1"};
        QTest::newRow("another device at the same place")
            << QList<WatchedPort>{a} << QList<WatchedPort>{port("/dev/ttyUSB0", "B2")}
            << QStringList{"-/dev/ttyUSB0", "+/dev/ttyUSB0"};
        // An empty serial number that becomes "A1" still counts as the same device, unlike "A1"
        // becoming "B2" in the row above.
        QTest::newRow("serial number not known before: no change")
            << QList<WatchedPort>{port("/dev/ttyUSB0")} << QList<WatchedPort>{a} << QStringList{};
        QTest::newRow("same device, new description: no change")
            << QList<WatchedPort>{a} << QList<WatchedPort>{port("/dev/ttyUSB0", "A1", "renamed")} << QStringList{};
        QTest::newRow("same ports, another order: no change")
            << QList<WatchedPort>{a, b} << QList<WatchedPort>{b, a} << QStringList{};
    }

    void signals_each_change()
    {
        QFETCH(QList<WatchedPort>, before);
        QFETCH(QList<WatchedPort>, after);
        QFETCH(QStringList, expected);
        ChangingList list;
        list.set(before);
        PortWatcher watcher;
        watcher.set_interval(20);
        watcher.set_source(list.source());
        QStringList events;
        events_of(watcher, events);
        QSignalSpy changed(&watcher, &PortWatcher::changed);
        watcher.start(before);
        // A second read begins only after the first has returned, so at least one full read of the
        // unchanged list has been made by now.
        QTRY_VERIFY(list.reads >= 2);
        QVERIFY(events.isEmpty());

        list.set(after);
        const int readsThen = list.reads;
        // The read under way at set() may still have the old list, but the next one gets the new.
        // Three further reads begun mean that two of them have returned; with readsThen at 5,
        // reads 6 and 7 are complete once read 8 begins.
        QTRY_VERIFY(list.reads >= readsThen + 3);
        QCoreApplication::processEvents();
        QCOMPARE(events, expected);
        // changed() comes once for a read that found differences, however many: two ports added at
        // once give two events but a count of 1.
        QCOMPARE(changed.count(), expected.isEmpty() ? 0 : 1);
        QCOMPARE(watcher.ports().size(), after.size());
    }

    // The first read is compared with the ports given at the start: a port
    // that went during the scan before the watch is reported gone.
    void first_read_is_compared_with_the_ports_given()
    {
        ChangingList list;
        list.set({port("/dev/ttyUSB1")});
        PortWatcher watcher;
        watcher.set_source(list.source());
        QStringList events;
        events_of(watcher, events);
        watcher.start({port("/dev/ttyUSB0")});
        QTRY_COMPARE(events, (QStringList{"-/dev/ttyUSB0", "+/dev/ttyUSB1"}));
    }

    void a_change_is_seen_within_the_interval()
    {
        ChangingList list;
        PortWatcher watcher;
        QCOMPARE(watcher.interval(), PORT_WATCH_INTERVAL_MS);
        watcher.set_interval(200);
        watcher.set_source(list.source());
        QSignalSpy added(&watcher, &PortWatcher::portAdded);
        watcher.start({});
        QTRY_VERIFY(list.reads >= 1);
        QElapsedTimer clock;
        clock.start();
        list.set({port("/dev/ttyACM0")});
        QVERIFY(added.wait(2000));
        // The limit is one interval of 200 ms plus 300 ms of slack for a busy machine. The wait
        // allows 2000 ms, so a signal that is merely late fails here with its time shown.
        QVERIFY2(clock.elapsed() < 200 + 300, qPrintable(QString::number(clock.elapsed())));
    }

    void stopped_it_reads_and_signals_nothing()
    {
        ChangingList list;
        PortWatcher watcher;
        watcher.set_interval(10);
        watcher.set_source(list.source());
        QSignalSpy added(&watcher, &PortWatcher::portAdded);
        watcher.start({});
        QVERIFY(watcher.watching());
        list.set({port("/dev/ttyUSB0")});
        // A list handed over but not yet taken when the watch stops: no
        // events run meanwhile.
        while (list.reads < 3)
            QThread::msleep(5);
        watcher.stop();
        QVERIFY(!watcher.watching());
        const int reads = list.reads;
        // The wait runs the event loop, so a list still queued from before stop() would show up in
        // the spy now. It also spans ten intervals, in which a watch still running would raise the
        // count.
        QTest::qWait(100);
        QCOMPARE(list.reads.load(), reads);
        QCOMPARE(added.count(), 0);
    }

    // A receiver that deletes the watcher in the middle of a read's signals.
    void a_receiver_may_delete_the_watcher()
    {
        ChangingList list;
        auto* watcher = new PortWatcher;
        watcher->set_interval(10);
        watcher->set_source(list.source());
        int calls = 0;
        // The source is empty, so one read finds both starting ports gone and two removals are
        // due. The delete during the first must cancel the second; otherwise calls would reach 2
        // and the watcher would be deleted twice.
        connect(watcher, &PortWatcher::portRemoved, [&](const WatchedPort&) {
            ++calls;
            delete watcher;
        });
        watcher->start({port("/dev/ttyUSB0"), port("/dev/ttyUSB1")});
        QTRY_COMPARE(calls, 1);
        // QTRY_COMPARE is satisfied at the first call, so this leaves time for an unwanted second
        // one to arrive.
        QTest::qWait(50);
        QCOMPARE(calls, 1);
    }

    // Without a replaced source, the system's list (whatever this machine has).
    void system_list_by_default()
    {
        QVERIFY(!replaced_ports());
        const QList<WatchedPort> ports = watched_ports();
        for (const WatchedPort& p : ports)
            QVERIFY(!p.port.systemLocation.isEmpty());
        set_port_source([] { return QList<PortEntry>{{"pts/9", "/dev/pts/9", "d", "m"}}; });
        const QList<WatchedPort> replaced = watched_ports();
        // The system's list is restored before the checks, because a failing QCOMPARE returns at
        // once and would leave the replacement in place.
        set_port_source({});
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(replaced.first().port.systemLocation, QStringLiteral("/dev/pts/9"));
        QVERIFY(replaced.first().serialNumber.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPortWatcher)
#include "tst_port_watcher.moc"
