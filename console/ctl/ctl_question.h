// The one question sondexctl asks before it changes anything, on the
// terminal itself (/dev/tty; CONIN$ and CONOUT$ on Windows), never on
// standard output, which a script may be reading.
#pragma once

#include <functional>
#include <string>

namespace ctl {

enum class Answer { Yes, No, NoTerminal };

// Writes `question` (its lines, then " [y/N] ") to the terminal and reads
// one line. "y" or "yes", in any case, is Yes; anything else, or the end of
// input, is No; so is `stopped()` turning true while it waits (a Ctrl+C,
// whose handler lets the read go on). NoTerminal when the process has no
// terminal to ask on.
Answer ask_on_terminal(const std::string& question, const std::function<bool()>& stopped = {});

// Whether the answer line means yes.
bool answer_is_yes(const std::string& line);

}  // namespace ctl
