// vlnaddr's main flow: check the arguments, open the port, read the module's
// signature, send the address write and the final write, close.
//
//   vlnaddr COMx baud_rate CAN_ID new_address protocol
//
// Exit codes:
//   0  the address write and the final write were sent
//   1  the port could not be opened or set up, or the wire mode was bad
//   2  new_address is 0 or above 12
//   3  CAN_ID is 0 or above 14, or the signature did not arrive
//   4  wrong number of arguments (after the usage text)
//   9  the address write could not be sent
#pragma once

#include <cstdint>

enum AddrExit {
    EXIT_DONE = 0,
    EXIT_PORT = 1,
    EXIT_BAD_ADDRESS = 2,
    EXIT_BAD_CAN_ID = 3,  // also: no signature
    EXIT_USAGE = 4,
    EXIT_PROGRAM_FAILED = 9,
};

// The module addressed and the address to store, taken from the command line.
extern std::uint8_t can_id;
extern std::uint8_t new_address;

// The low byte of a decimal number in C's atoi form: leading blanks and a
// sign allowed, reading stops at the first non-digit, no digits give 0.
std::uint8_t arg_low_byte(const char* text);

// Runs the whole tool; returns the exit code.
int addr_main(int argc, char** argv);
