/*
 * Runs changes on one thread per run_port() call, so ports proceed side by side while the jobs of
 * one call go in order. Workers emit no signals themselves: they queue closures with post(), and
 * drain() runs these in the thread this object lives in, which also handles the `workers` map. The
 * closure queue and the table of running tools are shared between threads, each under its own
 * mutex; a flag carries the stop request.
 */
#include "ctl_runner.h"

#include "threadstart.h"
#include "tsan.h"

#include <QCoreApplication>
#include <QThread>

namespace ctl {


// Owned by the `workers` map and keyed by its own address. The thread uses it through a raw
// pointer, so it must outlive the thread's run.
struct ChangeRunner::Worker {
    QList<Job> jobs;
    int firstId = 0;
    QString location;
    std::unique_ptr<QThread> thread;
};

void ChangeRunner::post(std::function<void()> call)
{
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        calls.push_back(std::move(call));
    }
    // By name: the queued call carries no data of ours across threads.
    QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
}

void ChangeRunner::drain()
{
    std::deque<std::function<void()>> taken;
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        // Swapping under the lock lets the calls run without it, so a slot may cause another
        // post() without a deadlock. One drain can serve several posts; the later ones then find
        // an empty queue.
        taken.swap(calls);
    }
    for (std::function<void()>& call : taken)
        call();
}

ChangeRunner::ChangeRunner(StepFunction step, QObject* parent) : QObject(parent), step(std::move(step))
{
    qRegisterMetaType<ctl::JobEnd>();
}

ChangeRunner::~ChangeRunner()
{
    // Jobs not yet begun are skipped, but a step in progress is waited for. Calls still queued
    // after that are dropped, and their signals are never emitted.
    stop();
    for (auto& w : workers) {
        w.second->thread->wait();
        tsan_acquire(w.first);
    }
    // What the workers left is freed under the locks they took.
    std::lock_guard<std::mutex> callsLock(callsMutex);
    calls.clear();
    std::lock_guard<std::mutex> toolsLock(toolsMutex);
    tools.clear();
}

int ChangeRunner::run_port(const QList<Job>& jobs)
{
    auto worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    w->jobs = jobs;
    w->firstId = nextId;
    // IDs are consecutive: with nextId at 3, three jobs get 3, 4 and 5, and the next call starts
    // at 6. Neither nextId nor `workers` has a lock, so call this from the object's own thread.
    nextId += jobs.size();
    w->location = jobs.isEmpty() ? QString() : jobs.first().report.port.systemLocation;
    w->thread.reset(QThread::create([this, w] {
        for (int i = 0; i < w->jobs.size(); ++i) {
            const int id = w->firstId + i;
            // The flag is read only between jobs, so a started change runs to its end and the rest
            // are reported as NotStarted.
            if (stopFlag.load()) {
                JobEnd end;
                end.result = Result::NotStarted;
                end.error = QStringLiteral("stopped");
                end.text = QStringLiteral("stopped before it began");
                post([this, id, end] { emit jobDone(id, end); });
                continue;
            }
            post([this, id] { emit jobStarted(id); });
            StepContext context;
            context.progress = [this, id](int percent) {
                post([this, id, percent] { emit jobProgress(id, percent); });
            };
            const QString portName = w->jobs[i].report.port.name;
            context.toolStarted = [this, portName](qint64 pid, const QString& tool) {
                {
                    std::lock_guard<std::mutex> lock(toolsMutex);
                    // The table is changed at once, not through post(), so running_tools() is
                    // right even while the event loop is held up.
                    tools[pid] = (tool + QStringLiteral(" pid %1 (%2)").arg(pid).arg(portName)).toStdString();
                }
                post([this] { emit toolsChanged(); });
            };
            context.toolEnded = [this](qint64 pid) {
                {
                    std::lock_guard<std::mutex> lock(toolsMutex);
                    tools.erase(pid);
                }
                post([this] { emit toolsChanged(); });
            };
            const JobEnd end = step(w->jobs[i], context);
            post([this, id, end] { emit jobDone(id, end); });
        }
        // Posted after the last jobDone, so portDone follows the results of its jobs.
        post([this, w] { worker_ended(w); });
        // Everything of this worker, its last post included, comes before
        // the wait() for its thread.
        tsan_release(w);
    }));
    const int first = w->firstId;
    workers[w] = std::move(worker);
    if (!start_thread(*w->thread)) {
        // The system refused the port its worker (a process or memory
        // limit): its modules end here, nothing was sent to them.
        for (int i = 0; i < w->jobs.size(); ++i) {
            JobEnd end;
            end.result = Result::NotStarted;
            end.error = QStringLiteral("no-thread");
            end.text = QStringLiteral("the system refused a thread");
            const int id = first + i;
            // Posted, not emitted, so that run_port() has returned the IDs before their results
            // arrive.
            post([this, id, end] { emit jobDone(id, end); });
        }
        post([this, w] { worker_ended(w); });
    }
    return first;
}

std::string ChangeRunner::stop_words() const
{
    std::string words = QCoreApplication::applicationName().toStdString() + ": stopped at once";
    const std::vector<std::string> tools = running_tools();
    if (!tools.empty()) {
        words += "; still running:";
        for (const std::string& t : tools)
            words += " " + t + ",";
        // Removes the comma after the last tool, as in "; still running: TOOL pid 12 (ttyUSB0)".
        words.pop_back();
    }
    return words + "\n";
}

void ChangeRunner::worker_ended(Worker* w)
{
    auto it = workers.find(w);
    if (it == workers.end())
        return;
    // The thread may still be winding down after its last post, and a QThread must not be
    // destroyed while it runs.
    it->second->thread->wait();
    tsan_acquire(w);
    // Copied out first, because erase() frees the Worker that holds it.
    const QString location = it->second->location;
    workers.erase(it);
    emit portDone(location);
}

void ChangeRunner::stop()
{
    // Only sets the flag and returns; it does not wait for the workers.
    stopFlag = true;
}

std::vector<std::string> ChangeRunner::running_tools() const
{
    std::lock_guard<std::mutex> lock(toolsMutex);
    std::vector<std::string> out;
    for (const auto& t : tools)
        out.push_back(t.second);
    return out;
}

}  // namespace ctl
