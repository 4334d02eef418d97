/*
 * Starts sondex-scan, directly or through bash, and gathers its exit code and output in a ScanRun.
 * Each way of starting sets up a QProcess and hands it to finish(), which waits, kills a run that
 * takes too long and reads both pipes. The pty wrapper stands apart: its slave path can be given
 * as the error file, and what arrives is read from the master.
 */
#include "consolerig.h"

#include <QProcess>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace consoletest {

namespace {

constexpr int RUN_LIMIT_MS = 120000;

// Needs a started process. A run killed at the limit keeps exitCode -1, as a crash does, and its
// output so far is still read.
ScanRun finish(QProcess& p)
{
    ScanRun r;
    if (!p.waitForFinished(RUN_LIMIT_MS)) {
        p.kill();
        p.waitForFinished();
    } else if (p.exitStatus() == QProcess::NormalExit) {
        r.exitCode = p.exitCode();
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString shell_quoted(const QString& word)
{
    // A single quote can't be escaped inside single quotes, so each one closes the word, adds \'
    // and reopens it: it's becomes 'it'\''s'.
    return QLatin1Char('\'') + QString(word).replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
}

// sondex-scan with `args` as a bash command line.
QString quoted_scan_command(const QStringList& args)
{
    QString command = shell_quoted(QStringLiteral(SONDEX_SCAN_PATH));
    for (const QString& a : args)
        command += QLatin1Char(' ') + shell_quoted(a);
    return command;
}

}  // namespace

ScanRun run_scan_program(const QStringList& args, const QString& stderrFile, const QProcessEnvironment& env)
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    if (!stderrFile.isEmpty())
        p.setStandardErrorFile(stderrFile);
    p.start(QStringLiteral(SONDEX_SCAN_PATH), args);
    return finish(p);
}

ScanRun run_scan_redirected(const QStringList& args, const QString& redirect)
{
    // In the C locale: the callers compare the system's texts in English.
    const QString command = QStringLiteral("LC_ALL=C ") + quoted_scan_command(args) + QLatin1Char(' ') + redirect +
                            QStringLiteral("; exit ${PIPESTATUS[0]}");
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    return finish(p);
}

ScanRun run_scan_with_file_limit(const QStringList& args, int limit)
{
    // exec puts the program in bash's place, so the exit status is its own.
    const QString command = QStringLiteral("ulimit -n %1 && exec ").arg(limit) + quoted_scan_command(args);
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    return finish(p);
}

QStringList port_args(const QStringList& locations)
{
    QStringList args;
    for (const QString& l : locations)
        args << QStringLiteral("--port") << l;
    return args;
}

Terminal::Terminal()
{
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
        path = QString::fromLocal8Bit(name);
    // Non-blocking, so that read_all() ends when nothing is waiting instead of hanging while the
    // slave is open.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
}

Terminal::~Terminal()
{
    close(master);
    close(slave);
}

QByteArray Terminal::read_all() const
{
    QByteArray all;
    char buf[4096];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
        all.append(buf, static_cast<int>(n));
    return all;
}

}  // namespace consoletest
