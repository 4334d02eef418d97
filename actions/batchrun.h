// Runs one tool job on each of many modules: the modules on one port one
// after another (a port carries one write at a time), different ports at
// once. A stop starts no further job; those running go on to their end,
// never cut off. No widget and no thread: the jobs run on the caller's
// event loop.
#pragma once

#include "moduletools.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The indices of `ports` grouped by equal port: the groups in the order of
// each port's first index, each group in the order given.
QList<QList<int>> port_queues(const QStringList& ports);

class BatchRun
{
public:
    enum class State { Waiting, Running, Ended, NotStarted };

    // `ports[i]` is the port that `jobs[i]` writes to.
    BatchRun(const QList<ToolJob>& jobs, const QStringList& ports, const ToolOptions& options = ToolOptions());
    // The jobs must have ended: a tool still running would be ended here.
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // A waiting `job` is left out (NotStarted, onLeft at once); a job that
    // runs or has ended stays as it is.
    void leave(int job);
    // Starts the first job of each port; returns at once.
    void start();
    // No further job starts: those waiting become NotStarted (onLeft, at
    // once), those running go on to their end.
    void stop();

    int size() const { return static_cast<int>(states.size()); }
    State state(int job) const { return states[static_cast<std::size_t>(job)]; }
    // Jobs that run now.
    int running() const;
    // Every job has ended or was left.
    bool finished() const;

    std::function<void(int job)> onStarted;
    std::function<void(int job, int percent)> onProgress;
    std::function<void(int job, const ToolEnd& end)> onEnd;
    std::function<void(int job)> onLeft;
    // Once, when finished() turns true, from the event loop.
    std::function<void()> onFinished;

private:
    void start_next(int queue);
    void job_ended(int job, int queue, const ToolEnd& end);
    void check_finished();

    std::vector<std::unique_ptr<JobRun>> runs;
    std::vector<State> states;
    QList<QList<int>> queues;
    std::vector<int> nextInQueue;
    QObject context;  // the queued continuations, dropped with the run
    bool stopping = false;
    bool finishAnnounced = false;
};
