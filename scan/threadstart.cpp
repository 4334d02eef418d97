#include "threadstart.h"

#include <QThread>

#include <atomic>
#include <memory>

const char THREAD_REFUSED_TEXT[] = "Can't probe: the system refused a thread";

namespace {

std::function<bool()>& refusal()
{
    static std::function<bool()> refuse;
    return refuse;
}

}  // namespace

bool start_thread(QThread& thread)
{
    if (refusal() && refusal()())
        return false;
    // started() is emitted on the new thread itself, before its run(): the
    // flag is set only by a thread that really ran.
    const auto ran = std::make_shared<std::atomic<bool>>(false);
    const QMetaObject::Connection mark = QObject::connect(
        &thread, &QThread::started, &thread, [ran] { ran->store(true, std::memory_order_release); },
        Qt::DirectConnection);
    thread.start();
    // A thread that started stays running until it has finished, with no
    // gap between. A refused one is neither on Linux, but finished at once
    // on Windows (Qt marks a failed CreateThread so): finished counts only
    // after the thread has run.
    const bool started = thread.isRunning() || (thread.isFinished() && ran->load(std::memory_order_acquire));
    QObject::disconnect(mark);
    return started;
}

void set_thread_refusal(std::function<bool()> refuse)
{
    refusal() = std::move(refuse);
}
