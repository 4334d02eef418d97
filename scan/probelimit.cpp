#include "probelimit.h"

#include "addressspace.h"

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

// Room for `spare` units of which one probe takes `each`: none when not one
// probe's share is left, one while the reserve takes the rest.
int probes_in(long long spare, long long reserve, long long each)
{
    if (spare < each)
        return 0;
    return static_cast<int>(std::clamp<long long>((spare - reserve) / each, 1, INT_MAX));
}

}  // namespace

const char NO_DESCRIPTORS_TEXT[] = "Can't probe: too few file descriptors free";
const char OUT_OF_MEMORY_TEXT[] = "Can't probe: out of memory";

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
    return probes_in(limit - open, DESCRIPTOR_RESERVE, PROBE_DESCRIPTORS);
}

int probes_fitting_address(long long limit, long long mapped, int arenas)
{
    return probes_in(limit - mapped - arenas * MALLOC_ARENA_BYTES, ADDRESS_RESERVE, PROBE_ADDRESS_BYTES);
}

int probes_fitting_now(int most, const char** shortage)
{
    int fitting = most;
#ifdef Q_OS_UNIX
    const long long limit = soft_limit();
    const long long open = open_below(limit);
    // Without /proc, nothing to count by: the caller's number stands.
    if (open >= 0)
        fitting = std::min(fitting, probes_fitting(limit, open));
    if (fitting == 0) {
        if (shortage)
            *shortage = NO_DESCRIPTORS_TEXT;
        return 0;
    }
#endif
    const long long space = address_space_limit();
    const long long mapped = space < 0 ? -1 : mapped_bytes();
    if (mapped >= 0) {
        // Every arena that the cap allows besides the main one counts as
        // taken, made yet or not (the C library does not tell): made later,
        // it would take the probes' room.
        fitting = std::min(fitting, probes_fitting_address(space, mapped, std::max(0, malloc_arenas_capped() - 1)));
        if (fitting == 0 && shortage)
            *shortage = OUT_OF_MEMORY_TEXT;
    }
    return fitting;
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
