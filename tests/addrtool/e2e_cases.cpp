/*
 * Builds the table of end-to-end runs of vlnaddr against a simulated serial line, with helpers to
 * run them. Each case joins a command line and a line with its module and faults to what must
 * follow: the exit code, the two printed texts and the bytes that reach the line. The table is
 * built once from small byte and fault builders, and runners take copies of the cases flagged for
 * them. Words in braces in arguments and texts are placeholders to be filled before use. The rest
 * shows whether a port was opened at all and collects the received bytes once a run is over.
 */
#include "e2e_cases.h"

#include "link/frame.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace {

// The length is tied to signature_read(), which asks for 0x14 = 20 bytes. The cases with short
// replies quote its first characters, so a new text here means new expected output there.
const std::string SIGNATURE = "KB3 CAN module v1.20";  // exactly 20 bytes
constexpr std::uint8_t CAN = 3;
// Sent ahead of everything else when the port is given with ":?"; a line that echoes it back is
// single wire.
constexpr std::uint8_t PROBE = 0xA5;

// The payload is copied to its place first, and frame_build() then completes the frame around it
// in the same buffer. It is given the payload's length, not the buffer's.
Bytes framed(const Bytes& payload)
{
    Bytes f(payload.size() + FRAME_OVERHEAD);
    std::memcpy(f.data() + FRAME_PAYLOAD_OFFSET, payload.data(), payload.size());
    frame_build(f.data(), payload.size());
    return f;
}

// The same payload serves both link modes; plain mode sends it bare.
Bytes on_wire(const Bytes& payload, bool frame) { return frame ? framed(payload) : payload; }

// 0x72 is 'r' and 0x0F is 15, the command and table that on_signature() matches, so the two must
// change together. The last byte is the length asked for, 20.
Bytes signature_read(std::uint8_t can, bool frame)
{
    return on_wire({0x72, can, 0x0F, 0x00, 0x00, 0x00, 0x14}, frame);
}

// 0x78 is 'x', the command that on_command('x', ...) makes fail. The new address is the one data
// byte, behind its count of 1.
Bytes address_write(std::uint8_t can, std::uint8_t address, bool frame)
{
    return on_wire({0x78, can, 0x10, 0x00, 0x00, 0x00, 0x01, address}, frame);
}

