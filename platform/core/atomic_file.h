// Replacing a file so that a crash or a failed write never leaves it empty or half written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace platform {

// A replacement of a file written under a temporary name beside it, put in place by commit().
//
// The file replaced is path's final target when path is a symbolic link (the link stays and names the new
// content), and the new file gets the mode of the file it replaces (a new file: 0666 less the umask). The
// temporary name is the target's + ".tmp<pid>", or while that is taken ".tmp<pid>.<n>" for n = 1, 2, ...:
// it is created exclusively, so a stale file or link of that name is neither reused nor written through.
// An uncommitted or failed replacement leaves the target as it was and removes its temporary file.
class AtomicFile {
public:
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // False when the temporary file could not be made (then commit() fails too).
    bool ok() const { return file_ != nullptr; }
    // The stream of the temporary file, for sequential and positioned writes; null unless ok().
    std::FILE* file() const { return file_; }
    // Appends bytes; false when they were not all written.
    bool write(std::span<const std::uint8_t> bytes);
    // Flushes the file to disk, closes it and renames it over the target (flushing the folder too). False
    // when any step, or an earlier write through file(), failed: the target keeps its previous content.
    bool commit();

private:
    void discard();

    std::string target_;  // the file replaced (symbolic links followed)
    std::string temp_;
    std::FILE* file_ = nullptr;
};

// Writes bytes through an AtomicFile. False when any step fails: path keeps its previous content and no
// temporary file is left.
bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace platform
