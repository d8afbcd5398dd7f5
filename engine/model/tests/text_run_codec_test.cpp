/*
 * Pins down the byte form of formatted text runs and lyric records, and how far damaged data can
 * still be read. A run is a sequence of tagged items: attributes and positions are written when
 * they change, and characters travel in groups of their own. Encoding is compared with exact
 * bytes; decoding is checked on encoded runs, hand-made odd ones and every shortened prefix. A
 * last test keeps editor options out of the saved tool record.
 */
#include "engine/model/text_run_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/text_item_stream.h"
#include "platform/core/byte_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using quorbel::RunChar;
using quorbel::RunCharFormat;

// These match the Windows values for the Shift-JIS character set and for a fixed-pitch roman
// family (1 + 16).
constexpr std::uint8_t kShiftJis = 128;
constexpr std::uint8_t kFixedRoman = 17;

// The format that the expected bytes below are built on; changing a value here changes the head
// and the groups.
RunCharFormat defaultFormat() {
    RunCharFormat f;
    f.align = quorbel::kRunAlignLeft;
    f.font = 3;
    f.effects = 0;
    f.size = 10;
    f.colour = 0;
    f.charSet = kShiftJis;
    f.pitchAndFamily = kFixedRoman;
    return f;
}

// The gap is left unset, so no gap item is expected unless a test assigns one.
RunChar at(char16_t ch, std::int16_t x, std::int16_t y, RunCharFormat f = defaultFormat()) {
    RunChar c;
    c.ch = ch;
    c.format = f;
    c.x = x;
    c.y = y;
    return c;
}

// Tag 6, a little-endian length of 10, the UTF-16 character with its low byte first, six zero
// bytes, then character set and pitch. That makes 3 + 10 = 13 bytes.
Bytes group(char16_t ch) { return {6, 10, 0, static_cast<std::uint8_t>(ch & 0xFF), static_cast<std::uint8_t>(ch >> 8), 0, 0, 0, 0, 0, 0, kShiftJis, kFixedRoman}; }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Joins the pieces, as the decoder may split a run at format changes.
std::u16string textOf(const std::vector<quorbel::RunPiece>& pieces) {
    std::u16string s;
    for (const auto& p : pieces) s += p.text;
    return s;
}

