// Runs sondex-scan as a user does, against simulated ports on ptys.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace consoletest {

struct ScanRun {
    int exitCode = -1;  // -1: crashed or did not end
    QByteArray out;
    QByteArray err;
};

// sondex-scan with `args`; standard error goes to `stderrFile` when given
// (a pty's slave, for the progress line), else to a pipe. `env` replaces
// the environment when it is not empty.
ScanRun run_scan_program(const QStringList& args, const QString& stderrFile = QString(),
                         const QProcessEnvironment& env = QProcessEnvironment());

// The same through bash, in the C locale: `redirect` is appended to the
// command line (">&-", ">/dev/full", "| true"); the exit code is
// sondex-scan's own.
ScanRun run_scan_redirected(const QStringList& args, const QString& redirect);

// The same under `ulimit -n limit` (soft and hard limit on open descriptors).
ScanRun run_scan_with_file_limit(const QStringList& args, int limit);

// "--port LOCATION" for each location.
QStringList port_args(const QStringList& locations);

// A pty whose slave (`path`) takes the program's standard error as a
// terminal would; read_all() gives what reached it.
struct Terminal {
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    QByteArray read_all() const;

    int master = -1, slave = -1;
    QString path;
};

}  // namespace consoletest