// 0x77 is 'w', so faults on 'w' hit this write and leave the address write alone.
Bytes final_write(std::uint8_t can, bool frame)
{
    return on_wire({0x77, can, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00}, frame);
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Everything a whole run sends.
Bytes whole_run(std::uint8_t can, std::uint8_t address, bool frame)
{
    // The order is the one the tool must keep, and each message gets a frame of its own: framing
    // the joined bytes would give one frame where three are expected.
    return join({signature_read(can, frame), address_write(can, address, frame), final_write(can, frame)});
}

// The rule is narrowed to the signature's table, where on_command() names just a command and
// leaves the table at its default.
sim::FaultRule on_signature(sim::Fault fault)
{
    sim::FaultRule r;
    r.command = 'r';
    r.table = 15;
    r.fault = fault;
    return r;
}

sim::FaultRule on_command(char command, sim::Fault fault)
{
    sim::FaultRule r;
    r.command = command;
    r.fault = fault;
    return r;
}

// One module on the line, with the faults it is to show. They are set before push_back() because
// that stores a copy of m; a change to m afterwards would not reach the port. The speed stays at
// its default, so cases at another speed must set it themselves.
sim::Port line(bool frame, bool echo = false, std::vector<sim::FaultRule> faults = {}, std::uint8_t can = CAN)
{
    sim::Port p;
    p.name = "vlnaddr";
    p.framed = frame;
    p.echo = echo;
    sim::Module m = sim::make_module(can, SIGNATURE);
    m.faults = std::move(faults);
    p.modules.push_back(m);
    return p;
}

// A line without a module: what is sent can still be received and compared, but nothing answers.
sim::Port empty_line(bool frame)
{
    sim::Port p;
    p.name = "vlnaddr";
    p.framed = frame;
    return p;
}

const sim::FaultRule ADDRESS_WRITE_UNANSWERED = on_command('x', sim::Fault::silence());

// Compared as a whole, so any change to the tool's help or to the wording of an exit code has to
// be repeated here to the letter. {argv0} stands for the program's name, which depends on how it
// was started.
const char USAGE[] =
    "Command usage is {argv0} COMx baud_rate CAN_ID new_address protocol\n"
    "      or {argv0} -h | --help | --version\n"
    "  COMx         port: COM5 or 5 (dual wire), com5:S (single wire), COM5:? (detect),\n"
    "               \\\\.\\COM12, or a device such as /dev/ttyUSB0 or ttyUSB0:S on Linux\n"
    "  baud_rate    line speed, e.g. 115200 or 500000\n"
    "  CAN_ID       CAN ID of the module, 1..14\n"
    "  new_address  I2C address to store, 1..12\n"
    "  protocol     1 framed, 0 plain\n"
    "exit codes:\n"
    "  0  the address write and the final write were sent (and, in framed mode, accepted)\n"
    "  1  the port could not be opened or set up, or the wire mode or the speed was bad\n"
    "  2  the new address is not within 1..12\n"
    "  3  the CAN ID is not within 1..14, or no whole signature came from that CAN ID (no answer, or a short one)\n"
    "  4  wrong number of arguments\n"
    "  5  the signature reply failed its frame check (length, CRC or error status); the address was not written\n"
    "  6  the module did not accept the address write (no reply, a bad reply or an error status)\n"
    "  7  the module did not accept the final write (no reply, a bad reply or an error status)\n"
    "  9  the address write could not be sent whole\n";

// The signature is printed between "sig: " and four blanks before "len:". With nothing received
// the blanks meet, which gives the five seen here.
const char NO_SIGNATURE[] = "Error in getting signature\nsig:     len: 0\n";
const char BAD_MODE[] = "Bad serial mode specified: 'x' (use 'S', 'D' or '?' only)\n";
const char BAD_SIGNATURE[] = "Signature reply failed its frame check.\n";
const char ADDRESS_REFUSED[] = "Address write not accepted.\n";
const char FINAL_REFUSED[] = "Final write not accepted.\n";

// The run must leave the port alone: not even open it.
E2ECase untouched(E2ECase c)
{
    // Wrapping a row sets the flag by name, so the row does not have to spell out the fields that
    // come before it.
    c.untouched = true;
    return c;
}

std::vector<E2ECase> build()
{
    std::vector<E2ECase> c;
    // Rows list their values by position. After the received bytes come the address, the CAN ID,
    // the flag for POSIX, the flag for wine and the number for {n}; what a row leaves out at the
    // end takes its default.
    auto add = [&](E2ECase e) { c.push_back(std::move(e)); };
    const bool F = true;  // framed; !F plain
    const bool P = true;  // run on POSIX

    // Happy paths, both link modes, both wire modes.
    add({"PlainDualWire", {"{port}", "115200", "3", "7", "0"}, line(!F), 0, "", "", whole_run(CAN, 7, !F), 7, CAN, P, true});
    add({"FramedDualWire", {"{port}", "115200", "3", "7", "1"}, line(F), 0, "", "", whole_run(CAN, 7, F), 7, CAN, P, true});
    // Single wire is simulated by echo: the tool reads its own bytes back ahead of the reply and
    // has to drop them. The bytes sent are the same as on two wires.
    add({"PlainSingleWire", {"{port}:S", "115200", "3", "7", "0"}, line(!F, true), 0, "", "", whole_run(CAN, 7, !F), 7, CAN, P, true});
    // The mode letter is accepted in lower case too.
    add({"FramedSingleWire", {"{port}:s", "115200", "3", "7", "1"}, line(F, true), 0, "", "", whole_run(CAN, 7, F), 7, CAN, P,
         true});
    // The line echoes the probe byte, so the tool reports single wire. The probe is one bare byte
    // in front of the usual run.
    add({"ProbeFindsSingleWire", {"{port}:?", "115200", "3", "7", "0"}, line(!F, true), 0,
         "RS232 single wire mode detected.\n", "", join({{PROBE}, whole_run(CAN, 7, !F)}), 7, CAN, P, true});
    // No echo comes back, so dual wire is taken without a message. The probe goes out unframed
    // even though the run is framed.
    add({"ProbeFindsDualWire", {"{port}:?", "115200", "3", "7", "1"}, line(F), 0, "", "",
         join({{PROBE}, whole_run(CAN, 7, F)}), 7, CAN, P, true});
    // The speed is no parameter of line(), so a lambda called on the spot changes the port inside
    // the row.
    add({"HighSpeed", {"{port}", "500000", "3", "7", "1"}, [] { sim::Port p = line(F); p.speed = 500000; return p; }(), 0, "", "",
         whole_run(CAN, 7, F), 7, CAN, P, true});
    // Linux has no Bnnn constant for 250000, so this speed cannot be set through plain termios.
    add({"OddSpeedThroughTermios2", {"{port}", "250000", "3", "7", "0"}, [] { sim::Port p = line(!F); p.speed = 250000; return p; }(), 0, "", "",
         whole_run(CAN, 7, !F), 7});

    // Argument handling.
    add({"NoArguments", {}, line(!F), 4, USAGE, "", {}});
    add({"FourArguments", {"{port}", "115200", "3", "7"}, line(!F), 4, USAGE, "", {}});
    add({"SixArguments", {"{port}", "115200", "3", "7", "0", "0"}, line(!F), 4, USAGE, "", {}});
    add({"HelpExitsZero", {"--help"}, line(!F), 0, USAGE, "", {}});
    add({"ShortHelpExitsZero", {"-h"}, line(!F), 0, USAGE, "", {}});
    add(untouched({"VersionExitsZero", {"--version"}, line(!F), 0, "vlnaddr " VLNADDR_VERSION "\n", "", {}, -1, CAN, P, true}));
    // The port does not exist, yet the code is 3 and not 1: the CAN ID is judged before the port
    // is tried.
    add({"CanIdZeroWithoutPort", {"/nonexistent/tty", "115200", "0", "7", "0"}, line(!F), 3, "",
         "Bad CAN_ID specified: '0' (use 1..14 only)\n", {}});
    add({"CanIdFifteenWithoutPort", {"/nonexistent/tty", "115200", "15", "7", "0"}, line(!F), 3, "",
         "Bad CAN_ID specified: '15' (use 1..14 only)\n", {}});
    // 14 is the highest valid CAN ID, so only the address can be at fault here.
    add({"AddressThirteen", {"/nonexistent/tty", "115200", "14", "13", "0"}, line(!F), 2, "",
         "Bad new_address specified: '13' (use 1..12 only)\n", {}});
    // Here the port does exist, so a run that opened it before judging the ID would be noticed,
    // which a missing path cannot show.
    add(untouched({"BadCanIdTouchesNoPort", {"{port}", "115200", "99", "7", "1"}, line(F), 3, "",
                   "Bad CAN_ID specified: '99' (use 1..14 only)\n", {}, -1, CAN, P, true}));
    add({"AddressTwelve", {"{port}", "115200", "3", "12", "0"}, line(!F), 0, "", "", whole_run(CAN, 12, !F), 12});
    // The argument is cut to 8 bits before the range check: 270 - 256 = 14, which is valid. The
    // module therefore sits at 14, and the messages carry 14.
    add({"CanId270IsFourteen", {"{port}", "115200", "270", "1", "1"}, line(F, false, {}, 14), 0, "", "",
         whole_run(14, 1, F), 1, 14});
    // Cut to 8 bits, 256 is 0, which means plain.
    add({"Protocol256IsPlain", {"{port}", "115200", "3", "7", "256"}, line(!F), 0, "", "", whole_run(CAN, 7, !F), 7});

    // Port errors.
    // A bad mode character can follow a port number only: after a device
    // name, ":x" is part of the name.
    // A typo in the mode or the speed is found before the port is opened:
    // opening drops DTR, which resets many boards.
    add(untouched({"BadMode", {"COM{n}:x", "115200", "3", "7", "1"}, line(F), 1, "", BAD_MODE, {}, 0, CAN, false, true}));
    // The message names the device with ":x" still on it, which shows that the mode was not split
    // off.
    add({"DeviceNameWithColonX", {"{port}:x", "115200", "3", "7", "1"}, line(F), 1, "", "Can't open serial port {name}:x\n",
         {}});
    add(untouched({"BadSpeed", {"{port}", "abc", "3", "7", "0"}, line(!F), 1, "", "Invalid speed specified (abc)\n", {}, 0, CAN,
                   P, true}));
    // A parser that stopped at the first odd character would read this as speed 1; the whole text
    // must be a number.
    add(untouched({"SpeedInExponentForm", {"{port}", "1e6", "3", "7", "1"}, line(F), 1, "", "Invalid speed specified (1e6)\n", {},
                   0, CAN, P, true}));
    // The front part is a valid speed, so this row fails only if trailing text is checked for.
    add(untouched({"SpeedWithTrailingText", {"{port}:S", "115200abc", "3", "7", "0"}, line(!F, true), 1, "",
                   "Invalid speed specified (115200abc)\n", {}, 0, CAN, P, true}));
    add(untouched({"SpeedZero", {"{port}", "0", "3", "7", "0"}, line(!F), 1, "", "Invalid speed specified (0)\n", {}, 0}));
    // With both wrong, only the mode is reported, so it is judged before the speed.
    add(untouched({"BadModeAndBadSpeed", {"COM{n}:x", "1e6", "3", "7", "1"}, line(F), 1, "", BAD_MODE, {}, 0, CAN, false, true}));
    add({"MissingPort", {"/nonexistent/tty", "115200", "3", "7", "0"}, line(!F), 1, "",
         "Can't open serial port /nonexistent/tty\n", {}});
    // /dev/null can be opened but is no terminal, so setting it up fails; the message and code are
    // those of a missing port.
    add({"NotASerialPort", {"/dev/null", "115200", "3", "7", "0"}, line(!F), 1, "", "Can't open serial port /dev/null\n", {}});

    // A module that does not answer, or answers short.
    add({"NoAnswerPlain", {"{port}", "115200", "3", "7", "0"}, empty_line(!F), 3, NO_SIGNATURE, "", signature_read(CAN, !F), -1,
         CAN, P, true});
    add({"NoAnswerFramed", {"{port}", "115200", "3", "7", "1"}, empty_line(F), 3, NO_SIGNATURE, "", signature_read(CAN, F), -1,
         CAN, P, true});
    // The 12 characters that arrived are shown with their count. Nothing but the signature read is
    // sent, so the module keeps address 0.
    add({"ShortPlainReply", {"{port}", "115200", "3", "7", "0"}, line(!F, false, {on_signature(sim::Fault::truncate(12))}), 3,
         "Error in getting signature\nsig: KB3 CAN modu    len: 12\n", "", signature_read(CAN, !F), 0});
    // 12 of the 27 bytes: 5 data bytes arrived, and only those are shown.
    add({"ShortFramedReply", {"{port}", "115200", "3", "7", "1"}, line(F, false, {on_signature(sim::Fault::truncate(12))}), 3,
         "Length does not match\nError in getting signature\nsig: KB3 C    len: 5\n", "", signature_read(CAN, F), 0, CAN, P,
         true});
    add({"ErrorStatusOnSignature", {"{port}", "115200", "3", "7", "1"},
         line(F, false, {on_signature(sim::Fault::error_status(0x85))}), 3,
         "Packet contains error code 0x85\nError in getting signature\nsig:     len: 0\n", "", signature_read(CAN, F), 0});

    // A framed signature reply that fails its frame check is no signature:
    // the address is not written.
    add({"BadCrcOnSignatureStops", {"{port}", "115200", "3", "7", "1"}, line(F, false, {on_signature(sim::Fault::bad_crc())}), 5,
         "crc does not match\n", BAD_SIGNATURE, signature_read(CAN, F), 0, CAN, P, true});
    // A reply that never ends must not keep the tool reading for ever; it is given up as too long,
    // and the address write is not sent.
    add({"StreamingModuleFramed", {"{port}", "115200", "3", "7", "1"}, line(F, false, {on_signature(sim::Fault::stream())}), 5,
         "Invalid length\n", BAD_SIGNATURE, signature_read(CAN, F), 0});
    // Plain replies carry no check: 20 bytes count as a signature.
    add({"PlainStreamStillCountsAsPresent", {"{port}", "115200", "3", "7", "0"},
         line(!F, false, {on_signature(sim::Fault::stream())}), 0, "", "", whole_run(CAN, 7, !F), -1});

    // Replies that still let the flow go on.
    add({"SplitSignatureIsJoined", {"{port}", "115200", "3", "7", "1"},
         line(F, false, {on_signature(sim::Fault::split(3, 60))}), 0, "", "", whole_run(CAN, 7, F), 7});
    add({"DelayedPlainSignature", {"{port}", "115200", "3", "7", "0"}, line(!F, false, {on_signature(sim::Fault::delay(150))}), 0,
         "", "", whole_run(CAN, 7, !F), 7});
    // The five bytes past the 20 asked for must neither spoil the signature nor disturb the two
    // writes after it.
    add({"ExtraBytesAfterSignatureAreDropped", {"{port}:S", "115200", "3", "7", "0"},
         line(!F, true, {on_signature(sim::Fault::extend(5))}), 0, "", "", whole_run(CAN, 7, !F), 7});
    // Plain answers to the writes carry no status and are not judged.
    add({"PlainWriteAnswersAreNotJudged", {"{port}", "115200", "3", "7", "0"},
         line(!F, false, {on_command('x', sim::Fault::error_status(0x85)), on_command('w', sim::Fault::silence())}), 0, "", "",
         whole_run(CAN, 7, !F), 7});

    // In framed mode each write must be answered with a sound status frame.
    // The final write's reply is its own, not the answer to the address
    // write: that one is waited for and judged first.
    const Bytes up_to_address_write = join({signature_read(CAN, F), address_write(CAN, 7, F)});
    // The run stops at the refused write, so the expected bytes end there and the final write must
    // not appear.
    add({"AddressWriteErrorStatus", {"{port}", "115200", "3", "7", "1"},
         line(F, false, {on_command('x', sim::Fault::error_status(0x85))}), 6, "Packet contains error code 0x85\n",
         ADDRESS_REFUSED, up_to_address_write, -1, CAN, P, true});
    // The final write has a fault of its own, 0x81. If the tool went on, or took that reply for
    // the missing one, the error text would show up in the output, which is expected to be empty.
    add({"AddressWriteUnanswered", {"{port}", "115200", "3", "7", "1"},
         line(F, false, {ADDRESS_WRITE_UNANSWERED, on_command('w', sim::Fault::error_status(0x81))}), 6, "", ADDRESS_REFUSED,
         up_to_address_write, -1});
    add({"AddressWriteBadCrcSingleWire", {"{port}:S", "115200", "3", "7", "1"},
         line(F, true, {on_command('x', sim::Fault::bad_crc())}), 6, "crc does not match\n", ADDRESS_REFUSED,
         up_to_address_write, -1});
    // The address write was accepted before this failure, so the module holds 7 although the run
    // ends with an error.
    add({"FinalWriteErrorStatus", {"{port}", "115200", "3", "7", "1"},
         line(F, false, {on_command('w', sim::Fault::error_status(0x80))}), 7, "Packet contains error code 0x80\n", FINAL_REFUSED,
         whole_run(CAN, 7, F), 7, CAN, P, true});
    add({"FinalWriteErrorStatusSingleWire", {"{port}:S", "115200", "3", "7", "1"},
         line(F, true, {on_command('w', sim::Fault::error_status(0x85))}), 7, "Packet contains error code 0x85\n", FINAL_REFUSED,
         whole_run(CAN, 7, F), 7});
    add({"FinalWriteUnanswered", {"{port}", "115200", "3", "7", "1"}, line(F, false, {on_command('w', sim::Fault::silence())}), 7,
         "", FINAL_REFUSED, whole_run(CAN, 7, F), 7, CAN, P, true});
    add({"FinalWriteAnsweredByAStream", {"{port}", "115200", "3", "7", "1"},
         line(F, false, {on_command('w', sim::Fault::stream())}), 7, "Invalid length\n", FINAL_REFUSED, whole_run(CAN, 7, F), 7});

    // COM10 and above under wine: through \\.\COMn. Wine has no default
    // configuration for them.
    const char* no_default = "Warning: can not get default comm config (COM{n})\n";
    // The closing 12 is the port number put in for {n}, in the argument and in the warning alike.
    add({"Com12Number", {"COM{n}:S", "115200", "3", "7", "1"}, line(F, true), 0, "", no_default,
         whole_run(CAN, 7, F), 7, CAN, false, true, 12});
    // After C escaping the argument reads \\.\COM{n}. The warning still names the port in its
    // short form.
    add({"Com12DevicePath", {"\\\\.\\COM{n}", "115200", "3", "7", "0"}, line(!F), 0, "", no_default, whole_run(CAN, 7, !F), 7,
         CAN, false, true, 12});

    // A port number past INT_MAX is no port number: 2^32 + 5 must not wrap to
    // COM5 (where a long has 32 bits), whose module would be addressed.
    add({"PortNumberPastIntMax", {"COM4294967301", "115200", "3", "7", "1"}, line(F), 1, "",
         "Warning: can not get default comm config (COM4294967301)\nCan't open serial port COM4294967301\n", {}, -1, CAN,
         false, true});
    // The same argument outside wine: it is taken as a device name and looked for under /dev.
    add({"PortNumberPastIntMaxPosix", {"COM4294967301", "115200", "3", "7", "1"}, line(F), 1, "",
         "Can't open serial port /dev/COM4294967301\n", {}});
    return c;
}

}  // namespace

