/*
 * Blocks through a tool's start and end, recording each stage in a ToolOutcome that outcome_text
 * then checks in the same order.
 */
#include "toolrun.h"

#include <QIODevice>
#include <QProcess>

ToolOutcome run_to_end(QProcess& process, const QString& program, const QStringList& arguments)
{
    ToolOutcome outcome;
    process.start(program, arguments, QIODevice::ReadWrite);
    outcome.started = process.waitForStarted(TOOL_START_MS);
    if (!outcome.started)
        return outcome;
    outcome.finished = process.waitForFinished(-1);
    // Exit status and code are read only after a seen end; otherwise exitCode stays 0, which alone
    // would look like success.
    if (outcome.finished) {
        outcome.crashed = process.exitStatus() == QProcess::CrashExit;
        outcome.exitCode = process.exitCode();
    }
    return outcome;
}

QString outcome_text(const ToolOutcome& outcome, const QString& success, const QString& failure, ExitReason reason)
{
    if (!outcome.started || !outcome.finished)
        return failure;
    // Tested before the exit code, which means nothing after a crash.
    if (outcome.crashed)
        return failure + " (the tool crashed)";
    if (outcome.exitCode == 0)
        return success;
    QString text = failure + " (exit code " + QString::number(outcome.exitCode) + ")";
    const QString why = reason ? reason(outcome.exitCode) : QString();
    if (!why.isEmpty())
        text += ": " + why;
    return text;
}
