/*
 * Runs a program under a time limit and collects its output and exit code. run_child gives the
 * write ends of two pipes to spawn_child, then polls the read ends together with a descriptor for
 * the process until the child ends or the deadline passes. Either way it closes what it opened and
 * reaps the child, so no zombie is left behind.
 */
#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

pid_t spawn_child(const std::vector<std::string>& argv, int out_fd, int err_fd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 clears close-on-exec on the copies, so descriptors 1 and 2 survive the exec while the
    // original pipe ends, made with O_CLOEXEC, do not.
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
#ifdef POSIX_SPAWN_SETSID
    // No controlling terminal: the child must not pick up the pty it opens.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
#endif

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The argument array must end with a null pointer.
    args.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns an error number rather than -1, so any nonzero value means failure.
    return rc == 0 ? pid : -1;
}

ChildResult run_child(const std::vector<std::string>& argv, int timeout_ms)
{
    ChildResult result;
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) < 0)
        return result;
    if (pipe2(err_pipe, O_CLOEXEC) < 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return result;
    }

    const auto start = Clock::now();
    const pid_t pid = spawn_child(argv, out_pipe[1], err_pipe[1]);
    // The parent must drop its write ends, or the read ends would never report end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        result.err = "spawn failed";
        return result;
    }

    // Wait for the child's end, not for the pipes to close: a grandchild
    // (wine's helpers) may hold them open for longer.
    const int child_fd = (int)syscall(SYS_pidfd_open, pid, 0);
    // drain() reads until nothing is left; on a blocking pipe that last read would hang past the
    // deadline.
    fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
    fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {child_fd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    char buf[4096];
    auto drain = [&](int i) {
        for (;;) {
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, (size_t)n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0) {  // closed: stop polling it
                close(fds[i].fd);
                // poll skips negative descriptors. A closed pipe left in the set would report
                // POLLHUP at once in every round and make the loop spin.
                fds[i].fd = -1;
            }
            return;
        }
    };
    for (;;) {
        // Rounded down to whole milliseconds, so less than 1 ms left already counts as timed out.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // Without a pidfd, look for the child's end every 5 ms.
        int r = poll(fds, 3, child_fd >= 0 ? (int)left : 5);
        if (r < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i)
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                drain(i);
        // With WNOHANG, waitid also returns 0 while the child still runs; si_pid then stays 0,
        // which the test below tells apart.
        siginfo_t info = {};
        // WNOWAIT leaves the ended child unreaped, so its pid stays valid until waitpid below
        // collects the status.
        if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
            // Picks up what the child wrote between the last poll and its end.
            for (int i = 0; i < 2; ++i)
                if (fds[i].fd >= 0)
                    drain(i);
            break;
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0)
            close(f.fd);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // A child ended by a signal, including the SIGKILL on timeout, keeps the exit code -1.
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    return result;
}
