// Worker threads that their owner has let go of without waiting (a window
// that closes while a probe is held in an open by the system): they end by
// themselves, and are deleted here once they have.
#pragma once

class QThread;

// Takes `thread` (started, told to stop). It is deleted once it has ended,
// by the event loop of the calling thread (it looks every 100 ms while
// threads are left) or by wait_for_left_threads().
void leave_thread(QThread* thread);

// Waits up to `ms` for every thread left so far to end, deleting them;
// true when none is left. One that never ends stays (and is never deleted).
bool wait_for_left_threads(int ms);
