#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace fw {

// Flush-to-zero for the current thread while in scope; the previous mode comes back after.
class ScopedFlushToZero {
  public:
#if defined(__x86_64__) || defined(__i386__)
    ScopedFlushToZero() : saved_(_mm_getcsr()) {
        _mm_setcsr(saved_ | _MM_FLUSH_ZERO_ON);
    }
    ~ScopedFlushToZero() {
        _mm_setcsr(saved_);
    }

  private:
    unsigned int saved_;
#else
    ScopedFlushToZero() = default;
#endif
  public:
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;
};

}  // namespace fw
