/*
 * Takes one command from the port list to the exit code on the calling thread. The ports are
 * scanned, a plan is made from the reports, the question is asked, and the acting jobs go to a
 * ChangeRunner whose signals are handled on a local event loop. Jobs that do not act are reported
 * before the question, the others when they end or are left undone. Report counts each end it
 * prints, so the summary and the exit code rest on the same numbers. A signal that cuts the scan,
 * the question or the run short gives 128 plus its number instead.
 */
#include "ctl_session.h"

#include "batchrun.h"
#include "ctl_events.h"
#include "ctl_exit_codes.h"
#include "ctl_output.h"
#include "ctl_question.h"
#include "ctl_scan.h"

#include "port_argument.h"
#include "port_listing.h"
#include "port_selection.h"
#include "portidentity.h"
#include "stop_signals.h"
#include "text_report.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace ctl {

namespace {

QByteArray program_name()
{
    return QCoreApplication::applicationName().toLocal8Bit();
}

void complain(const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", program_name().constData(), text.toLocal8Bit().constData());
}

QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

// What the question calls the change of n modules.
QString question_head(const Options& options, int n)
{
    const QString modules = n == 1 ? QStringLiteral("1 module") : QStringLiteral("%1 modules").arg(n);
    switch (options.command) {
    case Command::Update:
        // The two-string arg() fills both places in one pass, so a file name that itself contains
        // "%1" is shown as it is.
        return QStringLiteral("Upgrade %1 with %2?").arg(modules, QFile::decodeName(options.file.c_str()));
    case Command::CanId:
        return QStringLiteral("Change the CAN ID of %1 to %2?").arg(modules).arg(options.newCanId);
    case Command::Baud:
        return QStringLiteral("Change %1 to %2 baud?").arg(modules).arg(options.baud);
    case Command::PressComp:
        return QStringLiteral("%1 pressure compensation in %2?")
            .arg(QLatin1String(options.pressOn ? "Enable" : "Disable"), modules);
    case Command::None:
        break;
    }
    return QString();
}

// The jobs and their ends, printed as they come; the summary and the exit
// code from them.
class Report {
public:
    Report(const Options& options, Output& out) : options(options), out(out) {}

    void done(const Job& job, const JobEnd& end)
    {
        counts.add(end.result);
        out.write(done_event(options, job, end, options.json, now()));
    }
    void unscanned(const PortReport& report)
    {
        counts.add(Result::Failed);
        out.write(unscanned_event(options, report, options.json, now()));
    }
    void summary() { out.write(summary_event(counts, options.json, now())); }

    // Failure wins: one failed job, unscanned port or failed write gives EXIT_FAILED, whatever
    // else went through. Without one, a single unchanged or not-started module is enough for
    // EXIT_DONE; EXIT_NOTHING needs all three counts at zero.
    int exit_code() const
    {
        if (counts.failed > 0 || out.failed())
            return EXIT_FAILED;
        if (counts.ok + counts.unchanged + counts.notStarted == 0)
            return EXIT_NOTHING;
        return EXIT_DONE;
    }

    // Both are references, so the options and the output must outlive the report.
    const Options& options;
    Output& out;
    Counts counts;
};

}  // namespace

PortsToScan ports_to_scan(const Options& options)
{
    PortsToScan ports;
    QStringList names;
    for (const PortTarget& t : options.ports)
        names << port_argument(t.port);
    // The system's list is read only with no --port at all or when a name needs it. Otherwise
    // `listed` stays empty, and every --port ends up in `given` below.
    if (names.isEmpty() || names_need_port_list(names))
        ports.listed = list_ports();
    ports.scan = select_ports(names, ports.listed);
    for (int i = 0; i < names.size(); ++i) {
        // Each name is resolved again on its own, so that choice i belongs to options.ports[i]
        // even where two names mean one device and `scan` holds it once.
        const PortEntry entry = select_ports({names[i]}, ports.listed).value(0);
        ports.choices << PortChoice{entry, options.ports[static_cast<std::size_t>(i)].canId};
        bool listed = false;
        for (const PortEntry& l : ports.listed)
            listed = listed || l.systemLocation == entry.systemLocation;
        if (!listed)
            ports.given << qMakePair(port_identity(entry.systemLocation), names[i]);
    }
    return ports;
}

