#include "heldopen.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <mutex>
#include <new>
#include <string>

namespace {

std::mutex blockMutex;
std::string blockedPath;  // the device whose open is held
std::atomic<int> blockMs{0};
std::atomic<int> blockedOpens{0};
std::string refusedPath;  // the device whose open fails
std::atomic<int> refusedError{0};
std::atomic<int> refusedOpens{0};
std::string failedEnd;  // how the paths end whose open runs out of memory
std::string measuredPath;  // the device whose opener's stack is noted
std::atomic<long long> measuredStack{0};

bool is_blocked(const char* path)
{
    std::lock_guard<std::mutex> lock(blockMutex);
    return path && !blockedPath.empty() && blockedPath == path;
}

bool is_refused(const char* path)
{
    std::lock_guard<std::mutex> lock(blockMutex);
    return path && !refusedPath.empty() && refusedPath == path;
}

bool is_failed(const char* path)
{
    std::lock_guard<std::mutex> lock(blockMutex);
    if (!path || failedEnd.empty())
        return false;
    const std::string p(path);
    return p.size() >= failedEnd.size() && p.compare(p.size() - failedEnd.size(), failedEnd.size(), failedEnd) == 0;
}

void note_stack_if_measured(const char* path)
{
    {
        std::lock_guard<std::mutex> lock(blockMutex);
        if (!path || measuredPath.empty() || measuredPath != path)
            return;
    }
    pthread_attr_t attr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    measuredStack = static_cast<long long>(size);
}

}  // namespace

void fail_open_of(const QString& end)
{
    std::lock_guard<std::mutex> lock(blockMutex);
    failedEnd = end.toStdString();
}

void measure_stack_of(const QString& path)
{
    std::lock_guard<std::mutex> lock(blockMutex);
    measuredPath = path.toStdString();
    // Stopping keeps the last size, so measured_stack() can still be read afterwards.
    if (!path.isEmpty())
        measuredStack = 0;
}

long long measured_stack()
{
    return measuredStack;
}

void block_open_of(const QString& path, int ms)
{
    std::lock_guard<std::mutex> lock(blockMutex);
    blockedPath = path.toStdString();
    blockMs = ms;
}

int held_opens()
{
    return blockedOpens;
}

void refuse_open_of(const QString& path, int error)
{
    std::lock_guard<std::mutex> lock(blockMutex);
    refusedPath = path.toStdString();
    refusedError = error;
}

int refused_opens()
{
    return refusedOpens;
}

namespace {

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer ignores what Qt Core's calls do (tests/tsan.supp), its
// closes too. An open that Qt Core makes through this hook would reach the
// sanitizer's open64 from our code and be seen, its close not: the next
// owner of that descriptor number would read as racing with Qt's open.
// Opened by the system call, no descriptor made here is seen either.
int real_open(const char* path, int flags, mode_t mode)
{
    return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}
#else
int real_open(const char* path, int flags, mode_t mode)
{
    using Real = int (*)(const char*, int, ...);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "open64"));
    return real(path, flags, mode);
}
#endif

}  // namespace

extern "C" int open64(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    note_stack_if_measured(path);
    if (is_refused(path)) {
        ++refusedOpens;
        errno = refusedError;
        return -1;
    }
    if (is_failed(path))
        throw std::bad_alloc();
    if (is_blocked(path)) {
        ++blockedOpens;
        ::usleep(static_cast<useconds_t>(blockMs.load()) * 1000);
    }
    return real_open(path, flags, mode);
}
