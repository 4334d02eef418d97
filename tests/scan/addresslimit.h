// An address space limit at what the process has mapped, so that the system
// refuses every new thread's stack while small allocations on the calling
// thread still succeed. For child processes of tests only (not under the
// sanitizers, whose shadow memory does not go with such a limit).
#pragma once

#include <QStringList>

#include <string>
#include <vector>

class QProcess;

// False (with errno) when the limit could not be set.
bool limit_address_space_to_mapped();

// A process limit of none for the process's user, so that the system
// refuses every new thread (EAGAIN). Root is not held by it: false (EPERM)
// when the process runs as root, or with errno when the limit could not be
// set.
bool limit_threads_to_none();

// What starts a child under limit_threads_to_none(): as root, setpriv and
// its arguments that run it as the user nobody (65534); else nothing, as the
// limit holds for the test's own user.
std::vector<std::string> thread_limit_user_prefix();

// Starts `program` with `arguments` in `child`, as limit_threads_to_none()
// needs (through thread_limit_user_prefix()), without LeakSanitizer's check
// at exit, which needs a thread that the limit refuses.
void start_under_thread_limit(QProcess& child, const QString& program, const QStringList& arguments);
