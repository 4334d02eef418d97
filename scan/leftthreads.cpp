#include "leftthreads.h"

#include "tsan.h"

#include <QDeadlineTimer>
#include <QThread>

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

}  // namespace

void leave_thread(QThread* thread)
{
    reap(QDeadlineTimer(0));
    left().push_back(thread);
}

bool wait_for_left_threads(int ms)
{
    reap(QDeadlineTimer(ms));
    return left().empty();
}