// Looks for the exact location in the system's list first, then by port_identity among the given
// names. If two --port spellings share an identity, the first one given wins; a port found in
// neither keeps its own name.
QString tool_port(const PortsToScan& ports, const PortEntry& port)
{
    for (const PortEntry& l : ports.listed)
        if (l.systemLocation == port.systemLocation)
            return l.name;
    const QString id = port_identity(port.systemLocation);
    for (const auto& g : ports.given)
        if (g.first == id)
            return g.second;
    return port.name;
}

std::string question_text(const Options& options, const QList<Job>& acting)
{
    QString text = question_head(options, acting.size());
    for (const Job& job : acting)
        text += QStringLiteral("\n  ") + job_label(job);
    return text.toLocal8Bit().toStdString();
}

int run_session(const Options& options, const StepFunction& step)
{
    Output out;
    out.write(options.json ? begin_event(options, QCoreApplication::applicationVersion(), now()) : QByteArray());

    const PortsToScan ports = ports_to_scan(options);
    if (ports.scan.isEmpty()) {
        complain(QStringLiteral("no serial port to scan: the system lists none, and none was given with --port NAME"));
        return EXIT_NOTHING;
    }

    // Lives from before the scan to the end of the session, since the scan, the question and the
    // run each have to notice a stop.
    StopSignals stops;
    QList<PortReport> reports;
    // scan_ports returns false only after a signal was received, so the sum always holds a real
    // number: SIGINT is 2 and gives 130.
    if (!scan_ports(ports.scan, options, stops, reports))
        return 128 + StopSignals::received();

    // The --port choices matched by device, whatever their spelling.
    QList<PortChoice> choices = ports.choices;
    for (PortChoice& c : choices)
        for (const PortReport& r : reports)
            if (port_identity(r.port.systemLocation) == port_identity(c.entry.systemLocation))
                c.entry = r.port;
    Plan plan = make_plan(options, choices, reports);
    // Must be set before the jobs are copied into `acting`, because the steps take the port name
    // from those copies.
    for (Job& job : plan.jobs)
        job.toolPort = tool_port(ports, job.report.port);

    Report report(options, out);
    for (const PortReport& r : plan.unscanned)
        report.unscanned(r);
    for (const QString& problem : plan.problems)
        complain(problem);
    // Leaves before any job is reported or started; only the unscanned ports and the plan's
    // problems have been told by then.
    if (plan.tooMany) {
        complain(QStringLiteral("can-id changes exactly one module, and %1 were found").arg(plan.jobs.size()));
        return EXIT_USAGE;
    }

    QList<Job> acting;
    for (const Job& job : plan.jobs) {
        if (job.kind == Job::Kind::Act) {
            acting << job;
            continue;
        }
        JobEnd end;
        end.result = job.kind == Job::Kind::Unchanged ? Result::Unchanged : Result::Refused;
        end.error = job.kind == Job::Kind::Unchanged ? QString() : QStringLiteral("not-offered");
        end.text = job.text;
        report.done(job, end);
    }

    // Gives every acting job an end when the runner is never reached, so that no planned job is
    // missing from the output and the counts.
    auto leave_all = [&](const QString& error, const QString& text) {
        for (const Job& job : acting) {
            JobEnd end;
            end.result = Result::NotStarted;
            end.error = error;
            end.text = text;
            report.done(job, end);
        }
    };

    // Comes before the question, so a dry run needs neither a terminal nor --yes.
    if (options.dryRun) {
        leave_all(QStringLiteral("dry-run"), QStringLiteral("dry run: would ") + command_text(options).left(1).toLower()
                                                 + command_text(options).mid(1));
        report.summary();
        return report.exit_code();
    }
    if (acting.isEmpty()) {
        report.summary();
        return report.exit_code();
    }

    if (!options.yes) {
        const Answer answer = ask_on_terminal(question_text(options, acting), [] { return StopSignals::received() != 0; });
        // A signal outranks the answer: once one has come, even a Yes goes on to the stop below
        // and nothing is started. Without a signal, a No and a missing terminal both leave the
        // jobs as "not-confirmed".
        if (answer != Answer::Yes && StopSignals::received() == 0) {
            complain(answer == Answer::NoTerminal
                         ? QStringLiteral("no terminal to ask on: give --yes to act without asking; nothing was changed")
                         : QStringLiteral("not confirmed: nothing was changed"));
            leave_all(QStringLiteral("not-confirmed"), QStringLiteral("not confirmed"));
            report.summary();
            return EXIT_USAGE;
        }
        // A stop asked for while the question was shown.
        if (StopSignals::received() != 0) {
            leave_all(QStringLiteral("stopped"), QStringLiteral("stopped before it began"));
            report.summary();
            return 128 + StopSignals::received();
        }
    }

    // The jobs by port, in the order of the first job of each port.
    QStringList locations;
    // One location per job, repeats included, because the queues hold indexes into `acting`. For
    // jobs on ports A, B, A they are {0, 2} and {1}.
    for (const Job& job : acting)
        locations << job.report.port.systemLocation;
    QList<QList<Job>> byPort;
    for (const QList<int>& queue : port_queues(locations)) {
        QList<Job> port;
        for (int i : queue)
            port << acting[i];
        byPort << port;
    }

    ChangeRunner runner(step);
    QEventLoop loop;
    std::map<int, Job> jobs;
    QObject::connect(&runner, &ChangeRunner::jobStarted, &loop, [&](int id) {
        // A start that could not be written stops the runner, so no further change begins
        // unreported; those under way still finish.
        if (!out.write(start_event(options, jobs[id], options.json, now())))
            runner.stop();
    });
    QObject::connect(&runner, &ChangeRunner::jobProgress, &loop, [&](int id, int percent) {
        if (options.json && !out.write(progress_event(options, jobs[id], percent, now())))
            runner.stop();
        out.progress(id, job_label(jobs[id]), percent);
    });
    QObject::connect(&runner, &ChangeRunner::jobDone, &loop, [&](int id, const JobEnd& end) {
        out.progress(id, QString(), -1);
        report.done(jobs[id], end);
        if (out.failed())
            runner.stop();
    });
    QObject::connect(&runner, &ChangeRunner::portDone, &loop, [&] {
        // Each port sends its own portDone, so the loop may end only when no worker is left.
        if (runner.running() == 0)
            loop.quit();
    });
    // Keeps the words for a second stop signal ready in advance: set once before the first tool
    // starts and again whenever the running tools change.
    auto last_words = [&] { StopSignals::set_last_words(runner.stop_words()); };
    QObject::connect(&runner, &ChangeRunner::toolsChanged, &loop, last_words);
    QObject::connect(&stops, &StopSignals::stopRequested, &loop, [&](int) {
        complain(QStringLiteral("stopping: the changes that run are finished first, no other is started"));
        // The loop is not quit here, because the changes under way still have to report their
        // ends; the last portDone ends it.
        runner.stop();
    });
    last_words();
    for (const QList<Job>& port : byPort) {
        // The ids are known only once the worker runs. The map is still filled in time, since the
        // runner's signals are delivered on this thread, from the loop entered below. Three jobs
        // with a first id of 4 become entries 4, 5 and 6.
        const int first = runner.run_port(port);
        for (int i = 0; i < port.size(); ++i)
            jobs[first + i] = port[i];
    }
    // `acting` is not empty here, so at least one worker was started whose portDone can end the
    // loop.
    loop.exec();
    report.summary();
    // A stop decides the exit code even when some jobs failed.
    if (const int signalNumber = StopSignals::received())
        return 128 + signalNumber;
    return report.exit_code();
}

}  // namespace ctl
