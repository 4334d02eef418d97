// An address space limit at what the process has mapped, so that the system
// refuses every new thread's stack while small allocations on the calling
// thread still succeed. For child processes of tests only (not under the
// sanitizers, whose shadow memory does not go with such a limit).
#pragma once

// False (with errno) when the limit could not be set.
bool limit_address_space_to_mapped();
