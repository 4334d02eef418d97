// The two options Sondex answers by itself, before any application object
// exists, so that they work without a display. Every other argument is left
// to Qt and the window opens as usual.
#pragma once

#include <string>

enum class StartRequest { Window, Help, Version };

// The first of "--help" (or "-h") and "--version" among the arguments
// decides; without either the window opens.
StartRequest start_request(int argc, const char* const argv[]);

// Whether "--sequential" is among the arguments: the window's scans then
// probe one port at a time, for a hub or driver that misbehaves under
// parallel opens.
bool sequential_requested(int argc, const char* const argv[]);

// Whether "--retry-500k" is among the arguments: the window's scans and its
// watch then retry every port that gives no answer or an unknown one at
// 500000 baud, not only FTDI adapters with an unknown answer.
bool retry_500k_requested(int argc, const char* const argv[]);

std::string help_text();
std::string version_text();

// Writes `text` to standard output. A Windows GUI program has no console of
// its own: it then writes to the console of the shell that started it.
void print_to_console(const std::string& text);
// Writes `text` to standard error, on Windows to the same console.
void print_error(const std::string& text);
