// Starting a worker thread when the system may refuse one (a memory or
// process limit): QThread::start() then only warns, and the thread never
// runs nor signals finished(), so whoever waits for it must know.
#pragma once

#include <functional>

class QThread;

// The row text of a port whose probe got no thread.
extern const char THREAD_REFUSED_TEXT[];

// Starts `thread` (not started before); false when the system refused to
// create it, on Linux (Qt leaves it neither running nor finished) as on
// Windows (Qt marks it finished): a thread counts as started only while it
// runs or once it has run. Does not wait. A refused thread can be deleted
// at once.
bool start_thread(QThread& thread);

// For tests: while set, every start_thread() asks `refuse` first, and a
// true answer refuses the start as the system would. An empty function
// ends it. Set and used on one thread.
void set_thread_refusal(std::function<bool()> refuse);
