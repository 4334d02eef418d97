#include "probelimit.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Open descriptors numbered below `limit`. The soft limit bounds the
// numbers that open() may hand out, not a count: a descriptor numbered at
// or above it (opened before the limit was lowered) leaves every number
// below it free. `limit` itself when the listing finds no descriptor
// free; -1 when /proc cannot tell.
long long open_below(long long limit)
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return (errno == EMFILE || errno == ENFILE) ? limit : -1;
    const int own = ::dirfd(dir);
    long long n = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const long long fd = std::strtoll(entry->d_name, nullptr, 10);
        if (fd != own && fd < limit)
            ++n;
    }
    ::closedir(dir);
    return n;
}

long long soft_limit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return LLONG_MAX;
    return static_cast<long long>(limit.rlim_cur);
}
#endif

}  // namespace

void raise_descriptor_limit()
{
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    // Refused (a hard limit above what the kernel allows): the soft one stays.
    ::setrlimit(RLIMIT_NOFILE, &limit);
#endif
}

int probes_fitting(long long limit, long long open)
{
    const long long spare = limit - open - DESCRIPTOR_RESERVE;
    if (spare < PROBE_DESCRIPTORS)
        return 0;
    return static_cast<int>(std::min<long long>(spare / PROBE_DESCRIPTORS, INT_MAX));
}

int probes_fitting_now(int most)
{
#ifdef Q_OS_UNIX
    const long long limit = soft_limit();
    const long long open = open_below(limit);
    // Without /proc, nothing to count by: the caller's number stands.
    if (open < 0)
        return most;
    return std::min(most, probes_fitting(limit, open));
#else
    return most;
#endif
}

std::optional<QString> descriptor_shortage()
{
#ifdef Q_OS_UNIX
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    const int error = errno;
    if (error == EMFILE || error == ENFILE)
        return qt_error_string(error);
#endif
    return std::nullopt;
}
