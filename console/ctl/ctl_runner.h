// Runs the changes of a plan: the modules on one port (one bus) one after
// another on a worker thread of that port, different ports at once. A stop
// lets every change that has started finish and starts no other; those left
// end as "not-started". Every signal comes on the thread that owns the
// runner.
#pragma once

#include "ctl_events.h"
#include "ctl_plan.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ctl {

// What a change may tell while it runs, from the port's worker thread.
struct StepContext {
    std::function<void(int percent)> progress;
    // A tool was started (its process id), or has ended.
    std::function<void(qint64 pid, const QString& tool)> toolStarted;
    std::function<void(qint64 pid)> toolEnded;
};

// Runs one module's change to its end on the calling thread.
using StepFunction = std::function<JobEnd(const Job& job, StepContext& context)>;

class ChangeRunner : public QObject
{
    Q_OBJECT

public:
    explicit ChangeRunner(StepFunction step, QObject* parent = nullptr);
    // Stops and waits for every worker.
    ~ChangeRunner() override;

    // Runs `jobs` (all of one port) one after another on a worker of their
    // own; returns the id of the first, the others following in order.
    int run_port(const QList<Job>& jobs);
    // Starts no further change; those that run go on to their end.
    void stop();
    bool stopping() const { return stopFlag.load(); }
    // Workers still running.
    int running() const { return static_cast<int>(workers.size()); }
    // "vlnload pid 1234 (ttyUSB0)" of each tool that runs now.
    std::vector<std::string> running_tools() const;
    // What a second stop signal prints: "PROGRAM: stopped at once", and
    // "; still running: TOOL pid N (PORT), ..." while tools run.
    std::string stop_words() const;

signals:
    void jobStarted(int id);
    void jobProgress(int id, int percent);
    void jobDone(int id, const ctl::JobEnd& end);
    // The worker of the port at `location` has ended.
    void portDone(const QString& location);
    // Emitted whenever the running tools change.
    void toolsChanged();

private slots:
    // Runs the calls that the workers posted, in their order.
    void drain();

private:
    struct Worker;
    void worker_ended(Worker* worker);
    // Queues `call` for the runner's thread; from any thread.
    void post(std::function<void()> call);

    StepFunction step;
    std::atomic<bool> stopFlag{false};
    int nextId = 0;
    std::map<Worker*, std::unique_ptr<Worker>> workers;
    std::mutex callsMutex;
    std::deque<std::function<void()>> calls;
    mutable std::mutex toolsMutex;
    std::map<qint64, std::string> tools;
};

}  // namespace ctl

Q_DECLARE_METATYPE(ctl::JobEnd)
