// Runs a piece of blocking work (serial waits and pauses) on a worker thread
// of its own, while a local event loop on the GUI thread keeps the window
// painting and moving.
#pragma once

#include <functional>

// Returns once `work` has ended, true; or at once, false, when the system
// refused a thread for it (then `work` has not run). `work` touches no
// widget; objects it needs (a QSerialPort) it makes itself, in its own
// thread. Events are handled meanwhile, so the caller keeps the window from
// starting other work.
bool run_off_gui_thread(const std::function<void()>& work);
