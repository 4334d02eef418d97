#include "ctl_steps.h"

#include "configchange.h"
#include "openfailure.h"
#include "probe.h"
#include "toolpath.h"
#include "toolrun.h"

#include "text_report.h"

#include <QFile>

namespace ctl {

namespace {

// How a configuration change ended, as a job's end.
JobEnd config_end(const ChangeEnd& change, const Job& job)
{
    JobEnd end;
    end.text = change.text;
    if (change.succeeded) {
        end.result = Result::Ok;
        return end;
    }
    end.result = Result::Failed;
    if (change.openFailed) {
        const QString reason =
            open_failure_reason(change.openError, change.openErrorText, job.report.port.systemLocation);
        end.error = reason.startsWith(QLatin1String("Port in use")) ? QStringLiteral("port-in-use")
                                                                    : QStringLiteral("open-failed");
        if (!reason.isEmpty())
            end.text += QStringLiteral(": ") + reason;
    } else {
        end.error = QStringLiteral("exchange-failed");
    }
    return end;
}

// The five arguments of both tools: port, speed, CAN ID, the value, link mode.
QStringList tool_arguments(const Job& job, const QString& value)
{
    const device_stat& r = job.entry.record;
    return {job.toolPort, QString::number(r.baud), QString::number(r.canId), value, QString::number(r.protocol)};
}

JobEnd tool_end(const ToolOutcome& outcome, const QString& success, const QString& failure)
{
    JobEnd end;
    if (outcome.started && outcome.finished && !outcome.crashed)
        end.exitCode = outcome.exitCode;
    end.text = outcome_text(outcome, success, failure);
    const bool ok = outcome.started && outcome.finished && !outcome.crashed && !outcome.stopped && outcome.exitCode == 0;
    end.result = ok ? Result::Ok : Result::Failed;
    if (!ok)
        end.error = !outcome.started ? QStringLiteral("tool-not-started")
                    : outcome.crashed ? QStringLiteral("tool-crashed")
                                      : QStringLiteral("tool-failed");
    return end;
}

ToolOutcome run_tool(const QString& tool, const QStringList& arguments, StepContext& context)
{
    Q_UNUSED(context);
    ToolRun run;
    return run.run(find_tool(tool), arguments);
}

JobEnd update(const Options& options, const Job& job, StepContext& context)
{
    const QString file = QFile::decodeName(options.file.c_str());
    const ToolOutcome outcome = run_tool(QStringLiteral("vlnload"), tool_arguments(job, file), context);
    return tool_end(outcome, QStringLiteral("Firmware updated successfully"),
                    QStringLiteral("Error in updating firmware"));
}

// After the tool, sondexctl's own probe of the port says whether the
// module answers at its new CAN ID.
JobEnd change_can_id(const Options& options, const Job& job, StepContext& context)
{
    const ToolOutcome outcome =
        run_tool(QStringLiteral("vlnident"), tool_arguments(job, QString::number(options.newCanId)), context);
    JobEnd end = tool_end(outcome, QStringLiteral("CAN ID changed successfully."),
                          QStringLiteral("Error in changing CAN ID"));
    if (end.result != Result::Ok)
        return end;
    const PortReport report = probe_port(job.report.port);
    if (job.canId == CAN_ID_PORT_MODULE) {
        if (report.module) {
            end.text += QStringLiteral(" The rescan finds %1 on %2.")
                            .arg(terminal_safe(report.module->name), terminal_safe(report.port.name));
            return end;
        }
        end.text += QStringLiteral(" The rescan finds no module on %1.").arg(terminal_safe(report.port.name));
    } else {
        for (const CanReport& can : report.can) {
            if (can.id == options.newCanId) {
                end.text += QStringLiteral(" The rescan finds %1 at CAN ID %2.")
                                .arg(terminal_safe(can.name))
                                .arg(options.newCanId);
                return end;
            }
        }
        end.text += QStringLiteral(" The rescan finds no module at CAN ID %1.").arg(options.newCanId);
    }
    end.result = Result::Failed;
    end.error = QStringLiteral("not-seen-after-change");
    return end;
}

}  // namespace

StepFunction change_step(const Options& options)
{
    return [options](const Job& job, StepContext& context) -> JobEnd {
        const QString location = job.report.port.systemLocation;
        switch (options.command) {
        case Command::Update:
            return update(options, job, context);
        case Command::CanId:
            return change_can_id(options, job, context);
        case Command::Baud:
            return config_end(change_baud_rate(job.entry.record, location), job);
        case Command::PressComp:
            return config_end(switch_press_comp(job.entry.record, location), job);
        case Command::None:
            break;
        }
        return JobEnd{};
    };
}

}  // namespace ctl
