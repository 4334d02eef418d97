// A soft limit on descriptors that leaves exactly a given number of them
// free, whatever numbers the process holds: the soft limit bounds the
// numbers open() may hand out, so a descriptor inherited at a high number
// leaves a gap below it.
#pragma once

#include <dirent.h>
#include <sys/resource.h>

#include <cstdlib>
#include <set>

namespace sparelimit {

// The descriptor numbers this process holds, without the listing's own.
inline std::set<long long> held_numbers()
{
    std::set<long long> held;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return held;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') {
            const long long fd = std::strtoll(entry->d_name, nullptr, 10);
            if (fd != own)
                held.insert(fd);
        }
    ::closedir(dir);
    return held;
}

// The highest soft limit under which exactly `spare` numbers are free now.
inline rlim_t limit_leaving(int spare)
{
    const std::set<long long> held = held_numbers();
    int free = 0;
    for (long long n = 0;; ++n) {
        if (held.count(n))
            continue;
        if (free == spare)
            return static_cast<rlim_t>(n);
        ++free;
    }
}

// The soft limit lowered to leave `spare` descriptors free, for as long as
// this lives.
class SpareDescriptors {
public:
    explicit SpareDescriptors(int spare)
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit_leaving(spare);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~SpareDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    SpareDescriptors(const SpareDescriptors&) = delete;
    SpareDescriptors& operator=(const SpareDescriptors&) = delete;

private:
    rlimit saved_{};
};

}  // namespace sparelimit
