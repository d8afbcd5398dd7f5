/*
 * Turns formatted characters into the tagged byte stream of a text run and back, and also converts
 * sizes and lyric records. The encoder remembers the values last written and puts out a format
 * item only where a value changes, then one group per character. The decoder replays those items
 * into a running format and joins neighbouring groups that agree, so both sides must treat every
 * tag alike. Character set and pitch travel inside the groups, not as format items. No state
 * outlives a call.
 */
#include "engine/model/text_run_codec.h"

#include <algorithm>
#include <cstring>

#include "engine/model/text_item_stream.h"
#include "platform/core/byte_stream.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"

namespace quorbel {

namespace {

constexpr std::int32_t kTwipsPerPoint = 20;
constexpr std::int32_t kFullZoom = 100;
// The UTF-16 unit (2 bytes), these zeros (6), the character set and the pitch byte (1 each) make
// up the 10 of kRunCharGroupBytes. The count is written ahead of the bytes, so changing one
// without the other would shift the reader off the next tag.
constexpr std::size_t kTrailerZeros = 6;

// Puts out 13 bytes per character: the tag, a 16-bit count and the 10 counted bytes.
void writeGroup(platform::ByteWriter& out, const RunChar& c) {
    out.u8(kTextTagRun);
    out.u16(static_cast<std::uint16_t>(kRunCharGroupBytes));
    out.u16(static_cast<std::uint16_t>(c.ch));
    out.zeros(kTrailerZeros);
    out.u8(c.format.charSet);
    out.u8(c.format.pitchAndFamily);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeTextRun(std::span<const RunChar> chars, bool vertical) {
    platform::ByteWriter out;
    // The values last written; unset ones are written again before the next character.
    std::optional<std::int16_t> align, size;
    std::optional<std::uint16_t> font;
    std::optional<std::uint8_t> effects;
    std::optional<std::uint32_t> colour;
    // Starts at 0 rather than unset, so a leading gap of 0 is not written and the decoder then
    // reports no gap. A character without a gap leaves the last value standing.
    std::int16_t gap = 0;
    bool first = true;  // no character but CR written yet
    std::int16_t lastX = 0, lastY = 0;
    for (const RunChar& c : chars) {
        const RunCharFormat& f = c.format;
        // A paragraph break is written as a bare group, with no format items or position. After
        // the first real character it also unsets font, effects and size, which forces those three
        // out again; alignment, colour and gap carry over.
        if (c.ch == kRunParagraphBreak) {
            if (first) {
                size = f.size;
            } else {
                font.reset();
                effects.reset();
                size.reset();
            }
            // The break's position becomes the reference for the next character's line-change
            // test.
            lastX = c.x;
            lastY = c.y;
            writeGroup(out, c);
            // Tested after each group, so a long text stops early; the partial run is discarded,
            // not returned.
            if (out.size() > kMaxHeadBytes) return std::nullopt;
            continue;
        }
        const auto effectBits = static_cast<std::uint8_t>(f.effects & kEffectMask);
        // The first character other than CR writes every format item and its position, whatever
        // the values, because the reader has nothing to inherit. Leading breaks do not end this
        // state.
        if (first) {
            out.u8(kTextTagAlign);
            out.i16(f.align);
            out.u8(kTextTagFont);
            out.u16(f.font);
            out.u8(kTextTagStyle);
            out.u8(effectBits);
            out.u8(kTextTagSize);
            out.i16(f.size);
            out.u8(kTextTagColour);
            out.u32(f.colour);
            out.u8(kTextTagFour);
            out.i16(c.x);
            out.i16(c.y);
            if (c.gap && *c.gap != gap) {
                out.u8(kTextTagSpacing);
                out.i16(*c.gap);
                gap = *c.gap;
            }
            first = false;
        } else {
            bool wrote = false;
            // An unset optional differs from any value, so the items reset by a paragraph break
            // always pass these tests.
            if (align != f.align) {
                out.u8(kTextTagAlign);
                out.i16(f.align);
                wrote = true;
            }
            if (font != f.font) {
                out.u8(kTextTagFont);
                out.u16(f.font);
                wrote = true;
            }
            if (effects != effectBits) {
                out.u8(kTextTagStyle);
                out.u8(effectBits);
                wrote = true;
            }
            if (size != f.size) {
                out.u8(kTextTagSize);
                out.i16(f.size);
                wrote = true;
            }
            if (colour != f.colour) {
                out.u8(kTextTagColour);
                out.u32(f.colour);
                wrote = true;
            }
            if (c.gap && *c.gap != gap) {
                out.u8(kTextTagSpacing);
                out.i16(*c.gap);
                gap = *c.gap;
                wrote = true;
            }
            // Horizontal text at (0,0), (10,0), (0,20) in one format: the second character has the
            // same y and writes only its group; the third has y 20 instead of 0, so its position
            // and a line-change tag come first.
            const bool lineChanged = vertical ? c.x != lastX : c.y != lastY;
            // Any format item is also followed by a position, even within a line.
            if (wrote || lineChanged) {
                out.u8(kTextTagFour);
                out.i16(c.x);
                out.i16(c.y);
                if (lineChanged) out.u8(kTextTagLineBreak);
            }
        }
        align = f.align;
        font = f.font;
        effects = effectBits;
        size = f.size;
        colour = f.colour;
        lastX = c.x;
        lastY = c.y;
        writeGroup(out, c);
        if (out.size() > kMaxHeadBytes) return std::nullopt;
    }
    return out.take();
}

std::vector<RunPiece> decodeTextRun(std::span<const std::uint8_t> run) {
    std::vector<RunPiece> pieces;
    RunCharFormat format;
    std::optional<std::int16_t> gap;
    platform::ByteReader in(run);
    // Adds text to the last piece when format, trailer flag and gap all match, so "a" and "b"
    // stored as two groups come back as one piece "ab". Position and line-change tags in between
    // do not split a piece. Empty text adds nothing.
    const auto append = [&](std::u16string text, bool trailer, std::uint8_t charSet, std::uint8_t pitch) {
        if (text.empty()) return;
        RunCharFormat f = format;
        if (trailer) {
            f.charSet = charSet;
            f.pitchAndFamily = pitch;
        }
        if (!pieces.empty() && pieces.back().format == f && pieces.back().trailer == trailer && pieces.back().gap == gap) {
            pieces.back().text += text;
            return;
        }
        pieces.push_back(RunPiece{f, trailer, gap, std::move(text)});
    };
    while (!in.atEnd()) {
        const std::uint8_t tag = in.u8();
        switch (tag) {
        case kTextTagAlign: {
            const std::int16_t v = in.i16();
            // A value counts only if it was read whole; a cut operand leaves the format as it was,
            // and the check after the switch ends the walk.
            if (in.ok()) format.align = v;
            break;
        }
        case kTextTagFont: {
            const std::uint16_t v = in.u16();
            if (in.ok()) format.font = v;
            break;
        }
        case kTextTagStyle: {
            const std::uint8_t v = in.u8();
            if (in.ok()) format.effects = static_cast<std::uint8_t>(v & kEffectMask);
            break;
        }
        case kTextTagSize: {
            const std::int16_t v = in.i16();
            if (in.ok()) format.size = v;
            break;
        }
        case kTextTagColour: {
            const std::uint32_t v = in.u32();
            if (in.ok()) format.colour = v;
            break;
        }
        case kTextTagFour: in.skip(textItemOperandBytes(kTextTagFour)); break;
        case kTextTagSpacing: {
            const std::int16_t v = in.i16();
            if (in.ok()) gap = v;
            break;
        }
        case kTextTagRun: {
            const std::uint16_t n = in.u16();
            // A group that claims more bytes than are left is dropped whole; the earlier pieces
            // are still returned.
            if (in.failed() || n > in.remaining()) return pieces;
            const std::span<const std::uint8_t> group = in.view(n);
            std::u16string text;
            if (runHasTrailer(group)) {
                // With the 8-byte trailer, a 10-byte group holds (10 - 8) / 2 = 1 unit, stored low
                // byte first. A zero unit ends the text early.
                const std::size_t units = (group.size() - kRunTrailerBytes) / 2;
                for (std::size_t i = 0; i < units; ++i) {
                    const auto ch = static_cast<char16_t>(group[2 * i] | (group[2 * i + 1] << 8));
                    if (ch == 0) break;
                    text.push_back(ch);
                }
                append(std::move(text), true, group[group.size() - 2], group[group.size() - 1]);
            } else {
                const auto* bytes = reinterpret_cast<const char*>(group.data());
                // strnlen stops at the group's end when no NUL is stored in it.
                append(platform::codePageToUtf16(std::string_view(bytes, ::strnlen(bytes, group.size()))), false, 0, 0);
            }
            break;
        }
        // Only the tag byte is consumed, and the walk resumes at the next byte.
        default: break;  // tag 10 and unknown bytes
        }
        if (in.failed()) break;
    }
    return pieces;
}

// Removes the zoom first, then rounds to points: 360 twips at 150 % give 240, and (240 + 10) / 20
// = 12. The 64-bit product cannot overflow, and the result is clamped before it is narrowed.
std::int16_t runPointsFromTwips(std::int32_t twipsAtZoom, std::int32_t zoom) {
    if (zoom <= 0) zoom = kFullZoom;
    const std::int64_t full = static_cast<std::int64_t>(twipsAtZoom) * kFullZoom / zoom;
    return static_cast<std::int16_t>(std::clamp<std::int64_t>((full + 10) / kTwipsPerPoint, INT16_MIN, INT16_MAX));
}

// The reverse way: 12 points are 240 twips, and at 150 % MulDiv gives 360.
std::int32_t runTwipsFromPoints(std::int32_t points, std::int32_t zoom) {
    return MulDiv(points * kTwipsPerPoint, zoom, kFullZoom);
}

// The length is checked before the header is read, and a null from the reader is passed on. Style
// bits outside kEffectMask are dropped here and in encodeLyricRecord.
std::optional<LyricRecord> decodeLyricRecord(std::span<const std::uint8_t> record) {
    if (record.size() < kLyricHeaderBytes) return std::nullopt;
    std::optional<LyricRecord> r = readLyricRecord(record);
    if (r) r->style &= kEffectMask;
    return r;
}

std::optional<std::vector<std::uint8_t>> encodeLyricRecord(const LyricRecord& record) {
    // An empty text gives an empty buffer, not null; callers must tell it apart from the null for
    // a text of 119 or more characters.
    if (record.text.empty()) return std::vector<std::uint8_t>{};
    if (record.text.size() > kMaxLyricChars) return std::nullopt;
    LyricRecord stored = record;
    stored.style &= kEffectMask;
    return writeLyricRecord(stored);
}

}  // namespace quorbel
