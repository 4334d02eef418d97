#include "moduletools.h"

#include "toolpath.h"

#include <utility>

const char LOADER_TOOL[] = "vlnload";
const char IDENT_TOOL[] = "vlnident";

const char TEXT_FIRMWARE_UPDATED[] = "Firmware updated successfully";
const char TEXT_FIRMWARE_FAILED[] = "Error in updating firmware";
const char TEXT_LOADER_NOT_STARTED[] = "Error in starting firmware update";
const char TEXT_CAN_ID_CHANGED[] = "CAN ID changed successfully. Scan ports to update display.";
const char TEXT_CAN_ID_NOT_CHANGED[] = "Error in changing CAN ID";

QStringList loader_arguments(const device_stat& record, const QString& firmwareFile)
{
    return {record.port, QString::number(record.baud), QString::number(record.canId), firmwareFile,
            QString::number(record.protocol)};
}

QStringList ident_arguments(const device_stat& record, int newId)
{
    return {record.port, QString::number(record.baud), QString::number(record.canId), QString::number(newId),
            QString::number(record.protocol)};
}

QString loader_result(int exitCode, bool crashed, const QString& said)
{
    const QString failed = QString::fromLatin1(TEXT_FIRMWARE_FAILED);
    if (crashed)
        return failed + QStringLiteral(" (the tool crashed)");
    if (exitCode == 0)
        return QString::fromLatin1(TEXT_FIRMWARE_UPDATED);
    QString text = failed + QLatin1Char(' ') + QString::number(exitCode);
    if (!said.isEmpty())
        text += QStringLiteral(": ") + said;
    return text;
}

QString firmware_update_text(const ToolOutcome& outcome)
{
    if (!outcome.started)
        return QString::fromLatin1(TEXT_LOADER_NOT_STARTED);
    if (outcome.stopped)
        return QString::fromLatin1(TEXT_FIRMWARE_FAILED) + QStringLiteral(" (stopped)");
    if (!outcome.finished)
        return QString::fromLatin1(TEXT_FIRMWARE_FAILED);
    return loader_result(outcome.exitCode, outcome.crashed, outcome.said);
}

QString can_id_change_text(const ToolOutcome& outcome)
{
    return outcome_text(outcome, QString::fromLatin1(TEXT_CAN_ID_CHANGED),
                        QString::fromLatin1(TEXT_CAN_ID_NOT_CHANGED));
}

bool tool_succeeded(const ToolOutcome& outcome)
{
    return outcome.started && outcome.finished && !outcome.stopped && !outcome.crashed && outcome.exitCode == 0;
}

ToolJob firmware_update_job(const device_stat& record, const QString& firmwareFile)
{
    return {QString::fromLatin1(LOADER_TOOL), loader_arguments(record, firmwareFile), firmware_update_text};
}

ToolJob can_id_change_job(const device_stat& record, int newId)
{
    return {QString::fromLatin1(IDENT_TOOL), ident_arguments(record, newId), can_id_change_text};
}

ToolEnd tool_end(const ToolJob& job, const ToolOutcome& outcome)
{
    ToolEnd end;
    end.outcome = outcome;
    end.succeeded = tool_succeeded(outcome);
    end.text = job.text ? job.text(outcome) : QString();
    return end;
}

JobRun::JobRun(ToolJob job, const ToolOptions& options) : what(std::move(job)), tool(options)
{
    tool.onProgress = [this](int percent) {
        if (onProgress)
            onProgress(percent);
    };
    tool.onEnd = [this](const ToolOutcome& outcome) {
        if (onEnd)
            onEnd(tool_end(what, outcome));
    };
}

void JobRun::start()
{
    tool.start(find_tool(what.tool), what.arguments);
}

ToolEnd JobRun::run()
{
    return tool_end(what, tool.run(find_tool(what.tool), what.arguments));
}
