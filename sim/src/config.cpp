// Bench files: JSON, read with nlohmann-json. Every problem is reported as a
// sim::BenchError naming the file, the place (line:column for syntax, a JSON
// path such as ports[0].modules[2].canId otherwise) and the problem.
#include "sim/bench.h"
#include "sim/quote.h"

#include "link/commands.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

using nlohmann::json;

// Bench files are a few kilobytes; anything beyond this is not one.
constexpr std::size_t BENCH_FILE_MAX_BYTES = std::size_t{4} << 20;
// The deepest a bench goes is eight levels (the file, ports, a port, its
// modules, a module, its faults, a fault, its bytes); deeper files are
// refused.
constexpr std::size_t BENCH_MAX_DEPTH = 64;

// ---- helper factories ------------------------------------------------------

Fault Fault::delay(int ms) { Fault f; f.kind = FaultKind::Delay; f.ms = ms; return f; }
Fault Fault::split(int pieces, int gap_ms) { Fault f; f.kind = FaultKind::Split; f.pieces = pieces; f.ms = gap_ms; return f; }
Fault Fault::trailing(int gap_ms, std::string bytes) { Fault f; f.kind = FaultKind::Trailing; f.ms = gap_ms; f.bytes = std::move(bytes); return f; }
Fault Fault::silence() { Fault f; f.kind = FaultKind::Silence; return f; }
Fault Fault::error_status(std::uint8_t status) { Fault f; f.kind = FaultKind::ErrorStatus; f.status = status; return f; }
Fault Fault::truncate(int count) { Fault f; f.kind = FaultKind::Truncate; f.count = count; return f; }
Fault Fault::extend(int count) { Fault f; f.kind = FaultKind::Extend; f.count = count; return f; }
Fault Fault::bad_crc() { Fault f; f.kind = FaultKind::BadCrc; return f; }
Fault Fault::stream(std::string bytes) { Fault f; f.kind = FaultKind::Stream; f.bytes = std::move(bytes); return f; }
Fault Fault::vanish(int after_ms, int count) { Fault f; f.kind = FaultKind::Vanish; f.ms = after_ms; f.count = count; return f; }

namespace {

struct KindName {
    FaultKind kind;
    const char* name;
};
constexpr KindName KIND_NAMES[] = {
    {FaultKind::Delay, "delay"},         {FaultKind::Split, "split"},       {FaultKind::Trailing, "trailing"},
    {FaultKind::Silence, "silence"},     {FaultKind::ErrorStatus, "error-status"},
    {FaultKind::Truncate, "truncate"},   {FaultKind::Extend, "extend"},     {FaultKind::BadCrc, "bad-crc"},
    {FaultKind::Stream, "stream"},       {FaultKind::Vanish, "vanish"},
};

std::vector<std::uint8_t> padded_text(const std::string& text, std::size_t size)
{
    std::vector<std::uint8_t> v(text.begin(), text.end());
    if (v.size() < size)
        v.resize(size, 0);
    return v;
}

}  // namespace

const char* fault_kind_name(FaultKind kind)
{
    for (const KindName& k : KIND_NAMES)
        if (k.kind == kind)
            return k.name;
    return "?";
}

Module make_module(std::uint8_t canId, const std::string& signature, const std::string& info)
{
    Module m;
    m.canId = canId;
    m.tables[TABLE_RESET] = {0x00};
    m.tables[TABLE_SETTINGS] = std::vector<std::uint8_t>(32, 0);
    m.tables[TABLE_SETTINGS][OFFSET_BAUD_CODE] = BAUD_CODE_115200;
    m.tables[TABLE_INFO] = padded_text(info, INFO_LENGTH);
    m.tables[TABLE_SIGNATURE] = padded_text(signature, SIGNATURE_LENGTH);
    m.tables[TABLE_I2C] = {0x00};
    return m;
}

// ---- parsing ---------------------------------------------------------------

namespace {

class Parser {
public:
    Parser(std::string source) : source_(std::move(source)) {}

    [[noreturn]] void fail(const std::string& path, const std::string& problem) const
    {
        throw BenchError(source_ + ": at " + (path.empty() ? std::string("top level") : path) + ": " + problem);
    }

