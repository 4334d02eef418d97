/*
 * Turns the soft address-space limit and the memory already mapped into an arena count and hands
 * that to mallopt. The count is remembered only once mallopt accepts it. Without Linux both
 * readings are -1.
 */
#include "addressspace.h"

#include <algorithm>
#include <cstdio>

#if defined(__linux__)
#include <sys/resource.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

int cappedArenas = 0;

}  // namespace

long long address_space_limit()
{
#if defined(__linux__)
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return static_cast<long long>(limit.rlim_cur);
#else
    return -1;
#endif
}

long long mapped_bytes()
{
#if defined(__linux__)
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return -1;
    char line[256];
    // Stays -1 when no VmSize line matches, which the return passes on as unknown.
    long long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %lld kB", &kib) == 1)
            break;
    std::fclose(status);
    return kib < 0 ? -1 : kib * 1024;
#else
    return -1;
#endif
}

int malloc_arena_cap(long long limit, long long mapped)
{
    if (limit < 0)
        return MALLOC_ARENAS_MOST;
    if (mapped < 0)
        return 1;
    // The mapping can exceed a limit lowered later; room is then 0 and only the main arena
    // remains.
    const long long room = std::max(0LL, limit - mapped);
    // With a limit of 1 GiB and 400 MiB mapped, 624 MiB of room holds two whole 256 MiB steps,
    // giving 3.
    return 1 + static_cast<int>(std::min<long long>(room / (4 * MALLOC_ARENA_BYTES), MALLOC_ARENAS_MOST - 1));
}

void cap_malloc_arenas()
{
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
    const int cap = malloc_arena_cap(address_space_limit(), mapped_bytes());
    if (::mallopt(M_ARENA_MAX, cap) == 1)
        cappedArenas = cap;
#endif
}

int malloc_arenas_capped()
{
    return cappedArenas;
}
