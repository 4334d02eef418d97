// The main flow when the address write does not go out whole: a line fault
// that the simulator cannot make, so it runs over the scripted port.
#include "addrtool/addr_flow.h"
#include "addrtool/link_layer.h"
#include "fake_port.h"
#include "link/frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 20-byte signature, bare or framed; framed, it is two bytes, the status, the signature and four
// more, 27 in all.
Bytes signature_reply(bool framed)
{
    const std::string sig = "KB3 CAN module v1.20";
    if (!framed)
        return Bytes(sig.begin(), sig.end());
    Bytes f(2 + 1 + sig.size() + 4);
    f[2] = 0x00;
    std::memcpy(f.data() + 3, sig.data(), sig.size());
    frame_build(f.data(), 1 + sig.size());
    return f;
}

// The status-only frame of an accepted write.
Bytes accepted_write()
{
    Bytes f(FRAME_STATUS_ONLY_SIZE);
    f[2] = 0x00;
    frame_build(f.data(), 1);
    return f;
}

TEST(FlowWriteFailure, AnAddressWriteThatFailsOrIsCutEndsWithNine)
{
    // A limit of 7 lets the 7-byte signature read out whole but cuts the 8-byte address write, so
    // 7 + 7 bytes are recorded; framed, both are 6 longer and 13 does the same. An uncut run adds
    // a final write: 7 + 8 + 8 = 23.
    struct {
        const char* what;
        const char* protocol;
        int write_limit;
        int write_result;
        int exit_code;
        std::size_t written;  // bytes that reached the line
    } cases[] = {
        {"plain, write fails", "0", -1, -1, 9, 0},
        {"plain, 5 of 8 bytes", "0", 7, 0, 9, 7 + 7},
        {"framed, write fails", "1", -1, -1, 9, 0},
        {"framed, 13 of 14 bytes", "1", 13, 0, 9, 13 + 13},
        {"plain, whole", "0", -1, 0, 0, 7 + 8 + 8},
        {"framed, whole", "1", -1, 0, 0, 13 + 14 + 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake_port::reset();
        fake_port::State& port = fake_port::state();
        // The replies are queued before the run starts, so a purge in the flow must not drop them.
        port.purge_drops_input = false;
        port.write_limit = c.write_limit;
        // A result of -1 hits the signature read too, but its queued reply still arrives and the
        // run gets on to the address write.
        port.write_result = c.write_result;
        const bool framed = c.protocol[0] == '1';
        fake_port::queue(signature_reply(framed));
        if (framed) {
            fake_port::queue(accepted_write());  // the address write's status
            fake_port::queue(accepted_write());  // the final write's
        }
        // These belong to the link layer, so the fake's reset leaves them as the last run did.
        wire_mode = 'D';
        echo_pending = 0;

        const char* argv[] = {"vlnaddr", "COM5", "115200", "3", "7", c.protocol, nullptr};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(addr_main(6, const_cast<char**>(argv)), c.exit_code);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.exit_code == 9 ? "Program memory failed.\n" : "");
        EXPECT_EQ(out, "");
        EXPECT_EQ(port.written.size(), c.written);
    }
}

}  // namespace
