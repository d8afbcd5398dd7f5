// Writes the items of a text run (text_item_stream.h): each item a tag byte and its operands, multi-byte
// values low byte first. A run group written here carries the caller's bytes as they stand: UTF-16 with
// the 8-byte trailer when the caller appends it, or code-page bytes without one (readers take a group
// without trailer as code-page text).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/model/text_item_stream.h"

namespace quorbel {

class TextItemWriter {
public:
    void align(std::int16_t code) { tag16(kTextTagAlign, static_cast<std::uint16_t>(code)); }
    void font(std::uint16_t number) { tag16(kTextTagFont, number); }
    void style(std::uint8_t bits) {
        bytes_.push_back(kTextTagStyle);
        bytes_.push_back(bits);
    }
    void size(std::int16_t points) { tag16(kTextTagSize, static_cast<std::uint16_t>(points)); }
    void colour(std::uint32_t rgb) { tag32(kTextTagColour, rgb); }
    void position(std::int16_t x, std::int16_t y) {
        bytes_.push_back(kTextTagFour);
        put16(static_cast<std::uint16_t>(x));
        put16(static_cast<std::uint16_t>(y));
    }
    void spacing(std::int16_t points) { tag16(kTextTagSpacing, static_cast<std::uint16_t>(points)); }
    void lineBreak() { bytes_.push_back(kTextTagLineBreak); }
    // One group of at most 65535 bytes (a longer span is cut).
    void run(std::span<const std::uint8_t> group) {
        const std::size_t n = group.size() > 0xFFFF ? 0xFFFF : group.size();
        bytes_.push_back(kTextTagRun);
        put16(static_cast<std::uint16_t>(n));
        bytes_.insert(bytes_.end(), group.begin(), group.begin() + static_cast<std::ptrdiff_t>(n));
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }
    bool empty() const { return bytes_.empty(); }

private:
    void put16(std::uint16_t v) {
        bytes_.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void tag16(std::uint8_t tag, std::uint16_t v) {
        bytes_.push_back(tag);
        put16(v);
    }
    void tag32(std::uint8_t tag, std::uint32_t v) {
        bytes_.push_back(tag);
        put16(static_cast<std::uint16_t>(v & 0xFFFF));
        put16(static_cast<std::uint16_t>(v >> 16));
    }

    std::vector<std::uint8_t> bytes_;
};

}  // namespace quorbel
