// The watcher: a worker thread that reads the list and hands it over when
// it changed, and the comparison with the ports known so far on the
// owner's thread.
#include "portwatcher.h"

#include "threadstart.h"
#include "tsan.h"

#include <QMetaObject>
#include <QPointer>
#include <QSerialPortInfo>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#ifdef Q_OS_LINUX
#include <dirent.h>
#endif

const char WATCH_REFUSED_TEXT[] = "Not watching the ports: the system refused a thread";

namespace {

constexpr int MIN_INTERVAL_MS = 10;

#ifdef Q_OS_LINUX
// Each tty device of the system: its name and the inode number of its entry,
// which a device made anew gets anew. Empty when they cannot be read.
QByteArray tty_devices()
{
    QByteArray key;
    DIR* dir = opendir("/sys/class/tty");
    if (!dir)
        return key;
    while (const dirent* entry = readdir(dir)) {
        key += entry->d_name;
        key += ' ';
        key += QByteArray::number(static_cast<qulonglong>(entry->d_ino));
        key += '/';
    }
    closedir(dir);
    return key;
}
#endif

bool listed(const QList<WatchedPort>& list, const WatchedPort& port)
{
    return std::any_of(list.begin(), list.end(), [&](const WatchedPort& p) { return same_port(p, port); });
}

// Reads the list at each interval until stopped; hands over a list that
// differs from the one it read before. The first read is compared with the
// ports given at the start.
class WatchThread : public QThread {
public:
    WatchThread(QObject* owner, WatchSource source, int intervalMs, QList<WatchedPort> present)
        : owner(owner), source(std::move(source)), intervalMs(intervalMs), last(std::move(present))
    {
    }

    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        wait();
        tsan_acquire(this);
    }

    // The list handed over last, once.
    std::optional<QList<WatchedPort>> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::optional<QList<WatchedPort>> out;
        out.swap(handed);
        return out;
    }

protected:
    void run() override
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            lock.unlock();
            QList<WatchedPort> now = source();
            lock.lock();
            if (stopping)
                break;
            if (now != last) {
                last = now;
                const bool post = !handed;
                handed = std::move(now);
                if (post)
                    QMetaObject::invokeMethod(owner, "take", Qt::QueuedConnection);
            }
            wake.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return stopping; });
        }
        lock.unlock();
        tsan_release(this);
    }

private:
    QObject* const owner;
    const WatchSource source;
    const int intervalMs;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    QList<WatchedPort> last;  // worker's own
    std::optional<QList<WatchedPort>> handed;
};

}  // namespace

bool same_port(const WatchedPort& a, const WatchedPort& b)
{
    return a.port.systemLocation == b.port.systemLocation
           && (a.serialNumber.isEmpty() || b.serialNumber.isEmpty() || a.serialNumber == b.serialNumber);
}

QList<WatchedPort> watched_ports()
{
    QList<WatchedPort> ports;
    if (const std::optional<QList<PortEntry>> replaced = replaced_ports()) {
        for (const PortEntry& entry : *replaced)
            ports.append({entry, QString()});
        return ports;
    }
#ifdef Q_OS_LINUX
    // Reading the system's list costs tens of milliseconds of CPU (every tty
    // is walked); the tty devices' names and inode numbers are read in far
    // less, and change whenever a port comes or goes, also when another
    // device takes the same name.
    static std::mutex cacheMutex;
    static QByteArray cachedKey;
    static QList<WatchedPort> cached;
    const QByteArray key = tty_devices();
    std::lock_guard<std::mutex> lock(cacheMutex);
    if (!key.isEmpty() && key == cachedKey)
        return cached;
#endif
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos)
        ports.append({port_entry(info), info.serialNumber()});
#ifdef Q_OS_LINUX
    cachedKey = key;
    cached = ports;
#endif
    return ports;
}

struct PortWatcher::State {
    int intervalMs = PORT_WATCH_INTERVAL_MS;
    WatchSource source;
    QList<WatchedPort> ports;
    std::unique_ptr<WatchThread> thread;
};

PortWatcher::PortWatcher(QObject* parent) : QObject(parent), state(std::make_unique<State>()) {}

PortWatcher::~PortWatcher()
{
    stop();
}

void PortWatcher::set_interval(int ms)
{
    state->intervalMs = std::max(MIN_INTERVAL_MS, ms);
}

int PortWatcher::interval() const
{
    return state->intervalMs;
}

void PortWatcher::set_source(WatchSource source)
{
    state->source = std::move(source);
}

bool PortWatcher::start(const QList<WatchedPort>& present)
{
    stop();
    state->ports = present;
    WatchSource source = state->source ? state->source : WatchSource(watched_ports);
    auto thread = std::make_unique<WatchThread>(this, std::move(source), state->intervalMs, present);
    // A refused thread never runs: nothing would be watched, and nothing
    // would say so.
    if (!start_thread(*thread))
        return false;
    state->thread = std::move(thread);
    return true;
}

void PortWatcher::stop()
{
    if (!state->thread)
        return;
    state->thread->finish();
    state->thread.reset();
}

bool PortWatcher::watching() const
{
    return static_cast<bool>(state->thread);
}

const QList<WatchedPort>& PortWatcher::ports() const
{
    return state->ports;
}

void PortWatcher::take()
{
    if (!state->thread)
        return;
    std::optional<QList<WatchedPort>> now = state->thread->take();
    if (!now)
        return;
    const QList<WatchedPort> before = state->ports;
    state->ports = *now;
    // A receiver may stop the watch or delete the watcher.
    const QPointer<PortWatcher> self(this);
    const auto ended = [&] { return !self || !state->thread; };
    bool any = false;
    for (const WatchedPort& port : before) {
        if (!listed(*now, port)) {
            any = true;
            emit portRemoved(port);
            if (ended())
                return;
        }
    }
    for (const WatchedPort& port : *now) {
        if (!listed(before, port)) {
            any = true;
            emit portAdded(port);
            if (ended())
                return;
        }
    }
    if (any)
        emit changed();
}
