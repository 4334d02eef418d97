// Bench files: every shipped one loads (and opens), the named ones hold what
// later tests rely on, and bad ones are reported with file, place, problem.
#include "link/commands.h"
#include "sim/bench.h"
#include "sim/quote.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string bench_path(const std::string& name) { return std::string(SIM_BENCH_DIR) + "/" + name; }

// Cuts at the first NUL, the padding of a table. Without one, find() gives npos and the whole
// table is the text.
std::string text_of(const std::vector<std::uint8_t>& t)
{
    std::string s(t.begin(), t.end());
    return s.substr(0, s.find('\0'));
}

// The pointer leads into p.modules, so it is good only while that port lives and its list is
// unchanged. Null means that no module has this number.
const sim::Module* module_at(const sim::Port& p, int can)
{
    for (const sim::Module& m : p.modules)
        if (m.canId == can)
            return &m;
    return nullptr;
}

// Gives the first module whose signature starts with the prefix: rfind() from position 0 can match
// only there. The space in "Veltrinode " matters, since it keeps "VeltrinodeA" from matching. A
// module without a signature table makes at() throw.
const sim::Module* module_with(const sim::Port& p, const std::string& prefix)
{
    for (const sim::Module& m : p.modules)
        if (text_of(m.tables.at(TABLE_SIGNATURE)).rfind(prefix, 0) == 0)
            return &m;
    return nullptr;
}

}  // namespace

TEST(SimBenchFiles, EveryShippedBenchLoadsAndOpens)
{
    DIR* d = ::opendir(SIM_BENCH_DIR);
    ASSERT_NE(d, nullptr);
    std::vector<std::string> files;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        // The length check comes first so that size() - 5 cannot wrap below zero; a file named
        // just ".json" is passed over.
        if (n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0)
            files.push_back(n);
    }
    ::closedir(d);
    // Without this check the loop below would pass on an empty directory. The names are those that
    // the later tests load.
    for (const char* needed : {"kb3-framed.json", "kb2-plain.json", "lnkcan-500k.json", "picovln.json", "empty-port.json"})
        EXPECT_NE(std::find(files.begin(), files.end(), needed), files.end()) << needed;
    for (const std::string& f : files) {
        // Adds the file name to any failure in this round, as the checks themselves do not say
        // which bench they are about.
        SCOPED_TRACE(f);
        sim::BenchConfig cfg;
        ASSERT_NO_THROW(cfg = sim::load_bench_file(bench_path(f)));
        EXPECT_FALSE(cfg.ports.empty());
        // Building the bench takes real pseudo-terminals, hence the check that each slave path
        // lies under /dev/. They are released at the end of each round.
        sim::Bench bench(cfg);
        EXPECT_EQ(bench.port_count(), cfg.ports.size());
        for (std::size_t i = 0; i < bench.port_count(); ++i)
            EXPECT_EQ(bench.slave_path(i).rfind("/dev/", 0), 0u);
    }
}

TEST(SimBenchFiles, Kb3FramedHoldsTheModulesOfTheScan)
{
    const sim::BenchConfig cfg = sim::load_bench_file(bench_path("kb3-framed.json"));
    // Stops the test here, because ports[0] below would be out of range in an empty list.
    ASSERT_EQ(cfg.ports.size(), 1u);
    const sim::Port& p = cfg.ports[0];
    EXPECT_EQ(p.q->rfind("KB3", 0), 0u);
    EXPECT_EQ(*p.f, "002");
    EXPECT_TRUE(p.framed);
    ASSERT_NE(module_with(p, "KB3"), nullptr);
    ASSERT_NE(module_with(p, "Veltrinode "), nullptr);
    ASSERT_NE(module_with(p, "KB Ext_CANTHM"), nullptr);
    ASSERT_NE(module_with(p, "Veltr Bootloadr 1.8"), nullptr);
    // Asserted before use, since module_with() gives null when there is no match.
    const sim::Module* us = module_with(p, "VeltrinodeA");
    ASSERT_NE(us, nullptr);
    const std::string sig = text_of(us->tables.at(TABLE_SIGNATURE));
    ASSERT_GE(sig.size(), 16u);
    // The sixteenth character, which the length check above makes sure is there. The cast makes
    // the comparison signed on every platform: a byte from 0x80 on counts as negative and fails.
    EXPECT_GT(static_cast<signed char>(sig[15]), '1');
    EXPECT_EQ(us->tables.at(TABLE_SETTINGS).at(OFFSET_PRESS_COMP), 0x01);
    for (const sim::Module& m : p.modules) {
        // The tables have their full length even though the text in them is shorter, so code that
        // reads at fixed offsets finds bytes there.
        EXPECT_EQ(m.tables.at(TABLE_INFO).size(), INFO_LENGTH);
        EXPECT_FALSE(text_of(m.tables.at(TABLE_INFO)).empty());
        EXPECT_EQ(m.tables.at(TABLE_SIGNATURE).size(), SIGNATURE_LENGTH);
        EXPECT_LE(m.canId, 14);
    }
}

