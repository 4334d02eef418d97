// Watches the list of serial ports: reads it at an interval on a worker
// thread of its own (listing the ports can take tens of milliseconds on
// Windows) and tells the thread that owns the watcher which ports came and
// which went.
#pragma once

#include "portsource.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// What a watch says when the system refused the watcher its thread.
extern const char WATCH_REFUSED_TEXT[];

// A listed port, with what tells it apart from another device that is later
// plugged in at the same place.
struct WatchedPort {
    PortEntry port;
    QString serialNumber;  // empty where the system gives none
};

inline bool operator==(const WatchedPort& a, const WatchedPort& b)
{
    return a.port == b.port && a.serialNumber == b.serialNumber;
}
inline bool operator!=(const WatchedPort& a, const WatchedPort& b) { return !(a == b); }

// The same port: the same system location, and the same serial number where
// both have one.
bool same_port(const WatchedPort& a, const WatchedPort& b);

using WatchSource = std::function<QList<WatchedPort>()>;

// The ports of the current port source (portsource.h); from the system's
// list with the serial numbers it gives, from a replaced source without.
QList<WatchedPort> watched_ports();

constexpr int PORT_WATCH_INTERVAL_MS = 1000;

class PortWatcher : public QObject
{
    Q_OBJECT

public:
    explicit PortWatcher(QObject* parent = nullptr);
    // Stops watching first.
    ~PortWatcher() override;

    // Time between two reads (default PORT_WATCH_INTERVAL_MS, at least 10);
    // takes effect at the next start().
    void set_interval(int ms);
    int interval() const;

    // Where the ports are read from (default watched_ports()). Called on the
    // watcher's worker thread, so it must be safe to call from there; set it
    // before start().
    void set_source(WatchSource source);

    // Starts watching. `present` are the ports taken to be there now (those
    // just scanned): what differs from them at the first read is signalled.
    // A watch already running is stopped first. False when the system
    // refused the watcher its thread: then nothing is watched.
    bool start(const QList<WatchedPort>& present);
    // Ends the worker thread (at most one read of the list); nothing more
    // is signalled.
    void stop();
    bool watching() const;

    // The ports as last read, or as given to start().
    const QList<WatchedPort>& ports() const;

signals:
    // In the list's order; every removal of a read before its additions.
    void portRemoved(const WatchedPort& port);
    void portAdded(const WatchedPort& port);
    // After the signals of a read that added or removed a port.
    void changed();

private slots:
    // Takes the list that the worker handed over; queued by the worker.
    void take();

private:
    struct State;
    std::unique_ptr<State> state;
};
