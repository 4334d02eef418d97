// Reading a wire trace back in tests: its lines, and each line split into
// its fields.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace enginetest {

// The lines of the trace file at `path`, without the empty one after the
// last line end; one line "cannot read PATH" when it cannot be read.
inline QStringList trace_lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read ") + path};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// "ms port speed dir [n] hex |text| ending" split into its fields.
struct TraceLine {
    double ms = -1;  // -1 for a line not of that form, or whose counts disagree
    QString port;
    int baud = 0;
    QString dir;
    QByteArray bytes;
    QString ending;
};

inline TraceLine parse_trace_line(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^ *(\d+\.\d{3}) (\S+) (\d+) ([<>]) \[(\d+)\] ((?:[0-9A-F]{2} )*)\|(.*)\|(?: (.*))?$)"));
    const QRegularExpressionMatch m = form.match(text);
    TraceLine l;
    if (!m.hasMatch())
        return l;
    l.ms = m.captured(1).toDouble();
    l.port = m.captured(2);
    l.baud = m.captured(3).toInt();
    l.dir = m.captured(4);
    l.bytes = QByteArray::fromHex(m.captured(6).toLatin1());
    l.ending = m.captured(8);
    if (l.bytes.size() != m.captured(5).toInt() || m.captured(7).size() != l.bytes.size())
        l.ms = -1;
    return l;
}

// The trace lines of one port, parsed.
inline QList<TraceLine> port_lines(const QStringList& lines, const QString& port)
{
    QList<TraceLine> out;
    for (const QString& text : lines) {
        if (text.startsWith(QLatin1Char('#')))
            continue;
        const TraceLine l = parse_trace_line(text);
        if (l.port == port)
            out << l;
    }
    return out;
}

}  // namespace enginetest
