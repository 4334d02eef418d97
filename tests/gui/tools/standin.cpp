// Stand-in for the console tools that Sondex starts but that are not part of
// it (vlnload, vlnident). Built under each tool's name; what a run does is
// set by the environment, which the test process passes on:
//
//   STANDIN_ARGS    file to write the run to: the program as started, then
//                   each argument, one per line
//   STANDIN_SCRIPT  steps separated by '|':
//                     o<text>  write text to standard output and flush
//                              (\n, \r and \\ as escapes)
//                     e<text>  the same on standard error
//                     s<ms>    sleep
//                     w<path>  wait (at most 30 s) until the file exists
//                     r        read standard input up to its end; exit 98
//                              when it has not ended within 5 s
//   STANDIN_EXIT    the exit code (default 0), or "crash" to end by a signal
//   STANDIN_EXIT_FOR  exit codes for some runs: "N:VALUE=CODE;..." ends with
//                   CODE the runs whose argument N (from 1) is VALUE, in
//                   place of STANDIN_EXIT
//   STANDIN_PID     file to write the process id to, at the start
//   STANDIN_LOG     file to append a line to at the start and one at the end,
//                   each written whole at once, so that runs side by side
//                   can share it:
//                     start <ms since the epoch> <pid> <own-group|parent-group> <argument>...
//                     end <ms since the epoch> <pid>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

long long epoch_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One line appended with one write, whole even beside other writers.
void log_line(const std::string& line)
{
    const char* path = std::getenv("STANDIN_LOG");
    if (!path || !*path)
        return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) < 0) {
        // The test sees the line missing.
    }
    ::close(fd);
}

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

bool exists(const std::string& path)
{
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

void run_step(const std::string& step)
{
    if (step.empty())
        return;
    const std::string arg = step.substr(1);
    switch (step[0]) {
    case 'o':
    case 'e': {
        std::FILE* stream = step[0] == 'o' ? stdout : stderr;
        const std::string text = unescape(arg);
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
        break;
    }
    case 's':
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg.c_str())));
        break;
    case 'w':
        for (int i = 0; i < 3000 && !exists(arg); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        break;
    case 'r': {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd in{0, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&in, 1, static_cast<int>(left.count())) <= 0) {
                std::fprintf(stderr, "standin: standard input not closed\n");
                std::exit(98);
            }
            char buf[256];
            if (::read(0, buf, sizeof buf) <= 0)
                break;
        }
        break;
    }
    default:
        std::fprintf(stderr, "standin: unknown step '%s'\n", step.c_str());
        std::exit(99);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string record = env("STANDIN_ARGS");
    if (!record.empty()) {
        if (std::FILE* f = std::fopen(record.c_str(), "wb")) {
            for (int i = 0; i < argc; ++i)
                std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
        }
    }

    const std::string pidFile = env("STANDIN_PID");
    if (!pidFile.empty()) {
        if (std::FILE* f = std::fopen(pidFile.c_str(), "wb")) {
            std::fprintf(f, "%ld\n", static_cast<long>(::getpid()));
            std::fclose(f);
        }
    }

    {
        std::string line = "start " + std::to_string(epoch_ms()) + " " + std::to_string(::getpid()) + " "
                           + (::getpgid(0) != ::getpgid(::getppid()) ? "own-group" : "parent-group");
        for (int i = 1; i < argc; ++i)
            line += std::string(" ") + argv[i];
        log_line(line);
    }

    const std::string script = env("STANDIN_SCRIPT");
    std::size_t start = 0;
    while (start <= script.size()) {
        std::size_t end = script.find('|', start);
        if (end == std::string::npos)
            end = script.size();
        run_step(script.substr(start, end - start));
        start = end + 1;
    }

    log_line("end " + std::to_string(epoch_ms()) + " " + std::to_string(::getpid()));
    std::string code = env("STANDIN_EXIT");
    const std::string exitFor = env("STANDIN_EXIT_FOR");
    for (std::size_t from = 0; from < exitFor.size();) {
        std::size_t to = exitFor.find(';', from);
        if (to == std::string::npos)
            to = exitFor.size();
        const std::string rule = exitFor.substr(from, to - from);
        const std::size_t colon = rule.find(':');
        const std::size_t equals = rule.find('=');
        if (colon != std::string::npos && equals != std::string::npos && colon < equals) {
            const int n = std::atoi(rule.substr(0, colon).c_str());
            if (n >= 1 && n < argc && rule.substr(colon + 1, equals - colon - 1) == argv[n])
                code = rule.substr(equals + 1);
        }
        from = to + 1;
    }
    if (code == "crash") {
#ifdef SIGKILL
        std::raise(SIGKILL);  // no core file
#endif
        std::abort();
    }
    return std::atoi(code.c_str());
}
