// What sondexctl prints: a line per module as its change starts and as it
// ends, and a summary; or, with --json, JSON Lines:
//   {"event":"begin","format":1,"version":"1.7.0","command":...,"dry_run":false,"time":...}
//   {"event":"start","time":...,"action":"upgrade-firmware","port":{"name","location"},"module":MODULE}
//   {"event":"progress",... "percent":42}
//   {"event":"done",... "result":"ok","exit_code":0,"error":null,"text":"Firmware updated successfully"}
//   {"event":"summary","time":...,"ok":1,"failed":0,"unchanged":0,"refused":0,"not_started":0}
// MODULE is the module's object of the scan's JSON document. Each line is
// flushed as it is written.
#pragma once

#include "ctl_plan.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace ctl {

enum class Result { Ok, Failed, Unchanged, Refused, NotStarted };
const char* result_name(Result result);

// How one module's change ended.
struct JobEnd {
    Result result = Result::Ok;
    std::optional<int> exitCode;  // the tool's, when one ran and exited
    QString error;                // a short stable word of what went wrong; empty: none
    QString text;                 // the window's result text, or why nothing was done
    // The station's probe after an update: the module's signature then.
    std::optional<QByteArray> newSignature;
};

struct Counts {
    int ok = 0, failed = 0, unchanged = 0, refused = 0, notStarted = 0;
    void add(Result result);
};

// The time as the events give it: UTC, RFC 3339 with milliseconds.
QString event_time(const QDateTime& when);

// Each event as it is printed (text: one line, or empty for progress,
// which goes to the progress line instead).
QByteArray begin_event(const Options& options, const QString& version, const QDateTime& when);
QByteArray start_event(const Options& options, const Job& job, bool json, const QDateTime& when);
QByteArray progress_event(const Options& options, const Job& job, int percent, const QDateTime& when);
QByteArray done_event(const Options& options, const Job& job, const JobEnd& end, bool json, const QDateTime& when);
QByteArray summary_event(const Counts& counts, bool json, const QDateTime& when);

// A port whose scan failed, as the done event of its module: "failed", the
// scan's error, module null.
QByteArray unscanned_event(const Options& options, const PortReport& report, bool json, const QDateTime& when);

// What a command does, for the start line and the question:
// "Upgrade firmware with FILE", "Change CAN ID to 7", ...
QString command_text(const Options& options);

}  // namespace ctl