TEST(SimBenchFiles, TheOtherNamedBenches)
{
    // Taken as a copy on purpose: the loaded config is a temporary that is gone after this
    // statement, and a reference into it would dangle.
    const sim::Port kb2 = sim::load_bench_file(bench_path("kb2-plain.json")).ports.at(0);
    EXPECT_EQ(kb2.q->rfind("KB2", 0), 0u);
    EXPECT_EQ(*kb2.f, "000");
    EXPECT_FALSE(kb2.framed);
    EXPECT_GE(kb2.modules.size(), 2u);

    const sim::Port lnk = sim::load_bench_file(bench_path("lnkcan-500k.json")).ports.at(0);
    EXPECT_EQ(lnk.q->rfind("LNK_CAN", 0), 0u);
    EXPECT_EQ(lnk.speed, 500000u);
    EXPECT_EQ(lnk.manufacturer, "FTDI");
    // The id is optional, so it is asserted before it is dereferenced to look up the module with
    // the same number.
    ASSERT_TRUE(lnk.id.has_value());
    const sim::Module* self = module_at(lnk, *lnk.id);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->burnStatus, STATUS_BURN_BAUD_OK);
    // The port's speed and the baud code in its own module's settings have to agree: both say
    // 500000.
    EXPECT_EQ(self->tables.at(TABLE_SETTINGS).at(OFFSET_BAUD_CODE), BAUD_CODE_500000);

    const sim::Port pico = sim::load_bench_file(bench_path("picovln.json")).ports.at(0);
    EXPECT_EQ(pico.q->rfind("VeltrinodeT", 0), 0u);

    const sim::Port empty = sim::load_bench_file(bench_path("empty-port.json")).ports.at(0);
    EXPECT_FALSE(empty.attached);
}