// Compares encoder output byte by byte, since stored runs depend on this exact order of items.
TEST(EncodeTextRun, GoldenBytes) {
    // The opening items: 1 alignment, 2 font, 3 effects, 4 size, 5 colour in four bytes, 7
    // position as x and y. Numbers are little-endian, and the whole takes 21 bytes.
    const Bytes head = {1, 0xFE, 0xFF, 2, 3, 0, 3, 0, 4, 10, 0, 5, 0, 0, 0, 0, 7, 4, 0, 6, 0};
    // One character in the default format: every attribute, its position, one 13-byte group.
    {
        const std::vector<RunChar> chars = {at(u'A', 4, 6)};
        EXPECT_EQ(quorbel::encodeTextRun(chars, false).value(), concat({head, group(u'A')}));
    }
    // A second character on the same line in the same format is its group alone.
    {
        const std::vector<RunChar> chars = {at(u'A', 4, 6), at(u'B', 12, 6)};
        EXPECT_EQ(quorbel::encodeTextRun(chars, false).value(), concat({head, group(u'A'), group(u'B')}));
    }
    // A paragraph break is a group of its own; font, effects and size are written again after it, then the
    // position with the line change before the next line's first group.
    {
        const std::vector<RunChar> chars = {at(u'A', 4, 6), at(u'\r', 12, 6), at(u'B', 4, 20)};
        EXPECT_EQ(quorbel::encodeTextRun(chars, false).value(),
                  concat({head, group(u'A'), group(u'\r'), {2, 3, 0, 3, 0, 4, 10, 0, 7, 4, 0, 20, 0, 10}, group(u'B')}));
    }
    // A wrapped line (no break character) still marks the line change.
    {
        const std::vector<RunChar> chars = {at(u'A', 4, 6), at(u'B', 4, 20)};
        EXPECT_EQ(quorbel::encodeTextRun(chars, false).value(),
                  concat({head, group(u'A'), {7, 4, 0, 20, 0, 10}, group(u'B')}));
    }
    // Vertical text changes line on another x; a colour change writes the colour and the position.
    {
        RunCharFormat red = defaultFormat();
        red.colour = 0x0000FF;
        // B keeps x = 4, so despite its new y there is no line change; C moves to x = 30 and gets
        // tag 10.
        const std::vector<RunChar> chars = {at(u'A', 4, 6), at(u'B', 4, 20, red), at(u'C', 30, 6, red)};
        EXPECT_EQ(quorbel::encodeTextRun(chars, true).value(),
                  concat({head, group(u'A'), {5, 0xFF, 0, 0, 0, 7, 4, 0, 20, 0}, group(u'B'), {7, 30, 0, 6, 0, 10},
                          group(u'C')}));
    }
    // A known gap is written when it differs from the last one (0 at first).
    {
        // A's gap of 0 equals the starting value and writes nothing. B's 5 writes tag 9 and the
        // position again; C repeats 5 and needs only its group.
        std::vector<RunChar> chars = {at(u'A', 4, 6), at(u'B', 12, 6), at(u'C', 20, 6)};
        chars[0].gap = 0;
        chars[1].gap = 5;
        chars[2].gap = 5;
        EXPECT_EQ(quorbel::encodeTextRun(chars, false).value(),
                  concat({head, group(u'A'), {9, 5, 0, 7, 12, 0, 6, 0}, group(u'B'), group(u'C')}));
    }
    EXPECT_TRUE(quorbel::encodeTextRun({}, false).value().empty());
}

// The 21 opening bytes count too: 2520 * 13 + 21 = 32781 is over the limit, while 2500 * 13 + 21 =
// 32521 fits. An oversized run gives no result instead of a shortened one.
TEST(EncodeTextRun, RefusesARunPastTheHeadLimit) {
    // Each character costs a 13-byte group; 2520 of them pass 32,767 bytes.
    std::vector<RunChar> chars(2520, at(u'x', 0, 0));
    EXPECT_FALSE(quorbel::encodeTextRun(chars, false));
    chars.resize(2500);
    const auto run = quorbel::encodeTextRun(chars, false);
    ASSERT_TRUE(run);
    EXPECT_LE(run->size(), quorbel::kMaxHeadBytes);
}

// Encodes a run with changing formats, gaps and two paragraph breaks, then compares every decoded
// character with its source.
TEST(DecodeTextRun, KeepsCharactersAndFormatsOfAnEncodedRun) {
    RunCharFormat bold = defaultFormat();
    bold.effects = quorbel::kEffectBold | quorbel::kEffectUnderline;
    bold.size = 24;
    bold.font = 7;
    RunCharFormat centred = defaultFormat();
    centred.align = quorbel::kRunAlignCentre;
    centred.colour = 0x123456;
    centred.charSet = 0;
    centred.pitchAndFamily = 34;
    std::vector<RunChar> chars = {at(u'a', 0, 0), at(u'b', 5, 0, bold), at(u'c', 9, 0, bold), at(u'\r', 12, 0, bold),
                                  at(u'ア', 0, 30, centred), at(u'\r', 8, 30, centred), at(u'd', 0, 60)};
    // Every gap is set here because the comparison below dereferences it.
    for (RunChar& c : chars) c.gap = c.y == 30 ? 4 : 0;
    const auto run = quorbel::encodeTextRun(chars, false);
    ASSERT_TRUE(run);
    const auto pieces = quorbel::decodeTextRun(*run);
    EXPECT_EQ(textOf(pieces), u"abc\rア\rd");
    std::size_t i = 0;
    for (const auto& piece : pieces) {
        EXPECT_TRUE(piece.trailer);
        // The index also advances over breaks, so characters and sources stay paired.
        for (char16_t ch : piece.text) {
            const RunChar& c = chars[i++];
            EXPECT_EQ(ch, c.ch);
            if (ch == u'\r') continue;  // a break carries no attributes of its own
            EXPECT_EQ(piece.format, c.format) << "character " << i;
            // Before any gap item has been read the piece has no gap, which counts as 0.
            EXPECT_EQ(piece.gap.value_or(0), *c.gap) << "character " << i;
        }
    }
}

