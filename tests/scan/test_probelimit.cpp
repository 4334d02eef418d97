// How many probes fit in the descriptors, and the soft limit raised to the
// hard one at start.
#include "addressspace.h"
#include "probelimit.h"
#include "sparelimit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>

TEST(ProbeLimit, ProbesFitInTheDescriptorsLeftAfterTheReserve)
{
    const struct {
        long long limit, open;
        int probes;
    } cases[] = {
        {1024, 10, (1024 - 10 - DESCRIPTOR_RESERVE) / PROBE_DESCRIPTORS},
        {64, 10, (64 - 10 - DESCRIPTOR_RESERVE) / PROBE_DESCRIPTORS},
        {64, 64 - DESCRIPTOR_RESERVE - PROBE_DESCRIPTORS, 1},
        // The reserve is not kept from the first probe: one at a time.
        {64, 64 - DESCRIPTOR_RESERVE - PROBE_DESCRIPTORS + 1, 1},
        {16, 6, 1},  // ulimit -n 16
        {64, 64 - PROBE_DESCRIPTORS, 1},
        {64, 64 - PROBE_DESCRIPTORS + 1, 0},
        {64, 64, 0},
        {64, 200, 0},  // opened before the limit was lowered
        {LLONG_MAX, 10, INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.open));
        EXPECT_EQ(probes_fitting(c.limit, c.open), c.probes);
    }
}

TEST(ProbeLimit, NoMoreThanAskedAndNoMoreThanFit)
{
    EXPECT_EQ(probes_fitting_now(1), 1);
    EXPECT_GE(probes_fitting_now(100000), 1);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const int atOnce = probes_fitting_now(1024);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_LE(atOnce, (64 - DESCRIPTOR_RESERVE) / PROBE_DESCRIPTORS);
}

// The soft limit bounds descriptor numbers: one held above it (inherited,
// or opened before the limit was lowered) takes no number below it, and
// when not one number is free, not even the count can be taken, which
// means no room rather than "cannot tell".
TEST(ProbeLimit, ProbesFollowTheFreeNumbersBelowTheSoftLimit)
{
    const int high = ::fcntl(0, F_DUPFD_CLOEXEC, 900);
    ASSERT_GE(high, 900);
    const struct {
        int spare;
        int probes;
    } cases[] = {
        {0, 0},
        {PROBE_DESCRIPTORS - 1, 0},
        {PROBE_DESCRIPTORS, 1},
        {DESCRIPTOR_RESERVE, 1},
        {DESCRIPTOR_RESERVE + PROBE_DESCRIPTORS, 1},
        {DESCRIPTOR_RESERVE + 3 * PROBE_DESCRIPTORS + 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spare);
        int atOnce = -1;
        {
            const sparelimit::SpareDescriptors limit(c.spare);
            atOnce = probes_fitting_now(1024);
        }
        EXPECT_EQ(atOnce, c.probes);
    }
    ::close(high);
}

TEST(ProbeLimit, SoftLimitIsRaisedToTheHardOne)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 128)
        GTEST_SKIP() << "hard limit " << saved.rlim_max;
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    raise_descriptor_limit();
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(now.rlim_cur, saved.rlim_max);
    EXPECT_EQ(now.rlim_max, saved.rlim_max);
}

TEST(ProbeLimit, ShortageIsNamedOnlyWhenNoDescriptorIsLeft)
{
    EXPECT_FALSE(descriptor_shortage());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 3;  // the standard streams, and nothing more
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const std::optional<QString> shortage = descriptor_shortage();
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(shortage);
    EXPECT_EQ(shortage->toStdString(), "Too many open files");
}

TEST(ProbeLimit, ProbesFitInTheAddressSpaceLeftAfterTheArenasAndTheReserve)
{
    constexpr long long MiB = 1LL << 20;
    const struct {
        long long limit, mapped;
        int arenas;
        int probes;
    } cases[] = {
        {400 * MiB, 50 * MiB, 0, static_cast<int>((350 * MiB - ADDRESS_RESERVE) / PROBE_ADDRESS_BYTES)},
        {400 * MiB, 50 * MiB, 1, static_cast<int>((350 * MiB - MALLOC_ARENA_BYTES - ADDRESS_RESERVE) / PROBE_ADDRESS_BYTES)},
        // Room for one probe but not the reserve: one at a time.
        {58 * MiB, 50 * MiB, 0, 1},
        {50 * MiB + PROBE_ADDRESS_BYTES, 50 * MiB, 0, 1},
        {50 * MiB + PROBE_ADDRESS_BYTES - 1, 50 * MiB, 0, 0},
        {100 * MiB, 50 * MiB, 1, 0},  // an arena still to come takes the room
        {50 * MiB, 60 * MiB, 0, 0},   // mapped before the limit was lowered
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.mapped) + " " + std::to_string(c.arenas));
        EXPECT_EQ(probes_fitting_address(c.limit, c.mapped, c.arenas), c.probes);
    }
}

TEST(ProbeLimit, ArenasFollowTheAddressSpaceLimit)
{
    constexpr long long MiB = 1LL << 20;
    const struct {
        long long limit, mapped;
        int arenas;
    } cases[] = {
        {-1, 50 * MiB, MALLOC_ARENAS_MOST},
        {-1, -1, MALLOC_ARENAS_MOST},
        {400000 * 1024LL, 50 * MiB, 2},  // ulimit -v 400000
        {200000 * 1024LL, 50 * MiB, 1},
        {60000 * 1024LL, 50 * MiB, 1},
        {40 * MiB, 50 * MiB, 1},
        {8192 * MiB, 50 * MiB, MALLOC_ARENAS_MOST},
        {400 * MiB, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.mapped));
        EXPECT_EQ(malloc_arena_cap(c.limit, c.mapped), c.arenas);
    }
}

// Under a limit of the address space the probes at once follow what it
// leaves, and with no room for one probe the shortage is named.
TEST(ProbeLimit, ProbesFollowTheAddressSpaceLimitNow)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not go with an address space limit";
#endif
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    const long long mapped = mapped_bytes();
    ASSERT_GT(mapped, 0);
    const char* shortage = nullptr;
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(mapped + 8 * PROBE_ADDRESS_BYTES + ADDRESS_RESERVE);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &low), 0);
    const int some = probes_fitting_now(1024, &shortage);
    low.rlim_cur = static_cast<rlim_t>(mapped);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &low), 0);
    const int none = probes_fitting_now(1024, &shortage);
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_GE(some, 4);
    EXPECT_LE(some, 8);
    EXPECT_EQ(none, 0);
    EXPECT_STREQ(shortage, OUT_OF_MEMORY_TEXT);
}