TEST(SimBenchFiles, FullFormatParses)
{
    const std::string text = R"({
      "name": "full",
      "ports": [{
        "name": "P", "link": "", "manufacturer": "M", "description": "D",
        "attached": true, "framed": true, "speed": 250000, "wrongSpeed": "silent", "echo": true,
        "q": "KB3", "s": "text", "f": "002", "id": 9,
        "modules": [{
          "canId": 9, "signature": "Veltrinode 1", "info": "i", "baudCode": 6, "pressComp": 3, "i2c": 5,
          "tables": {"3": [1], "20": "ab\u00ff"}, "burnStatus": 4,
          "faults": [{"command": "r", "table": 15, "times": 2, "kind": "split", "pieces": 4, "ms": 30}]
        }],
        "faults": [{"command": "Q", "kind": "trailing", "ms": 100, "bytes": [1, 2]},
                   {"kind": "error-status", "status": 133, "canId": 9}]
      }]
    })";
    const sim::BenchConfig cfg = sim::parse_bench(text, "full.json");
    const sim::Port& p = cfg.ports.at(0);
    EXPECT_EQ(p.speed, 250000u);
    EXPECT_EQ(p.wrongSpeed, sim::WrongSpeed::Silent);
    EXPECT_TRUE(p.echo);
    EXPECT_EQ(*p.id, 9);
    const sim::Module& m = p.modules.at(0);
    // The short keys are written into tables: baudCode 6 goes to the first byte of table 4,
    // pressComp 3 to byte 19 of the same table, and i2c 5 to the first byte of table 16.
    EXPECT_EQ(m.tables.at(4)[0], 6);
    EXPECT_EQ(m.tables.at(4)[19], 3);
    EXPECT_EQ(m.tables.at(16)[0], 5);
    // A table given under "tables" has just the bytes listed, with no padding: [1] gives a length
    // of one.
    EXPECT_EQ(m.tables.at(3), (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(m.tables.at(20), (std::vector<std::uint8_t>{'a', 'b', 0xFF}));
    EXPECT_EQ(m.burnStatus, 4);
    ASSERT_EQ(m.faults.size(), 1u);
    // This fault sits inside the module and is found in the module's list; the two written beside
    // "modules" are found in the port's list.
    EXPECT_EQ(m.faults[0].fault.kind, sim::FaultKind::Split);
    EXPECT_EQ(m.faults[0].fault.pieces, 4);
    EXPECT_EQ(m.faults[0].times, 2);
    EXPECT_EQ(m.faults[0].table, 15);
    ASSERT_EQ(p.faults.size(), 2u);
    // Given as a list of numbers in the file and kept as a string of raw bytes.
    EXPECT_EQ(p.faults[0].fault.bytes, std::string("\x01\x02", 2));
    EXPECT_EQ(p.faults[1].fault.status, 133);
    EXPECT_EQ(p.faults[1].canId, 9);
}

// One bad text and two pieces its message must contain. Only pieces are compared, so the rest of
// the wording can change without breaking the test.
struct BadCase {
    const char* text;
    const char* place;    // must appear in what()
    const char* problem;  // must appear in what()
};

TEST(SimBenchFiles, BadFilesNameFilePlaceAndProblem)
{
    // Syntax errors are placed by line, as in "bad.json:3:" for the comma on the third line.
    // Errors of content are placed by path: "tables.4[1]" is the second entry of table 4, where
    // 256 does not fit a byte. Keys are case-sensitive, so "canid" is an unknown key and not
    // another form of "canId".
    const BadCase cases[] = {
        {"{\n  \"ports\": [\n    { \"name\": \"a\", }\n  ]\n}", "bad.json:3:", "syntax error"},
        {"", "bad.json:1:", "syntax error"},
        {R"({"ports": [{"name": "a", "modules": [{"canid": 3}]}]})", "ports[0].modules[0].canid", "unknown key"},
        {R"({"ports": [{"modules": [{"canId": 300}]}]})", "ports[0].modules[0].canId", "out of range"},
        {R"({"ports": [{"speed": "fast"}]})", "ports[0].speed", "expected an integer"},
        {R"({"ports": [{"faults": [{"kind": "wobble"}]}]})", "ports[0].faults[0].kind", "unknown fault kind"},
        {R"({"ports": [{"faults": [{"ms": 3}]}]})", "ports[0].faults[0]", "needs \"kind\""},
        {R"({"ports": [{"faults": [{"kind": "delay", "command": "Z"}]}]})", "ports[0].faults[0].command", "not one of"},
        {R"({"ports": [{"modules": [{"canId": 1}, {"canId": 1}]}]})", "ports[0].modules[1].canId", "used twice"},
        {R"({"ports": []})", "at ports", "at least one port"},
        {R"({"name": "x"})", "top level", "needs \"ports\""},
        {R"({"ports": [{"wrongSpeed": "loud"}]})", "ports[0].wrongSpeed", "neither"},
        {R"({"ports": [{"modules": [{"canId": 1, "signature": "123456789012345678901"}]}]})", "ports[0].modules[0].signature",
         "longer than the 20 bytes"},
        {R"({"ports": [{"modules": [{"canId": 1, "tables": {"x": [1]}}]}]})", "ports[0].modules[0].tables.x", "table number"},
        {R"({"ports": [{"modules": [{"canId": 1, "tables": {"4": [1, 256]}}]}]})", "ports[0].modules[0].tables.4[1]", "out of range"},
        {R"([1, 2])", "top level", "expected an object"},
        // A number beyond a double is no syntax error to the JSON library:
        // it must still come out as a bench error with its place.
        {"1e400", "bad.json: at top level", "number 1e400 is beyond the range of a double"},
        {R"({"ports": [{"modules": [{"canId": 1}, {"canId": 2, "tables": {"3": [1, 1e400]}}]}]})",
         "at ports[0].modules[1].tables.3[1]", "number 1e400"},
        {R"({"ports": [{"speed": -1e999}]})", "at ports[0].speed", "number -1e999"},
        // Byte strings hold U+0000..U+00FF only.
        {R"({"ports": [{"q": "\u0141"}]})", "ports[0].q", "above \\u00ff"},
        {R"({"ports": [{"s": "ok \u0100"}]})", "ports[0].s", "above \\u00ff"},
        {R"({"ports": [{"f": "\u20ac"}]})", "ports[0].f", "above \\u00ff"},
        // Integers from 2^63 on must not wrap; the value is named as written.
        {R"({"ports": [{"faults": [{"kind": "silence", "times": 18446744073709551615}]}]})", "ports[0].faults[0].times",
         "value 18446744073709551615 is out of range -1..1000000"},
        {R"({"ports": [{"modules": [{"canId": 18446744073709551615}]}]})", "ports[0].modules[0].canId",
         "value 18446744073709551615 is out of range 0..255"},
        {R"({"ports": [{"modules": [{"canId": 9223372036854775808}]}]})", "ports[0].modules[0].canId",
         "value 9223372036854775808 is out of range"},
        {R"({"ports": [{"speed": 9223372036854775807}]})", "ports[0].speed", "value 9223372036854775807 is out of range"},
        // A NUL would end the name or path early for the C library.
        {R"({"ports": [{"name": "\u0000"}]})", "at ports[0].name", "a NUL character"},
        {R"({"ports": [{"name": "KB3\u0000x"}]})", "at ports[0].name", "a NUL character"},
        {R"({"ports": [{"link": "/tmp/sondex/KB3\u0000../../etc"}]})", "at ports[0].link", "a NUL character"},
        {R"({"name": "demo\u0000", "ports": [{}]})", "at name", "a NUL character"},
        // One link, one slave.
        {R"({"ports": [{"name": "a", "link": "/tmp/l"}, {"name": "b", "link": "/tmp/m"}, {"name": "c", "link": "/tmp/l"}]})",
         "at ports[2].link", "link \"/tmp/l\" is used twice"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Only BenchError is caught. An exception of another type, such as one from the JSON
        // library, leaves the test body and counts as a failure.
        try {
            sim::parse_bench(c.text, "bad.json");
            ADD_FAILURE() << "no error";
        } catch (const sim::BenchError& e) {
            const std::string what = e.what();
            // The message has to start with the file's name as it was passed to parse_bench().
            EXPECT_EQ(what.rfind("bad.json", 0), 0u) << what;
            EXPECT_NE(what.find(c.place), std::string::npos) << what;
            EXPECT_NE(what.find(c.problem), std::string::npos) << what;
        }
    }
}

// {"ports": [[[ ... 1e400 ... ]]]} with `arrays` brackets: nesting arrays + 1.
std::string nested(std::size_t arrays)
{
    // The object itself is the first level, so nested(63) is 64 levels deep and nested(64) is 65.
    return "{\"ports\": " + std::string(arrays, '[') + "1e400" + std::string(arrays, ']') + "}";
}

TEST(SimBenchFiles, NestingBeyondSixtyFourLevelsIsRefusedQuickly)
{
    // Up to 64 levels the file is read and its one fault found with its place.
    try {
        // Exactly at the limit: the error must be the number's, which shows that the parser got
        // through to the innermost array.
        sim::parse_bench(nested(63), "deep.json");
        ADD_FAILURE() << "no error";
    } catch (const sim::BenchError& e) {
        std::string place = "deep.json: at ports";
        // One "[0]" for each of the 63 arrays, as the number is the first entry of the innermost
        // one.
        for (int i = 0; i < 63; ++i)
            place += "[0]";
        EXPECT_EQ(std::string(e.what()), place + ": number 1e400 is beyond the range of a double");
    }
    // Beyond, the depth is named at the bracket that goes too deep, in time
    // linear in the file: 300000 levels once took seconds.
    struct {
        // The text before the arrays is 10 characters long, so the array bracket number k stands
        // in column 10 + k. The 64th opens level 65, in column 74, whatever the full depth is. The
        // depth in the message is the full one: 300000 arrays and the object make 300001.
        std::size_t arrays;
        const char* message;
    } cases[] = {
        {64, "deep.json:1:74: nested 65 levels deep, more than the 64 a bench file may have"},
        {300000, "deep.json:1:74: nested 300001 levels deep, more than the 64 a bench file may have"},
        {2000000, "deep.json:1:74: nested 2000001 levels deep, more than the 64 a bench file may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arrays);
        // Built before the clock starts, so that only the parsing is timed.
        const std::string text = nested(c.arrays);
        const auto t0 = std::chrono::steady_clock::now();
        try {
            sim::parse_bench(text, "deep.json");
            ADD_FAILURE() << "no error";
        } catch (const sim::BenchError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // The limit holds for two million levels as well, so work that grows with the square of
        // the depth would show here.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    }
    // Brackets inside strings are text, not nesting.
    const sim::BenchConfig cfg =
        sim::parse_bench("{\"ports\": [{\"q\": \"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"}]}", "text.json");
    // 100 square brackets, one quote and 100 braces make 201. The quote is escaped in the file and
    // must not end the string, or the braces after it would count as nesting.
    EXPECT_EQ(cfg.ports.at(0).q->size(), 201u);
}

TEST(SimBenchFiles, MissingFileIsABenchError)
{
    try {
        sim::load_bench_file("/nonexistent/bench.json");
        ADD_FAILURE() << "no error";
    } catch (const sim::BenchError& e) {
        // The path is part of the message, so whoever reads it knows which file was meant.
        EXPECT_NE(std::string(e.what()).find("/nonexistent/bench.json"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("cannot open"), std::string::npos);
    }
}

TEST(SimBenchFiles, BytesUpToFFLoadAsOneByteEach)
{
    const sim::BenchConfig cfg =
        sim::parse_bench(R"({"ports": [{"q": "A\u0080\u00c1\u00ff", "s": "\u0000x"}]})", "edge.json");
    // Four characters give four bytes: those from U+0080 to U+00FF are not stored as UTF-8 pairs.
    EXPECT_EQ(*cfg.ports.at(0).q, std::string("A\x80\xC1\xFF"));
    // The length is given because a string made from the bare literal would end at its leading NUL
    // and be empty.
    EXPECT_EQ(*cfg.ports.at(0).s, std::string("\0x", 2));
}

TEST(SimBenchFiles, WhatIsNoBenchFileIsRefusedPlainly)
{
    // A writable array, since mkdtemp() replaces the six X in place with the name it chose.
    char dir_template[] = "/tmp/sim_benchfiles_XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string big = dir + "/big.json";
    {
        // Valid JSON as far as it goes, but 5 MiB long.
        std::ofstream f(big);
        // 5 << 20 is 5242880 bytes of filler, above the limit of 4194304. The stream is closed at
        // the end of this block, so the whole text is in the file before it is loaded.
        f << "{\"ports\": [{}], \"comment\": \"" << std::string(5u << 20, 'x') << "\"}";
    }
    const std::string fifo = dir + "/fifo.json";
    // Opening a FIFO for reading normally waits for a writer, and here none ever comes. The loader
    // has to refuse it without such a wait, or this test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct {
        std::string path;
        const char* problem;
    } cases[] = {
        {dir, "cannot read the bench file: it is a directory"},
        {big, "larger than 4 MiB"},
        {"/dev/zero", "cannot read the bench file: it is not a regular file (a device)"},
        {fifo, "cannot read the bench file: it is not a regular file (a FIFO)"},  // once waited for ever
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            sim::load_bench_file(c.path);
            ADD_FAILURE() << "no error";
        } catch (const sim::BenchError& e) {
            const std::string what = e.what();
            // The full path, a colon and a space come first, for a directory, a device and a FIFO
            // as for a plain file.
            EXPECT_EQ(what.rfind(c.path + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.problem), std::string::npos) << what;
        }
    }
    ::unlink(big.c_str());
    ::unlink(fifo.c_str());
    ::rmdir(dir.c_str());
}

TEST(SimBenchFiles, QuotedTextHasNoControlCharactersAndAtMost200)
{
    // The limit of 200 includes the three dots, so a longer text keeps at most 197 characters. The
    // escape after 196 letters takes four more and would end at 200, past that mark, so it is left
    // out whole and the result is 199 long. The limit applies to the escaped text: 199 characters
    // of input can still be cut.
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"KB3", "KB3"},
        {"", ""},
        {"a\x1b[2J", "a\\x1B[2J"},
        {"line\nnext\r\tend", "line\\nnext\\r\\tend"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"c1 \xC2\x9B" "31m", "c1 \\u009B31m"},           // CSI as one C1 character
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},  // text beyond ASCII stays
        {"bad \xFF\xC3", "bad \\xFF\\xC3"},                 // bytes that are not UTF-8
        {std::string(200, 'k'), std::string(200, 'k')},
        {std::string(201, 'k'), std::string(197, 'k') + "..."},
        {std::string(200000, 'k'), std::string(197, 'k') + "..."},
        // An escape is never cut in half; characters count, not bytes.
        {std::string(196, 'k') + "\x1b" + "zz", std::string(196, 'k') + "..."},
        {std::string(250, '\x1b'), "\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(sim::quote_text(c.text), c.quoted);
    }
    // 300 characters of three bytes each. A limit in bytes would cut after 65 of them and could
    // split one; counted as characters, 197 stay, which are 591 bytes.
    std::string euros;
    for (int i = 0; i < 300; ++i)
        euros += "\xE2\x82\xAC";
    std::string cut;
    for (int i = 0; i < 197; ++i)
        cut += "\xE2\x82\xAC";
    EXPECT_EQ(sim::quote_text(euros), cut + "...");
}

