// The heap setting of a program that works page after page, seen through glibc's own counts.
#include "platform/core/heap_reuse.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
// A 300-dpi page at 32 bits a pixel comes from the heap, not from a mapping of its own, and its memory is
// still the process's after it is freed, so the next page finds its buffers already touched.
TEST(HeapReuse, APageImageComesFromTheHeapAndStaysAfterItIsFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator serves malloc: glibc's heap holds nothing to count";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's allocator serves malloc: glibc's heap holds nothing to count";
#endif
#endif
    platform::KeepFreedHeapForReuse();
    constexpr std::size_t kPageBytes = std::size_t{2480} * 3508 * 4;
    void* block = std::malloc(kPageBytes);
    ASSERT_NE(block, nullptr);
    static_cast<volatile char*>(block)[kPageBytes - 1] = 1;  // the block is used, so it is not left out
    EXPECT_EQ(mallinfo2().hblks, 0u);  // no mapped block
    std::free(block);
    EXPECT_GE(mallinfo2().arena, kPageBytes);
}
#endif

}  // namespace
