/*
 * Keeps watching for ports after the first scan, and turns what happens into text or JSON lines.
 * The watcher's signals arrive in one event loop: a new port gets its own ScanRunner, whose
 * signals print the probing line and then the report, and a port that goes loses its runner and
 * prints an unplugged line. The functions that build the events only return bytes; the class does
 * the writing. Its exit code doubles as the sign that the watch is over, after which nothing more
 * is printed.
 */
#include "console_watch.h"

#include "exit_codes.h"
#include "json_report.h"
#include "port_selection.h"
#include "scanrunner.h"
#include "standard_output.h"
#include "stop_signals.h"
#include "text_report.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// Puts the blank line before a paragraph, not after it, so the output neither begins nor ends with
// an empty line.
QByteArray paragraph(const QString& text, bool first)
{
    return (first ? QString() : QStringLiteral("\n")).toUtf8() + text.toUtf8();
}

QJsonObject event_object(const char* event, const QDateTime& time)
{
    return QJsonObject{{QStringLiteral("event"), QString::fromLatin1(event)},
                       {QStringLiteral("time"), event_time(time)}};
}

// A line for standard error: the time, then what happens.
QByteArray stderr_line(const QDateTime& time, const QString& text)
{
    return (event_time(time) + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8();
}

// The probes of the ports that came, one runner each, and the printing of
// what they and the watcher find.
class Watch {
public:
    Watch(const WatchSource& source, bool json, bool printed, const ProbeOptions& options)
        : json(json), printed(printed), options(options)
    {
        watcher.set_source(source);
        QObject::connect(&watcher, &PortWatcher::portAdded, &loop, [this](const WatchedPort& p) { added(p); });
        QObject::connect(&watcher, &PortWatcher::portRemoved, &loop, [this](const WatchedPort& p) { removed(p); });
    }

    int run(const QList<WatchedPort>& present, StopSignals& stops)
    {
        QObject::connect(&stops, &StopSignals::stopRequested, &loop, [this] { end(console::EXIT_SCANNED); });
        // The first inventory is complete: what follows is a change.
        print_event(ready_event(json));
        watcher.start(present);
        // A signal may have come before the connection above was made, with no slot to run for it.
        // Without this check the loop would go on waiting.
        if (StopSignals::received() != 0)
            end(console::EXIT_SCANNED);
        else
            loop.exec();
        return exitCode;
    }

private:
    void added(const WatchedPort& port)
    {
        const QString location = port.port.systemLocation;
        // Erasing destroys the old runner, so one location has at most one probe, and two never
        // compete for the same device.
        probes.erase(location);  // a probe of its earlier presence, stopped
        auto runner = std::make_unique<ScanRunner>();
        ScanRunner* r = runner.get();
        r->set_options(options);
        // The probe's first piece is its port row: the probe has started.
        auto started = std::make_shared<bool>(false);
        // `started` is shared, not a plain captured bool, because the lambda's own copies are
        // const and the flag must last from one piece to the next. Later pieces of the same probe
        // return at once.
        QObject::connect(r, &ScanRunner::piece, &loop, [this, started](int, const PortReport& soFar, ReportPiece) {
            if (*started)
                return;
            *started = true;
            print_event(probing_event(soFar.port, json));
        });
        // `printed` is read when the report arrives, not when the port was added, since other
        // ports may have printed in between.
        QObject::connect(r, &ScanRunner::portReport, &loop,
                         [this](int, const PortReport& report) { print(port_event(report, json, !printed)); });
        QObject::connect(r, &ScanRunner::finished, &loop, [this, location, r] {
            auto it = probes.find(location);
            // By now the location may hold a newer runner, if the port went and came back. Only
            // the runner that finished may be removed, hence the comparison of pointers.
            if (it != probes.end() && it->second.get() == r) {
                // This slot runs inside a signal of that same runner, so it must not be deleted
                // here. release() gives up ownership and deleteLater() leaves the deletion to the
                // event loop.
                it->second.release()->deleteLater();
                probes.erase(it);
            }
        });
        probes[location] = std::move(runner);
        r->start({port.port});
    }

    void removed(const WatchedPort& port)
    {
        // Its probe ends before its next request; what it found so far is
        // not printed.
        probes.erase(port.port.systemLocation);
        // Printed even if the port's report came out long before; the erase above then finds
        // nothing and does no harm.
        print(unplugged_event(port.port, json, !printed));
    }

    void print(const QByteArray& text)
    {
        // Once an exit code is set the watch is over, and a late report or event is dropped.
        if (exitCode >= 0)
            return;
        std::string error;
        if (!console::write_output(text.toStdString(), error)) {
            console::report_output_failure(QCoreApplication::applicationName().toLocal8Bit().constData(), error);
            end(console::EXIT_NO_OUTPUT);
            return;
        }
        // Set only after a successful write. From here on, each text paragraph begins with a blank
        // line.
        printed = true;
    }

    // An event that is no report: with the others as JSON, else on
    // standard error, which a failure to write does not end the watch.
    void print_event(const QByteArray& text)
    {
        if (json) {
            print(text);
        } else if (exitCode < 0) {
            std::fputs(text.constData(), stderr);
            std::fflush(stderr);
        }
    }

    void end(int code)
    {
        // The first reason to end counts: a stop signal after a failed write does not turn exit
        // code 1 into 0.
        if (exitCode < 0)
            exitCode = code;
        watcher.stop();
        probes.clear();  // each runner stops its probe and waits for its thread
        loop.quit();
    }

    const bool json;
    bool printed;
    const ProbeOptions options;
    // Stays -1 while the watch runs; any value from 0 up means that it has ended.
    int exitCode = -1;
    // Declared before the watcher and the probes, so it is destroyed after them: it is the context
    // object of their connections.
    QEventLoop loop;
    PortWatcher watcher;
    // Owns the running probes, keyed by systemLocation. An entry goes when its probe finishes, its
    // port is unplugged or the watch ends.
    std::map<QString, std::unique_ptr<ScanRunner>> probes;
};

}  // namespace

