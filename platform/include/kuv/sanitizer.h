#pragma once
// Orderings that ThreadSanitizer cannot see because an uninstrumented library
// makes them (Qt's event queue locks inside QtCore): the thread that hands an
// object over marks it, the thread that receives it takes the mark, and the
// receiver's accesses are ordered after the sender's. Nothing in other builds.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace kuv {

inline void sanitizerHandOver(const void* object) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(object));
#else
    (void)object;
#endif
}

inline void sanitizerTakeOver(const void* object) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(object));
#else
    (void)object;
#endif
}

} // namespace kuv
