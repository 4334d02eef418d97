#include "tooloutput.h"

#include "progressoutput.h"

#include <QList>

namespace {

bool is_line_end(char c)
{
    return c == '\n' || c == '\r';
}

// A line of progress numbers only, as a loader that writes "10 20 30 "
// leaves it, says nothing about a failure.
bool only_progress(const QByteArray& line)
{
    for (const QByteArray& word : line.simplified().split(' '))
        if (!is_progress_word(word))
            return false;
    return true;
}

}  // namespace

void ToolOutput::take(const QByteArray& piece)
{
    if (piece.size() >= TOOL_OUTPUT_KEEP) {
        tail = piece.right(TOOL_OUTPUT_KEEP);
        return;
    }
    tail += piece;
    if (tail.size() > TOOL_OUTPUT_KEEP)
        tail.remove(0, tail.size() - TOOL_OUTPUT_KEEP);
}

QString ToolOutput::reason() const
{
    int end = tail.size();
    while (end > 0) {
        int start = end;
        while (start > 0 && !is_line_end(tail.at(start - 1)))
            --start;
        const QByteArray line = tail.mid(start, end - start).trimmed();
        if (!line.isEmpty() && !only_progress(line)) {
            QString text = QString::fromLocal8Bit(line);
            // A zero byte ends the text, as in every text the GUI reads.
            const int nul = text.indexOf(QChar(0));
            if (nul >= 0)
                text.truncate(nul);
            text = text.trimmed();
            if (!text.isEmpty())
                return text.left(TOOL_REASON_MAX);
        }
        end = start - 1;
    }
    return QString();
}