// The table is built at the first call and lives until the program ends, so references to its
// cases stay valid.
const std::vector<E2ECase>& e2e_cases()
{
    static const std::vector<E2ECase> cases = build();
    return cases;
}

// Replaces each {key} in the text; fill("COM{n}:x", "n", "12") gives "COM12:x". The search goes on
// behind the inserted value, so a value that holds the key itself is not expanded again and cannot
// loop for ever. Other placeholders stay as they are, so calls can be chained.
std::string fill(std::string text, const std::string& key, const std::string& value)
{
    const std::string k = "{" + key + "}";
    for (std::size_t at = text.find(k); at != std::string::npos; at = text.find(k, at + value.size()))
        text.replace(at, k.size(), value);
    return text;
}

// The caller names the flag by a pointer to member, so one function serves every runner. The
// result holds copies, in the order of the table.
std::vector<E2ECase> e2e_cases_for(bool E2ECase::*runner)
{
    std::vector<E2ECase> v;
    for (const E2ECase& c : e2e_cases())
        if (c.*runner)
            v.push_back(c);
    return v;
}

// Makes a file in a new directory and watches it for opens. A step that fails ends the constructor
// early, and the members set so far tell the destructor what there is to undo.
WatchedLine::WatchedLine()
{
    char dir[] = "/tmp/vlnaddr-line-XXXXXX";
    if (!mkdtemp(dir))
        return;
    // Set only once the directory exists, because the destructor removes whatever is named here.
    dir_ = dir;
    path_ = dir_ + "/line";
    const int f = open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (f < 0)
        return;
    // Creating the file also opens it, so that is over before the watch starts and is not counted.
    close(f);
    // Non-blocking, since opens() reads until the queue is empty and would otherwise hang there.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0)
        wd_ = inotify_add_watch(fd_, path_.c_str(), IN_OPEN);
}

