// A --port value as bytes from the command line, turned into the text that
// the serial port library opens. Qt encodes a port's path back with the
// locale's codec (UTF-8), so a path whose bytes are not valid in it would
// be opened as another, missing, file.
#pragma once

#include <QString>

#include <string>

// The argument as text when it converts back to the same bytes. Otherwise
// (Unix) the same file by another path: its canonical path when that one
// converts, else /proc/self/fd/N of a path-only descriptor kept open until
// the program ends. A file that is not there keeps its lossy text; its open
// then fails with the system's reason.
QString port_argument(const std::string& bytes);
