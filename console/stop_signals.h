// The requests to stop that sondex-scan honours: SIGINT, SIGTERM and SIGHUP
// (on Windows: Ctrl+C, Ctrl+Break and the console's close). The handler only
// writes the signal's number into a pipe; the event loop reads it and
// signals stopRequested() on the main thread, where the probes are stopped
// and the ports closed. A second request while that runs ends the process
// at once.
#pragma once

#include <QObject>

class QSocketNotifier;

class StopSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers; one instance at a time.
    explicit StopSignals(QObject* parent = nullptr);
    // Puts back the handlers that were there before.
    ~StopSignals() override;

    // The number of the first signal received, 0 while none came (also when
    // the event loop has not run since).
    static int received();

signals:
    void stopRequested(int signalNumber);

private slots:
    void deliver(int signalNumber);

private:
    QSocketNotifier* notifier = nullptr;
};