// Closing the inotify descriptor drops its watch too. The file goes before the directory, as
// rmdir() removes only an empty one.
WatchedLine::~WatchedLine()
{
    if (fd_ >= 0)
        close(fd_);
    if (!path_.empty())
        unlink(path_.c_str());
    if (!dir_.empty())
        rmdir(dir_.c_str());
}

// Drains the waiting events and adds them to the count, so the result is the total since
// construction and not the number since the last call.
int WatchedLine::opens()
{
    // The bytes are read as inotify_event, so the buffer needs that type's alignment.
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    // An empty queue makes read() return -1, which ends the loop. One read can bring several
    // events of different sizes, so each step is the header plus that event's own len.
    while (fd_ >= 0 && (n = read(fd_, buf, sizeof buf)) > 0)
        for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
            if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN)
                ++opens_;
    return opens_;
}

// The tool can exit before the simulated side has taken in its last bytes, so this polls until the
// expected number is there or 2 seconds are up. On a timeout it returns what came, and the
// caller's comparison shows the shortfall.
Bytes received_after_run(const sim::Bench& bench, std::size_t expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (bench.received(0).size() < expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Waited even when enough has arrived, so that bytes sent beyond the expected ones are seen
    // too. With expected 0 the loop is skipped and this is the only time in which a stray byte can
    // turn up.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return bench.received(0);
}
