#include "offthread.h"

#include <QEventLoop>
#include <QThread>

#include <memory>

void run_off_gui_thread(const std::function<void()>& work)
{
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create(work));
    // Queued: the quit reaches the loop on this thread, even when the work
    // ends before the loop has started.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    // An application that quits ends the loop early: the work is bounded by
    // its own time-outs, so wait for it here.
    thread->wait();
}
