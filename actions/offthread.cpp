#include "offthread.h"

#include "threadstart.h"
#include "tsan.h"

#include <QEventLoop>
#include <QThread>

#include <memory>

bool run_off_gui_thread(const std::function<void()>& work)
{
    QEventLoop loop;
    // What the work wrote reaches this thread through QThread::wait(),
    // inside Qt, where ThreadSanitizer cannot see it: say so.
    char handOver = 0;
    std::unique_ptr<QThread> thread(QThread::create([&work, &handOver] {
        work();
        tsan_release(&handOver);
    }));
    // Queued: the quit reaches the loop on this thread, even when the work
    // ends before the loop has started.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    if (!start_thread(*thread))
        return false;
    loop.exec();
    // An application that quits ends the loop early: the work is bounded by
    // its own time-outs, so wait for it here.
    thread->wait();
    tsan_acquire(&handOver);
    return true;
}
