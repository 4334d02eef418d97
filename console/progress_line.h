// The progress line of sondex-scan on standard error: "Scanning: 2 of 5
// ports done", redrawn in place. Shown only when standard error is a
// terminal; nothing at all otherwise.
#pragma once

#include <cstdio>
#include <string>

namespace console {

class ProgressLine {
public:
    // Draws on `out` when `shown`; progress_shown() tells whether stderr is
    // a terminal.
    ProgressLine(std::FILE* out, bool shown);
    ~ProgressLine();  // clears the line

    void update(int done, int total);
    // Draws any one-line text in its place.
    void show(const std::string& text);
    // Blanks the line and puts the cursor back at its start.
    void clear();

private:
    std::FILE* out_;
    bool shown_;
    std::size_t width_ = 0;  // of the line on screen
};

// True when standard error is a terminal.
bool progress_shown();

// The text of the line.
std::string progress_text(int done, int total);

}  // namespace console
