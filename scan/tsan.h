// Hand-overs that ThreadSanitizer cannot see because they happen inside Qt,
// which is not built with it (a QThread's end and QThread::wait()).
#pragma once

#if defined(__SANITIZE_THREAD__)
#define SONDEX_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SONDEX_TSAN 1
#endif
#endif

#ifdef SONDEX_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
inline void tsan_acquire(void* addr) { __tsan_acquire(addr); }
inline void tsan_release(void* addr) { __tsan_release(addr); }
#else
inline void tsan_acquire(void*) {}
inline void tsan_release(void*) {}
#endif
