/*
 * Brings port arrivals, probe reports and the ends of changes together on one event loop. A port
 * that comes gets a ScanRunner of its own; its report is turned into jobs, and the acting ones go
 * to the shared ChangeRunner, whose step probes the port again after a success. `busy` holds the
 * port through all of this, so a module's restart is not taken for a new arrival. A stop drops the
 * probes and lets started changes finish, and the loop ends when no worker is left.
 */
#include "ctl_station.h"

#include "ctl_events.h"
#include "ctl_exit_codes.h"
#include "ctl_output.h"
#include "ctl_question.h"
#include "ctl_plan.h"
#include "ctl_scan.h"
#include "ctl_session.h"

#include "console_watch.h"
#include "port_argument.h"
#include "probe.h"
#include "scanrunner.h"
#include "stop_signals.h"
#include "text_report.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QSet>
#include <QThread>
#include <QElapsedTimer>

#include <cstdio>
#include <map>
#include <memory>

namespace ctl {

namespace {

QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

// The module at `canId` in a report, if it answered.
std::optional<QByteArray> signature_at(const PortReport& report, quint8 canId)
{
    // When nothing answered on the port itself the CAN list is not consulted, so no CAN ID is
    // found either.
    if (!report.module)
        return std::nullopt;
    if (canId == CAN_ID_PORT_MODULE)
        return report.module->signature;
    for (const CanReport& can : report.can)
        if (can.id == canId)
            return can.signature;
    return std::nullopt;
}

// Reads the report the job was made from, so this is the signature before the change; empty when
// the module is not in that report.
QByteArray module_signature(const Job& job)
{
    return signature_at(job.report, job.canId).value_or(QByteArray());
}

class Station {
public:
    // The probe after an update is built into the step. It therefore runs on the port's worker
    // thread, and portDone, which frees the port in `busy`, comes only after it.
    Station(const Options& options, const StepFunction& step, WatchSource source)
        : options(options), source(std::move(source)), runner(reprobing_step(step, probe_options(options)))
    {
        // The parameter was moved from and hides the member, so the member has to be reached
        // through this->. The handlers below name `options` that way for the same reason of
        // hiding.
        watcher.set_source(this->source);
        QObject::connect(&watcher, &PortWatcher::portAdded, &loop, [this](const WatchedPort& p) { added(p.port); });
        QObject::connect(&watcher, &PortWatcher::portRemoved, &loop,
                         [this](const WatchedPort& p) { removed(p.port); });
        QObject::connect(&runner, &ChangeRunner::jobStarted, &loop, [this](int id) {
            write(start_event(this->options, jobs[id], this->options.json, now()));
        });
        QObject::connect(&runner, &ChangeRunner::jobProgress, &loop, [this](int id, int percent) {
            if (this->options.json)
                write(progress_event(this->options, jobs[id], percent, now()));
            out.progress(id, job_label(jobs[id]), percent);
        });
        QObject::connect(&runner, &ChangeRunner::jobDone, &loop, [this](int id, const JobEnd& end) {
            out.progress(id, QString(), -1);
            // Must be remembered before the port is freed, so that scanned() recognises the module
            // when it comes again.
            if (end.newSignature)
                updated.insert(*end.newSignature);
            done(jobs[id], end);
            // Comes last, because done() still reads the entry.
            jobs.erase(id);
        });
        QObject::connect(&runner, &ChangeRunner::portDone, &loop, [this](const QString& location) {
            busy.remove(location);
            // Without a stop an idle runner does not end the loop: the station goes on waiting for
            // ports.
            if (stopping && runner.running() == 0 && probes.empty())
                loop.quit();
        });
        QObject::connect(&runner, &ChangeRunner::toolsChanged, &loop, [this] { last_words(); });
    }

    int run(StopSignals& stops)
    {
        QObject::connect(&stops, &StopSignals::stopRequested, &loop, [this] { stop(); });
        out.write(options.json ? begin_event(options, QCoreApplication::applicationVersion(), now()) : QByteArray());
        last_words();
        // One reading serves both the watcher and the first probes, so the two start from the same
        // set of ports.
        const QList<WatchedPort> present = source();
        watcher.start(present);
        for (const WatchedPort& p : present)
            added(p.port);
        // quit() does nothing to a loop that is not running yet, so a stop already received has to
        // bypass exec(), or the station would go on waiting.
        if (StopSignals::received() != 0)
            stop();
        else
            loop.exec();
        out.write(summary_event(counts, options.json, now()));
        // Failed modules show in the summary but do not change the exit code; only a failed output
        // does.
        return out.failed() ? int(EXIT_FAILED) : int(EXIT_DONE);
    }

private:
    // A failed write ends the station just as a stop signal does: started changes finish and no
    // other begins.
    void write(const QByteArray& text)
    {
        if (!out.write(text))
            stop();
    }

    void done(const Job& job, const JobEnd& end)
    {
        counts.add(end.result);
        write(done_event(options, job, end, options.json, now()));
    }

    void last_words() { StopSignals::set_last_words(runner.stop_words()); }

    // A port came: probe it, unless its own update or the probe after it
    // runs (the module restarted and took the port away for a while).
    void added(const PortEntry& port)
    {
        if (stopping || busy.contains(port.systemLocation))
            return;
        busy.insert(port.systemLocation);
        auto probe = std::make_unique<ScanRunner>();
        ScanRunner* r = probe.get();
        configure_runner(*r, options);
        QObject::connect(r, &ScanRunner::portReport, &loop,
                         [this, r](int, const PortReport& report) { scanned(r, report); });
        // Stored before it is started, since scanned() accepts a report only from the runner held
        // here for that port.
        probes[port.systemLocation] = std::move(probe);
        r->start({port});
    }

