#include "addrtool/addr_flow.h"

#include "addrtool/link_layer.h"
#include "addrtool/serial.h"
#include "link/commands.h"
#include "link/frame.h"

#include <cctype>
#include <cstdio>
#include <cstring>

std::uint8_t can_id = 0;
std::uint8_t new_address = 0;

namespace {

constexpr int ARG_COUNT = 5;

// Printed after the usage line, so that a wrong call shows how to call.
const char USAGE_HELP[] =
    "  COMx         port: COM5 or 5 (dual wire), com5:S (single wire), COM5:? (detect),\n"
    "               \\\\.\\COM12, or a device such as /dev/ttyUSB0 or ttyUSB0:S on Linux\n"
    "  baud_rate    line speed, e.g. 115200 or 500000\n"
    "  CAN_ID       CAN ID of the module, 1..14\n"
    "  new_address  I2C address to store, 1..12\n"
    "  protocol     1 framed, 0 plain\n"
    "exit codes:\n";

// The two arguments that must fall in a range, in the order they are
// checked. Only the low byte of each counts (see arg_low_byte).
struct ByteArg {
    int index;           // in argv
    const char* name;    // as the usage line names it
    std::uint8_t max;    // valid: 1..max
    AddrExit code;       // exit code when out of range
    std::uint8_t* value;
};

const ByteArg BYTE_ARGS[] = {
    {3, "CAN_ID", 14, EXIT_BAD_CAN_ID, &can_id},
    {4, "new_address", 12, EXIT_BAD_ADDRESS, &new_address},
};

void print_usage(const char* program)
{
    std::printf("Command usage is %s COMx baud_rate CAN_ID new_address protocol\n", program);
    std::printf("      or %s -h | --help | --version\n", program);
    std::fputs(USAGE_HELP, stdout);
    for (const AddrExitCode& row : ADDR_EXIT_CODES)
        std::printf("  %d  %s\n", row.code, row.reason);
}

// Ends a run that has opened the port.
int end_run(int code, const char* message = nullptr)
{
    serial_close();
    if (message)
        std::fprintf(stderr, "%s\n", message);
    return code;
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
    const char* program = argc > 0 ? argv[0] : "vlnaddr";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        print_usage(program);
        return EXIT_DONE;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vlnaddr %s\n", VLNADDR_VERSION);
        return EXIT_DONE;
    }
    if (argc != ARG_COUNT + 1) {
        print_usage(program);
        return EXIT_USAGE;
    }
    for (const ByteArg& arg : BYTE_ARGS) {
        *arg.value = arg_low_byte(argv[arg.index]);
        if (*arg.value == 0 || *arg.value > arg.max) {
            std::fprintf(stderr, "Bad %s specified: '%s' (use 1..%d only)\n", arg.name, argv[arg.index], arg.max);
            return arg.code;
        }
    }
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
        return end_run(EXIT_BAD_CAN_ID);
    }
    // A framed reply that fails its frame check is no signature: a bad CRC
    // or a streaming line says nothing about a module at that CAN ID. Plain
    // replies carry no check; 20 bytes of them count.
    if (use_framing && reply_result != FRAME_OK)
        return end_run(EXIT_BAD_SIGNATURE, "Signature reply failed its frame check.");

    // The address write counts as sent only when all its bytes went out: a
    // cut write leaves the module with a partial command.
    int length = (int)cmd_address_write(command, PLAIN_MODE, can_id, new_address);
    if (command_send(command, length) != length) {
        std::fprintf(stderr, "Program memory failed.\n");
        return end_run(EXIT_PROGRAM_FAILED);
    }

    // In framed mode the module answers each write with a status frame;
    // unless it arrives and passes the frame check, the address may not have
    // been stored. Plain-mode answers carry no status and are not judged.
    // Waiting for this answer also keeps it from passing for the final
    // write's, as the reset below discards whatever else came.
    std::uint8_t status[1];
    if (use_framing) {
        reply_receive(status, 0);
        if (reply_result != FRAME_OK)
            return end_run(EXIT_ADDRESS_REFUSED, "Address write not accepted.");
    }
    link_reset();
    command_send(command, (int)cmd_final_write(command, PLAIN_MODE, can_id));
    reply_receive(status, 0);
    if (use_framing && reply_result != FRAME_OK)
        return end_run(EXIT_FINAL_REFUSED, "Final write not accepted.");
    serial_close();
    return EXIT_DONE;
}