    // Keys are bench text: quoted as messages quote it.
    static std::string key(const std::string& path, const std::string& k)
    {
        return path.empty() ? quote_text(k) : path + "." + quote_text(k);
    }
    static std::string index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

    static std::string type_name(const json& j)
    {
        if (j.is_number_integer())
            return "an integer";
        if (j.is_number())
            return "a number";
        if (j.is_string())
            return "a string";
        if (j.is_boolean())
            return "true/false";
        if (j.is_array())
            return "an array";
        if (j.is_object())
            return "an object";
        return "null";
    }

    // Refuses keys that are not in `allowed`: a misspelt key would otherwise
    // be ignored silently and the bench would not be what its author meant.
    void only_keys(const json& obj, const std::string& path, std::initializer_list<const char*> allowed) const
    {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool ok = false;
            for (const char* a : allowed)
                ok = ok || it.key() == a;
            if (!ok) {
                std::string list;
                for (const char* a : allowed)
                    list += std::string(list.empty() ? "" : ", ") + a;
                fail(key(path, it.key()), "unknown key \"" + quote_text(it.key()) + "\" (known here: " + list + ")");
            }
        }
    }

    void need_object(const json& j, const std::string& path) const
    {
        if (!j.is_object())
            fail(path, "expected an object, found " + type_name(j));
    }

    long long integer(const json& j, const std::string& path, long long lo, long long hi) const
    {
        if (!j.is_number_integer())
            fail(path, "expected an integer, found " + type_name(j));
        // From 2^63 on the library keeps the number unsigned; as a long long
        // it would wrap (18446744073709551615 to -1). The message names the
        // number as the file writes it.
        const bool beyond = j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(LLONG_MAX);
        const long long v = beyond ? 0 : j.get<long long>();
        if (beyond || v < lo || v > hi)
            fail(path, "value " + j.dump() + " is out of range " + std::to_string(lo) + ".." + std::to_string(hi));
        return v;
    }

    std::string string(const json& j, const std::string& path) const
    {
        if (!j.is_string())
            fail(path, "expected a string, found " + type_name(j));
        return j.get<std::string>();
    }

    // A name or a path: the C library would end it at a NUL, so that
    // "a\u0000b" would quietly become "a" (and "\u0000" pass as non-empty).
    std::string name_text(const json& j, const std::string& path) const
    {
        std::string s = string(j, path);
        if (s.find('\0') != std::string::npos)
            fail(path, "a NUL character (\\u0000) in a name or path");
        return s;
    }

    bool boolean(const json& j, const std::string& path) const
    {
        if (!j.is_boolean())
            fail(path, "expected true or false, found " + type_name(j));
        return j.get<bool>();
    }

