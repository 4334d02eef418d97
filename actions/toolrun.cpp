#include "toolrun.h"

#include "progressoutput.h"
#include "toolpath.h"

#include <QEventLoop>
#include <QIODevice>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <unistd.h>
#endif

ToolProcess::ToolProcess(bool ownProcessGroup) : ownGroup(ownProcessGroup)
{
    if (!ownGroup)
        return;
#if defined(Q_OS_WIN)
    setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* arguments) { arguments->flags |= CREATE_NEW_PROCESS_GROUP; });
#elif defined(Q_OS_UNIX) && QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Runs in the child between fork and exec: setpgid is safe there.
    setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0) && defined(Q_OS_UNIX)
void ToolProcess::setupChildProcess()
{
    // Runs in the child between fork and exec: setpgid is safe there.
    if (ownGroup)
        ::setpgid(0, 0);
}
#endif

void start_tool(QProcess& process, const QString& name, const QStringList& arguments)
{
    process.start(find_tool(name), arguments, QIODevice::ReadWrite);
    process.closeWriteChannel();
}

ToolRun::ToolRun(const ToolOptions& options)
    : options(options), process(std::make_unique<ToolProcess>(options.ownProcessGroup)),
      context(std::make_unique<QObject>())
{
    process->setProcessChannelMode(QProcess::MergedChannels);
    startTimer.setSingleShot(true);
}

ToolRun::~ToolRun()
{
    context.reset();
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

qint64 ToolRun::pid() const
{
    return process->state() == QProcess::NotRunning ? 0 : process->processId();
}

void ToolRun::read_output(const QByteArray& piece)
{
    output.take(piece);
    const int value = progress_in(piece);
    if (value < 0 || value == lastProgress)
        return;
    lastProgress = value;
    if (onProgress)
        onProgress(value);
}

void ToolRun::start(const QString& program, const QStringList& arguments)
{
    if (begun)
        return;
    begun = true;
    QObject* ctx = context.get();
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, ctx,
                     [this] { read_output(process->readAllStandardOutput()); });
    QObject::connect(process.get(), &QProcess::started, ctx, [this] { startedSeen = true; });
    QObject::connect(process.get(), &QProcess::errorOccurred, ctx, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            conclude(EndSeen::Signalled);
    });
    QObject::connect(process.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), ctx,
                     [this](int, QProcess::ExitStatus) { conclude(EndSeen::Signalled); });
    QObject::connect(&startTimer, &QTimer::timeout, ctx, [this] {
        if (!startedSeen)
            conclude(EndSeen::StartTimedOut);
    });

    process->start(program, arguments, QIODevice::ReadWrite);
    process->closeWriteChannel();
    // A program that cannot be started has ended inside start().
    if (!done)
        startTimer.start(options.startMs < 0 ? TOOL_START_MS : options.startMs);
}

ToolOutcome ToolRun::run(const QString& program, const QStringList& arguments)
{
    QEventLoop waiting;
    loop = &waiting;
    start(program, arguments);
    if (!done && process->state() != QProcess::NotRunning)
        waiting.exec();
    loop = nullptr;
    // The application quits: end the tool here.
    if (!done)
        conclude(EndSeen::LoopLeft);
    return last;
}

void ToolRun::conclude(EndSeen how)
{
    if (done)
        return;
    done = true;
    startTimer.stop();
    ToolOutcome outcome;
    outcome.started = startedSeen && how != EndSeen::StartTimedOut;
    const bool endSeen = how == EndSeen::Signalled && process->state() == QProcess::NotRunning;
    // Not started in time, or the application quits: end it here, unheard.
    QObject::disconnect(process.get(), nullptr, context.get(), nullptr);
    end_process();
    read_output(process->readAllStandardOutput());
    if (outcome.started) {
        outcome.finished = endSeen || stopped;
        outcome.stopped = stopped;
        outcome.crashed = process->exitStatus() == QProcess::CrashExit;
        outcome.exitCode = process->exitCode();
        outcome.said = output.reason();
    }
    last = outcome;
    if (loop)
        loop->quit();
    if (onEnd)
        onEnd(last);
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
