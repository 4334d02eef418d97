// Module simulator on pseudo-terminals.
//
// A Bench holds simulated serial ports. Each port is a pty pair: the master,
// in raw mode, is served by the bench; the slave path (/dev/pts/N, and
// optionally a symlink to it) is handed to the program under test, which
// opens it as if it were a real serial port. One serving thread answers
// every port until the bench is stopped.
//
//   sim::BenchConfig cfg = sim::load_bench_file(SIM_BENCH_DIR "/kb3-framed.json");
//   sim::Bench bench(cfg);
//   bench.start();
//   run_code_under_test(bench.slave_path(0));
//   bench.stop();
//   for (const sim::LogEntry& e : bench.log()) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

// What a fault does to the reply of the command it is chosen for.
enum class FaultKind {
    Delay,        // reply after `ms` milliseconds
    Split,        // reply in `pieces` pieces, `ms` milliseconds apart
    Trailing,     // after the reply and a gap of `ms`, send `bytes` as well
    Silence,      // no reply at all
    ErrorStatus,  // framed: a status-only frame with `status`; plain: the byte `status`
    Truncate,     // cut the reply to `count` bytes
    Extend,       // append `count` extra bytes (0xEE) to the reply
    BadCrc,       // framed: the reply's CRC is wrong
    Stream,       // instead of the reply, bytes without end until the bench stops
    Vanish,       // the port disappears: its master is closed, no reply
};
// Details of the kinds (bench semantics):
//  - A command gets the faults of every rule that matches it (rules of the
//    addressed module first, then those of the port, each in its order).
//    Content faults change the reply in that order: ErrorStatus replaces it,
//    Truncate/Extend cut or lengthen the bytes on the wire (frame included),
//    BadCrc inverts the last four bytes of a framed reply (no effect plain).
//    Delays add up; the last Split and the last Trailing count.
//  - Trailing without `bytes` sends the one byte 0xEE.
//  - Stream sends `bytes` (default "U", 0x55) over and over, about as fast
//    as the line speed allows, after `ms`; the port then answers nothing more.
//  - Vanish closes the port after `ms`; with `count` > 0 it first sends the
//    first `count` bytes of the reply (a reply cut off mid-way).
//  - Faults only touch commands that would get a reply: a query whose reply
//    is unset, or a CAN ID with no module, stays silent and uses no `times`.

struct Fault {
    FaultKind kind = FaultKind::Silence;
    int ms = 0;
    int pieces = 2;
    int count = 0;
    std::uint8_t status = 0x80;
    std::string bytes;

    // Helper factories (added): sim::Fault::split(3, 40) and so on.
    static Fault delay(int ms);
    static Fault split(int pieces, int gap_ms);
    static Fault trailing(int gap_ms, std::string bytes = std::string("\xEE", 1));
    static Fault silence();
    static Fault error_status(std::uint8_t status);
    static Fault truncate(int count);
    static Fault extend(int count);
    static Fault bad_crc();
    static Fault stream(std::string bytes = "U");
    static Fault vanish(int after_ms = 0, int count = 0);
};

// "delay", "split", "trailing", "silence", "error-status", "truncate",
// "extend", "bad-crc", "stream", "vanish" (the names of bench files).
const char* fault_kind_name(FaultKind kind);

// Chooses the commands a fault applies to. Every field that is set must
// match; an unset field matches anything.
struct FaultRule {
    char command = 0;   // 'Q', 'S', 'F', 'I', 'r', 'w', 'x', 'b'; 0 = any
    int canId = -1;     // addressed commands only; -1 = any
    int table = -1;     // addressed commands only; -1 = any
    int times = -1;     // how many matching commands it hits; -1 = all
    Fault fault;
};

// A module that answers addressed commands ('r', 'w', 'x', 'b'): the module
// on the port itself, or one on the CAN bus behind it.
struct Module {
    std::uint8_t canId = 0;
    // Memory tables by number. A read past the end of a table returns zero
    // bytes for the missing part. Usual tables: 3, 4 (baud code at offset 0,
    // pressure-compensation byte at 19), 14 (60-byte info text), 15 (20-byte
    // signature), 16 (I2C address).
    std::map<int, std::vector<std::uint8_t>> tables;
    std::uint8_t burnStatus = 0x00;  // status of a framed burn reply
    std::vector<FaultRule> faults;
};

