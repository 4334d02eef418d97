// Sondex without a display: on Linux, with neither DISPLAY nor
// WAYLAND_DISPLAY set and no Qt platform chosen (-platform, or
// QT_QPA_PLATFORM), Qt would abort while making the application object.
// Told before that, in one line.
#pragma once

#include <string>

// Whether a window has no display to open on (always false off Linux).
// Reads the environment.
bool display_missing(int argc, const char* const argv[]);

// The line to print on standard error and exit 1 with, or empty when the
// window may try to open. Reads the environment.
std::string missing_display_message(int argc, const char* const argv[]);