    void removed(const PortEntry& port)
    {
        // A probe before any update is dropped; an update and the probe
        // after it go on.
        auto it = probes.find(port.systemLocation);
        // Only a port still in its first probe has an entry here. After scanned() has taken it
        // out, a removal changes nothing and `busy` stays set until the worker ends.
        if (it != probes.end()) {
            probes.erase(it);
            busy.remove(port.systemLocation);
        }
    }

    void scanned(ScanRunner* r, const PortReport& report)
    {
        const QString location = report.port.systemLocation;
        auto it = probes.find(location);
        // A port pulled and plugged in again gets a new ScanRunner; comparing the pointers keeps a
        // report of the earlier one from being taken for it.
        if (it == probes.end() || it->second.get() != r)
            return;
        // This runs inside the runner's own signal, so deleting it at once would pull it away
        // under its caller. Releasing it also keeps it out of reach of probes.clear(), should a
        // failed write in done() lead to stop().
        it->second.release()->deleteLater();
        probes.erase(it);
        QList<Job> acting;
        for (Job job : model_jobs(options, report)) {
            job.toolPort = report.port.name;
            // `updated` is not tied to a port: a module that answers with a signature left behind
            // earlier is reported Unchanged on whichever port it appears.
            if (job.kind == Job::Kind::Act && updated.contains(module_signature(job))) {
                JobEnd end;
                end.result = Result::Unchanged;
                end.text = QStringLiteral("updated by this station already (signature %1)")
                               .arg(QString::fromUtf8(module_signature(job)));
                done(job, end);
            } else if (job.kind == Job::Kind::Act) {
                acting << job;
            } else {
                JobEnd end;
                end.result = job.kind == Job::Kind::Unchanged ? Result::Unchanged : Result::Refused;
                end.error = job.kind == Job::Kind::Unchanged ? QString() : QStringLiteral("not-offered");
                end.text = job.text;
                done(job, end);
            }
        }
        // `stopping` is tested again because done() may have called stop() in the loop above. The
        // port is freed here, as no worker and so no portDone will follow.
        if (acting.isEmpty() || stopping) {
            busy.remove(location);
            if (stopping && runner.running() == 0 && probes.empty())
                loop.quit();
            return;
        }
        const int first = runner.run_port(acting);
        for (int i = 0; i < acting.size(); ++i)
            jobs[first + i] = acting[i];
    }

    void stop()
    {
        // The teardown happens once, but the check below is made on every call. While workers
        // remain, the last portDone quits the loop instead.
        if (!stopping) {
            stopping = true;
            watcher.stop();
            probes.clear();  // each stops its probe and waits for its thread
            runner.stop();
        }
        if (runner.running() == 0)
            loop.quit();
    }

    const Options& options;
    WatchSource source;
    Output out;
    Counts counts;
    QEventLoop loop;
    PortWatcher watcher;
    ChangeRunner runner;
    std::map<QString, std::unique_ptr<ScanRunner>> probes;
    QSet<QString> busy;  // ports probed, updated or probed again now
    QSet<QByteArray> updated;  // the signatures this run's updates left behind
    std::map<int, Job> jobs;
    bool stopping = false;
};

}  // namespace

StepFunction reprobing_step(const StepFunction& step, const ProbeOptions& probe)
{
    // Both are captured by copy, because the returned function outlives this call and the station
    // passes a temporary ProbeOptions.
    return [step, probe](const Job& job, StepContext& context) {
        JobEnd end = step(job, context);
        if (end.result != Result::Ok)
            return end;
        QElapsedTimer clock;
        clock.start();
        // The limit is checked before a probe, not during it: one begun at 19,900 ms still runs to
        // its end, so the whole wait can exceed 20,000 ms.
        while (clock.elapsed() < REPROBE_WAIT_MS) {
            const PortReport report = probe_port(job.report.port, {}, nullptr, probe);
            if (const std::optional<QByteArray> signature = signature_at(report, job.canId)) {
                // The raw bytes are kept for the later comparison; only the text for display goes
                // through terminal_safe.
                end.newSignature = *signature;
                end.text += QStringLiteral("; it answers now: ") + terminal_safe(QString::fromUtf8(*signature));
                return end;
            }
            QThread::msleep(REPROBE_RETRY_MS);
        }
        // The result stays Ok, since the update itself went through. newSignature stays unset, so
        // nothing is added to `updated`.
        end.text += QStringLiteral("; it did not answer again within %1 s").arg(REPROBE_WAIT_MS / 1000);
        return end;
    };
}

int run_station(const Options& options, const StepFunction& step, WatchSource source)
{
    if (!source) {
        QStringList names;
        for (const PortTarget& t : options.ports)
            names << port_argument(t.port);
        source = names.isEmpty() ? WatchSource(watched_ports) : named_ports_source(names);
    }
    // Asked once for all modules to come; none is asked about when it is plugged in.
    if (!options.yes) {
        const QString question = QStringLiteral("Update every module of model %1 that is plugged in with %2?")
                                     .arg(QString::fromStdString(options.model), QFile::decodeName(options.file.c_str()));
        const Answer answer = ask_on_terminal(question.toLocal8Bit().toStdString());
        if (answer != Answer::Yes) {
            std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(),
                         answer == Answer::NoTerminal
                             ? "no terminal to ask on: give --yes to act without asking; nothing was changed"
                             : "not confirmed: nothing was changed");
            return EXIT_USAGE;
        }
    }
    StopSignals stops;
    Station station(options, step, source);
    return station.run(stops);
}

}  // namespace ctl
