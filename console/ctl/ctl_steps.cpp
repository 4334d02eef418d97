#include "ctl_steps.h"

#include "ctl_scan.h"

#include "configchange.h"
#include "openfailure.h"
#include "probe.h"
#include "moduletools.h"

#include "text_report.h"

#include <QEventLoop>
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

// Runs a tool job to its end in a process group of its own (a Ctrl+C at
// the terminal reaches sondexctl, not the tool, which is waited for), on
// this thread's own event loop, telling its progress and its pid.
JobEnd run_tool(const ToolJob& job, StepContext& context)
{
    ToolOptions options;
    options.ownProcessGroup = true;
    JobRun run(job, options);
    QEventLoop loop;
    ToolEnd toolEnd;
    bool ended = false;
    run.onProgress = [&context](int percent) { context.progress(percent); };
    run.onEnd = [&](const ToolEnd& e) {
        toolEnd = e;
        ended = true;
        loop.quit();
    };
    run.start();
    const qint64 pid = run.pid();
    if (!ended) {
        if (pid > 0)
            context.toolStarted(pid, job.tool);
        loop.exec();
        if (pid > 0)
            context.toolEnded(pid);
    }
    JobEnd end;
    const ToolOutcome& outcome = toolEnd.outcome;
    if (outcome.started && outcome.finished && !outcome.crashed && !outcome.stopped)
        end.exitCode = outcome.exitCode;
    end.text = toolEnd.text;
    end.result = toolEnd.succeeded ? Result::Ok : Result::Failed;
    if (!toolEnd.succeeded)
        end.error = !outcome.started ? QStringLiteral("tool-not-started")
                    : outcome.crashed ? QStringLiteral("tool-crashed")
                                      : QStringLiteral("tool-failed");
    return end;
}

// The record as the tools get it: the port as the system lists it, or as
// it was given.
device_stat tool_record(const Job& job)
{
    device_stat record = job.entry.record;
    record.port = job.toolPort.isEmpty() ? record.port : job.toolPort;
    return record;
}

JobEnd update(const Options& options, const Job& job, StepContext& context)
{
    return run_tool(firmware_update_job(tool_record(job), QFile::decodeName(options.file.c_str())), context);
}

// After the tool, sondexctl's own probe of the port says whether the
// module answers at its new CAN ID; that replaces the window's advice to
// scan again.
JobEnd change_can_id(const Options& options, const Job& job, StepContext& context)
{
    JobEnd end = run_tool(can_id_change_job(tool_record(job), options.newCanId), context);
    if (end.result != Result::Ok)
        return end;
    end.text = QStringLiteral("CAN ID changed successfully.");
    const PortReport report = probe_port(job.report.port, {}, nullptr, probe_options(options));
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
