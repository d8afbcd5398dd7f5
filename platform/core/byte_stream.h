// Binary records, read and written field by field: little-endian, except the fields named ...be
// (big-endian, as in MIDI files).
//
// ByteReader never reads past its buffer: a read that does not fit sets the sticky failed()
// flag, returns 0 (or leaves the destination zero-filled) and consumes nothing, so callers may
// read a whole record and check failed() once. A count taken from the data must be checked
// against remaining() before anything is allocated for it.
//
// ByteWriter appends to a growing buffer and can patch a field it wrote earlier (a length
// known only after the data that follows it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
    ByteReader(const void* data, std::size_t size)
        : data_(static_cast<const std::uint8_t*>(data), size) {}

    std::uint8_t u8() { return take(1) ? data_[pos_++] : 0; }
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16();
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint64_t u64();
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    std::uint16_t u16be();
    std::uint32_t u32be();
    double f64();
    float f32();

    // Copies n bytes into dst; on failure dst is zero-filled.
    bool bytes(void* dst, std::size_t n);
    // n bytes as a string of raw bytes (code-page text stays as it is); empty on failure.
    std::string fixedString(std::size_t n);
    // A fixed field of n bytes cut at its first NUL.
    std::string fixedCString(std::size_t n);
    // A view of the next n bytes, consumed; empty on failure.
    std::span<const std::uint8_t> view(std::size_t n);
    bool skip(std::size_t n);
    // Moves to an absolute offset (at most size()).
    bool seek(std::size_t offset);

    std::size_t position() const { return pos_; }
    std::size_t size() const { return data_.size(); }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ == data_.size(); }
    bool failed() const { return failed_; }
    bool ok() const { return !failed_; }
    // Marks the read as failed (a value the caller found invalid).
    void fail() { failed_ = true; }
    std::span<const std::uint8_t> data() const { return data_; }

private:
    bool take(std::size_t n) {
        if (failed_ || n > remaining()) {
            failed_ = true;
            return false;
        }
        return true;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

class ByteWriter {
public:
    void u8(std::uint8_t v) { buffer_.push_back(v); }
    void i8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
    void u16(std::uint16_t v);
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v);
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u64(std::uint64_t v);
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void u16be(std::uint16_t v);
    void u32be(std::uint32_t v);
    void f64(double v);
    void f32(float v);
    void bytes(const void* src, std::size_t n);
    void bytes(std::span<const std::uint8_t> src) { bytes(src.data(), src.size()); }
    // Writes s into a field of exactly n bytes: cut when longer, zero-filled when shorter.
    void fixedString(std::string_view s, std::size_t n);
    void zeros(std::size_t n) { buffer_.insert(buffer_.end(), n, 0); }

    // Overwrites a field written earlier at offset; returns false when it lies outside the buffer.
    bool patchU8(std::size_t offset, std::uint8_t v);
    bool patchU16(std::size_t offset, std::uint16_t v);
    bool patchU32(std::size_t offset, std::uint32_t v);
    bool patchI32(std::size_t offset, std::int32_t v) { return patchU32(offset, static_cast<std::uint32_t>(v)); }
    bool patchU16be(std::size_t offset, std::uint16_t v);
    bool patchU32be(std::size_t offset, std::uint32_t v);

    std::size_t size() const { return buffer_.size(); }
    const std::vector<std::uint8_t>& buffer() const { return buffer_; }
    std::vector<std::uint8_t> take() { return std::move(buffer_); }
    void clear() { buffer_.clear(); }

private:
    std::vector<std::uint8_t> buffer_;
};

}  // namespace platform
