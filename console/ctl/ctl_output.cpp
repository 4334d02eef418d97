/*
 * Keeps printed lines and the live progress line from running into each other: write() clears the
 * progress line, prints, then draws it again from the map that progress() maintains.
 */
#include "ctl_output.h"

#include "standard_output.h"
#include "wiretrace.h"

#include <QCoreApplication>

namespace ctl {

Output::Output() : line(stderr, console::progress_shown() && !wire_trace_to_stderr()) {}

bool Output::write(const QByteArray& text)
{
    // After the first failure this returns early, so the failure is reported only once.
    if (failed_)
        return false;
    line.clear();
    std::string error;
    if (!console::write_output(text.toStdString(), error)) {
        failed_ = true;
        console::report_output_failure(QCoreApplication::applicationName().toLocal8Bit().constData(), error);
        return false;
    }
    redraw();
    return true;
}

void Output::progress(int id, const QString& label, int percent)
{
    if (percent < 0)
        shown.erase(id);
    else
        shown[id] = {label, percent};
    redraw();
}

void Output::redraw()
{
    if (shown.empty()) {
        line.clear();
        return;
    }
    QString text = QStringLiteral("Updating:");
    for (const auto& s : shown)
        text += QStringLiteral(" %1 %2%,").arg(s.second.first).arg(s.second.second);
    // Drops the last entry's comma: "Updating: A 10%, B 42%".
    text.chop(1);
    line.show(text.toStdString());
}

}  // namespace ctl
