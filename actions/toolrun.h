// Runs a console tool to its end without blocking the event loop, and turns
// how it ended into the text that the user is shown.
#pragma once

#include "tooloutput.h"

#include <QString>
#include <QStringList>

#include <memory>

class QEventLoop;
class QProcess;

// How a run of a tool ended.
struct ToolOutcome {
    bool started = false;   // the process started within the start time-out
    bool finished = false;  // and its end was seen
    bool crashed = false;   // it ended by a crash, not by exiting
    bool stopped = false;   // the user stopped it
    int exitCode = 0;       // its exit code, when it exited
    QString said;           // the tool's own reason (ToolOutput::reason)
};

// The time a tool is given to start. A test build may set a shorter one.
#ifndef SONDEX_TOOL_START_MS
#define SONDEX_TOOL_START_MS 30000
#endif
constexpr int TOOL_START_MS = SONDEX_TOOL_START_MS;

// One run of one tool. The output of both channels is read as it comes and
// only its tail is kept; the tool's input is closed at once, so a tool that
// reads it sees its end instead of waiting for ever.
class ToolRun
{
public:
    ToolRun();
    // A tool still running is ended and waited for.
    ~ToolRun();
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;

    // Starts `program` with `arguments` (each one argument of its own, no
    // shell), opened for reading and writing, and runs a local event loop
    // until the tool has ended, or has not started within TOOL_START_MS (it
    // is then ended), or the application quits (it is then ended too).
    ToolOutcome run(const QString& program, const QStringList& arguments);

    // Ends the running tool and waits for it; its outcome reads stopped.
    // Does nothing once it has ended.
    void stop();

private:
    void end_process();

    std::unique_ptr<QProcess> process;
    QEventLoop* loop = nullptr;
    ToolOutput output;
    bool startedSeen = false;
    bool done = false;
    bool stopped = false;
};

// The tool's reason for an exit code, or an empty text when it has none.
using ExitReason = QString (*)(int exitCode);

// `success` for a normal exit with code 0. Otherwise `failure`, followed by
// " (stopped)" when the user stopped it, " (the tool crashed)" for a crash,
// or by " (exit code N)" and ": " with the reason: the one `reason` knows
// for the code, else the tool's own (`said`), when there is one. A tool
// that did not start or whose end was not seen gives `failure` alone.
QString outcome_text(const ToolOutcome& outcome, const QString& success, const QString& failure,
                     ExitReason reason = nullptr);
