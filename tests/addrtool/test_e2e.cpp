// vlnaddr end to end: the real binary as a child process, on the slave of a
// simulated port. Every case checks the exit code, the exact output and the
// exact bytes the simulator received; some, that the port was never opened.
#include "child_process.h"
#include "e2e_cases.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

// Whether the tty behind `path` is still marked exclusive. A pty keeps the
// mark while its master is open, so a run that leaves it set would lock
// every later user out (root alone passes it, which is why the exit code of
// a second run cannot show it here).
bool left_exclusive(const std::string& path)
{
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int exclusive = 0;
    const bool ok = ioctl(fd, TIOCGEXCL, &exclusive) == 0;
    close(fd);
    return ok && exclusive != 0;
}

class VlnaddrE2E : public ::testing::TestWithParam<E2ECase> {};

TEST_P(VlnaddrE2E, Runs)
{
    const E2ECase& c = GetParam();
    sim::BenchConfig config;
    config.name = c.name;
    config.ports.push_back(c.port);
    sim::Bench bench(config);
    bench.start();
    WatchedLine watched;
    ASSERT_TRUE(watched.ok());
    const std::string port = c.untouched ? watched.path() : bench.slave_path(0);

    std::vector<std::string> argv = {VLNADDR_PATH};
    for (const std::string& a : c.args)
        argv.push_back(fill(a, "port", port));
    ChildResult r = run_child(argv, 20000);

    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, fill(fill(c.out, "argv0", VLNADDR_PATH), "name", port));
    EXPECT_EQ(r.err, fill(c.err, "name", port));
    EXPECT_EQ(received_after_run(bench, c.received.size()), c.received);
    if (c.i2c >= 0) {
        EXPECT_EQ(bench.table(0, c.i2c_can, 16), Bytes{(std::uint8_t)c.i2c});
    }
    if (c.untouched) {
        EXPECT_EQ(watched.opens(), 0) << "the port was opened";
    }
    EXPECT_FALSE(left_exclusive(port)) << "the port stays locked after the run";
    bench.stop();
}

INSTANTIATE_TEST_SUITE_P(Cases, VlnaddrE2E, ::testing::ValuesIn(e2e_cases_for(&E2ECase::posix)),
                         [](const ::testing::TestParamInfo<E2ECase>& info) { return info.param.name; });

}  // namespace
