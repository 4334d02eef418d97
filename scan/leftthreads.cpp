#include "leftthreads.h"

#include "tsan.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// Used on the thread that owns the runners (the GUI thread) only.
std::vector<QThread*>& left()
{
    static std::vector<QThread*> threads;
    return threads;
}

// Deletes the threads that have ended, waiting for each until `deadline`.
void reap(QDeadlineTimer deadline)
{
    std::vector<QThread*>& threads = left();
    threads.erase(std::remove_if(threads.begin(), threads.end(),
                                 [&](QThread* t) {
                                     if (!t->wait(deadline))
                                         return false;
                                     // The thread's own end hands over here.
                                     tsan_acquire(t);
                                     delete t;
                                     return true;
                                 }),
                  threads.end());
}

// While threads are left, the event loop of this thread looks for those
// that have ended every so often, so that none outlives its end for long.
constexpr int REAP_EVERY_MS = 100;

void reap_later()
{
    QTimer::singleShot(REAP_EVERY_MS, [] {
        reap(QDeadlineTimer(0));
        if (!left().empty())
            reap_later();
    });
}

}  // namespace

void leave_thread(QThread* thread)
{
    const bool reaping = !left().empty();
    left().push_back(thread);
    if (!reaping)
        reap_later();
}

bool wait_for_left_threads(int ms)
{
    reap(QDeadlineTimer(ms));
    return left().empty();
}
