#include "progressoutput.h"

#include <QList>

namespace {

constexpr int PROGRESS_MAX = 100;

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

bool is_progress_word(const QByteArray& word)
{
    return progress_value(word) >= 0;
}

int progress_in(const QByteArray& piece)
{
    int last = -1;
    // simplified() turns every run of white space, line ends included, into
    // one blank; a zero byte is no white space and spoils its word.
    for (const QByteArray& word : piece.simplified().split(' ')) {
        const int value = progress_value(word);
        if (value >= 0)
            last = value;
    }
    return last;
}
