// Record framing of page data, shared by the readers of page_data*.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/import/page_data.h"
#include "platform/core/byte_stream.h"

namespace quorbel::page_data {

inline constexpr std::size_t kRecordHeaderBytes = 8;  // 32-bit length and 32-bit kind

// Signed big-endian fields.
inline std::int16_t i16be(platform::ByteReader& in) { return static_cast<std::int16_t>(in.u16be()); }
inline std::int32_t i32be(platform::ByteReader& in) { return static_cast<std::int32_t>(in.u32be()); }
inline std::int16_t i16be(platform::ByteReader&& in) { return i16be(in); }
inline std::int32_t i32be(platform::ByteReader&& in) { return i32be(in); }

// A reader of the record positioned at offset (failed when offset lies outside).
inline platform::ByteReader at(PageBytes record, std::size_t offset) {
    platform::ByteReader in(record);
    in.seek(std::min(offset, record.size()));
    if (offset > record.size()) in.fail();
    return in;
}

// The block whose 32-bit byte count lies at countOffset of record, cut to the bytes the record holds
// after the count; a negative count is 0. nextOffset receives the offset just past the block.
// Returns false when the count field itself lies outside the record.
inline bool blockAt(PageBytes record, std::size_t countOffset, PageBytes& block, std::size_t& nextOffset) {
    platform::ByteReader in = at(record, countOffset);
    const std::int32_t count = i32be(in);
    if (in.failed()) {
        block = {};
        nextOffset = record.size();
        return false;
    }
    const std::size_t start = countOffset + 4;
    const std::size_t n = std::min<std::size_t>(count < 0 ? 0 : static_cast<std::size_t>(count), record.size() - start);
    block = record.subspan(start, n);
    nextOffset = start + n;
    return true;
}

// Calls f(record, kind) for each record of a block; stops at a record under 8 bytes, one running past the
// block, or when f answers false.
template <class F>
void forEachRecord(PageBytes block, F&& f) {
    std::size_t pos = 0;
    while (block.size() - pos >= kRecordHeaderBytes) {
        platform::ByteReader in(block.subspan(pos));
        const std::uint32_t length = in.u32be();
        const std::int32_t kind = i32be(in);
        if (length < kRecordHeaderBytes || length > block.size() - pos) return;
        if (!f(block.subspan(pos, length), kind)) return;
        pos += length;
    }
}

}  // namespace quorbel::page_data
