// The bidirectional controls, which reorder what a terminal shows: the
// embeddings and overrides (U+202A..U+202E) and the isolates
// (U+2066..U+2069). The text and the JSON writers both escape them.
#pragma once

inline bool is_bidi_control(unsigned int c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
