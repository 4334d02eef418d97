// The requests to stop that sondex-scan honours: SIGINT, SIGTERM and SIGHUP
// (on Windows: Ctrl+C, Ctrl+Break and the console's close). The handler only
// writes the signal's number into a pipe; the event loop reads it and
// signals stopRequested() on the main thread, where the probes are stopped
// and the ports closed. A second request while that runs ends the process
// at once, after writing the last words (set_last_words) to standard error.
#pragma once

#include <QObject>

#include <string>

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

    // What a second request writes to standard error before the process
    // ends: the work that it leaves running. Safe to call at any time from
    // the main thread; the handler reads it without a lock.
    static void set_last_words(const std::string& text);

signals:
    void stopRequested(int signalNumber);

private slots:
    void deliver(int signalNumber);

private:
    QSocketNotifier* notifier = nullptr;
};
