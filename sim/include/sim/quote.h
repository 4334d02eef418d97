// Bench text (names, keys, links) as messages quote it: control characters
// escaped, so that a name cannot move the cursor or clear the terminal that
// shows the message, and long text cut short.
#pragma once

#include <string>

namespace sim {

// The most characters of quoted text in a message.
constexpr std::size_t QUOTE_MAX_CHARS = 200;

// `text` with control characters (C0, DEL, C1) written as \n, \r, \t or
// \xHH (\u0080..\u009F for C1), a backslash as \\, bytes that are not UTF-8
// as \xHH; cut to QUOTE_MAX_CHARS characters, the last three "..." when cut.
std::string quote_text(const std::string& text);

}  // namespace sim
