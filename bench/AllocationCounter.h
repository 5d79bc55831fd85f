#pragma once

// Counts the allocations a benchmark makes, and the bytes they hold at most. Include it in
// exactly one file of a benchmark program: it replaces the global operator new and delete for
// that program.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<long> allocations{0};
// The bytes held by what operator new gave, now and at most since `resetPeakBytes`.
inline std::atomic<long> liveBytes{0};
inline std::atomic<long> peakBytes{0};
inline void resetPeakBytes() {
    peakBytes.store(liveBytes.load());
}
inline void noteAllocated(void* p) {
    const long now = liveBytes.fetch_add(static_cast<long>(::malloc_usable_size(p))) +
                     static_cast<long>(::malloc_usable_size(p));
    long peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
inline void noteFreed(void* p) {
    if (p)
        liveBytes.fetch_sub(static_cast<long>(::malloc_usable_size(p)), std::memory_order_relaxed);
}
}  // namespace bench

// The replacements pair malloc with free; the compiler cannot see that and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) {
        bench::noteAllocated(p);
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    bench::noteFreed(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    bench::noteFreed(p);
    std::free(p);
}
