#include "batchrun.h"

#include <QTimer>

#include <utility>

QList<QList<int>> port_queues(const QStringList& ports)
{
    QList<QList<int>> queues;
    QStringList order;
    for (int i = 0; i < ports.size(); ++i) {
        const int at = order.indexOf(ports[i]);
        if (at < 0) {
            order << ports[i];
            queues << QList<int>{i};
        } else {
            queues[at] << i;
        }
    }
    return queues;
}

BatchRun::BatchRun(const QList<ToolJob>& jobs, const QStringList& ports, const ToolOptions& options)
    : states(static_cast<std::size_t>(jobs.size()), State::Waiting), queues(port_queues(ports))
{
    for (const ToolJob& job : jobs)
        runs.push_back(std::make_unique<JobRun>(job, options));
    nextInQueue.assign(static_cast<std::size_t>(queues.size()), 0);
}

BatchRun::~BatchRun() = default;

void BatchRun::start()
{
    for (int q = 0; q < queues.size(); ++q)
        start_next(q);
    check_finished();
}

void BatchRun::leave(int job)
{
    if (states[static_cast<std::size_t>(job)] != State::Waiting)
        return;
    states[static_cast<std::size_t>(job)] = State::NotStarted;
    if (onLeft)
        onLeft(job);
}

void BatchRun::start_next(int queue)
{
    int& next = nextInQueue[static_cast<std::size_t>(queue)];
    const QList<int>& jobs = queues[queue];
    // Jobs left out are passed over.
    while (next < jobs.size() && states[static_cast<std::size_t>(jobs[next])] != State::Waiting)
        ++next;
    if (stopping || next >= jobs.size())
        return;
    const int job = jobs[next++];
    JobRun& run = *runs[static_cast<std::size_t>(job)];
    states[static_cast<std::size_t>(job)] = State::Running;
    run.onProgress = [this, job](int percent) {
        if (onProgress)
            onProgress(job, percent);
    };
    // The end may come from within start() (a tool that cannot start) or
    // from the job's own signals: the next job starts from the event loop.
    run.onEnd = [this, job, queue](const ToolEnd& end) {
        QTimer::singleShot(0, &context, [this, job, queue, end] { job_ended(job, queue, end); });
    };
    if (onStarted)
        onStarted(job);
    run.start();
}

void BatchRun::job_ended(int job, int queue, const ToolEnd& end)
{
    states[static_cast<std::size_t>(job)] = State::Ended;
    if (onEnd)
        onEnd(job, end);
    start_next(queue);
    check_finished();
}

void BatchRun::stop()
{
    if (stopping)
        return;
    stopping = true;
    for (int job = 0; job < size(); ++job)
        leave(job);
    check_finished();
}

int BatchRun::running() const
{
    int n = 0;
    for (State s : states)
        n += s == State::Running ? 1 : 0;
    return n;
}

bool BatchRun::finished() const
{
    for (State s : states)
        if (s == State::Waiting || s == State::Running)
            return false;
    return true;
}

void BatchRun::check_finished()
{
    if (finishAnnounced || !finished())
        return;
    finishAnnounced = true;
    QTimer::singleShot(0, &context, [this] {
        if (onFinished)
            onFinished();
    });
}
