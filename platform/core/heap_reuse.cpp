#include "platform/core/heap_reuse.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void KeepFreedHeapForReuse() {
#if defined(__GLIBC__)
    constexpr int kKeptAtTop = 256 * 1024 * 1024;
    // No block is mapped on its own: a page image of a 300-dpi page (35 MB at 32 bits a pixel) is above the
    // largest threshold glibc allows for that, and a mapped block goes back to the system when it is freed.
    // A request the heap cannot grow for is still mapped.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, kKeptAtTop);
#endif
}

}  // namespace platform
