#include "toolrun.h"

#include <QEventLoop>
#include <QIODevice>
#include <QProcess>
#include <QTimer>

ToolRun::ToolRun() : process(std::make_unique<QProcess>())
{
    process->setProcessChannelMode(QProcess::MergedChannels);
}

ToolRun::~ToolRun()
{
    process->disconnect();
    end_process();
}

void ToolRun::end_process()
{
    if (process->state() == QProcess::NotRunning)
        return;
    process->kill();
    process->waitForFinished(-1);
}

ToolOutcome ToolRun::run(const QString& program, const QStringList& arguments)
{
    QEventLoop waiting;
    loop = &waiting;
    auto finish = [this] {
        done = true;
        if (loop)
            loop->quit();
    };
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, &waiting,
                     [this] { output.take(process->readAllStandardOutput()); });
    QObject::connect(process.get(), &QProcess::started, &waiting, [this] { startedSeen = true; });
    QObject::connect(process.get(), &QProcess::errorOccurred, &waiting, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish();
    });
    QObject::connect(process.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &waiting,
                     [finish](int, QProcess::ExitStatus) { finish(); });
    bool startTimedOut = false;
    QTimer startTimer;
    startTimer.setSingleShot(true);
    QObject::connect(&startTimer, &QTimer::timeout, &waiting, [&] {
        if (!startedSeen) {
            startTimedOut = true;
            finish();
        }
    });

    process->start(program, arguments, QIODevice::ReadWrite);
    process->closeWriteChannel();
    startTimer.start(TOOL_START_MS);
    if (!done && process->state() != QProcess::NotRunning)
        waiting.exec();
    loop = nullptr;
    startTimer.stop();

    ToolOutcome outcome;
    outcome.started = startedSeen && !startTimedOut;
    // Not started in time, or the application quits: end it here.
    const bool endSeen = done && !startTimedOut && process->state() == QProcess::NotRunning;
    if (process->state() != QProcess::NotRunning) {
        process->disconnect(&waiting);
        end_process();
    }
    output.take(process->readAllStandardOutput());
    process->disconnect(&waiting);
    if (!outcome.started)
        return outcome;
    outcome.finished = endSeen || stopped;
    outcome.stopped = stopped;
    outcome.crashed = process->exitStatus() == QProcess::CrashExit;
    outcome.exitCode = process->exitCode();
    outcome.said = output.reason();
    return outcome;
}

void ToolRun::stop()
{
    if (process->state() == QProcess::NotRunning)
        return;
    stopped = true;
    end_process();
}

QString outcome_text(const ToolOutcome& outcome, const QString& success, const QString& failure, ExitReason reason)
{
    if (outcome.stopped)
        return failure + " (stopped)";
    if (!outcome.started || !outcome.finished)
        return failure;
    if (outcome.crashed)
        return failure + " (the tool crashed)";
    if (outcome.exitCode == 0)
        return success;
    QString text = failure + " (exit code " + QString::number(outcome.exitCode) + ")";
    QString why = reason ? reason(outcome.exitCode) : QString();
    if (why.isEmpty())
        why = outcome.said;
    if (!why.isEmpty())
        text += ": " + why;
    return text;
}
