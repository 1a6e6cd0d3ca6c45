#include "desk/core/heap_policy.hpp"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace desk {

void keep_large_buffers() {
    static std::atomic<bool> kept{false};
    if (kept.exchange(true)) {
        return;
    }
#if defined(__GLIBC__)
    // Fixed values turn glibc's own adjustment off, which would otherwise trim the heap again
    // after every freed piece.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
#endif
}

void release_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace desk
