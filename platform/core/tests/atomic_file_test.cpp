/*
 * Tests atomic replacement of files in a real folder made under /tmp for the running test and
 * removed afterwards. Two routes are exercised: writeFileAtomically, which takes the whole content
 * at once, and the platform::AtomicFile stream, which is written piecemeal and published by
 * commit(). The checks look at the target's bytes, at the links and permission bits around it, and
 * at the number of entries left in the folder, which exposes a forgotten temporary file. Link,
 * mode and size-limit cases run from a table whose entries prepare a folder, name the file to
 * write and inspect the result.
 */
#include "platform/core/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/file_size_limit.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened also reads as empty, so an empty result alone does not prove that
// the file exists.
std::vector<std::uint8_t> contentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string textOf(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = contentOf(path);
    return {bytes.begin(), bytes.end()};
}

unsigned modeOf(const fs::path& path) {
    struct stat st {};
    // The mask drops the file-type bits and keeps the permission, set-id and sticky bits. stat
    // follows links, so a link reports its target's mode; 0 stands for a failed stat.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777u : 0u;
}

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/partivona_atomic_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }
    // Counts direct children only, whatever their names, so a leftover temporary file raises the
    // count without the test knowing how it is called.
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
    // An empty payload is a valid write and must leave a zero-length file. The entry count below
    // confirms that the file is still there, which contentOf cannot tell.
    ASSERT_TRUE(platform::writeFileAtomically(path.string(), {}));
    EXPECT_TRUE(contentOf(path).empty());
    EXPECT_EQ(entries(), 1u);
}

// A failed write or rename keeps what was there and leaves no temporary file behind.
TEST_F(AtomicFile, FailureKeepsThePreviousContent) {
    const std::vector<std::uint8_t> bytes{4, 5};
    // The parent folder does not exist, and the write must not create it: the count of 1 at the
    // end is "dir" alone.
    EXPECT_FALSE(platform::writeFileAtomically((folder_ / "missing" / "a.bin").string(), bytes));
    const fs::path taken = folder_ / "dir";
    fs::create_directory(taken);
    fs::create_directory(taken / "inside");  // a folder that is not empty cannot be replaced by a file
    EXPECT_FALSE(platform::writeFileAtomically(taken.string(), bytes));
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    EXPECT_EQ(entries(), 1u);
}

