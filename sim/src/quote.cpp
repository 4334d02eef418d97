#include "sim/quote.h"

#include <cstdio>
#include <vector>

namespace sim {

namespace {

const char CUT_MARK[] = "...";
constexpr std::size_t CUT_MARK_CHARS = 3;

// Length of the UTF-8 sequence that starts at `i`, 0 when none does.
std::size_t utf8_length(const std::string& s, std::size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    return n;
}

std::string hex_escape(const char* form, unsigned value)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, form, value);
    return buf;
}

// One character of the text as it is shown: a printable one as it is, a
// control character or a stray byte escaped; `chars` is its width in
// characters.
struct Shown {
    std::string text;
    std::size_t chars;
};

Shown shown(const std::string& s, std::size_t i, std::size_t& used)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = utf8_length(s, i);
    used = n == 0 ? 1 : n;
    std::string text;
    if (n == 0)
        text = hex_escape("\\x%02X", c);
    else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0)
        text = hex_escape("\\u%04X", static_cast<unsigned char>(s[i + 1]));  // C1: U+0080..U+009F
    else if (n > 1)
        return {s.substr(i, n), 1};
    else if (c == '\n')
        text = "\\n";
    else if (c == '\r')
        text = "\\r";
    else if (c == '\t')
        text = "\\t";
    else if (c == '\\')
        text = "\\\\";
    else if (c < 0x20 || c == 0x7F)
        text = hex_escape("\\x%02X", c);
    else
        text = std::string(1, static_cast<char>(c));
    return {text, text.size()};
}

}  // namespace

std::string quote_text(const std::string& text)
{
    std::vector<Shown> pieces;
    std::size_t chars = 0;
    for (std::size_t i = 0, used = 0; i < text.size() && chars <= QUOTE_MAX_CHARS; i += used) {
        pieces.push_back(shown(text, i, used));
        chars += pieces.back().chars;
    }
    // Too long: whole pieces up to the room that the mark leaves.
    const bool cut = chars > QUOTE_MAX_CHARS;
    std::size_t room = cut ? QUOTE_MAX_CHARS - CUT_MARK_CHARS : QUOTE_MAX_CHARS;
    std::string out;
    for (const Shown& p : pieces) {
        if (p.chars > room)
            break;
        out += p.text;
        room -= p.chars;
    }
    return cut ? out + CUT_MARK : out;
}

}  // namespace sim
