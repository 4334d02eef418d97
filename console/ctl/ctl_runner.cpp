#include "ctl_runner.h"

#include <QThread>

namespace ctl {

struct ChangeRunner::Worker {
    QList<Job> jobs;
    int firstId = 0;
    QString location;
    std::unique_ptr<QThread> thread;
};

ChangeRunner::ChangeRunner(StepFunction step, QObject* parent) : QObject(parent), step(std::move(step))
{
    qRegisterMetaType<ctl::JobEnd>();
}

ChangeRunner::~ChangeRunner()
{
    stop();
    for (auto& w : workers)
        w.second->thread->wait();
}

int ChangeRunner::run_port(const QList<Job>& jobs)
{
    auto worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    w->jobs = jobs;
    w->firstId = nextId;
    nextId += jobs.size();
    w->location = jobs.isEmpty() ? QString() : jobs.first().report.port.systemLocation;
    w->thread.reset(QThread::create([this, w] {
        for (int i = 0; i < w->jobs.size(); ++i) {
            const int id = w->firstId + i;
            if (stopFlag.load()) {
                JobEnd end;
                end.result = Result::NotStarted;
                end.error = QStringLiteral("stopped");
                end.text = QStringLiteral("stopped before it began");
                QMetaObject::invokeMethod(this, [this, id, end] { emit jobDone(id, end); }, Qt::QueuedConnection);
                continue;
            }
            QMetaObject::invokeMethod(this, [this, id] { emit jobStarted(id); }, Qt::QueuedConnection);
            StepContext context;
            context.progress = [this, id](int percent) {
                QMetaObject::invokeMethod(this, [this, id, percent] { emit jobProgress(id, percent); },
                                          Qt::QueuedConnection);
            };
            const QString portName = w->jobs[i].report.port.name;
            context.toolStarted = [this, portName](qint64 pid, const QString& tool) {
                {
                    std::lock_guard<std::mutex> lock(toolsMutex);
                    tools[pid] = (tool + QStringLiteral(" pid %1 (%2)").arg(pid).arg(portName)).toStdString();
                }
                QMetaObject::invokeMethod(this, [this] { emit toolsChanged(); }, Qt::QueuedConnection);
            };
            context.toolEnded = [this](qint64 pid) {
                {
                    std::lock_guard<std::mutex> lock(toolsMutex);
                    tools.erase(pid);
                }
                QMetaObject::invokeMethod(this, [this] { emit toolsChanged(); }, Qt::QueuedConnection);
            };
            const JobEnd end = step(w->jobs[i], context);
            QMetaObject::invokeMethod(this, [this, id, end] { emit jobDone(id, end); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(this, [this, w] { worker_ended(w); }, Qt::QueuedConnection);
    }));
    const int first = w->firstId;
    workers[w] = std::move(worker);
    w->thread->start();
    return first;
}

void ChangeRunner::worker_ended(Worker* w)
{
    auto it = workers.find(w);
    if (it == workers.end())
        return;
    it->second->thread->wait();
    const QString location = it->second->location;
    workers.erase(it);
    emit portDone(location);
}

void ChangeRunner::stop()
{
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