    // Bytes: a string (its characters, "\u00ff" for byte 0xFF: code points
    // up to 255 only) or an array of integers 0..255.
    std::vector<std::uint8_t> bytes(const json& j, const std::string& path) const
    {
        std::vector<std::uint8_t> out;
        if (j.is_array()) {
            for (std::size_t i = 0; i < j.size(); ++i)
                out.push_back(static_cast<std::uint8_t>(integer(j[i], index(path, i), 0, 255)));
            return out;
        }
        if (!j.is_string())
            fail(path, "expected bytes (a string or an array of 0..255), found " + type_name(j));
        const std::string s = j.get<std::string>();
        // UTF-8 in the file; each code point is one byte and must be <= 255.
        for (std::size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 0x80) {
                out.push_back(c);
                ++i;
            } else if ((c == 0xC2 || c == 0xC3) && i + 1 < s.size()) {
                // The two lead bytes of U+0080..U+00FF; any other lead byte
                // is a character that does not fit one byte.
                const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
                out.push_back(static_cast<std::uint8_t>(cp));
                i += 2;
            } else {
                fail(path, "a character above \\u00ff in a byte string (use an array of numbers)");
            }
        }
        return out;
    }

    std::string byte_string(const json& j, const std::string& path) const
    {
        const std::vector<std::uint8_t> b = bytes(j, path);
        return std::string(b.begin(), b.end());
    }

    FaultRule fault_rule(const json& j, const std::string& path) const
    {
        need_object(j, path);
        only_keys(j, path, {"command", "canId", "table", "times", "kind", "ms", "pieces", "count", "status", "bytes", "comment"});
        FaultRule r;
        if (!j.contains("kind"))
            fail(path, "a fault needs \"kind\" (delay, split, trailing, silence, error-status, truncate, extend, bad-crc, stream, vanish)");
        const std::string kind = string(j["kind"], key(path, "kind"));
        bool found = false;
        for (const KindName& k : KIND_NAMES)
            if (kind == k.name) {
                r.fault.kind = k.kind;
                found = true;
            }
        if (!found)
            fail(key(path, "kind"), "unknown fault kind \"" + quote_text(kind) +
                                        "\" (known: delay, split, trailing, silence, error-status, truncate, extend, bad-crc, stream, vanish)");
        if (j.contains("command")) {
            const std::string c = string(j["command"], key(path, "command"));
            if (c.size() != 1 || std::string("QSFIrwxb").find(c[0]) == std::string::npos)
                fail(key(path, "command"), "\"" + quote_text(c) + "\" is not one of Q, S, F, I, r, w, x, b");
            r.command = c[0];
        }
        if (j.contains("canId"))
            r.canId = static_cast<int>(integer(j["canId"], key(path, "canId"), 0, 255));
        if (j.contains("table"))
            r.table = static_cast<int>(integer(j["table"], key(path, "table"), 0, 255));
        if (j.contains("times"))
            r.times = static_cast<int>(integer(j["times"], key(path, "times"), -1, 1000000));
        if (j.contains("ms"))
            r.fault.ms = static_cast<int>(integer(j["ms"], key(path, "ms"), 0, 3600000));
        if (j.contains("pieces"))
            r.fault.pieces = static_cast<int>(integer(j["pieces"], key(path, "pieces"), 1, 4096));
        if (j.contains("count"))
            r.fault.count = static_cast<int>(integer(j["count"], key(path, "count"), 0, 65535));
        if (j.contains("status"))
            r.fault.status = static_cast<std::uint8_t>(integer(j["status"], key(path, "status"), 0, 255));
        if (j.contains("bytes"))
            r.fault.bytes = byte_string(j["bytes"], key(path, "bytes"));
        else if (r.fault.kind == FaultKind::Trailing)
            r.fault.bytes = std::string("\xEE", 1);
        else if (r.fault.kind == FaultKind::Stream)
            r.fault.bytes = "U";
        if (r.fault.kind == FaultKind::Stream && r.fault.bytes.empty())
            fail(key(path, "bytes"), "a stream needs at least one byte");
        return r;
    }

    std::vector<FaultRule> faults(const json& j, const std::string& path) const
    {
        if (!j.is_array())
            fail(path, "expected an array of faults, found " + type_name(j));
        std::vector<FaultRule> out;
        for (std::size_t i = 0; i < j.size(); ++i)
            out.push_back(fault_rule(j[i], index(path, i)));
        return out;
    }

    Module module(const json& j, const std::string& path, unsigned port_speed) const
    {
        need_object(j, path);
        only_keys(j, path, {"canId", "signature", "info", "baudCode", "pressComp", "i2c", "tables", "burnStatus", "faults", "comment"});
        if (!j.contains("canId"))
            fail(path, "a module needs \"canId\"");
        const auto can = static_cast<std::uint8_t>(integer(j["canId"], key(path, "canId"), 0, 255));
        std::string sig, info;
        if (j.contains("signature")) {
            sig = byte_string(j["signature"], key(path, "signature"));
            if (sig.size() > SIGNATURE_LENGTH)
                fail(key(path, "signature"), "longer than the 20 bytes of table 15 (" + std::to_string(sig.size()) + " bytes)");
        }
        if (j.contains("info")) {
            info = byte_string(j["info"], key(path, "info"));
            if (info.size() > INFO_LENGTH)
                fail(key(path, "info"), "longer than the 60 bytes of table 14 (" + std::to_string(info.size()) + " bytes)");
        }
        Module m = make_module(can, sig, info);
        m.tables[TABLE_SETTINGS][OFFSET_BAUD_CODE] = port_speed == 500000 ? BAUD_CODE_500000 : BAUD_CODE_115200;
        if (j.contains("baudCode"))
            m.tables[TABLE_SETTINGS][OFFSET_BAUD_CODE] = static_cast<std::uint8_t>(integer(j["baudCode"], key(path, "baudCode"), 0, 255));
        if (j.contains("pressComp"))
            m.tables[TABLE_SETTINGS][OFFSET_PRESS_COMP] = static_cast<std::uint8_t>(integer(j["pressComp"], key(path, "pressComp"), 0, 255));
        if (j.contains("i2c"))
            m.tables[TABLE_I2C][0] = static_cast<std::uint8_t>(integer(j["i2c"], key(path, "i2c"), 0, 255));
        if (j.contains("tables")) {
            const json& t = j["tables"];
            const std::string tpath = key(path, "tables");
            need_object(t, tpath);
            for (auto it = t.begin(); it != t.end(); ++it) {
                const std::string tk = key(tpath, it.key());
                std::size_t used = 0;
                int number = -1;
                try {
                    number = std::stoi(it.key(), &used);
                } catch (...) {
                    used = 0;
                }
                if (used != it.key().size() || number < 0 || number > 255)
                    fail(tk, "a table number must be 0..255, not \"" + quote_text(it.key()) + "\"");
                std::vector<std::uint8_t> content = bytes(it.value(), tk);
                // A table given in full replaces the default one, but never
                // comes out shorter than the usual size of its kind.
                std::vector<std::uint8_t>& dest = m.tables[number];
                if (content.size() < dest.size())
                    content.resize(dest.size(), 0);
                dest = std::move(content);
            }
        }
        if (j.contains("burnStatus"))
            m.burnStatus = static_cast<std::uint8_t>(integer(j["burnStatus"], key(path, "burnStatus"), 0, 255));
        if (j.contains("faults"))
            m.faults = faults(j["faults"], key(path, "faults"));
        return m;
    }

    Port port(const json& j, const std::string& path, std::size_t number) const
    {
        need_object(j, path);
        only_keys(j, path, {"name", "link", "manufacturer", "description", "attached", "framed", "speed", "wrongSpeed", "echo",
                            "q", "s", "f", "id", "modules", "faults", "comment"});
        Port p;
        p.name = j.contains("name") ? name_text(j["name"], key(path, "name")) : "port" + std::to_string(number);
        if (p.name.empty())
            fail(key(path, "name"), "empty port name");
        if (j.contains("link"))
            p.link = name_text(j["link"], key(path, "link"));
        if (j.contains("manufacturer"))
            p.manufacturer = string(j["manufacturer"], key(path, "manufacturer"));
        if (j.contains("description"))
            p.description = string(j["description"], key(path, "description"));
        if (j.contains("attached"))
            p.attached = boolean(j["attached"], key(path, "attached"));
        if (j.contains("framed"))
            p.framed = boolean(j["framed"], key(path, "framed"));
        if (j.contains("speed"))
            p.speed = static_cast<unsigned>(integer(j["speed"], key(path, "speed"), 0, 100000000));
        if (j.contains("wrongSpeed")) {
            const std::string w = string(j["wrongSpeed"], key(path, "wrongSpeed"));
            if (w == "garbage")
                p.wrongSpeed = WrongSpeed::Garbage;
            else if (w == "silent")
                p.wrongSpeed = WrongSpeed::Silent;
            else
                fail(key(path, "wrongSpeed"), "\"" + quote_text(w) + "\" is neither \"garbage\" nor \"silent\"");
        }
        if (j.contains("echo"))
            p.echo = boolean(j["echo"], key(path, "echo"));
        if (j.contains("q"))
            p.q = byte_string(j["q"], key(path, "q"));
        if (j.contains("s"))
            p.s = byte_string(j["s"], key(path, "s"));
        if (j.contains("f"))
            p.f = byte_string(j["f"], key(path, "f"));
        if (j.contains("id"))
            p.id = static_cast<std::uint8_t>(integer(j["id"], key(path, "id"), 0, 255));
        if (j.contains("modules")) {
            const json& ms = j["modules"];
            const std::string mpath = key(path, "modules");
            if (!ms.is_array())
                fail(mpath, "expected an array of modules, found " + type_name(ms));
            std::set<int> ids;
            for (std::size_t i = 0; i < ms.size(); ++i) {
                Module m = module(ms[i], index(mpath, i), p.speed);
                if (!ids.insert(m.canId).second)
                    fail(key(index(mpath, i), "canId"), "CAN ID " + std::to_string(m.canId) + " is used twice on this port");
                p.modules.push_back(std::move(m));
            }
        }
        if (j.contains("faults"))
            p.faults = faults(j["faults"], key(path, "faults"));
        return p;
    }

    BenchConfig bench(const json& j) const
    {
        need_object(j, "");
        only_keys(j, "", {"name", "ports", "comment"});
        BenchConfig b;
        if (j.contains("name"))
            b.name = name_text(j["name"], "name");
        if (!j.contains("ports"))
            fail("", "a bench needs \"ports\" (an array of ports)");
        const json& ps = j["ports"];
        if (!ps.is_array())
            fail("ports", "expected an array of ports, found " + type_name(ps));
        if (ps.empty())
            fail("ports", "a bench needs at least one port");
        if (ps.size() > BENCH_MAX_PORTS)
            fail("ports", std::to_string(ps.size()) + " ports, more than the " + std::to_string(BENCH_MAX_PORTS) +
                              " a bench may have");
        std::set<std::string> names, links;
        for (std::size_t i = 0; i < ps.size(); ++i) {
            Port p = port(ps[i], index("ports", i), i);
            if (!names.insert(p.name).second)
                fail(key(index("ports", i), "name"), "port name \"" + quote_text(p.name) + "\" is used twice");
            // One link points to one slave: the second port would take it
            // over while both listed it as theirs.
            if (!p.link.empty() && !links.insert(p.link).second)
                fail(key(index("ports", i), "link"), "link \"" + quote_text(p.link) + "\" is used twice");
            b.ports.push_back(std::move(p));
        }
        return b;
    }

