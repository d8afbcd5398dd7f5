/*
 * Checks the data side of a chord symbol: its starting values, its packed words, its copies and
 * its memory record. Root, bass and the two show flags travel in m_dwLinkID and m_wValue, while
 * suffix, fret board and rhythm go into a separate extra record. A writer therefore packs the
 * words before writing, and a reader needs both words in place before ReadFromMem, which unpacks
 * them. The record tests share one helper that fills a chord and another that packs and writes it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/harmony/chord_symbol.h"
#include "engine/harmony/tests/fret_shapes.h"
#include "engine/model/engine_context.h"
#include "engine/model/memory_records.h"
#include "platform/core/byte_stream.h"

namespace quorbel::test {
namespace {

TEST(ChordSymbol, StartsAsAnEmptyChordOfKind69) {
    // The constructor takes its font size from the context, so the value must be set first. The
    // context is global and is put back at once for the other tests.
    engineContext().nChordFretPtSize = 180;
    CChordSymbol chord;
    resetEngineContext();
    EXPECT_EQ(chord.m_nKind, MsgKind::ChordSymbol);
    EXPECT_EQ(chord.m_dwMsgID, 0u);
    EXPECT_EQ(chord.m_nRootNo, 0);
    EXPECT_EQ(chord.m_nBassNo, 0);
    EXPECT_EQ(chord.m_bShowName, 1);
    EXPECT_EQ(chord.m_bShowFret, 0);
    EXPECT_EQ(chord.m_nFontSize, 180);
    EXPECT_EQ(chord.m_strFaceName, "TessarinC");
    EXPECT_EQ(chord.m_FretBoard.m_nKind, MsgKind::FretBoard);
    EXPECT_EQ(chord.m_FretBoard.m_nGlyphSize, 240);
    EXPECT_EQ(chord.m_FretBoard.m_strFaceName, "TessarinC");
    EXPECT_EQ(chord.m_pRhythm, nullptr);
}

TEST(ChordSymbol, RecordWordsPackAndUnpack) {
    struct Case {
        std::int16_t root, bass;
        std::int32_t showName, showFret;
        std::uint32_t link;
        std::uint16_t value;
    };
    // The root fills the low half of the link and the bass the high half: root 9 and bass 8 give
    // 0x00080009. Root -1 must stay within its 16 bits, or its sign would overwrite the bass: -1
    // and -2 give 0xFFFEFFFF. In the value word the high byte is the name flag and the low byte
    // the fret flag.
    const std::vector<Case> cases = {
        {0, 0, 1, 0, 0x00000000, 0x0100},
        {9, 8, 1, 1, 0x00080009, 0x0101},
        {21, 22, 0, 1, 0x00160015, 0x0001},
        {-1, -2, 0, 0, 0xFFFEFFFF, 0x0000},
    };
    for (const Case& c : cases) {
        CChordSymbol chord;
        chord.m_nRootNo = c.root;
        chord.m_nBassNo = c.bass;
        chord.m_bShowName = c.showName;
        chord.m_bShowFret = c.showFret;
        chord.PackRecordWords();
        EXPECT_EQ(chord.m_dwLinkID, c.link);
        EXPECT_EQ(chord.m_wValue, c.value);

        // Through the body record and back, as the memory record carries it.
        platform::ByteWriter out;
        chord.WriteBody(out, MsgBodyForm::Full);
        CChordSymbol back;
        platform::ByteReader in(out.buffer());
        ASSERT_TRUE(back.ReadBody(in, MsgBodyForm::Full));
        back.m_dwLinkID = chord.m_dwLinkID;  // the object part is written beside the body
        back.m_wValue = chord.m_wValue;
        back.UnpackRecordWords();
        EXPECT_EQ(back.m_nRootNo, c.root);
        EXPECT_EQ(back.m_nBassNo, c.bass);
        EXPECT_EQ(back.m_bShowName, c.showName);
        EXPECT_EQ(back.m_bShowFret, c.showFret);
    }
}

TEST(ChordSymbol, ReadingTreatsAnyNonZeroFlagByteAsSet) {
    CChordSymbol chord;
    // High byte 0x7F and low byte 0x20 are both non-zero, so both flags read as exactly 1.
    chord.m_wValue = 0x7F20;
    chord.UnpackRecordWords();
    EXPECT_EQ(chord.m_bShowName, 1);
    EXPECT_EQ(chord.m_bShowFret, 1);
    chord.m_bShowName = 0x100;  // only the low byte is stored
    chord.m_bShowFret = 0;
    chord.PackRecordWords();
    EXPECT_EQ(chord.m_wValue, 0);
}

TEST(ChordSymbol, CopiesMatchTheRhythmOfTheSource) {
    CChordSymbol src;
    src.m_nRootNo = 4;
    src.m_nBassNo = 2;
    src.m_Surfix.SetRealName("m7");
    src.m_FretBoard.m_nY = -30;
    src.m_bShowFret = 1;
    src.m_nX = 12;
    src.m_pRhythm = std::make_unique<CRhythm>();
    src.m_pRhythm->m_RhythmInfo.m_strRhythmName = "Bossa";
    src.m_pRhythm->m_nY = 40;

    CChordSymbol assigned;
    // Assignment also takes the common part, such as m_nX, and gives the target a rhythm object of
    // its own.
    assigned = src;
    EXPECT_EQ(assigned.m_nX, 12);
    EXPECT_EQ(assigned.m_Surfix.GetRealName(), "m7");
    ASSERT_NE(assigned.m_pRhythm, nullptr);
    EXPECT_NE(assigned.m_pRhythm.get(), src.m_pRhythm.get());
    EXPECT_EQ(assigned.m_pRhythm->m_RhythmInfo.m_strRhythmName, "Bossa");
    EXPECT_EQ(assigned.m_pRhythm->m_nY, 40);

    CChordSymbol target;
    target.m_pRhythm = std::make_unique<CRhythm>();
    CChordSymbol plain;  // no rhythm: the target's is dropped
    EXPECT_EQ(target.CreateFrom(&plain), 1);
    EXPECT_EQ(target.m_pRhythm, nullptr);
    EXPECT_EQ(target.CreateFrom(&src), 1);
    EXPECT_EQ(target.m_nRootNo, 4);
    EXPECT_EQ(target.m_nBassNo, 2);
    EXPECT_EQ(target.m_bShowFret, 1);
    EXPECT_EQ(target.m_FretBoard.m_nY, -30);
    EXPECT_EQ(target.m_nX, 0);  // the common part is the caller's
    ASSERT_NE(target.m_pRhythm, nullptr);
    EXPECT_EQ(target.m_pRhythm->m_RhythmInfo.m_strRhythmName, "Bossa");
    CKvMsg notAChord;
    // A message that is not a chord leaves the target as it was, yet the call still returns 1.
    EXPECT_EQ(target.CreateFrom(&notAChord), 1);
    EXPECT_EQ(target.m_nRootNo, 4);
}

// A chord with every part set: tensions, a bass, a ukulele diagram, both flags.
void fillChord(CChordSymbol& chord) {
    chord.m_nRootNo = 13;
    chord.m_nBassNo = 11;
    chord.m_Surfix.SetRealName("m7~(9,11)");
    chord.m_Surfix.InfoFromString("34343");
    chord.m_bShowName = 1;
    chord.m_bShowFret = 1;
    chord.m_FretBoard.m_wType = kFretUkulele;
    chord.m_FretBoard.m_FretUkuleleInfo = fret_shapes::ukuleleC();
    chord.m_FretBoard.m_nY = -40;
    chord.m_FretBoard.m_nGlyphSize = 300;
}

// Packing changes the chord's link and value words, so the chord is not const, and callers can
// copy those words afterwards. EXPECT is used because ASSERT needs a function that returns void.
std::vector<std::uint8_t> extraRecord(CChordSymbol& chord) {
    chord.PackRecordWords();
    platform::ByteWriter out;
    EXPECT_EQ(chord.WriteToMem(out), 1);
    return out.take();
}

TEST(ChordSymbolRecord, RoundTripWithoutRhythm) {
    CChordSymbol chord;
    fillChord(chord);
    const auto bytes = extraRecord(chord);
    // Suffix record (2 + 9 + 1 + 5), fret board (symbol record and 16 diagram bytes), has-rhythm word 0.
    ASSERT_EQ(bytes.size(), 17 + kMsgBodyBytes + kObjectPartBytes + kFretRecordBytes + 2);
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_EQ(bytes[bytes.size() - 1], 0);

    CChordSymbol back;
    // The extra record does not contain these two words. Without them root, bass and flags could
    // not come back as 13, 11 and 1.
    back.m_dwLinkID = chord.m_dwLinkID;
    back.m_wValue = chord.m_wValue;
    platform::ByteReader in(bytes);
    ASSERT_EQ(back.ReadFromMem(in), 1);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(back.m_nRootNo, 13);
    EXPECT_EQ(back.m_nBassNo, 11);
    EXPECT_EQ(back.m_bShowFret, 1);
    EXPECT_EQ(back.m_Surfix.GetRealName(), "m7~(9,11)");
    EXPECT_EQ(back.m_Surfix.m_strTension, "(9,11)");
    EXPECT_EQ(back.m_Surfix.m_Info, chord.m_Surfix.m_Info);
    EXPECT_TRUE(back.m_FretBoard.isUkulele());
    EXPECT_EQ(back.m_FretBoard.m_FretUkuleleInfo, fret_shapes::ukuleleC());
    EXPECT_EQ(back.m_FretBoard.m_nY, -40);
    EXPECT_EQ(back.m_FretBoard.m_nGlyphSize, 300);
    back.PackRecordWords();
    EXPECT_EQ(extraRecord(back), bytes);

    // Every shorter length must be refused, from an empty record up to one that lacks just the
    // last byte of the has-rhythm word.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        CChordSymbol cut;
        platform::ByteReader part(bytes.data(), n);
        EXPECT_EQ(cut.ReadFromMem(part), 0) << "cut at " << n;
    }
}

TEST(ChordSymbolRecord, AnnouncedRhythmMustFollow) {
    // A record announcing a rhythm whose record is missing fails.
    CChordSymbol plain;
    auto bytes = extraRecord(plain);
    // The has-rhythm word is the last two bytes, low byte first, so this turns it from 0 into 1
    // with nothing behind it.
    bytes[bytes.size() - 2] = 1;
    platform::ByteReader in(bytes);
    CChordSymbol back;
    EXPECT_EQ(back.ReadFromMem(in), 0);
    EXPECT_TRUE(in.failed());
}

TEST(ChordSymbolRecord, NumbersOutsideTheTablesAreRepaired) {
    struct Case {
        std::int16_t root, bass;
        std::int16_t readRoot, readBass;
    };
    // Roots 0 to 21 and basses 0 to 22 are kept, and anything else becomes 0 while the read still
    // succeeds. Each number is repaired by itself: 5 and -300 come back as 5 and 0.
    for (const Case& c : std::vector<Case>{{21, 22, 21, 22}, {22, 23, 0, 0}, {-1, -1, 0, 0}, {5, -300, 5, 0}}) {
        CChordSymbol chord;
        chord.m_nRootNo = c.root;
        chord.m_nBassNo = c.bass;
        const auto bytes = extraRecord(chord);
        CChordSymbol back;
        back.m_dwLinkID = chord.m_dwLinkID;
        back.m_wValue = chord.m_wValue;
        platform::ByteReader in(bytes);
        ASSERT_EQ(back.ReadFromMem(in), 1);
        EXPECT_EQ(back.m_nRootNo, c.readRoot) << c.root;
        EXPECT_EQ(back.m_nBassNo, c.readBass) << c.bass;
    }
}

TEST(ChordSymbol, InitializeFromThePickerPreview) {
    CChordSymbol preview;
    fillChord(preview);
    preview.m_clrColor = RGB(200, 0, 0);
    preview.m_FretBoard.m_clrColor = RGB(0, 0, 9);
    preview.m_nX = 30;
    preview.m_nY = -12;
    preview.m_nX2 = 101;
    preview.m_nY2 = 202;
    preview.m_wSize = 20;
    preview.m_nFontSize = 111;
    preview.m_pRhythm = std::make_unique<CRhythm>();

    CChordSymbol placed;
    placed.m_clrColor = RGB(1, 1, 1);
    // Initialize takes over the chord content and the position but not the size, the font size or
    // the chord's colour.
    placed.Initialize(&preview);
    EXPECT_EQ(placed.m_nRootNo, 13);
    EXPECT_EQ(placed.m_nBassNo, 11);
    EXPECT_EQ(placed.m_Surfix.GetShortName(), "m7(9,11)");
    EXPECT_EQ(placed.m_bShowFret, 1);
    EXPECT_EQ(placed.m_FretBoard.m_FretUkuleleInfo, fret_shapes::ukuleleC());
    // The diagram gets the colour of the preview chord, not the (0, 0, 9) of the preview's own
    // diagram.
    EXPECT_EQ(placed.m_FretBoard.m_clrColor, RGB(200, 0, 0));
    EXPECT_EQ(placed.m_clrColor, RGB(1, 1, 1));
    EXPECT_EQ(placed.m_nX, 30);
    EXPECT_EQ(placed.m_nY, -12);
    EXPECT_EQ(placed.m_nX2, 101);
    EXPECT_EQ(placed.m_nY2, 202);
    EXPECT_EQ(placed.m_wSize, 16);
    EXPECT_NE(placed.m_nFontSize, 111);
    ASSERT_NE(placed.m_pRhythm, nullptr);
    EXPECT_NE(placed.m_pRhythm.get(), preview.m_pRhythm.get());

    // SetColor keeps chord and diagram in the same colour.
    placed.SetColor(RGB(0, 90, 0));
    EXPECT_EQ(placed.m_clrColor, RGB(0, 90, 0));
    EXPECT_EQ(placed.m_FretBoard.m_clrColor, RGB(0, 90, 0));
}

}  // namespace
}  // namespace quorbel::test
