#include "text_report.h"

#include "bidi_controls.h"
#include "rowmodel.h"

#include <QStringList>

const char UNPLUGGED_SUFFIX[] = " (unplugged)";
const char NOT_PROBED_SUFFIX[] = " (not probed)";

namespace {

const QLatin1String ROW_INDENT("  ");
const QLatin1String TOOLTIP_INDENT("    ");

bool is_control(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

QString hex_escape(const char* prefix, QChar c, int digits)
{
    return QLatin1String(prefix) + QString::number(c.unicode(), 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

QString row_line(const RowDescription& row, bool first)
{
    QString text = row.text;
    // This has to come before terminal_safe(), which would print the newline as \x0A.
    if (first && text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    QString line = first ? QString() : QString(ROW_INDENT);
    line += terminal_safe(text);
    if (!row.actions.isEmpty()) {
        QStringList entries;
        for (const RowAction& action : row.actions)
            entries << action.text;
        line += QLatin1String(" [") + entries.join(QLatin1String(", ")) + QLatin1Char(']');
    }
    return line + QLatin1Char('\n');
}

QString tooltip_lines(const QString& tooltip)
{
    QString lines;
    // CRLF is folded first, or each line would end in a visible \x0D. replace() works in place,
    // hence the copy.
    const QStringList parts = QString(tooltip).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    for (const QString& part : parts)
        lines += TOOLTIP_INDENT + terminal_safe(part) + QLatin1Char('\n');
    return lines;
}

}  // namespace

QString terminal_safe(const QString& text)
{
    const auto escaped = [](QChar c) { return is_control(c) || is_bidi_control(c.unicode()); };
    QString safe;
    safe.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            // A run of backslashes is doubled only where it could be read
            // with what follows as an escape: before an x, a u or an escape
            // of ours. Elsewhere (a Windows path) it stays as typed.
            int end = i;
            while (end < text.size() && text.at(end) == QLatin1Char('\\'))
                ++end;
            const bool ambiguous = end < text.size()
                                   && (text.at(end) == QLatin1Char('x') || text.at(end) == QLatin1Char('u')
                                       || escaped(text.at(end)));
            safe += QString(ambiguous ? 2 * (end - i) : end - i, QLatin1Char('\\'));
            i = end - 1;
        } else if (is_control(c)) {
            safe += hex_escape("\\x", c, 2);
        } else if (is_bidi_control(c.unicode())) {
            safe += hex_escape("\\u", c, 4);
        } else {
            safe += c;
        }
    }
    return safe;
}

QString port_text(const PortReport& report)
{
    QString text;
    const QList<RowDescription> rows = describe_report(report);
    for (int i = 0; i < rows.size(); ++i) {
        RowDescription row = rows[i];
        // The port row as the window shows it once its port went, and for
        // a port that was not probed (it has no other row).
        if (i == 0 && report.outcome == ScanOutcome::NotProbed)
            row.text += QLatin1String(NOT_PROBED_SUFFIX);
        if (i == 0 && !report.present)
            row.text += QLatin1String(UNPLUGGED_SUFFIX);
        text += row_line(row, i == 0);
        // A tooltip of blanks only (a port that reports no description and
        // no manufacturer) carries nothing.
        if (row.tooltip && !row.tooltip->trimmed().isEmpty())
            text += tooltip_lines(*row.tooltip);
    }
    return text;
}

QString scan_text(const QList<PortReport>& reports)
{
    QStringList ports;
    for (const PortReport& report : reports)
        ports << port_text(report);
    // Each port's text already ends in a newline, so the joining one makes the blank line.
    return ports.join(QLatin1Char('\n'));
}
