// vlnaddr's main flow: check the arguments, open the port, read the module's
// signature, send the address write and the final write, close.
//
//   vlnaddr COMx baud_rate CAN_ID new_address protocol
//
// The exit codes are the table in exit_codes.h.
#pragma once

#include "addrtool/exit_codes.h"

#include <cstdint>

// The module addressed and the address to store, taken from the command line.
extern std::uint8_t can_id;
extern std::uint8_t new_address;

// The low byte of a decimal number in C's atoi form: leading blanks and a
// sign allowed, reading stops at the first non-digit, no digits give 0.
std::uint8_t arg_low_byte(const char* text);

// Runs the whole tool; returns the exit code.
int addr_main(int argc, char** argv);
