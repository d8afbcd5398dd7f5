/*
 * Exercises the functions that put new symbols into a score: notes at the caret, by staff and
 * measure or at a page point, whole rests, clef changes, page texts and custom drawings. Each test
 * builds its own score, makes its calls, and then reads back the stored symbol, the measures
 * around it and the document's caret and changed flag. Step input depends on the document's
 * current measure, so those tests set it before the first call. The drawing tests follow the
 * binary record held in a symbol's head, from writing it through parsing it back to upgrading an
 * older layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "engine/editing/kv_doc_insert.h"
#include "engine/editing/tests/entry_fixture.h"
#include "engine/harmony/custom_symbol.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"
#include "platform/core/byte_stream.h"

using testing_entry::membersOf;
using testing_entry::ScoreFixture;

namespace {

// Value 3 is a quarter, so a caller that leaves it out gets a note that moves the caret by 64
// units.
CKvMsg noteTemplate(CKvMeas& m, short x, short y, std::uint16_t value = 3) {
    return CKvMsg(&m, POINT{x, y}, MsgKind::Note, 1, value, 1, 0, 0, 0, 0, 0);
}

// Three adds succeed but the measure ends with two symbols, one of type 1 and one of type 3. The
// repeated add still returns a symbol, so callers cannot take a non-null result to mean that the
// count has grown.
TEST(DocAddMsg, RepeatSignsOnePerType) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg sign(&m);
    sign.m_nKind = MsgKind::MeasRepeat;
    sign.m_wType = 1;
    CKvMsg* first = quorbel::docAddMsg(f.doc, &m, &sign, 1, 0);
    ASSERT_NE(first, nullptr);
    // The new id is written back into the template, which lets the caller find the stored symbol
    // through its own copy.
    EXPECT_EQ(sign.m_dwMsgID, first->m_dwMsgID);
    ASSERT_NE(quorbel::docAddMsg(f.doc, &m, &sign, 1, 0), nullptr);
    sign.m_wType = 3;
    CKvMsg* other = quorbel::docAddMsg(f.doc, &m, &sign, 1, 1);
    ASSERT_NE(other, nullptr);
    // The test gives the template no position. The call chooses 256, the right end of a measure of
    // four 64-unit quarters, and also writes it back to the template.
    EXPECT_EQ(other->m_nX, 256);
    EXPECT_EQ(other->m_nY, -20);
    EXPECT_EQ(sign.m_nX, 256);
    EXPECT_EQ(m.GetMsgNum(), 2);
    EXPECT_EQ(f.doc.m_bChanged, 1);
}

TEST(DocAddMsg, MidiShortMessageTakesItsStartFromX) {
    ScoreFixture f;
    CKvMsg event(&f.meas());
    event.m_nKind = MsgKind::MidiShort;
    // A 4/4 measure is 256 units wide, so the start is 128 * 960 / 256 = 480 ticks. It is written
    // to the template itself, which is what the test reads.
    event.m_nX = 128;
    ASSERT_NE(quorbel::docAddMsg(f.doc, &f.meas(), &event, 1, 0), nullptr);
    EXPECT_EQ(event.m_wStartTime, 480);  // half of a 4/4 measure of 960 ticks
}

TEST(DocAddMsg, PageSymbol) {
    ScoreFixture f;
    CKvPage* page = f.doc.GetPage(0);
    CKvMsg text;
    text.m_nKind = MsgKind::MultiLineText;
    // Comparing with the earlier count keeps the test independent of what the fixture already
    // placed on the page.
    const short before = page->GetMsgNum();
    CKvMsg* added = quorbel::docAddPageMsg(f.doc, page, &text, 0, 1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(page->GetMsgNum(), before + 1);
    EXPECT_EQ(added->m_nParentType, ObjType::PageSymbolParent);
    EXPECT_EQ(added->m_pPage, page);
}

TEST(StepInput, CaretAdvance) {
    struct Case {
        std::uint16_t value;
        int advance;
    };
    // quarter: 64 units; eighth: 32 (between one and two line spacings); 32nd: 8, below one line spacing,
    // becomes two line spacings.
    const Case cases[] = {{3, 64}, {4, 32}, {6, 40}};
    // A new score for each case, because every entry moves the caret and leaves a note behind.
    for (const Case& c : cases) {
        ScoreFixture f;
        f.doc.m_pCurMeas = &f.meas();
        CKvMsg tmpl = noteTemplate(f.meas(), 0, 0, c.value);
        // The starting value stays in place as long as the caret does not leave the measure, so -1
        // afterwards means that no move to another measure was reported.
        int step = -1;
        CKvMsg* note = quorbel::docInsertNoteMsgInCurrentMeas(f.doc, &tmpl, 3, 0, 0, 1, 1, &step);
        ASSERT_NE(note, nullptr);
        // Measured from where the note really landed, not from the template's x. A 32nd gives 40,
        // two line spacings of 20, because its own 8 units are below one spacing.
        EXPECT_EQ(f.doc.m_wCaretPos, note->m_nX + c.advance) << c.value;
        EXPECT_EQ(step, -1);  // still in the measure
    }
}

// The template still names a valid measure, so the refusal shows that the document's caret measure
// decides where step input goes, not the template's.
TEST(StepInput, NeedsACaretMeasure) {
    ScoreFixture f;
    f.doc.m_pCurMeas = nullptr;
    CKvMsg tmpl = noteTemplate(f.meas(), 0, 0);
    EXPECT_EQ(quorbel::docInsertNoteMsgInCurrentMeas(f.doc, &tmpl, 3, 0, 0, 1, 1, nullptr), nullptr);
}

// The first number is the staff and the second the measure. Measure 99, staff 5 and a measure
// holding a multi-measure rest are each refused with null before a plain entry succeeds on the
// same score.
TEST(StaffMeasureForm, RefusalsAndCaret) {
    ScoreFixture f;
    CKvMsg tmpl = noteTemplate(f.meas(), 0, 0);
    EXPECT_EQ(quorbel::docInsertNewNoteMsg(f.doc, 0, 99, &tmpl, 3, 0, 0, 1, nullptr, 0, 1), nullptr);
    EXPECT_EQ(quorbel::docInsertNewNoteMsg(f.doc, 5, 0, &tmpl, 3, 0, 0, 1, nullptr, 0, 1), nullptr);
    // Measure 1 exists and would take a note; the multi-measure rest is what makes the next call
    // refuse it.
    f.add(f.meas(1), 0, 0, 0, MsgKind::MultiMeasRest)->m_wValue = 3;
    EXPECT_EQ(quorbel::docInsertNewNoteMsg(f.doc, 0, 1, &tmpl, 3, 0, 0, 1, nullptr, 0, 1), nullptr);
    CKvMsg* note = quorbel::docInsertNewNoteMsg(f.doc, 0, 0, &tmpl, 3, 0, 0, 1, nullptr, 0, 1);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->m_nStem, -70);  // on the bottom line: up
    // The caret follows this form of entry too: the note stands at 0 and a quarter is 64 units
    // wide.
    EXPECT_EQ(f.doc.m_wCaretPos, 64);
}

// The end of the range is exclusive: 1 to 3 fills measures 1 and 2 on both staves and leaves 0 and
// 3 empty. The rest sits at x 128, the middle of the 256-unit measure.
TEST(RestsToMeasures, EveryStaffInTheRange) {
    ScoreFixture f;
    quorbel::docInsertRestToMeas(f.doc, 1, 3, 2);
    for (short staff = 0; staff < 2; ++staff) {
        EXPECT_EQ(f.meas(0, staff).GetMsgNum(), 0);
        for (short i = 1; i < 3; ++i) {
            const auto symbols = membersOf(f.meas(i, staff));
            ASSERT_EQ(symbols.size(), 1u);
            EXPECT_EQ(symbols[0]->m_nKind, MsgKind::Rest);
            EXPECT_EQ(symbols[0]->m_nX, 128);
            EXPECT_EQ(symbols[0]->m_nY, -2 * f.doc.m_nLineSpace) << "a whole rest's standard height";
            EXPECT_EQ(symbols[0]->m_wPlayTime, 480);
        }
        EXPECT_EQ(f.meas(3, staff).GetMsgNum(), 0);
    }
    // With start equal to end the range is empty, so measure 3 gets nothing.
    quorbel::docInsertRestToMeas(f.doc, 3, 3, 4);
    EXPECT_EQ(f.meas(3).GetMsgNum(), 0);
}

// Clef 2 is set from measure 2 onward. Measure 4 contains its own clef symbol at x 100, but the
// new clef is still in force where that measure begins, so it changes as well. Measures 5 to 7
// follow the symbol's clef 1 and keep it.
TEST(ClefChange, RunsUntilAMeasureWithAClefSymbol) {
    ScoreFixture f(8, 1);
    CKvMsg* inFive = f.add(f.meas(4), 100, 0, 0, MsgKind::Clef);
    inFive->m_wType = 1;
    // A position of -1 changes the clef from the start of the measure, in contrast to the x of 100
    // used further down for a clef inside one.
    EXPECT_EQ(quorbel::docInsertNewClefMsg(f.doc, &f.meas(2), 2, -1), 1);
    const int expected[8] = {1, 1, 2, 2, 2, 1, 1, 1};
    for (short i = 0; i < 8; ++i) EXPECT_EQ(f.meas(i).m_byClef, expected[i]) << i;
    EXPECT_EQ(f.doc.m_bChanged, 1);
}

// At the first measure the change reaches the staff as well: its own clef becomes 8 and all its
// channels become 9, the zero-based number of MIDI's percussion channel 10.
TEST(ClefChange, DrumClefAtTheStartSwitchesChannels) {
    ScoreFixture f(3, 1);
    EXPECT_EQ(quorbel::docInsertNewClefMsg(f.doc, &f.meas(0), 8, -1), 1);
    EXPECT_EQ(f.staff().m_byClef, 8);
    for (std::uint8_t channel : f.staff().m_abyChannel) EXPECT_EQ(channel, 9);
    for (short i = 0; i < 3; ++i) EXPECT_EQ(f.meas(i).m_byClef, 8);
    // Away from the start a drum staff refuses a clef.
    f.staff().m_byStaffType = 2;
    EXPECT_EQ(quorbel::docInsertNewClefMsg(f.doc, &f.meas(1), 1, 10), 0);
    EXPECT_EQ(quorbel::docInsertNewClefMsg(f.doc, nullptr, 1, 10), 0);
}

// The note stands right of the clef at x 100, so it is redrawn under the new clef while its pitch
// stays the same; the measures after it take the clef over from their start.
TEST(ClefChange, SymbolInsideAMeasureRespellsItsNotes) {
    ScoreFixture f(3, 1);
    f.meas(0).m_rcMeas = CRect(0, 0, 256, 80);
    // One staff step is 10 units and the bottom line is 0. Under treble that line is E4, so C4
    // lies two steps below, at 20.
    CKvMsg* note = f.addKeyed(f.meas(0), 200, 20, 60);  // C4 under treble
    EXPECT_EQ(quorbel::docInsertNewClefMsg(f.doc, &f.meas(0), 2, 100), 1);
    // Under bass the bottom line is G2. C4 is ten steps above it, giving -100.
    EXPECT_EQ(note->m_nY, -100);  // C4 under bass
    for (short i = 1; i < 3; ++i) EXPECT_EQ(f.meas(i).m_byClef, 2);
}

// A line drawn from (10, 20) to (30, 50) and a text item at (12, 25) of 28 x 10.
void sampleDrawing(CCustomSymbol& d) {
    // The 7 is looked up again after the record has been parsed back.
    d.value_ = 7;
    d.attribute_ = 0x0102;
    auto line = std::make_unique<CCustomSymbolObject>();
    line->kind_ = CustomObjectKind::Line;
    line->points_ = {{10, 20}, {30, 50}};
    line->FinishStroke();
    d.objects_.push_back(std::move(line));
    auto text = std::make_unique<CCustomSymbolObject>();
    text->kind_ = CustomObjectKind::Texts;
    CCustomSymbolTextObject item;
    // The text covers x 12 to 40 and y 25 to 35. Together with the line the drawing spans 10 to 40
    // and 20 to 50, a box of 30 by 30.
    item.x_ = 12;
    item.y_ = 25;
    item.width_ = 28;
    item.height_ = 10;
    item.text_ = u"ab";
    text->texts_.push_back(item);
    text->FinishStroke();
    d.objects_.push_back(std::move(text));
}

// The drawing's top left corner (10, 20) is subtracted from all coordinates, so the line starts at
// (0, 0) and the text moves from (12, 25) to (2, 5).
TEST(CustomSymbol, RecordMovedToTheOrigin) {
    ScoreFixture f;
    CCustomSymbol drawing;
    sampleDrawing(drawing);
    CKvMsg target;
    const CRect box = f.doc.CreateCustomSymbolMsg(&target, &drawing);
    EXPECT_EQ(box, CRect(0, 0, 30, 30));
    EXPECT_EQ(target.m_nKind, MsgKind::CustomSymbol);
    // A new symbol stores its record length twice, in the type and in the flags. The upgrade of
    // older records relies on this to tell a length from real flags.
    EXPECT_EQ(target.m_wType, target.headSize());
    EXPECT_EQ(target.m_wFlags, target.headSize());
    const auto back = CCustomSymbol::FromRecord(std::as_const(target).head());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value_, 7u);
    EXPECT_EQ(back->objects_[0]->points_[0], CPoint(0, 0));
    EXPECT_EQ(back->objects_[0]->points_[1], CPoint(20, 30));
    EXPECT_EQ(back->objects_[1]->texts_[0].x_, 2.0);
    EXPECT_EQ(back->objects_[1]->texts_[0].y_, 5.0);
}

TEST(CustomSymbol, ADrawingTooLargeForAHeadFailsAndLeavesTheTarget) {
    ScoreFixture f;
    CCustomSymbol drawing;
    auto strokes = std::make_unique<CCustomSymbolObject>();
    strokes->kind_ = CustomObjectKind::Polyline;
    strokes->points_.assign(3000, CPoint(1, 1));
    strokes->FinishStroke();
    drawing.objects_.push_back(std::move(strokes));
    CKvMsg target;
    // The target starts with recognisable contents, so that a failure halfway through the
    // conversion would show up as a changed kind, type or head.
    target.m_nKind = MsgKind::Rectangle;
    target.m_wType = 5;
    target.SetHead(3, reinterpret_cast<const std::uint8_t*>("old"));
    // An empty box is the failure signal here; the target itself must stay exactly as it was.
    EXPECT_EQ(f.doc.CreateCustomSymbolMsg(&target, &drawing), CRect()) << "the template places nothing";
    EXPECT_EQ(target.m_nKind, MsgKind::Rectangle);
    EXPECT_EQ(target.headSize(), 3);
    EXPECT_EQ(target.m_wType, 5);
}

TEST(CustomSymbol, ANewSymbolWritesItsObjectCount) {
    ScoreFixture f;
    CCustomSymbol drawing;
    sampleDrawing(drawing);
    CKvMsg target;
    f.doc.CreateCustomSymbolMsg(&target, &drawing);
    platform::ByteReader in(std::as_const(target).head());
    // Offset 12 lies behind the two leading words, inside the eight bytes that the older record
    // built below fills with zeros.
    in.seek(12);
    EXPECT_EQ(in.u16(), 2) << "two objects";
}

// Converting widens the text from 3 bytes to 6 and adds a bitmap count, so the record grows and
// the length stored in the type has to follow.
TEST(CustomSymbol, OldTextsBecomeUtf16) {
    // An older record: the text of its one text item stored as the code-page bytes "abc".
    platform::ByteWriter old;
    // The offsets that matter later: the stroke count is at 16, the text item's 108 bytes run from
    // 32 to 139, its length word is at 140, and the three characters end the record at 147 bytes.
    old.u32(7);
    old.u32(8);
    old.zeros(8);
    old.u32(0);  // no strokes
    old.u32(1);
    old.u32(10u | (1u << 16));
    old.u32(1);
    old.zeros(108);
    old.u32(3);
    old.bytes("abc", 3);
    const std::vector<std::uint8_t> record = old.take();
    CKvMsg symbol;
    symbol.m_nKind = MsgKind::CustomSymbol;
    symbol.SetHead(static_cast<short>(record.size()), record.data());
    symbol.m_wType = static_cast<std::uint16_t>(record.size());
    // 0x40 is 64 and not the record's 147 bytes, so the conversion must treat it as flags and not
    // as a second copy of the length.
    symbol.m_wFlags = 0x40;
    ASSERT_TRUE(quorbel::convertSymbolMsg(symbol));
    EXPECT_EQ(symbol.m_wType, symbol.headSize()) << "the value code follows the record length";
    EXPECT_EQ(symbol.m_wFlags, 0x40) << "flags that were not the length stay";
    platform::ByteReader in(std::as_const(symbol).head());
    in.seek(32 + 108);
    EXPECT_EQ(in.u32(), 3u) << "UTF-16 code units";
    EXPECT_EQ(in.u16(), u'a');
    EXPECT_EQ(in.u16(), u'b');
    EXPECT_EQ(in.u16(), u'c');
    EXPECT_EQ(in.u32(), 0u) << "a bitmap count follows";

    // Truncated and hostile records are left alone.
    for (std::size_t cut : {std::size_t{3}, std::size_t{20}, record.size() - 5}) {
        // The three cuts fall inside the first word, right after the stroke count and, at 142
        // bytes, inside the text's length word.
        CKvMsg broken;
        broken.SetHead(static_cast<short>(cut), record.data());
        EXPECT_FALSE(quorbel::convertSymbolMsg(broken)) << cut;
        EXPECT_EQ(broken.headSize(), cut);
    }
    // Bytes 16 and 17 are the low half of the little-endian stroke count, which becomes 65535 in a
    // record of 147 bytes.
    std::vector<std::uint8_t> hostile = record;
    hostile[16] = 0xFF;  // a stroke count far beyond the record
    hostile[17] = 0xFF;
    CKvMsg bad;
    bad.SetHead(static_cast<short>(hostile.size()), hostile.data());
    EXPECT_FALSE(quorbel::convertSymbolMsg(bad));
}

}  // namespace

namespace {

// A page point inside measure `col` of the first block, x measure units into its note area, y from its
// bottom staff line.
POINT pointIn(ScoreFixture& f, short col, short x, int y) {
    // The offsets nest: the block's place on the page, the column inside the block, then the unit
    // position converted by the measure. The current block must be set, and since it is the first
    // one, the column number is also the measure number.
    const CKvBlock* block = f.doc.m_pCurBlock;
    CKvMeas& m = f.meas(col);
    return POINT{block->m_rcBlock.left + block->m_arrMeasX[static_cast<std::size_t>(col)] + m.MeasXToAbsX(x, 1),
                 block->m_rcBlock.top + m.m_nTop + y};
}

TEST(PointForms, NoteAndNumberedNote) {
    ScoreFixture f;
    ASSERT_NE(f.doc.m_pCurBlock, nullptr);
    // The page point alone is not enough: the last check below repeats the first call without a
    // current measure and gets null.
    f.doc.m_pCurMeas = &f.meas(0);
    quorbel::PointNoteArgs args;
    CKvMsg* note = quorbel::docInsertNewNoteMsgAt(f.doc, pointIn(f, 0, 64, -10), args);
    ASSERT_NE(note, nullptr);
    // The point is one step above the bottom line E4, which gives F4, key 65.
    EXPECT_EQ(note->m_nY, -10);
    EXPECT_EQ(note->GetMidiKey(), 65);
    EXPECT_EQ(note->m_nStem, -70);  // below the middle line: up
    EXPECT_EQ(f.doc.m_wCaretPos, note->m_nX + 64);
    EXPECT_EQ(f.doc.m_bChanged, 1);

    f.meas(0).m_byKeyType = 1;
    f.meas(0).m_byKeyCount = 1;  // G major: tonic 7
    CKvMsg* numbered = quorbel::docInsertNewNumberNoteMsgAt(f.doc, pointIn(f, 0, 160, 0), args, 69);
    ASSERT_NE(numbered, nullptr);
    // The height comes from the key and not from the point: 69 - 7 = 62 is D4, one step below the
    // bottom line, hence y 10 although the point was at 0.
    EXPECT_EQ(numbered->GetMidiKey(), 62);  // written a fifth lower
    EXPECT_EQ(numbered->m_nY, 10);

    f.doc.m_pCurMeas = nullptr;
    EXPECT_EQ(quorbel::docInsertNewNoteMsgAt(f.doc, pointIn(f, 0, 64, -10), args), nullptr);
}

}  // namespace

namespace {

TEST(StepInput, EachEntryIsOneUndoStep) {
    ScoreFixture f;
    f.doc.m_bUndoOn = 1;
    f.doc.ResetBackup();
    CKvMeas* original = &f.meas(0);
    f.doc.m_pCurMeas = original;
    CKvMsg first = noteTemplate(*original, 0, 0);
    ASSERT_NE(quorbel::docInsertNoteMsgInCurrentMeas(f.doc, &first, 3, 0, 0, 1, 1, nullptr), nullptr);
    // This template still names the first measure object, although the first entry has already
    // replaced it in the score. The caret measure has moved along to the new object, so the note
    // lands there.
    CKvMsg second = noteTemplate(*original, 64, 20);
    ASSERT_NE(quorbel::docInsertNoteMsgInCurrentMeas(f.doc, &second, 3, 0, 0, 1, 1, nullptr), nullptr);
    // With undo on, an entry works on a copy that takes the measure's place, and the old object
    // stays empty. Pointers to a measure must therefore be fetched again after an entry.
    CKvMeas* live = &f.meas(0);
    EXPECT_NE(live, original);
    EXPECT_EQ(live->GetMsgNum(), 2);
    EXPECT_EQ(original->GetMsgNum(), 0);
    f.doc.ResetBackup();
    f.doc.MultiUndoStart();
    // Each undo takes back exactly one entry, 2 to 1 to 0 notes.
    EXPECT_EQ(f.meas(0).GetMsgNum(), 1);
    f.doc.MultiUndoStart();
    EXPECT_EQ(f.meas(0).GetMsgNum(), 0);
}

}  // namespace

namespace {

TEST(DocAddMsg, OneMetronomeMarkPerOssiaMeasure) {
    ScoreFixture f;
    ASSERT_GT(f.system().InsertOssiaStaff(&f.staff(0), 0, 1, StaffCode::Ordinary, 5, 100), 0);
    CKvStaff* ossia = f.system().GetOssiaStaff(0);
    ASSERT_NE(ossia, nullptr);
    // The same mark is added twice to both measures. The ossia measure ends with one, the ordinary
    // measure with two, so the limit belongs to ossia staves alone.
    for (CKvMeas* m : {ossia->GetMeas(0), &f.meas(0)}) {
        CKvMsg mark(m);
        mark.m_nKind = MsgKind::Metronome;
        ASSERT_NE(quorbel::docAddMsg(f.doc, m, &mark, 1, 0), nullptr);
        ASSERT_NE(quorbel::docAddMsg(f.doc, m, &mark, 1, 0), nullptr);
    }
    EXPECT_EQ(ossia->GetMeas(0)->GetMsgNum(), 1);
    EXPECT_EQ(f.meas(0).GetMsgNum(), 2);
}

}  // namespace