// A module with the usual tables (added helper): 3 (1 byte), 4 (32 bytes,
// baud code 4 at offset 0), 14 (`info`, NUL-padded to 60 bytes), 15
// (`signature`, NUL-padded to 20 bytes), 16 (1 byte, 0).
Module make_module(std::uint8_t canId, const std::string& signature, const std::string& info = "");

enum class WrongSpeed { Garbage, Silent };

struct Port {
    std::string name;           // for the log and the CLI listing
    std::string link;           // optional symlink to the slave, made and removed by the bench
    std::string manufacturer;   // what a test's port source reports (the bench ignores it)
    std::string description;
    bool attached = true;       // false: nothing answers, ever
    bool framed = false;        // link mode of addressed commands
    unsigned speed = 0;         // 0: answers at any speed; else only at this one
    WrongSpeed wrongSpeed = WrongSpeed::Garbage;
    bool echo = false;          // single-wire line: every byte comes back first
    // Replies to the one-byte queries. 'Q' and 'S' get a NUL appended; a
    // query whose reply is unset (no value) is not answered.
    std::optional<std::string> q, s, f;
    std::optional<std::uint8_t> id;  // 'I' reply
    std::vector<Module> modules;
    std::vector<FaultRule> faults;  // apply to every command of the port
};

struct BenchConfig {
    std::string name;
    std::vector<Port> ports;
};

// The most ports a bench may have: each takes a pty pair of the machine's.
constexpr std::size_t BENCH_MAX_PORTS = 256;

// A bad bench file: what() names the file, the place in it and the problem.
struct BenchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

BenchConfig load_bench_file(const std::string& path);
BenchConfig parse_bench(const std::string& text, const std::string& source_name);

struct LogEntry {
    double t = 0;                     // seconds since the bench started
    std::size_t port = 0;
    unsigned speed = 0;               // line speed the client had set
    std::vector<std::uint8_t> bytes;  // the command as received (frame included)
    std::string parsed;               // e.g. "r can=3 table=15 offset=0 count=20 framed"
    // Added: what the bench did about it.
    std::vector<std::uint8_t> reply;  // bytes sent in answer (after faults; echo excluded)
    std::string note;                 // e.g. "no module", "faults: split", "" when plainly answered
};
// `parsed` forms: "Q", "S", "F", "I" (queries); "r can=3 table=15 offset=0
// count=20 framed" / "... plain"; "w can=5 table=4 offset=19 count=1 data=01
// framed" (likewise "x"); "b can=5 table=4 framed"; and for what is not a
// command: "noise" (bytes skipped), "bad frame: <reason>", "incomplete"
// (a partial command that never completed), "wrong speed" (bytes received
// while the client's speed differs from the port's), "unattached".

// One line of text for a log entry (what the CLI writes):
// "  1.234567 port 0 115200 | 00 07 72 03 ... | r can=3 ... framed | note"
std::string format_log_entry(const LogEntry& entry);

class Bench {
public:
    // Opens one pty pair per port; throws std::runtime_error on failure.
    explicit Bench(BenchConfig config);
    ~Bench();  // stops, closes the ptys and removes the symlinks
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    void start();  // starts the serving thread
    void stop();   // stops it and waits for it

    std::size_t port_count() const;
    std::string slave_path(std::size_t port) const;
    const BenchConfig& config() const;

    std::vector<LogEntry> log() const;                     // everything parsed so far
    std::vector<std::uint8_t> received(std::size_t port) const;  // every raw byte, in order
    void clear_log();
    // Waits until at least `count` entries are logged; false after timeout_ms.
    bool wait_for_log(std::size_t count, int timeout_ms) const;

    // A module's memory as it is now (after the client's writes).
    std::vector<std::uint8_t> table(std::size_t port, std::uint8_t canId, int table) const;

    // Added.
    // Called on the serving thread for every new log entry (set before start()).
    void set_log_callback(std::function<void(const LogEntry&)> callback);
    // The speed the client last set on the port's line (0 if unknown).
    unsigned line_speed(std::size_t port) const;
    // True once a Vanish fault has closed the port.
    bool vanished(std::size_t port) const;
    // Whether the log and the received bytes are kept (the default). A bench
    // that serves a long-running program (the demo) turns this off, so that
    // its memory stays flat: log() and received() then stay empty and
    // wait_for_log() only times out; the log callback still gets every entry.
    void set_keep_log(bool keep);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
