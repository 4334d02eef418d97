// vlnaddr.exe end to end under wine: the Windows backend on a COM port whose
// dosdevices link points at the simulator's pty slave.
//
// One wine prefix for this test binary, in the build tree, created by the
// first run and held under a lock for the whole binary; the cases run one
// after another. A persistent wineserver is started first (its output to a
// log), else it takes the pty as its terminal.
#include "child_process.h"
#include "e2e_cases.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>


namespace {

const std::string PREFIX = WINE_PREFIX_DIR;

// Runs a wine tool with its output appended to the prefix's log; waits for
// it (wineserver -p returns once the server is up in the background).
int run_logged(const std::vector<std::string>& argv)
{
    const std::string log = PREFIX + ".log";
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    const pid_t pid = spawn_child(argv, fd, fd);
    close(fd);
    if (pid < 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string without_cr(std::string s)
{
    std::string out;
    for (char c : s)
        if (c != '\r')
            out += c;
    return out;
}

class WineEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Wine's daemons outlive the runs that start them; as their reaper
        // this process can collect them at the end instead of leaving
        // zombies behind.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        mkdir(PREFIX.c_str(), 0755);
        lock_fd_ = open((PREFIX + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(lock_fd_, 0);
        ASSERT_EQ(flock(lock_fd_, LOCK_EX), 0);
        setenv("WINEPREFIX", PREFIX.c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);  // no Mono or Gecko installers, no menu entries
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // An old log is emptied; none yet is fine.
        if (truncate((PREFIX + ".log").c_str(), 0) != 0 && errno != ENOENT)
            ADD_FAILURE() << "cannot empty " << PREFIX << ".log: " << std::strerror(errno);
        // A server left from an earlier run may still be on its way out.
        run_logged({"wineserver", "-k"});
        run_logged({"wineserver", "-w"});
        run_logged({"wineserver", "-p"});

        // The first run builds the prefix; it also shows the usage exit.
        ChildResult r = run_child({"wine", VLNADDR_EXE}, 180000);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 4);
        EXPECT_EQ(without_cr(r.out).rfind("Command usage is ", 0), 0u) << r.out;
        struct stat st;
        ASSERT_EQ(stat((PREFIX + "/dosdevices").c_str(), &st), 0) << "wine made no prefix";
    }

    void TearDown() override
    {
        run_logged({"wineserver", "-k"});
        run_logged({"wineserver", "-w"});
        reap_children();
        if (lock_fd_ >= 0)
            close(lock_fd_);
    }

private:
    // Collects every child that has ended, waiting up to 2 s for the last.
    static void reap_children()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            pid_t pid = waitpid(-1, &status, WNOHANG);
            if (pid < 0)
                return;  // no children left
            if (pid == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    int lock_fd_ = -1;
};

class VlnaddrWine : public ::testing::TestWithParam<E2ECase> {};

TEST_P(VlnaddrWine, Runs)
{
    const E2ECase& c = GetParam();
    const std::string n = std::to_string(c.com);
    const std::string name = "COM" + n;
    sim::BenchConfig config;
    config.name = c.name;
    config.ports.push_back(c.port);
    // Wine maps COM ports to /dev/ttyS* links of its own; the bench does not
    // replace a link it did not make, and this prefix is the test's own.
    const std::string com_link = PREFIX + "/dosdevices/com" + n;
    ::unlink(com_link.c_str());
    WatchedLine watched;
    ASSERT_TRUE(watched.ok());
    if (c.untouched) {
        ASSERT_EQ(::symlink(watched.path().c_str(), com_link.c_str()), 0);
    } else {
        config.ports[0].link = com_link;
    }
    sim::Bench bench(config);  // makes the link, removes it at the end
    bench.start();

    std::vector<std::string> argv = {"wine", VLNADDR_EXE};
    for (const std::string& a : c.args)
        argv.push_back(fill(fill(a, "port", name), "n", n));
    ChildResult r = run_child(argv, 30000);

    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(without_cr(r.out), fill(c.out, "name", name));
    EXPECT_EQ(without_cr(r.err), fill(fill(c.err, "name", name), "n", n));
    EXPECT_EQ(received_after_run(bench, c.received.size()), c.received);
    if (c.i2c >= 0) {
        EXPECT_EQ(bench.table(0, c.i2c_can, 16), Bytes{(std::uint8_t)c.i2c});
    }
    if (c.untouched) {
        EXPECT_EQ(watched.opens(), 0) << "the port was opened";
        ::unlink(com_link.c_str());
    }
    bench.stop();
}

INSTANTIATE_TEST_SUITE_P(Cases, VlnaddrWine, ::testing::ValuesIn(e2e_cases_for(&E2ECase::wine)),
                         [](const ::testing::TestParamInfo<E2ECase>& info) { return info.param.name; });

const auto* const wine_environment = ::testing::AddGlobalTestEnvironment(new WineEnvironment);

}  // namespace
