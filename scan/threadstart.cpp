#include "threadstart.h"

#include <QThread>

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
    thread.start();
    // A thread that the system refused is neither running nor finished; one
    // that started stays running until it has finished, with no gap between.
    return thread.isRunning() || thread.isFinished();
}

void set_thread_refusal(std::function<bool()> refuse)
{
    refusal() = std::move(refuse);
}