private:
    std::string source_;
};

// Line and column (from 1) of a byte offset.
std::string line_column(const std::string& text, std::size_t byte)
{
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

// How deep the arrays and objects of a JSON text nest, and where the first
// one past BENCH_MAX_DEPTH opens (npos if none), found in one pass over the
// text without parsing it.
struct Nesting {
    std::size_t depth = 0;
    std::size_t first_too_deep = std::string::npos;
};

Nesting nesting_of(const std::string& text)
{
    Nesting n;
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > n.depth)
                n.depth = depth;
            if (depth == BENCH_MAX_DEPTH + 1 && n.first_too_deep == std::string::npos)
                n.first_too_deep = i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return n;
}

// Follows the place in the document while it is parsed, to name where an
// error happened that the library reports without a place: a number beyond
// the range of a double (1e400) is not a syntax error, and its exception
// carries no position.
class PathTracker : public nlohmann::json_sax<json> {
public:
    std::string failed_path;
    std::string failed_token;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t& k) override
    {
        levels_.back().key = k;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string& last_token, const json::exception&) override
    {
        failed_path = path();
        failed_token = last_token;
        return false;
    }

private:
    struct Level {
        bool array;
        std::size_t index = 0;  // arrays: the element being read
        std::string key;        // objects: the key being read
    };
    std::vector<Level> levels_;

    bool value()
    {
        if (!levels_.empty() && levels_.back().array)
            ++levels_.back().index;
        return true;
    }
    bool open(bool array)
    {
        levels_.push_back({array, 0, {}});
        return true;
    }
    bool close()
    {
        levels_.pop_back();
        return value();
    }
    // Appends level by level: linear in the length of the path.
    std::string path() const
    {
        std::string p;
        for (const Level& l : levels_) {
            if (l.array) {
                p += '[';
                p += std::to_string(l.index);
                p += ']';
            } else {
                if (!p.empty())
                    p += '.';
                p += quote_text(l.key);
            }
        }
        return p;
    }
};

}  // namespace

