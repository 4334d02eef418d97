#include "scanrun.h"

#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

double run_ms(const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(SONDEX_SCAN_PATH), args);
    if (!p.waitForFinished(SCAN_RUN_LIMIT_MS) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "sondex-scan failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}
