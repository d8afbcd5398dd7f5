/*
 * Checks the rich text editor and the functions that carry its text and formats to and from stored
 * bytes. The tests put text in through ReplaceSel or a decoding function, select a range, then
 * read it back and compare. Settings and remembered formats sit in the global editingContext(),
 * which the fixture resets around each test. Stored runs and lyric records name a face by number
 * only, so one CFontDatas has to serve both decoding and encoding.
 */
#include "app/editing/text/rich_edit.h"

#include <gtest/gtest.h>

#include "app/editing/text/text_format_rules.h"
#include "engine/model/font_datas.h"
#include "engine/model/text_run_codec.h"

namespace partivona {
namespace {

// CFM_ALL marks the whole format as valid, so nothing is skipped when it is applied. Heights are
// in twips, twentieths of a point: the default 200 is 10 points.
CharFormat plainFormat(const char* face = "DejaVu Sans", std::int32_t twips = 200) {
    CharFormat f;
    f.dwMask = CFM_ALL;
    f.yHeight = twips;
    f.szFaceName = face;
    f.bCharSet = 128;
    f.bPitchAndFamily = 17;
    return f;
}

class RichEditTest : public ::testing::Test {
protected:
    // The context is global, so a font list or remembered lyric format left by one test would
    // otherwise change the next.
    void SetUp() override { editingContext().reset(); }
    void TearDown() override { editingContext().reset(); }
    RichEdit rich;
};

TEST_F(RichEditTest, BreaksReadAsOneCarriageReturnEach) {
    // Eight code units go in and seven come out, because the pair \r\n collapses into a single \r
    // while a lone \n is replaced one for one.
    rich.ReplaceSel(u"a\rb\nc\r\nd");
    EXPECT_EQ(rich.text16(), u"a\rb\rc\rd");
    EXPECT_EQ(rich.textLength(), 7);
    // Positions count the normalised text, so 1 to 2 covers exactly the first break, and replacing
    // it joins the two lines.
    rich.SetSel(1, 2);
    rich.ReplaceSel(u"X");
    EXPECT_EQ(rich.text16(), u"aXb\rc\rd");
}

TEST_F(RichEditTest, MaskBitsOnlyForUniformFields) {
    rich.SetDefaultCharFormat(plainFormat());
    rich.ReplaceSel(u"abcd");
    rich.SetSel(0, 2);
    CharFormat bold;
    // Only the fields named in the mask are applied; the size set by the default format must
    // survive, which the height of 200 below confirms.
    bold.dwMask = CFM_BOLD | CFM_COLOR;
    bold.dwEffects = CFE_BOLD;
    bold.crTextColor = 0x0000FF;
    rich.SetSelectionCharFormat(bold);

    CharFormat f;
    rich.SetSel(0, 4);
    // Characters 0 and 1 are bold red, 2 and 3 are plain. A field on which the range disagrees
    // loses its mask bit, so its value in f means nothing.
    const std::uint32_t mixed = rich.GetSelectionCharFormat(f);
    EXPECT_FALSE(mixed & CFM_BOLD);
    EXPECT_FALSE(mixed & CFM_COLOR);
    EXPECT_TRUE(mixed & CFM_ITALIC);
    EXPECT_TRUE(mixed & CFM_SIZE);
    EXPECT_TRUE(mixed & CFM_FACE);
    EXPECT_TRUE(mixed & CFM_CHARSET);

    rich.SetSel(0, 2);
    const std::uint32_t uniform = rich.GetSelectionCharFormat(f);
    EXPECT_TRUE(uniform & CFM_BOLD);
    EXPECT_TRUE(f.dwEffects & CFE_BOLD);
    EXPECT_EQ(f.crTextColor, 0x0000FFu);
    // Setting an explicit colour must also drop the automatic colour flag, or the colour would be
    // ignored.
    EXPECT_FALSE(f.dwEffects & CFE_AUTOCOLOR);
    // What Qt cannot hold rides along unchanged.
    EXPECT_EQ(f.bCharSet, 128);
    EXPECT_EQ(f.bPitchAndFamily, 17);
    EXPECT_EQ(f.yHeight, 200);
}

TEST_F(RichEditTest, RecordOfSixtyBytesRoundTrips) {
    // The face name is not ASCII and 233 twips is 11.65 points, so a lossy name conversion or
    // rounding to whole points would break the equality.
    CharFormat f = plainFormat("ＭＳ 明朝", 233);
    f.dwEffects = CFE_BOLD | CFE_UNDERLINE;
    f.crTextColor = 0x00123456;
    const auto record = toRecord(f);
    EXPECT_EQ(record[0], 60);
    EXPECT_EQ(fromRecord(record), f);
}

TEST_F(RichEditTest, FaceNameRuleFollowsTheRotation) {
    // The rule looks here for a face named '@' plus the wanted name with the same character set.
    editingContext().fontBarFaces = [] {
        return std::vector<FontBarFace>{{"@Vertical Face", 128}, {"Plain", 0}};
    };
    struct Case {
        const char* face;
        std::uint8_t charSet;
        bool rotate;
        const char* expected;
    };
    const Case cases[] = {
        {"Vertical Face", 128, true, "@Vertical Face"},  // the '@' face is listed
        {"vertical face", 128, true, "@vertical face"},  // compared without case
        {"Vertical Face", 0, true, "Vertical Face"},     // another character set
        {"Plain", 0, true, "Plain"},                     // no '@' face listed
        {"@Vertical Face", 128, false, "Vertical Face"}, // horizontal text never keeps '@'
        {"Plain", 0, false, "Plain"},
    };
    for (const Case& c : cases) {
        RichEdit edit;
        edit.setPageRotate(c.rotate);
        CharFormat f = plainFormat(c.face);
        f.bCharSet = c.charSet;
        // The order matters: the rotation decides the name, the default format takes that name,
        // and the text inserted afterwards picks it up.
        SetRichDefaultCharFormat(f, edit);
        edit.ReplaceSel(u"x");
        edit.SetSel(0, 1);
        CharFormat read;
        GetRichSelCharFormat(edit, read);
        EXPECT_EQ(read.szFaceName, c.expected) << c.face << (c.rotate ? " vertical" : "");
        // The selection itself takes the name the rule gives.
        EXPECT_EQ(edit.charFormatAt(0).szFaceName, c.expected) << c.face;
    }
    EXPECT_EQ(AtFaceName("Face"), "@Face");
}

TEST_F(RichEditTest, TextRunThroughTheEditorKeepsFormats) {
    CFontDatas fonts;
    const short serif = fonts.GetFontNumber("DejaVu Serif");
    const short sans = fonts.GetFontNumber("DejaVu Sans");
    // A stored run: a left-aligned serif word, then a centred bold red sans line after a break.
    std::vector<quorbel::RunChar> chars;
    quorbel::RunCharFormat a;
    a.font = static_cast<std::uint16_t>(serif);
    a.size = 12;
    a.charSet = 128;
    a.pitchAndFamily = 17;
    quorbel::RunCharFormat b = a;
    b.font = static_cast<std::uint16_t>(sans);
    b.align = quorbel::kRunAlignCentre;
    b.effects = quorbel::kEffectBold;
    b.size = 20;
    b.colour = 0x0000FF;
    // The break carries format a, so it stays in the first piece; the format changes only at "cd".
    for (char16_t ch : std::u16string(u"ab\r")) chars.push_back({ch, a, 0, 0, 0});
    for (char16_t ch : std::u16string(u"cd")) chars.push_back({ch, b, 0, 30, 0});
    const auto stored = quorbel::encodeTextRun(chars, false).value();

    // Decoding and encoding get the same zoom, so its effect must cancel out: sizes 12 and 20 come
    // back as whole numbers at 75 and 250 as well as at 100.
    for (int zoom : {75, 100, 250}) {
        RichEdit edit;
        edit.resize(400, 200);
        DecodeTextRun(stored, edit, fonts, zoom);
        EXPECT_EQ(edit.text16(), u"ab\rcd") << zoom;
        std::vector<std::uint8_t> run;
        std::int16_t length = 0;
        ASSERT_EQ(EncodeTextRun(run, length, edit, fonts, zoom), 1);
        EXPECT_EQ(length, static_cast<std::int16_t>(run.size()));
        const auto pieces = quorbel::decodeTextRun(run);
        // Fatal on a wrong count, since the checks below index both pieces.
        ASSERT_EQ(pieces.size(), 2u) << zoom;  // "ab" with its break, "cd"
        EXPECT_EQ(pieces[0].text, u"ab\r");
        EXPECT_EQ(pieces[0].format.font, serif);
        EXPECT_EQ(pieces[0].format.size, 12) << zoom;
        EXPECT_EQ(pieces[0].format.align, quorbel::kRunAlignLeft);
        EXPECT_EQ(pieces[1].text, u"cd");
        EXPECT_EQ(pieces[1].format.font, sans);
        EXPECT_EQ(pieces[1].format.size, 20) << zoom;
        EXPECT_EQ(pieces[1].format.effects, quorbel::kEffectBold);
        EXPECT_EQ(pieces[1].format.colour, 0x0000FFu);
        EXPECT_EQ(pieces[1].format.align, quorbel::kRunAlignCentre);
        EXPECT_EQ(pieces[1].format.charSet, 128);
    }
    RichEdit empty;
    std::vector<std::uint8_t> run;
    // Starts at -1 to show that encoding an empty editor writes the length as well as returning 0.
    std::int16_t length = -1;
    EXPECT_EQ(EncodeTextRun(run, length, empty, fonts, 100), 0);
    EXPECT_EQ(length, 0);
}

// The stages depend on their order: the first needs a context without a remembered format, and the
// third relies on the italic 14 points left by the second.
TEST_F(RichEditTest, LyricRecordsAndTheRememberedFormat) {
    CFontDatas fonts;
    const short lyricFace = fonts.GetFontNumber("DejaVu Sans");
    const short other = fonts.GetFontNumber("DejaVu Serif");
    LyricDefaults defaults;
    defaults.font.setFaceName("DejaVu Sans");
    defaults.font.lfHeight = 11;
    defaults.font.lfWeight = 700;
    defaults.font.lfCharSet = 128;
    defaults.colour = 0x00FF00;

    // No remembered format: the lyric font, bold from its weight, the current colour.
    RichEdit edit;
    EXPECT_EQ(DecodeLyricRecord({}, edit, fonts, 200, defaults), 0x00FF00u);
    edit.ReplaceSel(u"la");
    edit.SetSel(0, -1);
    auto record = EncodeLyricRecord(edit, fonts, 200);
    ASSERT_TRUE(record);
    auto read = quorbel::decodeLyricRecord(*record).value();
    EXPECT_EQ(read.text, u"la");
    EXPECT_EQ(read.font, lyricFace);
    EXPECT_EQ(read.size, 11);
    EXPECT_EQ(read.style, quorbel::kEffectBold);
    EXPECT_EQ(read.colour, 0x00FF00u);

    // A stored syllable in another face, italic at 14 points.
    quorbel::LyricRecord stored;
    stored.font = static_cast<std::uint16_t>(other);
    stored.style = quorbel::kEffectItalic;
    stored.size = 14;
    stored.colour = 0x0000AA;
    stored.text = u"さくら";
    const auto bytes = quorbel::encodeLyricRecord(stored).value();
    // The record replaces the text "la" already in the editor, and the returned colour is the
    // record's own, not the default green.
    EXPECT_EQ(DecodeLyricRecord(bytes, edit, fonts, 150, defaults), 0x0000AAu);
    EXPECT_EQ(edit.text16(), u"さくら");
    read = quorbel::decodeLyricRecord(EncodeLyricRecord(edit, fonts, 150).value()).value();
    EXPECT_EQ(read.font, other);
    EXPECT_EQ(read.size, 14);
    EXPECT_EQ(read.style, quorbel::kEffectItalic);
    EXPECT_EQ(read.colour, 0x0000AAu);

    // A new syllable takes the remembered size and effects, with the lyric face.
    RichEdit next;
    DecodeLyricRecord({}, next, fonts, 100, defaults);
    next.ReplaceSel(u"ra");
    next.SetSel(0, -1);
    read = quorbel::decodeLyricRecord(EncodeLyricRecord(next, fonts, 100).value()).value();
    EXPECT_EQ(read.font, lyricFace);
    EXPECT_EQ(read.size, 14);
    EXPECT_EQ(read.style, quorbel::kEffectItalic);

    // A record under 16 bytes is absent; an empty syllable encodes as nothing; 119 characters are refused.
    RichEdit shortOne;
    // The bytes come from a valid record, so only their length can make it count as absent.
    DecodeLyricRecord(std::span(bytes).first(15), shortOne, fonts, 100, defaults);
    EXPECT_EQ(shortOne.text16(), u"");
    // Two outcomes to keep apart: a value holding no bytes means there is no syllable, while no
    // value at all means the text was refused.
    EXPECT_TRUE(EncodeLyricRecord(shortOne, fonts, 100).value().empty());
    shortOne.ReplaceSel(std::u16string(quorbel::kMaxLyricChars + 1, u'a'));
    EXPECT_FALSE(EncodeLyricRecord(shortOne, fonts, 100));
}

}  // namespace
}  // namespace partivona
