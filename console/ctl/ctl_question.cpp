/*
 * Asks a yes/no question directly on the process's terminal. ask_on_terminal() has one body for
 * the Windows console and one for POSIX systems; each opens the terminal, writes the prompt,
 * collects a line byte by byte and lets answer_is_yes() judge it.
 */
#include "ctl_question.h"

#include <cctype>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace ctl {

bool answer_is_yes(const std::string& line)
{
    std::string word;
    // Whitespace is dropped wherever it stands, so the "\r" of a console line end does no harm:
    // "Y\r" is yes. The casts matter, as isspace() and tolower() are undefined for negative char
    // values.
    for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c)))
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "y" || word == "yes";
}

#ifdef _WIN32

Answer ask_on_terminal(const std::string& question, const std::function<bool()>& stopped)
{
    (void)stopped;
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE) {
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        if (in != INVALID_HANDLE_VALUE)
            CloseHandle(in);
        return Answer::NoTerminal;
    }
    const std::string text = question + " [y/N] ";
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n')
        line += c;
    CloseHandle(out);
    CloseHandle(in);
    return answer_is_yes(line) ? Answer::Yes : Answer::No;
}

#else

Answer ask_on_terminal(const std::string& question, const std::function<bool()>& stopped)
{
    // O_NOCTTY keeps the open from changing the controlling terminal, and O_CLOEXEC keeps the
    // descriptor out of programs started later.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Answer::NoTerminal;
    const std::string text = question + " [y/N] ";
    std::size_t done = 0;
    // write() may take only part of the text, so the loop goes on from `done`; a call interrupted
    // by a signal is repeated.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    std::string line;
    char c = 0;
    for (;;) {
        pollfd in{fd, POLLIN, 0};
        // The 100 ms limit lets the loop ask stopped() about ten times a second while nobody
        // types. The check comes before the read, so a stop outranks an answer already typed.
        const int ready = ::poll(&in, 1, 100);
        if (stopped && stopped()) {
            ::close(fd);
            return Answer::No;
        }
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        line += c;
    }
    ::close(fd);
    return answer_is_yes(line) ? Answer::Yes : Answer::No;
}

#endif

}  // namespace ctl
