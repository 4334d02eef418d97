/*
 * Runs the program at SONDEXCTL_PATH as a child process and collects its output and exit code.
 * Tools sets the scene: its environment puts STANDIN_DIR first on PATH and names a log file, which
 * runs() later parses into one record per tool run. The child runs to its end in run_ctl(), stays
 * up for a test to watch and signal in Running, or gets a pseudo-terminal and an answer to its
 * prompt in run_on_terminal().
 */
#include "ctlrig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ctltest {

namespace {

const char SETSID[] = "setsid";

// Under setsid the child leads a new session without a controlling terminal, and its pid is also
// its process group id, which Running::signal_group() relies on.
QStringList in_own_session(const QStringList& args)
{
    return QStringList{QStringLiteral(SONDEXCTL_PATH)} + args;
}

}  // namespace

Tools::Tools() : exit(QStringLiteral("0")) {}

void Tools::set(const QString& s, const QString& e)
{
    script = s;
    exit = e;
}

QString Tools::gate() const
{
    return dir.filePath(QStringLiteral("gate"));
}

void Tools::open_gate()
{
    QFile f(gate());
    f.open(QIODevice::WriteOnly);
}

QProcessEnvironment Tools::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("STANDIN_SCRIPT"), script);
    env.insert(QStringLiteral("STANDIN_EXIT"), exit);
    env.insert(QStringLiteral("STANDIN_LOG"), dir.filePath(QStringLiteral("runs.log")));
    // The first match on PATH wins, so a program in STANDIN_DIR hides a system one of the same
    // name.
    env.insert(QStringLiteral("PATH"), QStringLiteral(STANDIN_DIR) + QLatin1Char(':') + env.value("PATH"));
    return env;
}

// Pairs log lines by pid: "start 1000 42 own-group -x" then "end 1250 42" gives startMs 1000,
// endMs 1250 and the argument "-x". Without a log the list is empty. An argument holding a space
// comes back as several words.
QList<ToolRunSeen> Tools::runs() const
{
    QFile f(dir.filePath(QStringLiteral("runs.log")));
    QList<ToolRunSeen> runs;
    if (!f.open(QIODevice::ReadOnly))
        return runs;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QStringList words = QString::fromUtf8(line).split(QLatin1Char(' '));
        if (words.size() >= 4 && words[0] == QLatin1String("start")) {
            ToolRunSeen run;
            run.startMs = words[1].toLongLong();
            run.pid = words[2].toLongLong();
            run.ownGroup = words[3] == QLatin1String("own-group");
            run.arguments = words.mid(4);
            runs << run;
        } else if (words.size() == 3 && words[0] == QLatin1String("end")) {
            for (ToolRunSeen& run : runs)
                if (run.pid == words[2].toLongLong())
                    run.endMs = words[1].toLongLong();
        }
    }
    return runs;
}

// On a timeout the child is killed and a default CtlRun returned, without the output so far. A
// crash gives exit code -1.
CtlRun run_ctl(const QStringList& args, const Tools& tools, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(tools.environment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QString::fromLatin1(SETSID), in_own_session(args));
    CtlRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

Running::Running(const QStringList& args, const Tools& tools)
{
    process.setProcessEnvironment(tools.environment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QString::fromLatin1(SETSID), in_own_session(args));
    process.waitForStarted();
}

Running::~Running()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

// Counts over everything read since the start, so with times = 2 a text seen by an earlier call
// counts as the first.
bool Running::wait_for(const QByteArray& text, int times, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (out.count(text) < times) {
        if (clock.elapsed() > timeoutMs || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(50);
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
    }
    return true;
}

// A negative pid addresses the whole process group. Call it only while the process runs:
// afterwards processId() is 0, and kill() would signal the test's own group.
void Running::signal_group(int signalNumber)
{
    ::kill(-static_cast<pid_t>(process.processId()), signalNumber);
}

int Running::finish(int timeoutMs)
{
    if (!process.waitForFinished(timeoutMs))
        return -1;
    out += process.readAllStandardOutput();
    err += process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Standard output goes to a file, so `asked` gathers just what reaches the terminal. Pass it
// empty: a prompt already in it would trigger the answer at once.
CtlRun run_on_terminal(const QStringList& args, const Tools& tools, const QByteArray& answer, QByteArray& asked)
{
    CtlRun run;
    QTemporaryDir dir;
    const QByteArray outPath = QFile::encodeName(dir.filePath(QStringLiteral("out")));
    const QByteArray program = SONDEXCTL_PATH;
    // These arrays own the bytes that argv and envp point into, so they must live until execve().
    std::vector<QByteArray> argBytes;
    for (const QString& a : args)
        argBytes.push_back(a.toLocal8Bit());
    const QProcessEnvironment env = tools.environment();
    std::vector<QByteArray> envBytes;
    for (const QString& key : env.keys())
        envBytes.push_back((key + QLatin1Char('=') + env.value(key)).toLocal8Bit());

    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return run;
    if (pid == 0) {
        const int out = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        std::vector<char*> argv{const_cast<char*>(program.constData())};
        for (QByteArray& a : argBytes)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (QByteArray& e : envBytes)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(program.constData(), argv.data(), envp.data());
        // Reached only if execve() fails; _exit() leaves the stdio buffers copied from the parent
        // unflushed.
        _exit(127);
    }
    bool answered = false;
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // The 50 ms limit lets the loop check for the child's end and the clock even when the
        // terminal is silent.
        if (::poll(&p, 1, 50) > 0) {
            char buf[512];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                asked.append(buf, static_cast<int>(n));
        }
        // Searches all the text so far, as the prompt may arrive in pieces.
        if (!answered && asked.contains("[y/N]")) {
            answered = true;
            if (::write(master, answer.constData(), static_cast<size_t>(answer.size())) < 0)
                break;
        }
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (clock.elapsed() > 120000) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
    ::close(master);
    QFile out(dir.filePath(QStringLiteral("out")));
    if (out.open(QIODevice::ReadOnly))
        run.out = out.readAll();
    run.err = asked;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

QList<QJsonObject> json_lines(const QByteArray& out)
{
    QList<QJsonObject> lines;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        // A line that is not a JSON object stays in the list as "unparsed", so a comparison shows
        // its text.
        lines << (doc.isObject() ? doc.object() : QJsonObject{{"unparsed", QString::fromUtf8(line)}});
    }
    return lines;
}

}  // namespace ctltest
