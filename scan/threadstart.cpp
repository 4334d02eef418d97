#include "threadstart.h"

#include <QThread>

#include <mutex>
#include <unordered_set>

const char THREAD_REFUSED_TEXT[] = "Can't probe: the system refused a thread";

namespace {

std::function<bool()>& refusal()
{
    static std::function<bool()> refuse;
    return refuse;
}

// The threads that have emitted started(): set on the new thread itself,
// read by the starter. Guarded by a mutex of the standard library, which
// ThreadSanitizer sees (it cannot see inside Qt).
std::mutex& ran_mutex()
{
    static std::mutex m;
    return m;
}

std::unordered_set<const QThread*>& ran_threads()
{
    static std::unordered_set<const QThread*> threads;
    return threads;
}

void forget(const QThread& thread)
{
    std::lock_guard<std::mutex> lock(ran_mutex());
    ran_threads().erase(&thread);
}

}  // namespace

bool start_thread(QThread& thread)
{
    if (refusal() && refusal()())
        return false;
    // An earlier thread object at this address is gone: its mark with it.
    forget(thread);
    // started() is emitted on the new thread itself, before its run(): the
    // mark is made only by a thread that really ran. The slot keeps no
    // state of its own, so nothing of ours lives in Qt's connection.
    const QMetaObject::Connection mark = QObject::connect(
        &thread, &QThread::started, &thread,
        [] {
            std::lock_guard<std::mutex> lock(ran_mutex());
            ran_threads().insert(QThread::currentThread());
        },
        Qt::DirectConnection);
    thread.start();
    // A thread that started stays running until it has finished, with no
    // gap between. A refused one is neither on Linux, but finished at once
    // on Windows (Qt marks a failed CreateThread so): finished counts only
    // after the thread has run.
    bool started = thread.isRunning();
    if (!started && thread.isFinished()) {
        std::lock_guard<std::mutex> lock(ran_mutex());
        started = ran_threads().count(&thread) != 0;
    }
    QObject::disconnect(mark);
    forget(thread);
    return started;
}

void set_thread_refusal(std::function<bool()> refuse)
{
    refusal() = std::move(refuse);
}
