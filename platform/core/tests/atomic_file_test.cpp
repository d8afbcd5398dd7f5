#include "platform/core/atomic_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> contentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/partivona_atomic_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator{}));
    }

    fs::path folder_;
};

TEST_F(AtomicFile, WritesAndReplaces) {
    const fs::path path = folder_ / "a.bin";
    const std::vector<std::uint8_t> first{1, 2, 3}, second{9};
    ASSERT_TRUE(platform::writeFileAtomically(path.string(), first));
    EXPECT_EQ(contentOf(path), first);
    ASSERT_TRUE(platform::writeFileAtomically(path.string(), second));
    EXPECT_EQ(contentOf(path), second);
    ASSERT_TRUE(platform::writeFileAtomically(path.string(), {}));
    EXPECT_TRUE(contentOf(path).empty());
    EXPECT_EQ(entries(), 1u);
}

// A failed write or rename keeps what was there and leaves no temporary file behind.
TEST_F(AtomicFile, FailureKeepsThePreviousContent) {
    const std::vector<std::uint8_t> bytes{4, 5};
    EXPECT_FALSE(platform::writeFileAtomically((folder_ / "missing" / "a.bin").string(), bytes));
    const fs::path taken = folder_ / "dir";
    fs::create_directory(taken);
    fs::create_directory(taken / "inside");  // a folder that is not empty cannot be replaced by a file
    EXPECT_FALSE(platform::writeFileAtomically(taken.string(), bytes));
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
