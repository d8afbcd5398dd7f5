/*
 * Turns integers, floating-point values, strings and raw blocks into bytes and back. Each read
 * first asks take() whether the bytes are there and moves pos_ only after that succeeds, while
 * writes append to buffer_ and patches change bytes already in it. Multi-byte values are built and
 * split with shifts, so the result does not depend on the host's byte order. Floating-point values
 * travel as the integer with the same bits.
 */
#include "platform/core/byte_stream.h"

#include <bit>
#include <cstring>

namespace platform {

std::uint16_t ByteReader::u16() {
    if (!take(2)) return 0;
    const std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

std::uint32_t ByteReader::u32() {
    if (!take(4)) return 0;
    std::uint32_t v = 0;
    // Starts at the last byte, which is the most significant: 78 56 34 12 becomes 0x12345678.
    for (int i = 3; i >= 0; --i) v = (v << 8) | data_[pos_ + static_cast<std::size_t>(i)];
    pos_ += 4;
    return v;
}

std::uint64_t ByteReader::u64() {
    if (!take(8)) return 0;
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | data_[pos_ + static_cast<std::size_t>(i)];
    pos_ += 8;
    return v;
}

std::uint16_t ByteReader::u16be() {
    if (!take(2)) return 0;
    const std::uint16_t v = static_cast<std::uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return v;
}

std::uint32_t ByteReader::u32be() {
    if (!take(4)) return 0;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | data_[pos_ + i];
    pos_ += 4;
    return v;
}

// A failed read gives zero bits, hence 0.0.
double ByteReader::f64() { return std::bit_cast<double>(u64()); }

float ByteReader::f32() { return std::bit_cast<float>(u32()); }

bool ByteReader::bytes(void* dst, std::size_t n) {
    if (!take(n)) {
        // dst may be null: the read then fails without touching it.
        if (dst && n) std::memset(dst, 0, n);
        return false;
    }
    // An empty span may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n) std::memcpy(dst, data_.data() + pos_, n);
    pos_ += n;
    return true;
}

std::string ByteReader::fixedString(std::size_t n) {
    if (!take(n)) return {};
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    return s;
}

// The whole field is consumed wherever the NUL lies: 41 42 00 43 with n = 4 gives "AB" and
// advances by 4.
std::string ByteReader::fixedCString(std::size_t n) {
    std::string s = fixedString(n);
    const auto nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

// The view points into the reader's source buffer and is valid only as long as that is. An empty
// result is also what n = 0 gives, so failed() tells the two apart.
std::span<const std::uint8_t> ByteReader::view(std::size_t n) {
    if (!take(n)) return {};
    auto v = data_.subspan(pos_, n);
    pos_ += n;
    return v;
}

bool ByteReader::skip(std::size_t n) {
    if (!take(n)) return false;
    pos_ += n;
    return true;
}

bool ByteReader::seek(std::size_t offset) {
    // An offset equal to the size is allowed and means the end. Once a read has failed, seeking
    // back does not clear the failure.
    if (failed_ || offset > data_.size()) {
        failed_ = true;
        return false;
    }
    pos_ = offset;
    return true;
}

void ByteWriter::u16(std::uint16_t v) {
    buffer_.push_back(static_cast<std::uint8_t>(v));
    buffer_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) buffer_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) buffer_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::u16be(std::uint16_t v) {
    buffer_.push_back(static_cast<std::uint8_t>(v >> 8));
    buffer_.push_back(static_cast<std::uint8_t>(v));
}

void ByteWriter::u32be(std::uint32_t v) {
    for (int i = 3; i >= 0; --i) buffer_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }

void ByteWriter::f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }

// src must not point into this writer's own buffer, since the insertion may reallocate it.
void ByteWriter::bytes(const void* src, std::size_t n) {
    if (n == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(src);
    buffer_.insert(buffer_.end(), p, p + n);
}

// "AB" in a field of 4 becomes 41 42 00 00; text of n bytes or more fills the field and leaves no
// terminating zero.
void ByteWriter::fixedString(std::string_view s, std::size_t n) {
    const std::size_t k = s.size() < n ? s.size() : n;
    bytes(s.data(), k);
    zeros(n - k);
}

bool ByteWriter::patchU8(std::size_t offset, std::uint8_t v) {
    if (offset >= buffer_.size()) return false;
    buffer_[offset] = v;
    return true;
}

bool ByteWriter::patchU16(std::size_t offset, std::uint16_t v) {
    // The first test keeps the unsigned subtraction from wrapping, and subtracting avoids an
    // overflow in offset + 2. With 4 bytes written, offset 2 fits and offset 3 is refused, leaving
    // the buffer unchanged.
    if (offset > buffer_.size() || buffer_.size() - offset < 2) return false;
    buffer_[offset] = static_cast<std::uint8_t>(v);
    buffer_[offset + 1] = static_cast<std::uint8_t>(v >> 8);
    return true;
}

bool ByteWriter::patchU32(std::size_t offset, std::uint32_t v) {
    if (offset > buffer_.size() || buffer_.size() - offset < 4) return false;
    for (std::size_t i = 0; i < 4; ++i) buffer_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return true;
}

bool ByteWriter::patchU16be(std::size_t offset, std::uint16_t v) {
    if (offset > buffer_.size() || buffer_.size() - offset < 2) return false;
    buffer_[offset] = static_cast<std::uint8_t>(v >> 8);
    buffer_[offset + 1] = static_cast<std::uint8_t>(v);
    return true;
}

bool ByteWriter::patchU32be(std::size_t offset, std::uint32_t v) {
    if (offset > buffer_.size() || buffer_.size() - offset < 4) return false;
    // The shifts run 24, 16, 8, 0, putting the most significant byte at offset.
    for (std::size_t i = 0; i < 4; ++i) buffer_[offset + i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
    return true;
}

}  // namespace platform
