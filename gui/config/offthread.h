// Runs a piece of blocking work (serial waits and pauses) on a worker thread
// of its own, while a local event loop on the GUI thread keeps the window
// painting and moving.
#pragma once

#include <functional>

// Returns once `work` has ended. `work` touches no widget; objects it needs
// (a QSerialPort) it makes itself, in its own thread. Events are handled
// meanwhile, so the caller keeps the window from starting other work.
void run_off_gui_thread(const std::function<void()>& work);