// What a message quotes of the file: its names and keys, escaped and cut.
TEST(SimBenchFiles, MessagesQuoteBenchTextEscapedAndCut)
{
    // Far beyond the limit, and quoted twice in its message: once in the place and once in the
    // problem.
    const std::string longKey(100000, 'k');
    const struct {
        std::string text;
        // Only the beginning of the expected message. The last case gives just the file and line,
        // so the words that follow are left open there.
        std::string message;
    } cases[] = {
        {R"({"ports": [{"name": "a\u001b]0;owned\u0007"}, {"name": "a\u001b]0;owned\u0007"}]})",
         "b.json: at ports[1].name: port name \"a\\x1B]0;owned\\x07\" is used twice"},
        {R"({"ports": [{"na\nme": 1}]})", "b.json: at ports[0].na\\nme: unknown key \"na\\nme\""},
        {R"({"ports": [{"faults": [{"kind": "\u009b2J"}]}]})", "b.json: at ports[0].faults[0].kind: unknown fault kind \"\\u009B2J\""},
        {"{\"ports\": [{\"" + longKey + "\": 1}]}",
         "b.json: at ports[0]." + std::string(197, 'k') + "...: unknown key \"" + std::string(197, 'k') + "...\""},
        {R"({"ports": [{"link": "/tmp/a\u001b", "name": "x"}, {"link": "/tmp/a\u001b"}]})",
         "b.json: at ports[1].link: link \"/tmp/a\\x1B\" is used twice"},
        {"{\"ports\": [{\"q\": \"abc\"}], \"x\": " + std::string(5000, 't') + "}", "b.json:1:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 80));
        try {
            sim::parse_bench(c.text, "b.json");
            ADD_FAILURE() << "no error";
        } catch (const sim::BenchError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(c.message, 0), 0u) << what;
            // Two quoted texts of at most 200 characters leave room for the words around them. For
            // the last case this also shows that a run of 5000 letters is not copied into the
            // message.
            EXPECT_LT(what.size(), 700u) << what;
            for (char ch : what)
                EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << what;
        }
    }
}