// Odd input is read as far as it makes sense. A 10-byte group is taken as UTF-16 only if its six
// filler bytes are zero; otherwise its bytes are code-page text, ending at a NUL. For example 0x82
// 0xA0 is one Shift-JIS character, and the 'z' after the NUL is dropped.
TEST(DecodeTextRun, StoredOddities) {
    struct Case {
        const char* name;
        Bytes run;
        std::u16string text;
        bool trailer;
    };
    const Case cases[] = {
        {"unknown tags are single bytes", {0xEE, 0x08, 6, 10, 0, 'a', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x7F}, u"a", true},
        {"short group: code-page bytes", {6, 3, 0, 'a', 'b', 'c'}, u"abc", false},
        {"non-zero trailer: code-page bytes", {6, 10, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}, u"abcdefghij", false},
        {"code-page group up to its NUL", {6, 4, 0, 0x82, 0xA0, 0, 'z'}, u"あ", false},
        {"group past the end: what is whole stays", concat({group(u'x'), {6, 0xFF, 0x7F, 'a'}}), u"x", true},
        {"cut operand", concat({group(u'x'), {4, 9}}), u"x", true},
        {"cut length", concat({group(u'x'), {6, 1}}), u"x", true},
        {"position and line change skipped", concat({{7, 1, 2, 3, 4, 10}, group(u'y')}), u"y", true},
    };
    for (const Case& c : cases) {
        const auto pieces = quorbel::decodeTextRun(c.run);
        EXPECT_EQ(textOf(pieces), c.text) << c.name;
        // Stops here if nothing was decoded, because front() on an empty list is undefined.
        ASSERT_FALSE(pieces.empty()) << c.name;
        EXPECT_EQ(pieces.front().trailer, c.trailer) << c.name;
    }
}

// A cut run must give the beginning of the full text and never a wrong character. The last group
// ends the run, so even a cut of one byte loses the final character.
TEST(DecodeTextRun, EveryTruncationReadsAPrefix) {
    std::vector<RunChar> chars;
    for (char16_t ch : std::u16string(u"ab\rcd")) chars.push_back(at(ch, static_cast<std::int16_t>(chars.size()), 0));
    const Bytes run = quorbel::encodeTextRun(chars, false).value();
    const std::u16string full = textOf(quorbel::decodeTextRun(run));
    for (std::size_t n = 0; n < run.size(); ++n) {
        const std::u16string part = textOf(quorbel::decodeTextRun(std::span(run).first(n)));
        EXPECT_EQ(full.substr(0, part.size()), part) << "cut at " << n;
        EXPECT_LT(part.size(), full.size()) << "cut at " << n;
    }
}

// Rounding must not change a point size at any whole zoom from 75 to 400 percent, or sizes would
// drift each time a text is opened and saved.
TEST(RunSizes, PointsRoundTripAtEveryZoom) {
    for (std::int32_t zoom = 75; zoom <= 400; ++zoom)
        for (std::int32_t points = 1; points <= 100; ++points)
            ASSERT_EQ(quorbel::runPointsFromTwips(quorbel::runTwipsFromPoints(points, zoom), zoom), points)
                << points << " pt at " << zoom << " %";
    // A point is 20 twips at 100 percent. Going back rounds to the nearest point: 209 gives 10,
    // and 210 gives (210 + 10) / 20 = 11.
    EXPECT_EQ(quorbel::runTwipsFromPoints(10, 100), 200);
    EXPECT_EQ(quorbel::runPointsFromTwips(209, 100), 10);  // (209 + 10) / 20
    EXPECT_EQ(quorbel::runPointsFromTwips(210, 100), 11);
}