// What is written through a link, over a file with its own mode, or beside a stale temporary file.
TEST_F(AtomicFile, ReplacesTheFinalTargetAndKeepsLinksModeAndStrangers) {
    constexpr rlim_t kNoLimit = 0;
    // One row of the table: prepare fills an empty folder, the write goes to the name in written,
    // and check examines what is left, whether the write was meant to succeed or not.
    struct Case {
        const char* label;
        std::function<void(const fs::path& folder)> prepare;
        const char* written;   // the name written to
        rlim_t sizeLimit;      // bytes this process may write to a file; kNoLimit for none
        bool expectSuccess;
        std::function<void(const fs::path& folder)> check;
    };
    // Declared before the table because the check lambdas capture it by reference.
    const std::string newText = "new content";
    const Case cases[] = {
        {"absolute link",
         [](const fs::path& d) {
             writeText(d / "real.ini", "old");
             fs::create_symlink(d / "real.ini", d / "link.ini");
         },
         "link.ini", kNoLimit, true,
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "link.ini"));
             EXPECT_EQ(textOf(d / "real.ini"), newText);
         }},
        {"relative links in a chain",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             writeText(d / "sub" / "real.ini", "old");
             // A relative target is resolved from the folder holding the link, not from the
             // process's current directory. Writing second.ini must pass through first.ini and end
             // at sub/real.ini.
             fs::create_symlink("sub/real.ini", d / "first.ini");
             fs::create_symlink("first.ini", d / "second.ini");
         },
         "second.ini", kNoLimit, true,
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "second.ini"));
             EXPECT_TRUE(fs::is_symlink(d / "first.ini"));
             EXPECT_EQ(textOf(d / "sub" / "real.ini"), newText);
             // A count of 1 shows that no temporary file stayed beside the real target, which lies
             // in another folder than the link written to.
             EXPECT_EQ(std::distance(fs::directory_iterator(d / "sub"), fs::directory_iterator{}), 1);
         }},
        {"dangling link",
         [](const fs::path& d) { fs::create_symlink("made.ini", d / "link.ini"); },
         "link.ini", kNoLimit, true,
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "link.ini"));
             EXPECT_EQ(textOf(d / "made.ini"), newText);
         }},
        {"loop of links",
         [](const fs::path& d) {
             // a.ini and b.ini point at each other, so there is no final target; the write has to
             // fail and leave both links.
             fs::create_symlink("b.ini", d / "a.ini");
             fs::create_symlink("a.ini", d / "b.ini");
         },
         "a.ini", kNoLimit, false,
         [](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "a.ini"));
             EXPECT_TRUE(fs::is_symlink(d / "b.ini"));
         }},
        {"private file",
         [](const fs::path& d) {
             writeText(d / "own.ini", "old");
             fs::permissions(d / "own.ini", fs::perms::owner_read | fs::perms::owner_write);
         },
         "own.ini", kNoLimit, true,
         [&](const fs::path& d) {
             // The new content must not widen access: the old file's 0600 carries over to its
             // replacement.
             EXPECT_EQ(modeOf(d / "own.ini"), 0600u);
             EXPECT_EQ(textOf(d / "own.ini"), newText);
         }},
        {"private file through a link",
         [](const fs::path& d) {
             writeText(d / "own.ini", "old");
             fs::permissions(d / "own.ini", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
             fs::create_symlink("own.ini", d / "link.ini");
         },
         "link.ini", kNoLimit, true,
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "link.ini"));
             // The mode has to come from the file behind the link, here 0640, and not from the
             // link itself.
             EXPECT_EQ(modeOf(d / "own.ini"), 0640u);
         }},
        {"stale temporary link to another file",
         [](const fs::path& d) {
             writeText(d / "a.ini", "old");
             writeText(d / "victim", "victim");
             // The planted name carries this process's own id, so it matches a temporary name
             // built from the target name and the pid. Following the link would overwrite victim,
             // and clearing it away would delete an entry the writer did not create; the checks
             // rule out both.
             fs::create_symlink(d / "victim", d / ("a.ini.tmp" + std::to_string(::getpid())));
         },
         "a.ini", kNoLimit, true,
         [&](const fs::path& d) {
             EXPECT_EQ(textOf(d / "a.ini"), newText);
             EXPECT_FALSE(fs::is_symlink(d / "a.ini"));
             EXPECT_EQ(textOf(d / "victim"), "victim");
             EXPECT_TRUE(fs::is_symlink(d / ("a.ini.tmp" + std::to_string(::getpid()))));
         }},
        {"write cut short by the file size limit",
         [](const fs::path& d) { writeText(d / "a.ini", "old"); },
         "a.ini", 4096, false,
         [](const fs::path& d) {
             EXPECT_EQ(textOf(d / "a.ini"), "old");
             // Only a.ini may remain, so the partly written temporary file has to be removed on
             // failure.
             EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator{}), 1);
         }},
    };
    // 65536 bytes, 16 times the 4096-byte limit, so the write is bound to be cut short.
    const std::string bigText(64 * 1024, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path folder = folder_ / "case";
        // All cases share one folder name, so it is wiped first to keep leftovers out of the next
        // case's entry counts.
        fs::remove_all(folder);
        fs::create_directory(folder);
        c.prepare(folder);
        const std::string& text = c.sizeLimit == kNoLimit ? newText : bigText;
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        bool written = false;
        {
            // The optional stays empty for cases without a limit. Its scope ends right after the
            // write, so the limit object is gone before the checks and the next case's setup.
            std::optional<platform::testing::FileSizeLimit> limit;
            if (c.sizeLimit != kNoLimit) limit.emplace(c.sizeLimit);
            written = platform::writeFileAtomically((folder / c.written).string(), bytes);
        }
        EXPECT_EQ(written, c.expectSuccess);
        c.check(folder);
    }
}

// The stream of a replacement takes positioned writes; nothing reaches the target before commit().
TEST_F(AtomicFile, StreamIsInvisibleUntilCommitted) {
    const fs::path path = folder_ / "a.wav";
    writeText(path, "old");
    {
        // The platform:: prefix is needed, since plain AtomicFile names the fixture here.
        platform::AtomicFile file(path.string());
        ASSERT_TRUE(file.ok());
        EXPECT_TRUE(file.write(std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
        EXPECT_EQ(textOf(path), "old");
    }
    // Leaving the block without commit() abandons the replacement: the old text stays and no
    // temporary file remains.
    EXPECT_EQ(textOf(path), "old");
    EXPECT_EQ(entries(), 1u);

    platform::AtomicFile file(path.string());
    ASSERT_TRUE(file.write(std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
    // Moves back to offset 1 of "abcd", so the X overwrites the b and the committed text is
    // "aXcd".
    ASSERT_EQ(std::fseek(file.file(), 1, SEEK_SET), 0);
    ASSERT_EQ(std::fputc('X', file.file()), 'X');
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(textOf(path), "aXcd");
    // A replacement can be committed once; a second call reports false and leaves the target
    // alone.
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
