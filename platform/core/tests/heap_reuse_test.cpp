// The heap setting of a program that works page after page, seen through glibc's own counts.
#include "platform/core/heap_reuse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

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

// The flags the kernel lists for the mapping that holds address, or nullopt when none holds it.
std::optional<std::string> mappingFlags(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            inside = from <= at && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return std::nullopt;
}

// The grey levels of a 300-dpi page lie in memory advised for huge pages, so their first touch takes a
// fault per 2 MB where the system offers them on request, not one per 4 KB.
TEST(HeapReuse, APagesGreyLevelsLieInMemoryAdvisedForHugePages) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator serves malloc";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's allocator serves malloc";
#endif
#endif
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no huge pages in this kernel";
    platform::KeepFreedHeapForReuse();
    constexpr std::size_t kGreyBytes = std::size_t{2480} * 3508;
    void* block = std::malloc(kGreyBytes);
    ASSERT_NE(block, nullptr);
    const std::optional<std::string> flags = mappingFlags(static_cast<char*>(block) + kGreyBytes / 2);
    std::free(block);
    ASSERT_TRUE(flags.has_value());
    EXPECT_NE(flags->find(" hg"), std::string::npos) << *flags;
}
#endif

}  // namespace
