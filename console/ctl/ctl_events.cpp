/*
 * Builds the bytes of each line printed about a run, as one JSON object per line or as plain text.
 * The JSON path gathers keys in a QJsonObject that starts with the event's name and time, and ends
 * in event_line(), which puts the name first. The text path joins a module's label with words and
 * ends in text_line(), which adds the newline. Nothing is written to a stream here: callers get a
 * QByteArray and print it themselves.
 */
#include "ctl_events.h"

#include "json_report.h"
#include "text_report.h"

#include <QFile>

namespace ctl {

namespace {

QJsonObject event_head(const char* name, const QDateTime& when)
{
    return QJsonObject{{QStringLiteral("event"), QString::fromLatin1(name)},
                       {QStringLiteral("time"), event_time(when)}};
}

// One line of JSON Lines with "event" first, where a reader's eye looks
// (QJsonObject writes its keys in sorted order).
QByteArray event_line(QJsonObject o)
{
    // take() removes the key as it reads it, so "event" does not come a second time in the rest.
    const QString name = o.take(QStringLiteral("event")).toString();
    const QByteArray rest = json_line(o);
    // mid(1) drops the opening brace of the rest: "begin" and {"time":"T"} give
    // {"event":"begin","time":"T"}. The object needs at least one other key, or the comma would
    // stand before the closing brace; event_head() adds "time". The name goes in unescaped, so it
    // must be plain ASCII without quotes.
    return "{\"event\":\"" + name.toLatin1() + "\"," + rest.mid(1);
}

// The keys that start, progress and done events of a module share; the caller inserts its own keys
// before event_line() turns the object into text.
QJsonObject job_event(const char* name, const Options& options, const Job& job, const QDateTime& when)
{
    QJsonObject o = event_head(name, when);
    o.insert(QStringLiteral("action"), QString::fromStdString(action_id(options)));
    o.insert(QStringLiteral("port"), port_object(job.report.port));
    o.insert(QStringLiteral("module"), module_json(job));
    return o;
}

// An empty text becomes null instead of being left out, so a reader finds the key either way.
QJsonValue or_null(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Used for scanned and unscanned ports alike, so that both kinds of done event carry the same
// keys.
void add_end(QJsonObject& o, const JobEnd& end)
{
    o.insert(QStringLiteral("result"), QString::fromLatin1(result_name(end.result)));
    // The optional is tested, not its value: exit code 0 is printed as 0, and null means that no
    // code was recorded.
    o.insert(QStringLiteral("exit_code"), end.exitCode ? QJsonValue(*end.exitCode) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("error"), or_null(end.error));
    o.insert(QStringLiteral("text"), or_null(end.text));
}

QByteArray text_line(const QString& text)
{
    return text.toUtf8() + '\n';
}

}  // namespace

const char* result_name(Result result)
{
    switch (result) {
    case Result::Ok:
        return "ok";
    case Result::Failed:
        return "failed";
    case Result::Unchanged:
        return "unchanged";
    case Result::Refused:
        return "refused";
    case Result::NotStarted:
        return "not-started";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new one is not handled.
    return "failed";
}

void Counts::add(Result result)
{
    switch (result) {
    case Result::Ok:
        ++ok;
        break;
    case Result::Failed:
        ++failed;
        break;
    case Result::Unchanged:
        ++unchanged;
        break;
    case Result::Refused:
        ++refused;
        break;
    case Result::NotStarted:
        ++notStarted;
        break;
    }
}

QString event_time(const QDateTime& when)
{
    // The final Z is literal text, so the time must be converted to UTC first: 14:30 at +02:00
    // prints as 12:30:00.000Z.
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString command_text(const Options& options)
{
    switch (options.command) {
    case Command::Update:
        return QStringLiteral("Upgrade firmware with ") + terminal_safe(QFile::decodeName(options.file.c_str()));
    case Command::CanId:
        return QStringLiteral("Change CAN ID to %1").arg(options.newCanId);
    case Command::Baud:
        return QStringLiteral("Change to %1 baud").arg(options.baud);
    case Command::PressComp:
        return QLatin1String(options.pressOn ? "Enable" : "Disable") + QStringLiteral(" pressure compensation");
    case Command::None:
        break;
    }
    return QString();
}

QByteArray begin_event(const Options& options, const QString& version, const QDateTime& when)
{
    QJsonObject o = event_head("begin", when);
    o.insert(QStringLiteral("format"), REPORT_FORMAT);
    o.insert(QStringLiteral("version"), version);
    o.insert(QStringLiteral("action"), QString::fromStdString(action_id(options)));
    o.insert(QStringLiteral("dry_run"), options.dryRun);
    return event_line(o);
}

QByteArray start_event(const Options& options, const Job& job, bool json, const QDateTime& when)
{
    if (json)
        return event_line(job_event("start", options, job, when));
    return text_line(job_label(job) + QStringLiteral(": ") + command_text(options) + QStringLiteral(" ..."));
}

// Takes no json flag and returns JSON in any case, so a caller that prints text must not print
// this.
QByteArray progress_event(const Options& options, const Job& job, int percent, const QDateTime& when)
{
    QJsonObject o = job_event("progress", options, job, when);
    o.insert(QStringLiteral("percent"), percent);
    return event_line(o);
}

QByteArray done_event(const Options& options, const Job& job, const JobEnd& end, bool json, const QDateTime& when)
{
    if (json) {
        QJsonObject o = job_event("done", options, job, when);
        add_end(o, end);
        return event_line(o);
    }
    // Gives, for example, "ttyUSB0 Vln/CAN-THM+: ok: Firmware updated successfully". The short
    // error word appears only in the JSON form.
    QString line = job_label(job) + QStringLiteral(": ") + QString::fromLatin1(result_name(end.result));
    if (!end.text.isEmpty())
        line += QStringLiteral(": ") + terminal_safe(end.text);
    return text_line(line);
}

QByteArray unscanned_event(const Options& options, const PortReport& report, bool json, const QDateTime& when)
{
    QString error = report.error;
    // The report's own error comes first; its first message stands in only when that is empty.
    // With neither, the JSON text is null.
    if (error.isEmpty() && !report.messages.isEmpty())
        error = report.messages.first().text;
    if (json) {
        QJsonObject o = event_head("done", when);
        o.insert(QStringLiteral("action"), QString::fromStdString(action_id(options)));
        o.insert(QStringLiteral("port"), port_object(report.port));
        o.insert(QStringLiteral("module"), QJsonValue::Null);
        // exitCode stays unset, so it prints as null: no tool ran for this port.
        JobEnd end;
        end.result = Result::Failed;
        end.error = QStringLiteral("scan-failed");
        end.text = error;
        add_end(o, end);
        return event_line(o);
    }
    return text_line(terminal_safe(report.port.name) + QStringLiteral(": failed: the port could not be scanned: ")
                     + terminal_safe(error));
}

QByteArray summary_event(const Counts& counts, bool json, const QDateTime& when)
{
    if (json) {
        QJsonObject o = event_head("summary", when);
        o.insert(QStringLiteral("ok"), counts.ok);
        o.insert(QStringLiteral("failed"), counts.failed);
        o.insert(QStringLiteral("unchanged"), counts.unchanged);
        o.insert(QStringLiteral("refused"), counts.refused);
        o.insert(QStringLiteral("not_started"), counts.notStarted);
        return event_line(o);
    }
    // Each arg() fills the lowest-numbered marker left, so the calls must keep the order of %1 to
    // %5.
    return text_line(QStringLiteral("Summary: %1 ok, %2 failed, %3 unchanged, %4 refused, %5 not started")
                         .arg(counts.ok)
                         .arg(counts.failed)
                         .arg(counts.unchanged)
                         .arg(counts.refused)
                         .arg(counts.notStarted));
}

}  // namespace ctl
