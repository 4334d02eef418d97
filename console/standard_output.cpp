/*
 * Fills closed standard descriptors before anything else is opened, then turns a failed write into
 * a reason in `error` that the caller can report on standard error.
 */
#include "standard_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace console {

bool prepare_standard_output(std::string& error)
{
    bool stdoutOpen = true;
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
    // Ascending order matters: the lower numbers are already taken when open() runs for this one.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == 1)
            stdoutOpen = false;
        // open() takes the lowest free number, which is this one.
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null != fd && null != -1)
            close(null);
    }
#endif
    if (!stdoutOpen)
        error = "standard output is closed";
    return stdoutOpen;
}

bool write_output(const std::string& text, std::string& error)
{
    // Cleared so that an older failure's errno is not given as the reason.
    errno = 0;
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
    // fwrite() may only fill the buffer, so a full disk can first show at fflush().
    if (written == text.size() && std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    error = errno != 0 ? std::strerror(errno) : "write error";
    // The stream's error flag is sticky: left set, it would fail the next call too.
    std::clearerr(stdout);
    return false;
}

void report_output_failure(const char* program, const std::string& error)
{
    std::fprintf(stderr, "%s: cannot write the output: %s\n", program, error.c_str());
}

}  // namespace console
