#include "progress_line.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace console {

bool progress_shown()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

std::string progress_text(int done, int total)
{
    return "Scanning: " + std::to_string(done) + " of " + std::to_string(total)
           + (total == 1 ? " port done" : " ports done");
}

ProgressLine::ProgressLine(std::FILE* out, bool shown) : out_(out), shown_(shown) {}

ProgressLine::~ProgressLine()
{
    clear();
}

void ProgressLine::update(int done, int total)
{
    show(progress_text(done, total));
}

void ProgressLine::show(const std::string& text)
{
    if (!shown_)
        return;
    // A carriage return and the new text, padded over what is left of the
    // old one: no terminal control sequences needed.
    const std::size_t pad = width_ > text.size() ? width_ - text.size() : 0;
    std::fprintf(out_, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
    std::fflush(out_);
    width_ = text.size();
}

void ProgressLine::clear()
{
    if (!shown_ || width_ == 0)
        return;
    std::fprintf(out_, "\r%*s\r", static_cast<int>(width_), "");
    std::fflush(out_);
    width_ = 0;
}

}  // namespace console
