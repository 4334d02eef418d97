// Standard output of sondexctl, a line at a time, with the progress line of
// the updates on a terminal's standard error kept out of its way.
#pragma once

#include "progress_line.h"

#include <QByteArray>
#include <QString>

#include <map>

namespace ctl {

class Output {
public:
    Output();
    // Writes and flushes `text`. Once a write has failed, says so on
    // standard error (once) and writes nothing more; false from then on.
    bool write(const QByteArray& text);
    bool failed() const { return failed_; }

    // The progress of the update `id` on `label`; -1 removes it.
    void progress(int id, const QString& label, int percent);

private:
    void redraw();

    console::ProgressLine line;
    bool failed_ = false;
    std::map<int, std::pair<QString, int>> shown;
};

}  // namespace ctl
