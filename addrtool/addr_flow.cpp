#include "addrtool/addr_flow.h"

#include "addrtool/link_layer.h"
#include "addrtool/serial.h"
#include "link/commands.h"
#include "link/frame.h"

#include <cctype>
#include <cstdio>

std::uint8_t can_id = 0;
std::uint8_t new_address = 0;

namespace {

constexpr int ARG_COUNT = 5;
constexpr std::uint8_t CAN_ID_MAX = 14;
constexpr std::uint8_t ADDRESS_MAX = 12;

// Printed after the usage line, so that a wrong call shows how to call.
const char USAGE_HELP[] =
    "  COMx         port: COM5 or 5 (dual wire), com5:S (single wire), COM5:? (detect),\n"
    "               \\\\.\\COM12, or a device such as /dev/ttyUSB0 or ttyUSB0:S on Linux\n"
    "  baud_rate    line speed, e.g. 115200 or 500000\n"
    "  CAN_ID       CAN ID of the module, 1..14\n"
    "  new_address  I2C address to store, 1..12\n"
    "  protocol     1 framed, 0 plain\n"
    "exit codes:\n";

void print_usage(const char* program)
{
    std::printf("Command usage is %s COMx baud_rate CAN_ID new_address protocol\n", program);
    std::fputs(USAGE_HELP, stdout);
    for (const AddrExitCode& row : ADDR_EXIT_CODES)
        std::printf("  %d  %s\n", row.code, row.reason);
}

}  // namespace

std::uint8_t arg_low_byte(const char* text)
{
    const char* s = text;
    while (std::isspace((unsigned char)*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    // Only the low byte counts, so the number is kept modulo 256: any
    // length of digits gives the right byte.
    unsigned value = 0;
    for (; std::isdigit((unsigned char)*s); ++s)
        value = (value * 10 + (unsigned)(*s - '0')) & 0xFF;
    return (std::uint8_t)(negative ? (0x100 - value) & 0xFF : value);
}

int addr_main(int argc, char** argv)
{
    if (argc != ARG_COUNT + 1) {
        print_usage(argc > 0 ? argv[0] : "vlnaddr");
        return EXIT_USAGE;
    }
    can_id = arg_low_byte(argv[3]);
    if (can_id == 0 || can_id > CAN_ID_MAX)
        return EXIT_BAD_CAN_ID;
    new_address = arg_low_byte(argv[4]);
    if (new_address == 0 || new_address > ADDRESS_MAX)
        return EXIT_BAD_ADDRESS;
    if (serial_open(argv[1], argv[2]) < 0)
        return EXIT_PORT;
    use_framing = arg_low_byte(argv[5]);

    std::uint8_t command[COMMAND_MAX_SIZE];
    link_reset();
    command_send(command, (int)cmd_can_signature_read(command, PLAIN_MODE, can_id));
    std::uint8_t signature[SIGNATURE_LENGTH];
    int got = reply_receive(signature, SIGNATURE_LENGTH);
    if (got != SIGNATURE_LENGTH) {
        std::printf("Error in getting signature\n");
        int shown = (int)text_reply_length(signature, got > 0 ? (std::size_t)got : 0);
        std::printf("sig: %.*s    len: %d\n", shown, (const char*)signature, got);
        return EXIT_BAD_CAN_ID;
    }

    // The address write counts as sent only when all its bytes went out: a
    // cut write leaves the module with a partial command.
    int length = (int)cmd_address_write(command, PLAIN_MODE, can_id, new_address);
    if (command_send(command, length) != length) {
        std::fprintf(stderr, "Program memory failed.\n");
        return EXIT_PROGRAM_FAILED;
    }

    // In framed mode the module answers the address write with a status
    // frame that comes only after the write has gone out. Wait for it, so
    // that the reset discards it instead of leaving it to pass for the
    // final write's reply. Its content is not judged.
    if (use_framing)
        frame_receive((int)FRAME_STATUS_ONLY_SIZE);
    link_reset();
    command_send(command, (int)cmd_final_write(command, PLAIN_MODE, can_id));
    std::uint8_t status[1];
    reply_receive(status, 0);
    serial_close();
    return EXIT_DONE;
}
