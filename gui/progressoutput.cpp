#include "progressoutput.h"

#include <QList>

namespace {

constexpr int PROGRESS_MAX = 100;
// An unfinished line longer than this is no progress report: it is dropped
// instead of growing without bound.
constexpr int PENDING_MAX = 4096;

// A line end of any platform; '\r' alone also lets a loader redraw one
// console line.
bool is_line_end(char c)
{
    return c == '\n' || c == '\r';
}

// The value of a word that is a whole number from 0 to 100, else -1.
int progress_value(const QByteArray& word)
{
    if (word.isEmpty() || word.size() > 8)
        return -1;
    int value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value <= PROGRESS_MAX ? value : -1;
}

}  // namespace

int ProgressOutput::take(const QByteArray& piece, bool final)
{
    pending += piece;
    int end = pending.size();
    if (!final) {
        end = -1;
        for (int i = pending.size() - 1; i >= 0; --i)
            if (is_line_end(pending.at(i))) {
                end = i + 1;
                break;
            }
        if (end < 0) {
            if (pending.size() > PENDING_MAX)
                pending.clear();
            return -1;
        }
    }
    const QByteArray lines = pending.left(end);
    pending.remove(0, end);

    int last = -1;
    // simplified() turns every run of white space, line ends included, into
    // one blank; a zero byte is no white space and spoils its word.
    for (const QByteArray& word : lines.simplified().split(' ')) {
        const int value = progress_value(word);
        if (value >= 0)
            last = value;
    }
    return last;
}
