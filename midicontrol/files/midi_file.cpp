/*
 * Loads a regular file into memory and answers questions about the chunk names in it. Open fills
 * the owned buffer and points the view at it; the searches and tests read the view alone, so they
 * work the same on bytes given to the constructor. An offset past the end yields a plain no.
 */
#include "midicontrol/files/midi_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

bool CMidiFile::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::vector<std::uint8_t> bytes;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            // A read interrupted by a signal is tried again; a return of 0 means the end of the
            // file.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);  // a file that shrank while it was read
    }
    ::close(fd);
    if (!ok) return false;
    owned_ = std::move(bytes);
    // The view is set after the move, on the new buffer; spans into a buffer from an earlier Open
    // end here.
    data_ = owned_;
    m_nHeaderOffset = 0;
    return true;
}

bool CMidiFile::FindHeader() {
    for (std::size_t at = 0; at < kHeaderSearchBytes; ++at) {
        if (HasId(at, "MThd")) {
            m_nHeaderOffset = at;
            return true;
        }
    }
    return false;
}

bool CMidiFile::IsChunkId(std::size_t offset) const {
    // The offset is compared first because the subtraction is unsigned and would wrap for an
    // offset past the end.
    if (offset > data_.size() || data_.size() - offset < 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t c = data_[offset + i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != ' ') return false;
    }
    return true;
}

bool CMidiFile::HasId(std::size_t offset, std::string_view id) const {
    return offset <= data_.size() && data_.size() - offset >= id.size() &&
           std::memcmp(data_.data() + offset, id.data(), id.size()) == 0;
}

std::optional<std::size_t> CMidiFile::Find(std::string_view id, std::size_t from) const {
    if (from >= data_.size()) return std::nullopt;
    const auto it = std::search(data_.begin() + static_cast<std::ptrdiff_t>(from), data_.end(), id.begin(), id.end());
    if (it == data_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - data_.begin());
}
