#include "platform/core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace platform {

namespace {

constexpr int kMaxLinkHops = 40;        // as many links as the kernel follows in one path
constexpr int kMaxTempAttempts = 100;   // temporary names tried before giving up

// The file that path finally names: symbolic links followed (a relative link from its own folder), the
// last one possibly dangling. Empty for a loop of links or a link that cannot be read.
std::string finalTarget(std::string path) {
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec) return {};
        if (target.is_relative()) target = std::filesystem::path(path).parent_path() / target;
        path = target.string();
    }
    return {};
}

// The rename itself is only durable once the folder's entry is on disk; a failure here changes nothing
// the caller can act on, so it is not reported.
void syncFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

AtomicFile::AtomicFile(const std::string& path) : target_(finalTarget(path)) {
    if (target_.empty()) return;
    const std::string stem = target_ + ".tmp" + std::to_string(::getpid());
    int fd = -1;
    for (int attempt = 0; attempt < kMaxTempAttempts && fd < 0; ++attempt) {
        temp_ = attempt == 0 ? stem : stem + "." + std::to_string(attempt);
        fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        temp_.clear();
        return;
    }
    // The replacement keeps the permissions of the file it replaces.
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0) {
        ::close(fd);
        discard();
        return;
    }
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        discard();
    }
}

AtomicFile::~AtomicFile() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    discard();
}

void AtomicFile::discard() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool AtomicFile::write(std::span<const std::uint8_t> bytes) {
    return file_ && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size());
}

bool AtomicFile::commit() {
    if (!file_) return false;
    std::FILE* f = file_;
    file_ = nullptr;
    const bool written = std::fflush(f) == 0 && !std::ferror(f) && ::fsync(::fileno(f)) == 0;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp_.c_str(), target_.c_str()) != 0) {
        discard();
        return false;
    }
    temp_.clear();
    syncFolderOf(target_);
    return true;
}

bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    AtomicFile file(path);
    return file.write(bytes) && file.commit();
}

}  // namespace platform
