// The termios backend on a bare pty pair: line settings, the total read
// time-out, and a purge that keeps what was written.
#include "addrtool/port.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

class PosixPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[64];
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        slave_path_ = name;
        termios raw;
        tcgetattr(master_, &raw);
        cfmakeraw(&raw);
        tcsetattr(master_, TCSANOW, &raw);
    }
    void TearDown() override
    {
        port_close();
        if (master_ >= 0)
            close(master_);
        close(slave_);
    }

    // What the master can read until `want` bytes are in or 100 ms pass
    // without more.
    std::string drain_master(std::size_t want)
    {
        std::string got;
        char buf[256];
        pollfd p = {master_, POLLIN, 0};
        while (got.size() < want && poll(&p, 1, 100) > 0) {
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, (size_t)n);
        }
        return got;
    }

    int configure(unsigned baud)
    {
        PortSpec spec;
        port_spec_parse(slave_path_.c_str(), port_style(), &spec);
        return port_configure(spec, baud, std::to_string(baud).c_str());
    }

    void master_write(const std::string& s) { ASSERT_EQ(write(master_, s.data(), s.size()), (ssize_t)s.size()); }

    int master_ = -1;
    int slave_ = -1;  // kept open, as the simulator does
    std::string slave_path_;
};

TEST_F(PosixPort, ConfiguresRaw8N1WithoutFlowControl)
{
    ASSERT_EQ(configure(115200), 1);
    termios t;
    ASSERT_EQ(tcgetattr(master_, &t), 0);
    EXPECT_EQ(t.c_cflag & CSIZE, (tcflag_t)CS8);
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), (tcflag_t)(CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(cfgetospeed(&t), (speed_t)B115200);
}

TEST_F(PosixPort, ARefusedSpeedIsReportedAndClosesThePort)
{
    // Speeds that are no number never get here (serial_open refuses them
    // first); a rate the line cannot take still fails after opening.
    testing::internal::CaptureStderr();
    EXPECT_EQ(configure(0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't setup serial port (" + slave_path_ + " @ 0)\n");
    EXPECT_EQ(port_close(), -1);  // already closed by the failure
}

TEST_F(PosixPort, ReadHandsBackWhatCameWithinTheTimeOut)
{
    ASSERT_EQ(configure(115200), 1);
    std::uint8_t buf[20];
    EXPECT_EQ(port_read(buf, 20), 0);  // nothing at all

    master_write("twelve bytes");
    EXPECT_EQ(port_read(buf, 20), 12);
    EXPECT_EQ(std::string((char*)buf, 12), "twelve bytes");

    master_write(std::string("\x00\x11\x13\x0d\x03\xff", 6));  // raw: nothing eaten or changed
    EXPECT_EQ(port_read(buf, 6), 6);
    EXPECT_EQ(std::string((char*)buf, 6), std::string("\x00\x11\x13\x0d\x03\xff", 6));
}

TEST_F(PosixPort, PurgeKeepsWrittenBytesAndDropsReceivedOnes)
{
    ASSERT_EQ(configure(115200), 1);
    master_write("stale reply");
    usleep(20000);
    const std::uint8_t command[8] = {0x78, 0x03, 0x10, 0x00, 0x00, 0x00, 0x01, 0x07};
    const std::string sent((const char*)command, 8);
    // Flushing the output side of a pty loses unread bytes only now and
    // then, so the write and purge are repeated.
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(port_write(command, 8), 8);
        port_purge();  // the master has not read the command yet
        ASSERT_EQ(drain_master(8), sent);
        if (i == 0) {
            std::uint8_t buf[16];
            EXPECT_EQ(port_read(buf, 16), 0);  // the stale reply is gone
        }
    }
}

TEST_F(PosixPort, ReadFailsOnceTheLineIsGone)
{
    ASSERT_EQ(configure(115200), 1);
    close(master_);
    master_ = -1;
    std::uint8_t buf[4];
    EXPECT_EQ(port_read(buf, 4), -1);
}

TEST_F(PosixPort, CloseReportsWhetherAPortWasOpen)
{
    ASSERT_EQ(configure(115200), 1);
    EXPECT_EQ(port_close(), 0);
    EXPECT_EQ(port_close(), -1);
}

}  // namespace
