// The exit codes of vlnaddr: the one table that the tool, its usage text,
// Sondex's "Set I2C address" result and the documentation refer to.
// Plain C++, header only, so that Sondex can use it without linking any of
// the tool.
#pragma once

#include <cstddef>

enum AddrExit {
    EXIT_DONE = 0,
    EXIT_PORT = 1,
    EXIT_BAD_ADDRESS = 2,
    EXIT_BAD_CAN_ID = 3,  // also: no signature
    EXIT_USAGE = 4,
    EXIT_BAD_SIGNATURE = 5,
    EXIT_ADDRESS_REFUSED = 6,
    EXIT_FINAL_REFUSED = 7,
    EXIT_PROGRAM_FAILED = 9,
};

struct AddrExitCode {
    int code;
    const char* name;
    const char* reason;  // what went wrong (or right), as a user reads it
};

inline constexpr AddrExitCode ADDR_EXIT_CODES[] = {
    {EXIT_DONE, "EXIT_DONE",
     "the address write and the final write were sent (and, in framed mode, accepted)"},
    {EXIT_PORT, "EXIT_PORT",
     "the port could not be opened or set up, or the wire mode or the speed was bad"},
    {EXIT_BAD_ADDRESS, "EXIT_BAD_ADDRESS", "the new address is not within 1..12"},
    {EXIT_BAD_CAN_ID, "EXIT_BAD_CAN_ID",
     "the CAN ID is not within 1..14, or no whole signature came from that CAN ID (no answer, or a short "
     "one)"},
    {EXIT_USAGE, "EXIT_USAGE", "wrong number of arguments"},
    {EXIT_BAD_SIGNATURE, "EXIT_BAD_SIGNATURE",
     "the signature reply failed its frame check (length, CRC or error status); the address was not written"},
    {EXIT_ADDRESS_REFUSED, "EXIT_ADDRESS_REFUSED",
     "the module did not accept the address write (no reply, a bad reply or an error status)"},
    {EXIT_FINAL_REFUSED, "EXIT_FINAL_REFUSED",
     "the module did not accept the final write (no reply, a bad reply or an error status)"},
    {EXIT_PROGRAM_FAILED, "EXIT_PROGRAM_FAILED", "the address write could not be sent whole"},
};

// The table row of `code`, or null for a code that vlnaddr never returns.
inline const AddrExitCode* addr_exit_code(int code)
{
    for (const AddrExitCode& row : ADDR_EXIT_CODES)
        if (row.code == code)
            return &row;
    return nullptr;
}
