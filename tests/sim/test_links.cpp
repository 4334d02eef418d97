// The bench's symlinks to its slaves: made where nothing is, refused where
// something else is, and a link left by an earlier, killed run replaced.
#include "sim/bench.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// The result has one port with just a name and a link set. The rest keeps its defaults, so what a
// test sees comes from the link handling in the Bench constructor.
sim::BenchConfig one_port(const std::string& link)
{
    sim::BenchConfig cfg;
    sim::Port p;
    p.name = "p";
    p.link = link;
    cfg.ports.push_back(p);
    return cfg;
}

// readlink adds no closing zero, so the string is built from the returned length. A failed call,
// as for a missing path or a regular file, gives an empty string.
std::string target_of(const std::string& link)
{
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

// A /dev/pts/N that no pty has now.
std::string vanished_pty()
{
    // The search ends at the first number without a node. The name is not reserved; it is merely
    // free at the moment of the check.
    for (int n = 4000;; ++n) {
        const std::string path = "/dev/pts/" + std::to_string(n);
        if (::access(path.c_str(), F_OK) != 0)
            return path;
    }
}

class SimLinks : public ::testing::Test {
protected:
    void SetUp() override { link_ = ::testing::TempDir() + "simtest-links-" + std::to_string(::getpid()); }
    // gtest runs this after a failed ASSERT too, so nothing stays in the temp directory. unlink
    // removes a symlink itself, not its target.
    void TearDown() override { ::unlink(link_.c_str()); }
    std::string link_;
};

TEST_F(SimLinks, WhatIsAlreadyThereIsRefusedAndLeftAlone)
{
    // A pty that is open: some other program's port.
    int master = -1, slave = -1;
    // openpty writes the slave's name here. Both descriptors stay open until the loop is over,
    // because that pty has to exist while its case runs.
    char live[64];
    ASSERT_EQ(::openpty(&master, &slave, live, nullptr, nullptr), 0);
    struct {
        const char* what;
        std::string target;  // a symlink to this; empty: a regular file
        const char* problem;
    } cases[] = {
        {"a regular file", "", "exists and is not a symlink"},
        {"a link to a file", "/dev/null", "exists (a symlink to /dev/null)"},
        {"a link that wine made", "/dev/ttyS4", "exists (a symlink to /dev/ttyS4)"},
        {"a link to an open pty", live, "exists (a symlink to /dev/pts/"},
        {"a link to a pty name with more after it", vanished_pty() + "x", "exists (a symlink to /dev/pts/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.target.empty())
            std::ofstream(link_) << "mine";
        else
            ASSERT_EQ(::symlink(c.target.c_str(), link_.c_str()), 0);
        // The refusal comes from the constructor; start() is not needed for it.
        try {
            sim::Bench bench(one_port(link_));
            ADD_FAILURE() << "the bench took over " << link_;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(link_ + " " + c.problem), std::string::npos) << e.what();
        }
        // lstat looks at the link itself. stat would follow it and fail on a dangling target, such
        // as the vanished pty name.
        struct stat st {};
        ASSERT_EQ(::lstat(link_.c_str(), &st), 0) << "removed";
        if (!c.target.empty()) {
            EXPECT_EQ(target_of(link_), c.target);
        }
        ::unlink(link_.c_str());
    }
    ::close(master);
    ::close(slave);
}

TEST_F(SimLinks, ALinkLeftByAKilledRunIsReplacedAndRemoved)
{
    ASSERT_EQ(::symlink(vanished_pty().c_str(), link_.c_str()), 0);
    {
        sim::Bench bench(one_port(link_));
        // The link already points to the new slave before start().
        EXPECT_EQ(target_of(link_), bench.slave_path(0));
    }
    struct stat st {};
    EXPECT_NE(::lstat(link_.c_str(), &st), 0) << "left behind";
}

TEST_F(SimLinks, TwoPortsCannotShareALink)
{
    sim::BenchConfig cfg = one_port(link_);
    // The copy carries the same link path, so the second port meets the link just made for the
    // first.
    cfg.ports.push_back(cfg.ports[0]);
    cfg.ports[1].name = "q";
    try {
        sim::Bench bench(cfg);
        ADD_FAILURE() << "both ports got " << link_;
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(link_ + " exists (a symlink to /dev/pts/"), std::string::npos) << e.what();
    }
    // The first port's link went with the bench that failed.
    struct stat st {};
    // A constructor that throws gets no destructor call for its own object, so the removal cannot
    // depend on ~Bench.
    EXPECT_NE(::lstat(link_.c_str(), &st), 0);
}

}  // namespace
