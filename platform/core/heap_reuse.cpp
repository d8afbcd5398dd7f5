#include "platform/core/heap_reuse.h"

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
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
#if defined(MADV_HUGEPAGE)
    // The first touch of a page's buffers costs one fault per 4 KB page, and on a virtual machine a fault is
    // dear: a 300-dpi page's grey levels alone are 2,100 of them. The heap grows once, by less than it keeps
    // at its top, so that freeing the block gives nothing back, and that range is advised for the system's
    // huge pages, which it then gives 2 MB at a time where it offers them on request. The grown range costs
    // nothing until it is touched.
    constexpr std::size_t kAdvised = std::size_t{192} * 1024 * 1024;
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    if (void* block = std::malloc(kAdvised)) {
        const auto start = reinterpret_cast<std::uintptr_t>(block);
        const auto begin = (start + kHugePage - 1) & ~(kHugePage - 1);
        const auto end = (start + kAdvised) & ~(kHugePage - 1);
        const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
        // Only a block the heap itself holds: one mapped because the heap could not grow is given back.
        if (begin < end && end <= top)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // no huge pages: no matter
        std::free(block);
    }
#endif
#endif
}

}  // namespace platform
