// The address space of the process under a limit (RLIMIT_AS, `ulimit -v`).
// glibc gives a thread that allocates while the other threads hold their
// arenas an arena of its own, up to eight a core, and each reserves 64 MiB
// that it never returns: 32 probe threads reserve 2 GiB. Under a limit the
// allocations that fail are then often inside GLib, which aborts. So each
// program caps the arenas first thing, and the probes at once follow what
// the limit leaves (probelimit.h).
#pragma once

// Address space one malloc arena reserves (glibc on 64-bit systems).
constexpr long long MALLOC_ARENA_BYTES = 64LL << 20;

// The most arenas (the main one included) when nothing limits the address
// space. The probes wait on their ports nearly all the time: a few arenas
// serve hundreds of them.
constexpr int MALLOC_ARENAS_MOST = 4;

// The soft limit on the address space in bytes; -1 for none.
long long address_space_limit();

// The address space the process has mapped now (VmSize) in bytes; -1 when
// the system does not tell.
long long mapped_bytes();

// The arenas to allow, the main one included, under a `limit` (-1: none)
// with `mapped` bytes mapped (-1: unknown): MALLOC_ARENAS_MOST without a
// limit, else one more than the main arena for each four arenas' worth of
// room (making one maps twice its size for a moment), at most that many.
int malloc_arena_cap(long long limit, long long mapped);

// Caps glibc's malloc arenas by malloc_arena_cap() for this process's limit
// and mapping. Call it first in main(), before any thread starts: glibc
// fixes the number when a second thread first allocates. Nothing where the
// C library is not glibc.
void cap_malloc_arenas();

// The cap that cap_malloc_arenas() set: 0 when it was not called or had
// nothing to cap.
int malloc_arenas_capped();