TEST(SimBenchFiles, ABenchHasAtMost256Ports)
{
    // Gives "{}, {}" between the brackets for n = 2. An empty object is a full port description
    // here, and ports without a name are not refused as duplicates.
    auto bench_of = [](std::size_t n) {
        std::string text = "{\"ports\": [";
        for (std::size_t i = 0; i < n; ++i)
            text += i ? ", {}" : "{}";
        return text + "]}";
    };
    // The limit itself still loads; one port more is refused below.
    EXPECT_EQ(sim::parse_bench(bench_of(256), "many.json").ports.size(), 256u);
    try {
        sim::parse_bench(bench_of(257), "many.json");
        ADD_FAILURE() << "no error";
    } catch (const sim::BenchError& e) {
        EXPECT_EQ(std::string(e.what()), "many.json: at ports: 257 ports, more than the 256 a bench may have");
    }
    // A bench made in code is refused before it takes a pty.
    sim::BenchConfig config;
    // A config made in code has no file, so the message names the bench by this instead.
    config.name = "many";
    config.ports.resize(257);
    try {
        // The constructor has to check the count itself, because such a config never went through
        // parse_bench().
        sim::Bench bench(config);
        ADD_FAILURE() << "no error";
    } catch (const sim::BenchError& e) {
        EXPECT_EQ(std::string(e.what()), "bench many: 257 ports, more than the 256 a bench may have");
    }
}
