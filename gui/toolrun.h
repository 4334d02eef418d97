// Runs a console tool to its end, blocking, and turns how it ended into the
// text that the user is shown.
#pragma once

#include <QString>
#include <QStringList>

class QProcess;

// How a run of a tool ended.
struct ToolOutcome {
    bool started = false;   // the process started within the start time-out
    bool finished = false;  // and its end was seen
    bool crashed = false;   // it ended by a crash, not by exiting
    int exitCode = 0;       // its exit code, when it exited
};

// The time a tool is given to start.
constexpr int TOOL_START_MS = 30000;

// Starts `program` with `arguments` (each one argument of its own, no
// shell) on `process`, opened for reading and writing, waits up to
// TOOL_START_MS for the start and then, without a limit, for the end.
ToolOutcome run_to_end(QProcess& process, const QString& program, const QStringList& arguments);

// The tool's reason for an exit code, or an empty text when it has none.
using ExitReason = QString (*)(int exitCode);

// `success` for a normal exit with code 0. Otherwise `failure`, followed by
// " (the tool crashed)" for a crash, or by " (exit code N)" and, when
// `reason` knows the code, ": " and the reason. A tool that did not start
// or whose end was not seen gives `failure` alone.
QString outcome_text(const ToolOutcome& outcome, const QString& success, const QString& failure,
                     ExitReason reason = nullptr);