WatchSource named_ports_source(const QStringList& names)
{
    // The names are captured by value, because the source is called again and again after the
    // caller's list may be gone.
    return [names] {
        const QList<WatchedPort> listed = watched_ports();
        QList<PortEntry> entries;
        for (const WatchedPort& p : listed)
            entries << p.port;
        QList<WatchedPort> present;
        for (const PortEntry& chosen : select_ports(names, entries)) {
            // select_ports returns plain PortEntry values, so the listed WatchedPort is found
            // again by its location, to keep the rest of what it holds.
            const auto it = std::find_if(listed.begin(), listed.end(), [&](const WatchedPort& p) {
                return p.port.systemLocation == chosen.systemLocation;
            });
            if (it != listed.end())
                present << *it;
#ifndef Q_OS_WIN
            // A link to a device that is gone does not count.
            else if (QFileInfo::exists(chosen.systemLocation))
                present << WatchedPort{chosen, QString()};
#endif
        }
        return present;
    };
}

QString event_time(const QDateTime& time)
{
    // Converting first makes the text end in Z whatever zone came in: 23:48:05.123 at UTC+2
    // becomes 21:48:05.123Z.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QByteArray port_event(const PortReport& report, bool json, bool first, const QDateTime& time)
{
    // `first` matters to the text form alone; JSON lines have no blank lines between them.
    if (!json)
        return paragraph(port_text(report), first);
    QJsonObject event = event_object("port", time);
    event.insert(QStringLiteral("port"), port_json(report));
    return json_line(event);
}

QByteArray ready_event(bool json, const QDateTime& time)
{
    if (!json)
        return stderr_line(time, QStringLiteral("Watching for ports..."));
    return json_line(event_object("ready", time));
}

QByteArray probing_event(const PortEntry& port, bool json, const QDateTime& time)
{
    if (!json)
        return stderr_line(time, QStringLiteral("Probing ") + terminal_safe(port.name) + QStringLiteral("..."));
    // The JSON form carries the name as it is, while the text form above passes it through
    // terminal_safe.
    QJsonObject event = event_object("probing", time);
    event.insert(QStringLiteral("name"), port.name);
    event.insert(QStringLiteral("location"), port.systemLocation);
    return json_line(event);
}

QByteArray unplugged_event(const PortEntry& port, bool json, bool first, const QDateTime& time)
{
    if (!json)
        return paragraph(QStringLiteral("Port: ") + terminal_safe(port.name) + QStringLiteral(" unplugged\n"), first);
    QJsonObject event = event_object("unplugged", time);
    event.insert(QStringLiteral("name"), port.name);
    event.insert(QStringLiteral("location"), port.systemLocation);
    return json_line(event);
}

int run_console_watch(const QList<WatchedPort>& present, const WatchSource& source, bool json, bool printed,
                      StopSignals& stops, const ProbeOptions& options)
{
    // The Watch has its own event loop and lives just for this call, so its runners and watcher
    // are gone when the exit code is returned.
    Watch watch(source, json, printed, options);
    return watch.run(present, stops);
}