BenchConfig parse_bench(const std::string& text, const std::string& source_name)
{
    // Refused before the JSON library sees it: a file of millions of
    // brackets costs it time and memory, and no bench needs it.
    const Nesting nesting = nesting_of(text);
    if (nesting.first_too_deep != std::string::npos)
        throw BenchError(source_name + ":" + line_column(text, nesting.first_too_deep) + ": nested " +
                         std::to_string(nesting.depth) + " levels deep, more than the " + std::to_string(BENCH_MAX_DEPTH) +
                         " a bench file may have");
    json j;
    try {
        j = json::parse(text);
    } catch (const json::parse_error& e) {
        // nlohmann's message reads "[json.exception.parse_error.101] parse
        // error at line 3, column 5: syntax error while parsing ..."; keep
        // its explanation and give the place in the usual file:line:col form.
        std::string what = e.what();
        const std::size_t colon = what.find(": ");
        std::string problem = colon == std::string::npos ? what : what.substr(colon + 2);
        // "...; last read: 'TOKEN'": the token is the file's text.
        const std::string lastRead = "last read: '";
        const std::size_t token = problem.find(lastRead);
        if (token != std::string::npos && problem.size() > token + lastRead.size() && problem.back() == '\'') {
            const std::size_t from = token + lastRead.size();
            problem = problem.substr(0, from) + quote_text(problem.substr(from, problem.size() - 1 - from)) + "'";
        }
        // e.byte is the 1-based index of the last byte read.
        const std::size_t at = e.byte > 0 ? e.byte - 1 : 0;
        throw BenchError(source_name + ":" + line_column(text, at) + ": JSON syntax error: " + problem);
    } catch (const json::exception& e) {
        // Not a syntax error (out_of_range 406: a number beyond a double);
        // parse again to learn where it is.
        PathTracker tracker;
        json::sax_parse(text, &tracker);
        const std::string at = tracker.failed_path.empty() ? std::string("top level") : tracker.failed_path;
        const std::string problem = tracker.failed_token.empty()
                                        ? std::string(e.what())
                                        : "number " + quote_text(tracker.failed_token) + " is beyond the range of a double";
        throw BenchError(source_name + ": at " + at + ": " + problem);
    }
    BenchConfig b = Parser(source_name).bench(j);
    if (b.name.empty()) {
        // The file's base name without .json.
        std::string base = source_name;
        const std::size_t slash = base.find_last_of('/');
        if (slash != std::string::npos)
            base = base.substr(slash + 1);
        if (base.size() > 5 && base.compare(base.size() - 5, 5, ".json") == 0)
            base.resize(base.size() - 5);
        b.name = base;
    }
    return b;
}

