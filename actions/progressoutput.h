// Reads the firmware loader's progress numbers out of its output. The loader
// writes and flushes one number at a time, with or without white space
// around it ("42\n", "42 " or a bare "42"); a write of a few bytes reaches
// the pipe whole, so each read is taken on its own.
#pragma once

#include <QByteArray>

// The last progress number in `piece`: of its words between white space,
// the last that is a whole integer from 0 to 100; -1 when it holds none.
int progress_in(const QByteArray& piece);

// Whether `word` is such a number.
bool is_progress_word(const QByteArray& word);
