// Reads the firmware loader's progress numbers out of its output, which
// arrives in pieces of any size: several numbers in one piece, or one
// number cut across two.
#pragma once

#include <QByteArray>

class ProgressOutput
{
public:
    // Adds a piece of output. Returns the last progress number (a whole
    // integer from 0 to 100 standing alone between white space) in the lines
    // that this piece completes, or -1 when they hold none. A line still
    // unfinished is kept for the next piece; with `final` set (the loader has
    // ended) it counts as finished.
    int take(const QByteArray& piece, bool final = false);

    // Forgets an unfinished line (a new run starts).
    void clear() { pending.clear(); }

private:
    QByteArray pending;
};