namespace {

// Why a file of this kind is no bench file to read, or "" for a regular
// file. A FIFO would block the reader for ever, a device could be a
// serial port that opening alone resets.
std::string not_a_file(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return "";
    if (S_ISDIR(st.st_mode))
        return "it is a directory";
    if (S_ISFIFO(st.st_mode))
        return "it is not a regular file (a FIFO)";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "it is not a regular file (a device)";
    if (S_ISSOCK(st.st_mode))
        return "it is not a regular file (a socket)";
    return "it is not a regular file";
}

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

}  // namespace

BenchConfig load_bench_file(const std::string& path)
{
    const std::string cannot_read = path + ": cannot read the bench file: ";
    // Judged before it is opened, so that a device is not even opened; then
    // once more on what was opened (without blocking), in case the path
    // changed in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !not_a_file(st).empty())
        throw BenchError(cannot_read + not_a_file(st));
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw BenchError(path + ": cannot open the bench file: " + std::strerror(errno));
    const FdCloser closer{fd};
    if (::fstat(fd, &st) != 0)
        throw BenchError(cannot_read + std::strerror(errno));
    if (!not_a_file(st).empty())
        throw BenchError(cannot_read + not_a_file(st));

    // Read one byte past the limit at most: a huge file would otherwise
    // fill the memory.
    const std::string too_large = path + ": the bench file is larger than " + std::to_string(BENCH_FILE_MAX_BYTES >> 20) +
                                  " MiB; a bench is a few kilobytes";
    if (static_cast<std::uint64_t>(st.st_size) > BENCH_FILE_MAX_BYTES)
        throw BenchError(too_large);
    std::string text(BENCH_FILE_MAX_BYTES + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, &text[got], text.size() - got);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw BenchError(cannot_read + std::strerror(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    if (text.size() > BENCH_FILE_MAX_BYTES)
        throw BenchError(too_large);
    return parse_bench(text, path);
}

}  // namespace sim
