// Runs a console tool to its end without blocking the event loop, and turns
// how it ended into the text that the user is shown.
#pragma once

#include "tooloutput.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QEventLoop;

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

// How a tool is started.
struct ToolOptions {
    // The tool in a process group of its own (Unix: setpgid in the child;
    // Windows: CREATE_NEW_PROCESS_GROUP), so that a terminal's Ctrl+C
    // reaches the program that started it but not the tool, which is then
    // waited for rather than cut off half-way.
    bool ownProcessGroup = false;
    // The time in ms the tool is given to start; below 0, TOOL_START_MS.
    int startMs = -1;
};

// The process of a tool, started as the options say.
class ToolProcess : public QProcess
{
public:
    explicit ToolProcess(bool ownProcessGroup = false);

protected:
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0) && defined(Q_OS_UNIX)
    void setupChildProcess() override;
#endif

private:
    bool ownGroup;
};

// Starts the tool `name` (found by find_tool) in `process` with `arguments`
// (each one argument of its own, no shell), opened for reading and writing,
// and closes its input at once, so that a tool that reads it sees its end
// instead of waiting for ever. Does not wait for the start.
void start_tool(QProcess& process, const QString& name, const QStringList& arguments);

// One run of one tool. The output of both channels is read as it comes and
// only its tail is kept; the tool's input is closed at once. Either run() it
// to its end in a local event loop, or start() it and hear of it through the
// callbacks while the caller's event loop runs (several runs at once then go
// on side by side). One run per object.
class ToolRun
{
public:
    explicit ToolRun(const ToolOptions& options = ToolOptions());
    // A tool still running is ended and waited for; onEnd is not called.
    ~ToolRun();
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;

    // Starts `program` with `arguments` (each one argument of its own, no
    // shell), opened for reading and writing, and runs a local event loop
    // until the tool has ended, or has not started within the start time
    // (it is then ended), or the application quits (it is then ended too).
    ToolOutcome run(const QString& program, const QStringList& arguments);

    // The same without waiting: returns at once, and the end comes through
    // onEnd (at once when the program cannot be started). A tool that has
    // not started within the start time is ended.
    void start(const QString& program, const QStringList& arguments);

    // Ends the running tool and waits for it; its outcome reads stopped.
    // Does nothing once it has ended.
    void stop();

    bool running() const { return begun && !done; }
    // The process id of the running tool, 0 when none runs.
    qint64 pid() const;
    // The outcome, once the run has ended.
    const ToolOutcome& outcome() const { return last; }

    // Each progress number read from the tool's output (progress_in) that
    // differs from the one before; the count starts at 0.
    std::function<void(int percent)> onProgress;
    // How the run ended. Called once, from within the run's own signals:
    // the ToolRun must not be deleted there.
    std::function<void(const ToolOutcome&)> onEnd;

private:
    enum class EndSeen { Signalled, StartTimedOut, LoopLeft };
    void read_output(const QByteArray& piece);
    void conclude(EndSeen how);
    void end_process();

    ToolOptions options;
    std::unique_ptr<ToolProcess> process;
    std::unique_ptr<QObject> context;  // the run's connections to the process
    QTimer startTimer;
    QEventLoop* loop = nullptr;
    ToolOutput output;
    ToolOutcome last;
    int lastProgress = 0;
    bool begun = false;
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
