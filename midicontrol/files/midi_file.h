// The bytes of a Standard MIDI File, read whole from disk or taken from memory, and the chunk
// structure over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kHeaderSearchBytes = 512;  // "MThd" is looked for at offsets 0-511
inline constexpr std::size_t kChunkHeadBytes = 8;       // id and big-endian length
inline constexpr std::size_t kHeaderChunkBytes = 14;    // "MThd", length, format, tracks, division

class CMidiFile {
public:
    CMidiFile() = default;
    // Over bytes in memory; they must outlive the file object.
    explicit CMidiFile(std::span<const std::uint8_t> bytes) : data_(bytes) {}
    CMidiFile(const CMidiFile&) = delete;
    CMidiFile& operator=(const CMidiFile&) = delete;

    // Reads a regular file whole; false when it cannot be opened or read (nothing else is read:
    // no device, pipe or folder).
    bool Open(const std::string& path);
    std::span<const std::uint8_t> data() const { return data_; }
    std::size_t size() const { return data_.size(); }

    // Looks for "MThd" at offsets 0-511 and keeps the offset; false when there is none.
    bool FindHeader();
    std::size_t m_nHeaderOffset = 0;

    // Four bytes at offset that can name a chunk (ASCII letters, digits and spaces).
    bool IsChunkId(std::size_t offset) const;
    bool HasId(std::size_t offset, std::string_view id) const;
    // The first offset at or after `from` where `id` stands; nullopt when none.
    std::optional<std::size_t> Find(std::string_view id, std::size_t from) const;

private:
    std::vector<std::uint8_t> owned_;
    std::span<const std::uint8_t> data_;
};
