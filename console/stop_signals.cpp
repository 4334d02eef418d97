#include "stop_signals.h"

#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

// The last words, in two buffers: the one being written is never the one
// that the handler may read.
constexpr std::size_t LAST_WORDS_MAX = 8192;
char lastWords[2][LAST_WORDS_MAX];
std::size_t lastWordsSize[2] = {0, 0};
std::atomic<int> lastWordsIndex{0};

void say_last_words()
{
    const int i = lastWordsIndex.load();
#ifdef _WIN32
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), lastWords[i], static_cast<DWORD>(lastWordsSize[i]), &written, nullptr);
#else
    if (write(STDERR_FILENO, lastWords[i], lastWordsSize[i]) < 0) {
        // Nobody to tell.
    }
#endif
}

#ifdef _WIN32

StopSignals* instance = nullptr;
HANDLE stopped = nullptr;

// The console's events, as the signals of the other platforms count them.
int event_signal(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
        return SIGBREAK;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return 1;  // the hang-up of a terminal
    default:
        return 0;
    }
}

// Runs on a thread of its own that the system starts.
BOOL WINAPI on_console_event(DWORD type)
{
    const int number = event_signal(type);
    if (number == 0)
        return FALSE;
    if (firstSignal.exchange(number) != 0) {
        say_last_words();
        ExitProcess(static_cast<UINT>(128 + number));
    }
    QMetaObject::invokeMethod(instance, "deliver", Qt::QueuedConnection, Q_ARG(int, number));
    // The system ends the process once a close event's handler returns:
    // give the ports the time to close.
    if (number == 1)
        WaitForSingleObject(stopped, 4500);
    return TRUE;
}

#else

const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int STOP_SIGNAL_COUNT = sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0];
struct sigaction previous[STOP_SIGNAL_COUNT];
int wakeFds[2] = {-1, -1};

// Async-signal-safe: an atomic exchange, write() and _exit() only.
extern "C" void on_stop_signal(int number)
{
    if (firstSignal.exchange(number) != 0) {
        say_last_words();
        _exit(128 + number);
    }
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (write(wakeFds[1], &byte, 1) < 0) {
        // The pipe is full or gone: the flag still tells.
    }
    errno = savedErrno;
}

#endif

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent)
{
    firstSignal = 0;
    set_last_words(std::string());
#ifdef _WIN32
    instance = this;
    stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    if (pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakeFds[0] = wakeFds[1] = -1;
        return;
    }
    notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        int number = 0;
        while (read(wakeFds[0], &byte, 1) == 1)
            if (number == 0)
                number = byte;
        if (number != 0)
            deliver(number);
    });
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigfillset(&action.sa_mask);
    // Blocking calls go on after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i)
        sigaction(STOP_SIGNALS[i], &action, &previous[i]);
#endif
}

StopSignals::~StopSignals()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, FALSE);
    instance = nullptr;
    SetEvent(stopped);
#else
    if (wakeFds[0] < 0)
        return;
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i)
        sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
    delete notifier;
    close(wakeFds[0]);
    close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
#endif
}

void StopSignals::set_last_words(const std::string& text)
{
    const int next = 1 - lastWordsIndex.load();
    const std::size_t n = std::min(text.size(), LAST_WORDS_MAX);
    std::memcpy(lastWords[next], text.data(), n);
    lastWordsSize[next] = n;
    lastWordsIndex.store(next);
}

int StopSignals::received()
{
    return firstSignal.load();
}

void StopSignals::deliver(int signalNumber)
{
    emit stopRequested(signalNumber);
}
