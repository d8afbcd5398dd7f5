// Values and small helpers that several import sources share.
#pragma once

#include <cstdint>

#include "engine/editing/kv_doc.h"
#include "platform/core/rounding.h"

// Display sizes the converters give the symbols they make, in sixteenths of the full size.
inline constexpr std::uint16_t kNormalDisplay = 16;
inline constexpr std::uint16_t kGraceDisplay = 12;
inline constexpr std::uint8_t kMaxVoiceIndex = 7;  // voices 0..7 of a staff

// A symbol's byStaff byte: its track in the low six bits, the staff of the track in the high two bits.
inline constexpr int kTrackBits = 63;
inline constexpr int kStaffShift = 6;

// The document's line spacing, read as the signed 16-bit value it is stored as.
inline std::int32_t lineSpace(const CKvDoc& doc) { return static_cast<std::int16_t>(doc.m_nLineSpace); }
// The height S - (S >> 1) h of a symbol at height h, for the line spacing S.
inline std::int16_t heightY(std::int32_t s, std::int32_t h) { return platform::wrap16(s - std::int64_t{s >> 1} * h); }
// The low 32 bits of v as a signed value.
inline std::int32_t wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xFFFFFFFF)); }
