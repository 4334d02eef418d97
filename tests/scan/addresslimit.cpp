#include "addresslimit.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <malloc.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// VmSize of this process, in bytes; 0 when unknown.
rlim_t mapped_bytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %llu kB", &kib) == 1)
            break;
    std::fclose(status);
    return static_cast<rlim_t>(kib) * 1024;
}

}  // namespace

bool limit_address_space_to_mapped()
{
    // Room on this thread's heap that the limit does not take away: later
    // allocations come from it, none is mapped anew. 32 MiB is the highest
    // threshold glibc takes; below it the block comes from the heap, and it
    // stays there once freed.
    if (mallopt(M_MMAP_THRESHOLD, 32 << 20) != 1 || mallopt(M_TRIM_THRESHOLD, 256 << 20) != 1) {
        errno = EINVAL;
        return false;
    }
    // Through a volatile pointer: the compiler drops a plain free(malloc()).
    void* volatile block = std::malloc(24 << 20);
    std::free(block);
    const rlimit limit{mapped_bytes(), RLIM_INFINITY};
    if (limit.rlim_cur == 0) {
        errno = ENOENT;
        return false;
    }
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

bool limit_threads_to_none()
{
    if (geteuid() == 0) {
        errno = EPERM;
        return false;
    }
    const rlimit none{0, 0};
    return setrlimit(RLIMIT_NPROC, &none) == 0;
}

std::vector<std::string> thread_limit_user_prefix()
{
    if (geteuid() != 0)
        return {};
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

void start_under_thread_limit(QProcess& child, const QString& program, const QStringList& arguments)
{
    QStringList command;
    for (const std::string& word : thread_limit_user_prefix())
        command << QString::fromStdString(word);
    command << program << arguments;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList asan = env.value(QStringLiteral("ASAN_OPTIONS")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    asan << QStringLiteral("detect_leaks=0");
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan.join(QLatin1Char(':')));
    child.setProcessEnvironment(env);
    child.start(command.takeFirst(), command);
}
