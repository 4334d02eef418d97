// Runs sondexctl as a user does, against simulated ports on ptys, with the
// stand-in tools of the GUI tests (tests/gui/tools/standin.cpp) first on
// PATH, and reads back what they were started with and when.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace ctltest {

struct CtlRun {
    int exitCode = -1;  // -1: crashed or did not end
    QByteArray out;
    QByteArray err;
};

// One run of a stand-in tool, from its log lines.
struct ToolRunSeen {
    qint64 pid = 0;
    qint64 startMs = 0;
    qint64 endMs = 0;  // 0: no end line (it was killed)
    bool ownGroup = false;
    QStringList arguments;
};

// The stand-ins' steering: what a run does and where it writes its log.
class Tools {
public:
    Tools();
    // STANDIN_SCRIPT (see standin.cpp) and the exit code of every run.
    void set(const QString& script, const QString& exit = QStringLiteral("0"));
    // Every run so far, in the order they started.
    QList<ToolRunSeen> runs() const;
    // A file whose creation lets a "w" step go on.
    QString gate() const;
    void open_gate();
    QProcessEnvironment environment() const;

private:
    QTemporaryDir dir;
    QString script, exit;
};

// sondexctl with `args` in a session of its own (no terminal to ask on),
// standard input closed, and the stand-ins' environment.
CtlRun run_ctl(const QStringList& args, const Tools& tools, int timeoutMs = 120000);

// sondexctl started and left running, in a session of its own.
class Running {
public:
    Running(const QStringList& args, const Tools& tools);
    ~Running();
    qint64 pid() const { return process.processId(); }
    // Waits until standard output holds `text` `times` times.
    bool wait_for(const QByteArray& text, int times = 1, int timeoutMs = 30000);
    // Sends `signalNumber` to sondexctl's whole process group, as a
    // terminal's Ctrl+C does.
    void signal_group(int signalNumber);
    // Waits for the end; the exit code, -1 for a crash or no end.
    int finish(int timeoutMs = 60000);
    QByteArray out, err;

private:
    QProcess process;
};

// sondexctl with `args` on a terminal of its own (a pty is its controlling
// terminal and its standard input and error), standard output to a file.
// Answers the question with `answer` once it is asked. `asked`: what the
// terminal showed.
CtlRun run_on_terminal(const QStringList& args, const Tools& tools, const QByteArray& answer, QByteArray& asked);

// The lines of JSON Lines output.
QList<QJsonObject> json_lines(const QByteArray& out);

}  // namespace ctltest