// The 16-byte header holds font and style in two bytes each, then size, colour and character count
// in four each. The count is in characters, so 2 stands for the four text bytes that follow.
TEST(LyricRecordCodec, HeaderAndCharacters) {
    quorbel::LyricRecord r;
    r.font = 4;
    r.style = quorbel::kEffectItalic;
    r.size = 12;
    r.colour = 0x00AB12;
    r.text = u"さく";
    const Bytes bytes = quorbel::encodeLyricRecord(r).value();
    EXPECT_EQ(bytes, (Bytes{4, 0, 2, 0, 12, 0, 0, 0, 0x12, 0xAB, 0, 0, 2, 0, 0, 0, 0x55, 0x30, 0x4F, 0x30}));
    const auto back = quorbel::decodeLyricRecord(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, r.text);
    EXPECT_EQ(back->font, 4);
    EXPECT_EQ(back->style, quorbel::kEffectItalic);
    EXPECT_EQ(back->size, 12);
    EXPECT_EQ(back->colour, 0x00AB12u);

    // Without a whole header there is no record at all; with a whole header, cut text is
    // tolerated.
    for (std::size_t n = 0; n < quorbel::kLyricHeaderBytes; ++n)
        EXPECT_FALSE(quorbel::decodeLyricRecord(std::span(bytes).first(n))) << n;
    EXPECT_EQ(quorbel::decodeLyricRecord(std::span(bytes).first(17))->text, u"");  // half a character

    // Empty text encodes to no bytes, not to a header with count 0, so such a result cannot be
    // decoded back into a record.
    r.text.clear();
    EXPECT_TRUE(quorbel::encodeLyricRecord(r).value().empty());
    // The longest text allowed still encodes in full; one more character is refused.
    r.text.assign(quorbel::kMaxLyricChars, u'a');
    EXPECT_EQ(quorbel::encodeLyricRecord(r).value().size(), 16 + 2 * quorbel::kMaxLyricChars);
    r.text.push_back(u'b');
    EXPECT_FALSE(quorbel::encodeLyricRecord(r));
}

// The editor's fonts, colours and options live in the tool object but are not part of its written
// record. A field added to Write from this group would change the bytes and break the comparison.
TEST(EditorOptions, LeaveTheSavedRecordAlone) {
    CKvCtrlTool plain;
    CKvCtrlTool edited;
    // A new tool starts with its lyric font equal to the F0 font.
    EXPECT_EQ(std::string(edited.lyricFont_.lfFaceName), std::string(edited.fonts_[CKvCtrlTool::F0].lfFaceName));
    EXPECT_EQ(edited.lyricFont_.lfHeight, edited.fonts_[CKvCtrlTool::F0].lfHeight);
    edited.lyricFont_.lfHeight = 31;
    edited.lyricFont_.lfItalic = 1;
    edited.lyricOptions_ = 0x0102;
    edited.currentColor_ = edited.textToolColor_ = edited.lyricToolColor_ = 0x123456;
    edited.chordToolColor_ = edited.button12Color_ = 0x654321;
    edited.noEditor_ = 0;
    platform::ByteWriter a;
    platform::ByteWriter b;
    plain.Write(a);
    edited.Write(b);
    EXPECT_EQ(a.buffer(), b.buffer());
    // Copying the object does carry the options along, unlike writing it.
    CKvCtrlTool copy(edited);
    EXPECT_EQ(copy.lyricOptions_, 0x0102);
    EXPECT_EQ(copy.lyricFont_.lfHeight, 31);
}

}  // namespace
