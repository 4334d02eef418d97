// The two tool actions on a module: the firmware update with vlnload and
// the CAN ID change with vlnident. Each is a job made from the module's
// record: the tool, its five arguments and the text the user is told at the
// end. No widget: the window shows the texts in its boxes, a console
// program prints them.
//
// A console program runs a job with JobRun: start() it from its own event
// loop and hear of the progress and the end through the callbacks (jobs on
// different ports then run side by side), or run() it to its end.
#pragma once

#include "devicestat.h"
#include "toolrun.h"

#include <QString>
#include <QStringList>

#include <functional>

extern const char LOADER_TOOL[];  // "vlnload"
extern const char IDENT_TOOL[];   // "vlnident"

extern const char TEXT_FIRMWARE_UPDATED[];      // "Firmware updated successfully"
extern const char TEXT_FIRMWARE_FAILED[];       // "Error in updating firmware"
extern const char TEXT_LOADER_NOT_STARTED[];    // "Error in starting firmware update"
extern const char TEXT_CAN_ID_CHANGED[];        // "CAN ID changed successfully. Scan ports to update display."
extern const char TEXT_CAN_ID_NOT_CHANGED[];    // "Error in changing CAN ID"

// vlnload's arguments: port, speed, CAN ID, the firmware file (as given),
// link mode, in decimal.
QStringList loader_arguments(const device_stat& record, const QString& firmwareFile);
// vlnident's arguments: port, speed, current CAN ID, new CAN ID, link mode.
QStringList ident_arguments(const device_stat& record, int newId);

// What the user is told when the loader has ended: "Firmware updated
// successfully" for exit code 0; else "Error in updating firmware " and the
// code, then ": " and the loader's own reason when it gave one; a crash is
// "Error in updating firmware (the tool crashed)".
QString loader_result(int exitCode, bool crashed, const QString& said);

// The texts of a whole run: for a loader that did not start, "Error in
// starting firmware update"; stopped, "Error in updating firmware
// (stopped)"; its end not seen, "Error in updating firmware"; else
// loader_result.
QString firmware_update_text(const ToolOutcome& outcome);
// "CAN ID changed successfully. Scan ports to update display." for a normal
// exit with code 0, else "Error in changing CAN ID" with outcome_text's
// reason.
QString can_id_change_text(const ToolOutcome& outcome);

// A normal exit with code 0 of a tool that started and whose end was seen.
bool tool_succeeded(const ToolOutcome& outcome);

// One tool run on one module.
struct ToolJob {
    QString tool;  // the tool's name, looked up by find_tool
    QStringList arguments;
    QString (*text)(const ToolOutcome&) = nullptr;  // the text of its end
};

ToolJob firmware_update_job(const device_stat& record, const QString& firmwareFile);
ToolJob can_id_change_job(const device_stat& record, int newId);

// How a job ended.
struct ToolEnd {
    ToolOutcome outcome;      // started or not, exit code, crash, stop, the tool's reason
    bool succeeded = false;   // tool_succeeded
    QString text;             // the text the window shows for that end
};

ToolEnd tool_end(const ToolJob& job, const ToolOutcome& outcome);

// A job's run (see ToolRun): start() and the callbacks, or run().
class JobRun
{
public:
    explicit JobRun(ToolJob job, const ToolOptions& options = ToolOptions());

    void start();
    ToolEnd run();
    void stop() { tool.stop(); }
    bool running() const { return tool.running(); }
    qint64 pid() const { return tool.pid(); }
    const ToolJob& job() const { return what; }

    // Each new progress number of the tool's output (the loader's percent).
    std::function<void(int percent)> onProgress;
    // The end, once: from within start() for a tool that cannot be started,
    // else from the event loop. The JobRun must not be deleted from within it.
    std::function<void(const ToolEnd&)> onEnd;

private:
    ToolJob what;
    ToolRun tool;
};
