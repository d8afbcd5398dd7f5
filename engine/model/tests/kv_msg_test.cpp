/*
 * Exercises the symbol record CKvMsg from its stored bytes up to its drawn pixels. The body tests
 * write a filled record, check the raw bytes against fixed offsets and read them back, so both
 * directions of the format are pinned separately. Later tests set fields directly or build small
 * beam, chord and note trees, then check which kinds a call affects and how far it travels down a
 * group. Duration tests use ticks in which a quarter is 240. The hit tests depend on a global
 * engine context, which their fixture fills before each test and resets afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/model/engine_context.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_msg_classes.h"
#include "engine/model/kv_system.h"
#include "engine/model/tests/model_fixture.h"
#include "platform/core/byte_stream.h"
#include "platform/gdi/recording_device.h"

namespace quorbel::test {
namespace {

// Every kind of the symbol table.
constexpr std::array<std::uint8_t, 63> kAllKinds = {
    1,  3,  4,  5,  6,  7,  8,  9,  10, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
    27, 31, 33, 35, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 52, 53, 55, 56, 57,
    58, 60, 61, 62, 63, 64, 66, 67, 68, 69, 70, 71, 73, 74, 78, 80, 82, 128, 130, 131, 133};

// A symbol whose body fields all differ from their defaults and from each other.
void fillBody(CKvMsg& msg, std::uint8_t kind) {
    // Values that share a byte stay within four bits (voice 5, state 9, dots 2, accidental 0x0B)
    // and the size fits one byte. A wider value would come back cut, and the round-trip comparison
    // would fail even though the code under test was working.
    msg.m_nKind = kind;
    msg.m_nVoice = 5;
    msg.m_byState = 9;
    msg.m_wSize = 12;
    msg.m_byMark1 = 79;
    msg.m_byMark2 = 0xA1;
    msg.m_byDots = 2;
    msg.m_byAccidental = 0x0B;  // flat in parentheses
    msg.m_wStyle = 0x1234;
    msg.m_wType = 0xFEDC;
    msg.m_wFlags = 0x4213;
    msg.m_wLayoutA = 0x8001;
    msg.m_wLayoutB = 0x0203;
    msg.m_wLayoutC = 0x0405;
    msg.m_wLayoutD = 0x0607;
    // Negative and extreme values check sign handling: the 16-bit positions reach both ends of
    // their range, and the stem of -70000 does not fit 16 bits, so it fails if the stem is
    // narrowed anywhere.
    msg.m_wOrgStartTime = -480;
    msg.m_nX = -12;
    msg.m_nY = 300;
    msg.m_nX2 = 32767;
    msg.m_nY2 = -32768;
    msg.m_nStem = -70000;
    msg.m_dwMsgID = 0x01020304;
    msg.m_clrColor = 0x00FF8040;
}

// Compares what survives a write and a read. With `full` false it stops before the marks, dots,
// accidental and layout words, because the reduced form does not carry them and the reader keeps
// its defaults there. The thickness in m_dwReserved is left to its own test, since storing it can
// change its value.
void expectBodyEqual(const CKvMsg& a, const CKvMsg& b, bool full) {
    EXPECT_EQ(a.m_nKind, b.m_nKind);
    EXPECT_EQ(a.m_nVoice, b.m_nVoice);
    EXPECT_EQ(a.m_byState, b.m_byState);
    EXPECT_EQ(a.m_wSize, b.m_wSize);
    EXPECT_EQ(a.m_wStyle, b.m_wStyle);
    EXPECT_EQ(a.m_wType, b.m_wType);
    EXPECT_EQ(a.m_wFlags, b.m_wFlags);
    EXPECT_EQ(a.m_wOrgStartTime, b.m_wOrgStartTime);
    EXPECT_EQ(a.m_nX, b.m_nX);
    EXPECT_EQ(a.m_nY, b.m_nY);
    EXPECT_EQ(a.m_nX2, b.m_nX2);
    EXPECT_EQ(a.m_nY2, b.m_nY2);
    EXPECT_EQ(a.m_nStem, b.m_nStem);
    EXPECT_EQ(a.m_dwMsgID, b.m_dwMsgID);
    EXPECT_EQ(a.m_clrColor, b.m_clrColor);
    if (!full) return;
    EXPECT_EQ(a.m_byMark1, b.m_byMark1);
    EXPECT_EQ(a.m_byMark2, b.m_byMark2);
    EXPECT_EQ(a.m_byDots, b.m_byDots);
    EXPECT_EQ(a.m_byAccidental, b.m_byAccidental);
    EXPECT_EQ(a.m_wLayoutA, b.m_wLayoutA);
    EXPECT_EQ(a.m_wLayoutB, b.m_wLayoutB);
    EXPECT_EQ(a.m_wLayoutC, b.m_wLayoutC);
    EXPECT_EQ(a.m_wLayoutD, b.m_wLayoutD);
}

// Both forms must yield the same number of bytes and be consumed to the end, so a reader can step
// from one body to the next without knowing which form was written. The reduced form therefore
// blanks fields instead of shortening the record.
TEST(MsgBody, EveryKindRoundTripsInBothForms) {
    for (const MsgBodyForm form : {MsgBodyForm::Full, MsgBodyForm::Reduced}) {
        for (const std::uint8_t kind : kAllKinds) {
            CKvMsg src;
            fillBody(src, kind);
            platform::ByteWriter out;
            src.WriteBody(out, form);
            ASSERT_EQ(out.size(), kMsgBodyBytes);
            // A new record for each pass keeps a field that the reader forgot from passing the
            // comparison with a value left over from the previous kind.
            CKvMsg back;
            platform::ByteReader in(out.buffer());
            ASSERT_TRUE(back.ReadBody(in, form)) << int(kind);
            EXPECT_TRUE(in.atEnd());
            SCOPED_TRACE("kind " + std::to_string(kind));
            expectBodyEqual(src, back, form == MsgBodyForm::Full);
        }
    }
}

// Pins the byte layout itself, which a round trip cannot do: a writer and reader that swapped the
// same two fields would still agree with each other. Several inputs are deliberately too wide for
// their slots to show which bits are kept.
TEST(MsgBody, PacksNibblesAndTheSizeLowByteAtTheirOffsets) {
    CKvMsg msg;
    fillBody(msg, MsgKind::Note);
    msg.m_nVoice = 0x13;        // only the low nibble is stored
    msg.m_byState = 0x2A;       // high nibble of byte 1: A
    msg.m_wSize = 0x0110;       // low byte 0x10
    msg.m_byDots = 0x31;        // low nibble 1
    msg.m_byAccidental = 0x4C;  // high nibble of byte 5: C
    platform::ByteWriter out;
    msg.WriteBody(out, MsgBodyForm::Full);
    const std::vector<std::uint8_t>& b = out.buffer();
    // Multi-byte values are little-endian: -70000 is 0xFFFEEE90 and is stored as 90 EE FE FF. Byte
    // 1 joins the low nibble of the state, A, with the low nibble of the voice, 3, giving 0xA3;
    // byte 5 joins accidental C and dots 1 into 0xC1. Layout word D comes directly after A, ahead
    // of B and C.
    const std::vector<std::uint8_t> expected = {
        0x01, 0xA3, 0x10, 79,   0xA1, 0xC1,              // kind, voice|state, size, marks, dots|accidental
        0x34, 0x12, 0xDC, 0xFE, 0x13, 0x42,              // style, type, flags
        0x01, 0x80, 0x07, 0x06, 0x03, 0x02, 0x05, 0x04,  // layout A, D, B, C
        0x20, 0xFE, 0xF4, 0xFF, 0x2C, 0x01, 0xFF, 0x7F, 0x00, 0x80,  // start, x, y, x2, y2
        0x00, 0x00,                                      // reserved
        0x90, 0xEE, 0xFE, 0xFF,                          // stem -70000
        0x04, 0x03, 0x02, 0x01,                          // id
        0x40, 0x80, 0xFF, 0x00};                         // colour
    EXPECT_EQ(b, expected);

    CKvMsg back;
    platform::ByteReader in(b);
    ASSERT_TRUE(back.ReadBody(in, MsgBodyForm::Full));
    // The dropped bits are gone after reading: voice 0x13 returns as 3 and size 0x0110 as 0x10. A
    // size above 255 therefore does not survive storage.
    EXPECT_EQ(back.m_nVoice, 3);
    EXPECT_EQ(back.m_byState, 0x0A);
    EXPECT_EQ(back.m_wSize, 0x10);
    EXPECT_EQ(back.m_byDots, 1);
    EXPECT_EQ(back.m_byAccidental, 0x0C);
}

TEST(MsgBody, ReducedFormDropsMarksDotsAccidentalAndLayout) {
    CKvMsg msg;
    fillBody(msg, MsgKind::Note);
    platform::ByteWriter out;
    msg.WriteBody(out, MsgBodyForm::Reduced);
    const std::vector<std::uint8_t>& b = out.buffer();
    // Offsets 3 to 5 hold the marks and the dots with the accidental, 12 to 19 the four layout
    // words. Bytes 30 and 31 are zero for another reason: fillBody sets no thickness, and the
    // reduced form would store one.
    for (std::size_t offset : {3u, 4u, 5u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 30u, 31u})
        EXPECT_EQ(b[offset], 0) << offset;

    // Reading the reduced form leaves the fields it does not carry as they were.
    std::vector<std::uint8_t> full;
    {
        // The input is written in the full form on purpose, so the bytes the reduced reader must
        // ignore are not zero. If it took them over, dots would be 2 and layout C 0x0405 instead
        // of the defaults 0 and 4.
        platform::ByteWriter w;
        msg.WriteBody(w, MsgBodyForm::Full);
        full = w.take();
    }
    CKvMsg back;  // a dotted note read from the reduced form keeps the defaults
    platform::ByteReader in(full);
    ASSERT_TRUE(back.ReadBody(in, MsgBodyForm::Reduced));
    EXPECT_EQ(back.m_byDots, 0);
    EXPECT_EQ(back.m_byAccidental, 0);
    EXPECT_EQ(back.m_wLayoutC, 4);
    EXPECT_EQ(back.m_wLayoutD, 3);
    EXPECT_EQ(back.m_nStem, -70000);
}

// Reading is all or nothing. The kind is the very first byte, so a reader that assigned fields as
// it went would already have changed it with one byte available; here each shorter length from 0
// up must leave kind 0 and size 16.
TEST(MsgBody, RefusesEveryTruncationWithoutChange) {
    CKvMsg msg;
    fillBody(msg, MsgKind::Slur);
    platform::ByteWriter out;
    msg.WriteBody(out, MsgBodyForm::Full);
    for (std::size_t n = 0; n < kMsgBodyBytes; ++n) {
        CKvMsg back;
        platform::ByteReader in(std::span(out.buffer()).first(n));
        EXPECT_FALSE(back.ReadBody(in, MsgBodyForm::Full)) << n;
        EXPECT_TRUE(in.failed());
        EXPECT_EQ(back.m_nKind, 0);
        EXPECT_EQ(back.m_wSize, 16);
    }
}

// The thickness of a drawn line or shape travels with a copy and in both body forms, in bytes 30-31
// (zero in files that carry no thickness); a value too large for the slot is stored as the largest one.
TEST(MsgBody, ThicknessTravelsWithCopiesAndBothForms) {
    // The thickness is 32 bits wide in memory but has 16 bits in the body. Storing clamps it and
    // does not wrap: 70000 becomes 65535, where plain truncation would give 4464.
    struct Case {
        std::uint32_t thickness;
        std::uint16_t stored;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {6, 6}, {0xFFFF, 0xFFFF}, {70000, 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE("thickness " + std::to_string(c.thickness));
        CKvMsg src;
        fillBody(src, MsgKind::Line);
        src.m_dwReserved = c.thickness;
        CKvMsg copy;
        copy = src;
        // A copy in memory does not pass through the body, so it keeps the unclamped value.
        EXPECT_EQ(copy.m_dwReserved, c.thickness);
        for (const MsgBodyForm form : {MsgBodyForm::Full, MsgBodyForm::Reduced}) {
            platform::ByteWriter out;
            src.WriteBody(out, form);
            const std::vector<std::uint8_t>& b = out.buffer();
            EXPECT_EQ(b[30] | (b[31] << 8), c.stored);
            CKvMsg back;
            // Starting from 9 makes the zero case meaningful: the reader has to overwrite the
            // field with the stored 0, not skip it.
            back.m_dwReserved = 9;
            platform::ByteReader in(b);
            ASSERT_TRUE(back.ReadBody(in, form));
            EXPECT_EQ(back.m_dwReserved, c.stored);
            expectBodyEqual(src, back, form == MsgBodyForm::Full);
        }
    }
}

// ---- kind-tested accessors ------------------------------------------------------------------------------

bool isNote(std::uint8_t k) { return k == MsgKind::Note; }

// Runs each accessor on each kind in the table. The fields hold different numbers, so a getter
// that reads the wrong one is noticed, and the expected values after the setters show that a call
// on a foreign kind leaves the record untouched.
TEST(MsgAccessors, GettersAnswerMinusOneAndSettersDoNothingOnOtherKinds) {
    for (const std::uint8_t kind : kAllKinds) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        CKvMsg msg;
        msg.m_nKind = kind;
        msg.m_nStem = 25;
        msg.m_wStyle = 2;
        msg.m_wType = 3;
        msg.m_wValue = 4;
        msg.m_wLayoutD = 5;
        msg.m_wFlags = 0;
        EXPECT_EQ(msg.GetNoteHeight(), isNote(kind) ? 25 : -1);
        EXPECT_EQ(msg.GetNoteHeadType(), isNote(kind) ? 2 : -1);
        EXPECT_EQ(msg.GetTemporarySymbolGap(), isNote(kind) ? 5 : -1);
        EXPECT_EQ(msg.GetRestType(), kind == MsgKind::Rest ? 3 : -1);
        EXPECT_EQ(msg.GetToilThick(), kind == MsgKind::Beam ? 4 : -1);
        EXPECT_EQ(msg.GetMeasIndex(), -1);  // no measure

        // The order matters for the results below. ChangeToRaw comes last and resets stem to 0 and
        // head style to 1 on notes, chords and beams, which hides what the first two setters did
        // to a note. On other kinds 25 and 2 must still be there.
        msg.SetNoteHeight(30);
        msg.SetNoteHeadType(7);
        msg.SetRestType(9);
        msg.SetToilThick(8);
        msg.SetTail(1);
        msg.ChangeToRaw(0);
        // The tail flag is stored on notes and chords only, while the raw reset also changes a
        // beam's own fields. The beam here has no members, so nothing is passed on.
        const bool noteOrChord = isNote(kind) || kind == MsgKind::Chord;
        const bool rawKind = noteOrChord || kind == MsgKind::Beam;
        EXPECT_EQ(msg.m_nStem, rawKind ? 0 : 25);
        EXPECT_EQ(msg.m_wStyle, rawKind ? 1 : 2);
        EXPECT_EQ(msg.m_wType, kind == MsgKind::Rest ? 9 : 3);
        EXPECT_EQ(msg.m_wValue, kind == MsgKind::Beam ? 8 : 4);
        EXPECT_EQ(msg.m_wFlags, noteOrChord ? MsgFlag::Tail : 0);
    }
}

// The new height takes the side of the old stem. A positive stem stores the height as given, a
// zero or negative stem stores it negated, so 0 with height 30 gives -30. The height's own sign is
// kept as well: 10 with -4 gives -4, not 4.
TEST(MsgAccessors, SetNoteHeightKeepsTheStemSide) {
    struct Case {
        std::int32_t stem;
        short height;
        std::int32_t expected;
    };
    for (const Case& c : {Case{0, 30, -30}, Case{25, 30, 30}, Case{-25, 30, -30}, Case{10, -4, -4}}) {
        CKvMsg note;
        note.m_nKind = MsgKind::Note;
        note.m_nStem = c.stem;
        note.SetNoteHeight(c.height);
        EXPECT_EQ(note.m_nStem, c.expected) << c.stem << " " << c.height;
    }
}

// A beam that holds a chord of two notes and one direct note. The two depths let a test tell a
// call that stops at the direct members from one that reaches the notes inside the chord.
struct GroupFixture : TreeFixture {
    CKvMsg* chord = nullptr;
    CKvMsg* beam = nullptr;
    std::vector<CKvMsg*> chordNotes;
    CKvMsg* beamNote = nullptr;

    GroupFixture() {
        beam = add(MsgKind::Beam, 10);
        chord = TreeFixture::make(MsgKind::Chord, 10);
        // AddMsg is refused on an object that has no system, so each group is hung into the tree
        // before it receives members of its own.
        beam->AddMsg(chord, 1, 0);
        for (std::int16_t y : {0, -8}) {
            CKvMsg* note = TreeFixture::make(MsgKind::Note, 10, y);
            chord->AddMsg(note, 1, 0);
            chordNotes.push_back(note);
        }
        beamNote = TreeFixture::make(MsgKind::Note, 40);
        beam->AddMsg(beamNote, 1, 0);
    }
};

TEST(MsgAccessors, GroupsPassHeadTypeTailAndRawToTheirMembers) {
    GroupFixture f;
    // Head type 7 is not stored as such: it arrives in the members' m_wStyle as 26. The chord
    // passes the call on without changing its own style.
    f.chord->SetNoteHeadType(7);
    EXPECT_EQ(f.chord->m_wStyle, 0);
    for (CKvMsg* note : f.chordNotes) EXPECT_EQ(note->m_wStyle, 26);

    // The beam never takes the tail flag itself but hands the call down through the chord to the
    // chord's notes.
    f.beam->SetTail(1);
    EXPECT_EQ(f.beam->m_wFlags & MsgFlag::Tail, 0);
    EXPECT_NE(f.chord->m_wFlags & MsgFlag::Tail, 0);
    EXPECT_NE(f.beamNote->m_wFlags & MsgFlag::Tail, 0);
    for (CKvMsg* note : f.chordNotes) EXPECT_NE(note->m_wFlags & MsgFlag::Tail, 0);

    // Clearing through the chord must stop at its own members, so the beam's direct note still has
    // its flag.
    f.chord->SetTail(0);
    EXPECT_EQ(f.chord->m_wFlags & MsgFlag::Tail, 0);
    for (CKvMsg* note : f.chordNotes) EXPECT_EQ(note->m_wFlags & MsgFlag::Tail, 0);
    EXPECT_NE(f.beamNote->m_wFlags & MsgFlag::Tail, 0);

    // The chord's notes had style 26 from the first step. Finding 1 now proves that the reset ran
    // through two levels, beam to chord and chord to note.
    f.beam->m_nStem = 12;
    f.beamNote->m_nStem = 30;
    f.beam->ChangeToRaw(0);
    EXPECT_EQ(f.beam->m_nStem, 0);
    EXPECT_EQ(f.beamNote->m_nStem, 0);
    EXPECT_EQ(f.chordNotes[0]->m_wStyle, 1);

    f.beam->SetSelect(1);
    EXPECT_EQ(f.beam->m_bSelected, 1u);
    for (CKvMsg* note : f.chordNotes) EXPECT_EQ(note->m_bSelected, 1u);

    // The tuplet type sits in the upper 16 bits of m_dwLinkID of the notes, so 3 is read back by
    // shifting right by 16. The beam's own link stays 0.
    f.beam->SetTupletType(3);
    EXPECT_EQ(f.beamNote->m_dwLinkID >> 16, 3u);
    EXPECT_EQ(f.chordNotes[1]->m_dwLinkID >> 16, 3u);
    EXPECT_EQ(f.beam->m_dwLinkID, 0u);
}

// The same arguments are passed in each case, and the mask alone decides which of them take
// effect. A part whose bit is set is still skipped when the kind does not support it, as with a
// head type on a chord.
TEST(MsgAccessors, ChangeNoteAttrAppliesTheMaskedPartsByKind) {
    struct Case {
        std::string name;
        std::uint8_t kind;
        std::uint32_t mask;
        std::uint16_t flagsBefore;
        std::uint16_t flagsAfter;
        std::int32_t stemAfter;
        std::uint16_t styleAfter;
        std::uint16_t layoutDAfter;
    };
    // With stem and head type masked in, a note goes from stem 20 to 9 and head argument 7 becomes
    // style 26. The gap bit on a note without a document sets layout D to 0, while a rest keeps
    // the default 3.
    const std::vector<Case> cases = {
        {"TailOffOnNote", MsgKind::Note, NoteAttr::TailOff, MsgFlag::Tail, 0, 20, 1, 3},
        {"TailOnOnChord", MsgKind::Chord, NoteAttr::TailOn, 0, MsgFlag::Tail, 20, 1, 3},
        {"GapOnRestDoesNothing", MsgKind::Rest, NoteAttr::Gap, 0, 0, 20, 1, 3},
        {"GapOnNoteWithoutDocument", MsgKind::Note, NoteAttr::Gap, 0, 0, 20, 1, 0},
        {"StemAndHeadOnNote", MsgKind::Note, NoteAttr::Stem | NoteAttr::HeadType, 0, 0, 9, 26, 3},
        {"HeadOnChordIsForNotesOnly", MsgKind::Chord, NoteAttr::HeadType, 0, 0, 20, 1, 3},
        {"TailOnBeamIsForNotesAndChords", MsgKind::Beam, NoteAttr::TailOn, 0, 0, 20, 1, 3},
    };
    for (const Case& c : cases) {
        CKvMsg msg;
        msg.m_nKind = c.kind;
        msg.m_wFlags = c.flagsBefore;
        msg.m_nStem = 20;
        msg.m_wStyle = 1;
        msg.ChangeNoteAttr(c.mask, 9, 2, 7, 5, 4);
        EXPECT_EQ(msg.m_wFlags, c.flagsAfter) << c.name;
        EXPECT_EQ(msg.m_nStem, c.stemAfter) << c.name;
        EXPECT_EQ(msg.m_wStyle, c.styleAfter) << c.name;
        EXPECT_EQ(msg.m_wLayoutD, c.layoutDAfter) << c.name;
    }
}

// Assignment copies the id as plain data without registering the copy, so two records can carry
// one id while the map knows only the source. Code that looks a symbol up by id gets the original,
// not the copy.
TEST(MsgCopy, CopiesIdAndSelectionButNotGraceListOrDrawnRect) {
    TreeFixture tree;
    CKvMsg* src = tree.add(MsgKind::Note, 12, -4);
    src->m_bSelected = 1;
    // Both fields are filled first, so finding them empty in the copy shows that they were skipped
    // and not merely copied empty.
    src->m_arrGrace = {7, 8};
    src->m_rcDraw = CRect(1, 2, 3, 4);
    src->m_wPlayTime = 240;
    src->m_wStartTime = 480;
    src->m_nBeamState = 5;
    CKvMsg copy;
    copy = *src;
    EXPECT_EQ(copy.m_dwMsgID, src->m_dwMsgID);
    EXPECT_EQ(copy.m_bSelected, 1u);
    EXPECT_TRUE(copy.m_arrGrace.empty());
    EXPECT_TRUE(copy.m_rcDraw.IsRectNull());
    EXPECT_EQ(copy.m_nX, 12);
    EXPECT_EQ(copy.m_nY, -4);
    EXPECT_EQ(copy.m_wPlayTime, 240);
    EXPECT_EQ(copy.m_wStartTime, 480);
    EXPECT_EQ(copy.m_nBeamState, 5u);
    // The copy does not take over the map slot: the map still resolves the id to the source.
    EXPECT_EQ(tree.system.GetMsgFromMap(src->m_dwMsgID), src);

    // The drawing classes are the same record: a temporary one carries id and selection.
    CKvTextMsg text;
    text = *src;
    EXPECT_EQ(text.m_dwMsgID, src->m_dwMsgID);
    EXPECT_EQ(text.m_bSelected, 1u);
    EXPECT_EQ(tree.system.GetMsgFromMap(src->m_dwMsgID), src);
}

// ---- durations ----------------------------------------------------------------------------------------

TEST(MsgDurations, CalcPlayTimeTable) {
    // One row per rule. The base is 1920 ticks halved `value` times, so 3 gives 240 and 8 gives
    // 7.5, cut to 7. Each dot adds half of the previous part: 240 + 120 + 60 = 420. A tuplet
    // multiplies by span over count: an eighth of 120 times 2 / 3 is 80. If either tuplet number
    // is missing, no scaling takes place.
    struct Case {
        std::string name;
        std::uint8_t kind;
        std::uint16_t value;
        std::uint8_t dots;
        std::uint8_t count;
        std::uint8_t span;
        std::uint16_t expected;
    };
    const std::vector<Case> cases = {
        {"Quarter", MsgKind::Note, 3, 0, 0, 0, 240},
        {"Whole", MsgKind::Rest, 1, 0, 0, 0, 960},
        {"DoubleWhole", MsgKind::Note, 0, 0, 0, 0, 1920},
        {"DottedHalf", MsgKind::Note, 2, 1, 0, 0, 720},
        {"DoubleDottedQuarter", MsgKind::Note, 3, 2, 0, 0, 420},
        {"TripletEighth", MsgKind::Note, 4, 0, 3, 2, 80},
        {"QuintupletSixteenth", MsgKind::Note, 5, 0, 5, 4, 48},
        {"OneTupletByteIsNoTuplet", MsgKind::Note, 4, 0, 3, 0, 120},
        {"Hundred28th", MsgKind::Note, 8, 0, 0, 0, 7},
        {"ValueCodeBeyondTable", MsgKind::Note, 40, 0, 0, 0, 0},
        {"OtherKind", MsgKind::Clef, 3, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CKvMsg msg;
        msg.m_nKind = c.kind;
        msg.m_wType = c.value;
        msg.m_byDots = c.dots;
        // m_wValue holds the tuplet count in its low byte and the span in its high byte, so 3 in
        // the time of 2 is 0x0203.
        msg.m_wValue = static_cast<std::uint16_t>(c.count | (c.span << 8));
        // Starting from 1 shows that the zero results are really written, also for a value code
        // beyond the table and for a kind that has no duration.
        msg.m_wPlayTime = 1;
        msg.CalcPlayTime();
        EXPECT_EQ(msg.m_wPlayTime, c.expected) << c.name;
    }
}

// A beam adds up its direct members, and a chord counts once with its own value: 120 for the chord
// plus 120 for the note is 240, whatever the notes inside the chord say.
TEST(MsgDurations, GraceNotesPlayNoTimeAndBeamsSumTheirMembers) {
    GroupFixture f;
    for (CKvMsg* note : f.chordNotes) note->m_wType = 3;
    f.chord->m_wType = 4;
    f.beamNote->m_wType = 4;
    f.beam->CalcPlayTime();
    EXPECT_EQ(f.chord->m_wPlayTime, 120);
    EXPECT_EQ(f.chordNotes[0]->m_wPlayTime, 240);  // members keep their own values
    EXPECT_EQ(f.beam->m_wPlayTime, 240);
    // The grace flag is honoured when the time is asked for, not by changing the stored one. The
    // note still stores 120 but answers 0, and the beam answers 120 without another CalcPlayTime.
    f.beamNote->m_wFlags |= MsgFlag::Grace;
    EXPECT_EQ(f.beamNote->GetPlayTime(), 0);
    EXPECT_EQ(f.beamNote->m_wPlayTime, 120);
    EXPECT_EQ(f.beam->GetPlayTime(), 120);
}

// Makes a note in the measure with a head record that is sounded for `length` ticks. SetHead first
// provides the room for the record that SetNoteHead fills. CalcPlayTime runs last, so m_wPlayTime
// holds the written duration against which SetPlayTime measures the played ratio.
CKvMsg* noteWithHead(TreeFixture& tree, std::uint16_t value, std::uint32_t length) {
    CKvMsg* note = tree.add(MsgKind::Note);
    note->m_wType = value;
    note->SetHead(static_cast<short>(kNoteHeadBytes), nullptr);
    NoteHead head;
    head.key = 60;
    head.velocity = 100;
    head.length = length;
    head.offset = 7;
    note->SetNoteHead(head);
    note->CalcPlayTime();
    return note;
}

TEST(MsgDurations, SetPlayTimeKeepsThePlayedRatio) {
    TreeFixture tree;
    CKvMsg* note = noteWithHead(tree, 3, 180);  // 75 % of a quarter
    // Only the value code changes here, and m_wPlayTime still holds the old 240. SetPlayTime needs
    // that old duration: 180 / 240 is 75 %, and 75 % of the new 480 is 360. Calling CalcPlayTime
    // in between would lose the ratio.
    note->m_wType = 2;
    note->SetPlayTime();
    NoteHead head;
    ASSERT_TRUE(note->GetNoteHead(head));
    EXPECT_EQ(note->m_wPlayTime, 480);
    EXPECT_EQ(head.length, 360u);
    EXPECT_EQ(head.key, 60);
    EXPECT_EQ(head.offset, 7u);

    CKvMsg* fresh = noteWithHead(tree, 3, 200);  // no duration computed yet: the ratio counts as 100 %
    fresh->m_wPlayTime = 0;
    fresh->SetPlayTime();
    ASSERT_TRUE(fresh->GetNoteHead(head));
    EXPECT_EQ(head.length, 240u);

    CKvMsg* headless = tree.add(MsgKind::Note);
    headless->m_wType = 3;
    headless->SetPlayTime();
    EXPECT_EQ(headless->m_wPlayTime, 0);  // nothing is done without a head record
}

// A chord hands its tuplet and dots to its members but not its note value, so the member remains a
// quarter although the chord is a half.
TEST(MsgDurations, SetPlayTimeOnChordPropagatesTupletAndDotsNotValue) {
    TreeFixture tree;
    CKvMsg* chord = tree.add(MsgKind::Chord);
    chord->m_wType = 2;
    chord->m_wValue = 3 | (2 << 8);
    chord->m_byDots = 1;
    CKvMsg* member = noteWithHead(tree, 3, 240);
    // noteWithHead has put the note into the measure, so it is taken out again before the chord
    // owns it. Ties in position keep the order of adding, which makes it the last handle. Removal
    // keeps the symbol alive.
    tree.meas.RemoveMsgAt(tree.meas.GetMsgNum() - 1);
    chord->AddMsg(member, 1, 0);
    chord->SetPlayTime();
    EXPECT_EQ(member->m_wType, 3);
    EXPECT_EQ(member->m_wValue, chord->m_wValue);
    EXPECT_EQ(member->m_byDots, 1);
    EXPECT_EQ(member->m_wPlayTime, 240);  // quarter, dotted 360, triplet 240
    NoteHead head;
    ASSERT_TRUE(member->GetNoteHead(head));
    EXPECT_EQ(head.length, 240u);
}

// The call starts at the beam and must reach children of a note inside the chord, three levels
// down. Only the tuplet symbol gets state 1; the tie beside it shows that other children are
// passed over.
TEST(MsgTuplets, TupletResetMarksTupletChildrenDeep) {
    GroupFixture f;
    auto* tuplet = TreeFixture::make(MsgKind::MeasTuplet);
    f.chordNotes[0]->AddMsg(tuplet, 1, 1);
    auto* tie = TreeFixture::make(MsgKind::Tie);
    f.chordNotes[0]->AddMsg(tie, 1, 1);
    f.beam->TupletReset();
    EXPECT_EQ(tuplet->m_byState, 1);
    EXPECT_EQ(tie->m_byState, 0);
}

}  // namespace
}  // namespace quorbel::test

// ---- pixel hit test -------------------------------------------------------------------------------------

namespace quorbel::test {
namespace {

// A symbol that paints a 4 x 4 square in its colour with its top-left corner at the drawn origin.
class SquareMsg : public CKvMsg {
public:
    // Notes the colour at the moment of drawing, because the hit test swaps it for the probe and
    // restores it afterwards. FillRect leaves out the right and bottom edges, so a square at x 100
    // covers 100 to 103.
    CSize DrawMsg(CDC* pDC, short x, short y, CKvDoc*, short) override {
        seenColour = m_clrColor;
        CBrush brush(m_clrColor);
        const RECT square{x, y, x + 4, y + 4};
        pDC->FillRect(&square, brush.handle());
        return CSize(4, 4);
    }
    // The start value differs from black, which is 0, so a check for 0 also proves that DrawMsg
    // was called.
    COLORREF seenColour = 0xFFFFFFFF;
};

// Installs a recording device as the screen for the probe drawing. The factory captures this
// fixture and uses its font engine, so it must not stay in the global context after the test;
// TearDown removes it before the fixture is destroyed.
class PixelHitTest : public ::testing::Test {
protected:
    void SetUp() override {
        engineContext().makeScreenDC = [this] {
            return platform::gdi::makeRecordingDC(fonts_, std::make_shared<platform::gdi::CallLog>());
        };
    }
    void TearDown() override { resetEngineContext(); }

    platform::gdi::FixedFontEngine fonts_;
};

TEST_F(PixelHitTest, CoversThePointsTheSymbolPaints) {
    SquareMsg square;
    square.m_wLayoutD = 100;  // drawn at (100, 50)
    square.m_wLayoutA = 50;
    square.m_clrColor = RGB(255, 255, 255);  // drawn black in the probe whatever its colour
    struct Case {
        POINT pt;
        short expected;
    };
    // The first two points are opposite corners of the painted square. The others lie one pixel to
    // the right, to the left and below, so a probe area that is off by one pixel fails.
    for (const Case& c : {Case{{100, 50}, 0}, Case{{103, 53}, 0}, Case{{104, 50}, -1}, Case{{99, 51}, -1},
                          Case{{101, 54}, -1}}) {
        POINT pt = c.pt;
        EXPECT_EQ(square.GetCtrlIndex(pt), c.expected) << pt.x << "," << pt.y;
        EXPECT_EQ(square.seenColour, 0u);
        // The probe's black must not stick to the symbol: its own colour is back after each call,
        // whether the point was hit or not.
        EXPECT_EQ(square.m_clrColor, RGB(255, 255, 255));
    }
    CKvMsg plain;  // the base record draws nothing
    POINT origin{0, 0};
    EXPECT_EQ(plain.GetCtrlIndex(origin), -1);
}

// Stays outside the fixture, so no screen factory is installed. The call must then answer -1, the
// same as a miss, instead of failing.
TEST(PixelHitTestWithoutScreen, ReportsNoHit) {
    SquareMsg square;
    POINT pt{0, 0};
    EXPECT_EQ(square.GetCtrlIndex(pt), -1);
}

}  // namespace
}  // namespace quorbel::test
