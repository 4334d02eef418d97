// The output of a console tool as it arrives, bounded: only its last
// TOOL_OUTPUT_KEEP bytes are kept, which is enough for the line that says
// why the tool failed.
#pragma once

#include <QByteArray>
#include <QString>

constexpr int TOOL_OUTPUT_KEEP = 4096;
constexpr int TOOL_REASON_MAX = 200;

class ToolOutput
{
public:
    // Adds a piece of output; older bytes beyond the bound are dropped.
    void take(const QByteArray& piece);
    void clear() { tail.clear(); }
    const QByteArray& kept() const { return tail; }

    // The tool's own reason: the last line that is neither empty nor made
    // of progress numbers alone, trimmed, at most TOOL_REASON_MAX
    // characters; empty when there is none.
    QString reason() const;

private:
    QByteArray tail;
};
