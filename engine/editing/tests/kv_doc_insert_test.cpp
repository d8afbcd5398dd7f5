#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "engine/editing/kv_doc_insert.h"
#include "engine/editing/tests/entry_fixture.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"
#include "platform/core/byte_stream.h"

using testing_entry::membersOf;
using testing_entry::ScoreFixture;

namespace {

CKvMsg noteTemplate(CKvMeas& m, short x, short y, std::uint16_t value = 3) {
    return CKvMsg(&m, POINT{x, y}, MsgKind::Note, 1, value, 1, 0, 0, 0, 0, 0);
}

TEST(DocAddMsg, RepeatSignsOnePerType) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg sign(&m);
    sign.m_nKind = MsgKind::MeasRepeat;
    sign.m_wType = 1;
    CKvMsg* first = quorbel::docAddMsg(f.doc, &m, &sign, 1, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sign.m_dwMsgID, first->m_dwMsgID);
    ASSERT_NE(quorbel::docAddMsg(f.doc, &m, &sign, 1, 0), nullptr);
    sign.m_wType = 3;
    CKvMsg* other = quorbel::docAddMsg(f.doc, &m, &sign, 1, 1);
    ASSERT_NE(other, nullptr);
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
    event.m_nX = 128;
    ASSERT_NE(quorbel::docAddMsg(f.doc, &f.meas(), &event, 1, 0), nullptr);
    EXPECT_EQ(event.m_wStartTime, 480);  // half of a 4/4 measure of 960 ticks
}

TEST(DocAddMsg, PageSymbol) {
    ScoreFixture f;
    CKvPage* page = f.doc.GetPage(0);
    CKvMsg text;
    text.m_nKind = MsgKind::MultiLineText;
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
    for (const Case& c : cases) {
        ScoreFixture f;
        f.doc.m_pCurMeas = &f.meas();
        CKvMsg tmpl = noteTemplate(f.meas(), 0, 0, c.value);
        int step = -1;
        CKvMsg* note = quorbel::docInsertNoteMsgInCurrentMeas(f.doc, &tmpl, 3, 0, 0, 1, 1, &step);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(f.doc.m_wCaretPos, note->m_nX + c.advance) << c.value;
        EXPECT_EQ(step, -1);  // still in the measure
    }
}

TEST(StepInput, NeedsACaretMeasure) {
    ScoreFixture f;
    f.doc.m_pCurMeas = nullptr;
    CKvMsg tmpl = noteTemplate(f.meas(), 0, 0);
    EXPECT_EQ(quorbel::docInsertNoteMsgInCurrentMeas(f.doc, &tmpl, 3, 0, 0, 1, 1, nullptr), nullptr);
}

TEST(StaffMeasureForm, RefusalsAndCaret) {
    ScoreFixture f;
    CKvMsg tmpl = noteTemplate(f.meas(), 0, 0);
    EXPECT_EQ(quorbel::docInsertNewNoteMsg(f.doc, 0, 99, &tmpl, 3, 0, 0, 1, nullptr, 0, 1), nullptr);
    EXPECT_EQ(quorbel::docInsertNewNoteMsg(f.doc, 5, 0, &tmpl, 3, 0, 0, 1, nullptr, 0, 1), nullptr);
    f.add(f.meas(1), 0, 0, 0, MsgKind::MultiMeasRest)->m_wValue = 3;
    EXPECT_EQ(quorbel::docInsertNewNoteMsg(f.doc, 0, 1, &tmpl, 3, 0, 0, 1, nullptr, 0, 1), nullptr);
    CKvMsg* note = quorbel::docInsertNewNoteMsg(f.doc, 0, 0, &tmpl, 3, 0, 0, 1, nullptr, 0, 1);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->m_nStem, 70);
    EXPECT_EQ(f.doc.m_wCaretPos, 64);
}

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
            EXPECT_EQ(symbols[0]->m_wPlayTime, 480);
        }
        EXPECT_EQ(f.meas(3, staff).GetMsgNum(), 0);
    }
    quorbel::docInsertRestToMeas(f.doc, 3, 3, 4);
    EXPECT_EQ(f.meas(3).GetMsgNum(), 0);
}

TEST(ClefChange, RunsUntilAMeasureWithAClefSymbol) {
    ScoreFixture f(8, 1);
    CKvMsg* inFive = f.add(f.meas(4), 100, 0, 0, MsgKind::Clef);
    inFive->m_wType = 1;
    EXPECT_EQ(quorbel::docInsertNewClefMsg(f.doc, &f.meas(2), 2, -1), 1);
    const int expected[8] = {1, 1, 2, 2, 2, 1, 1, 1};
    for (short i = 0; i < 8; ++i) EXPECT_EQ(f.meas(i).m_byClef, expected[i]) << i;
    EXPECT_EQ(f.doc.m_bChanged, 1);
}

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

TEST(ClefChange, SymbolInsideAMeasureRespellsItsNotes) {
    ScoreFixture f(3, 1);
    f.meas(0).m_rcMeas = CRect(0, 0, 256, 80);
    CKvMsg* note = f.addKeyed(f.meas(0), 200, 20, 60);  // C4 under treble
    EXPECT_EQ(quorbel::docInsertNewClefMsg(f.doc, &f.meas(0), 2, 100), 1);
    EXPECT_EQ(note->m_nY, -100);  // C4 under bass
    for (short i = 1; i < 3; ++i) EXPECT_EQ(f.meas(i).m_byClef, 2);
}

quorbel::CustomDrawing sampleDrawing() {
    quorbel::CustomDrawing d;
    d.number = 7;
    d.attribute = 0x0102;
    quorbel::CustomObject stroke;
    stroke.stroke.type = 2;
    stroke.stroke.penWidth = 1.5;
    stroke.stroke.colour = 0x00FF00;
    stroke.stroke.points = {{10, 20}, {30, 50}};
    d.objects.push_back(stroke);
    quorbel::CustomObject text;
    text.kind = quorbel::CustomObject::Kind::Text;
    quorbel::CustomTextItem item;
    item.rect[0] = 12;
    item.rect[1] = 25;
    item.rect[2] = 40;
    item.rect[3] = 35;
    item.text = u"ab";
    text.texts.push_back(item);
    d.objects.push_back(text);
    return d;
}

TEST(CustomSymbol, RecordLayoutAndOrigin) {
    ScoreFixture f;
    quorbel::CustomDrawing drawing = sampleDrawing();
    CKvMsg target;
    const CRect box = quorbel::docCreateCustomSymbolMsg(f.doc, target, drawing);
    EXPECT_EQ(box, CRect(0, 0, 30, 30));
    const std::size_t expected = 16 + 40 + 4 + 2 * 16 + 4 + 4 + 4 + (112 + 4 + 4);
    ASSERT_EQ(target.headSize(), expected);
    EXPECT_EQ(target.m_nKind, MsgKind::CustomSymbol);
    EXPECT_EQ(target.m_wType, expected);
    EXPECT_EQ(target.m_wFlags, expected);
    platform::ByteReader in(std::as_const(target).head());
    EXPECT_EQ(in.u32(), 7u);
    EXPECT_EQ(in.u32(), 8u);
    EXPECT_EQ(in.u32(), 0x00325330u);  // "0S2\0"
    EXPECT_EQ(in.u16(), 0x0102);
    EXPECT_EQ(in.u16(), 2);            // points
    EXPECT_EQ(in.u32(), 1u);           // strokes
    EXPECT_EQ(in.u16(), 2);            // running end index
    EXPECT_EQ(in.u16(), 2);            // type
    in.skip(4);
    EXPECT_EQ(in.f64(), 1.5);
    in.skip(16);
    EXPECT_EQ(in.u32(), 0x00FF00u);
    in.skip(4);
    EXPECT_EQ(in.u32(), 2u);
    EXPECT_EQ(in.f64(), 0.0);   // moved to the origin
    EXPECT_EQ(in.f64(), 0.0);
    EXPECT_EQ(in.f64(), 20.0);
    EXPECT_EQ(in.f64(), 30.0);
    EXPECT_EQ(in.u32(), 1u);                 // order words
    EXPECT_EQ(in.u32(), 10u | (1u << 16));
    EXPECT_EQ(in.u32(), 1u);                 // text items
    EXPECT_EQ(in.i32(), 2);                  // text rectangle moved too
    EXPECT_EQ(in.i32(), 5);
}

TEST(CustomSymbol, OldTextsBecomeUtf16) {
    // An older record: the same layout with the text stored as code-page bytes.
    quorbel::CustomDrawing drawing = sampleDrawing();
    std::vector<std::uint8_t> record = quorbel::customSymbolRecord(drawing);
    // Rewrite the single text item "ab" (u32 2 + 4 bytes) as bytes "abc" (u32 3 + 3 bytes).
    const std::size_t textAt = record.size() - 8;
    record.resize(textAt);
    const std::uint8_t old[] = {3, 0, 0, 0, 'a', 'b', 'c'};
    record.insert(record.end(), std::begin(old), std::end(old));
    CKvMsg symbol;
    symbol.m_nKind = MsgKind::CustomSymbol;
    symbol.SetHead(static_cast<short>(record.size()), record.data());
    symbol.m_wType = static_cast<std::uint16_t>(record.size());
    ASSERT_TRUE(quorbel::convertSymbolMsg(symbol));
    ASSERT_EQ(symbol.headSize(), textAt + 4 + 6);
    EXPECT_EQ(symbol.m_wType, symbol.headSize());
    platform::ByteReader in(std::as_const(symbol).head());
    in.skip(textAt);
    EXPECT_EQ(in.u32(), 3u);
    EXPECT_EQ(in.u16(), u'a');
    EXPECT_EQ(in.u16(), u'b');
    EXPECT_EQ(in.u16(), u'c');

    // Truncated and hostile records are left alone.
    for (std::size_t cut : {std::size_t{3}, std::size_t{20}, textAt + 2, textAt + 5}) {
        CKvMsg broken;
        broken.SetHead(static_cast<short>(cut), record.data());
        EXPECT_FALSE(quorbel::convertSymbolMsg(broken)) << cut;
        EXPECT_EQ(broken.headSize(), cut);
    }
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
    const CKvBlock* block = f.doc.m_pCurBlock;
    CKvMeas& m = f.meas(col);
    return POINT{block->m_rcBlock.left + block->m_arrMeasX[static_cast<std::size_t>(col)] + m.MeasXToAbsX(x, 1),
                 block->m_rcBlock.top + m.m_nTop + y};
}

TEST(PointForms, NoteAndNumberedNote) {
    ScoreFixture f;
    ASSERT_NE(f.doc.m_pCurBlock, nullptr);
    f.doc.m_pCurMeas = &f.meas(0);
    quorbel::PointNoteArgs args;
    CKvMsg* note = quorbel::docInsertNewNoteMsgAt(f.doc, pointIn(f, 0, 64, -10), args);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->m_nY, -10);
    EXPECT_EQ(note->GetMidiKey(), 65);
    EXPECT_EQ(note->m_nStem, 70);
    EXPECT_EQ(f.doc.m_wCaretPos, note->m_nX + 64);
    EXPECT_EQ(f.doc.m_bChanged, 1);

    f.meas(0).m_byKeyType = 1;
    f.meas(0).m_byKeyCount = 1;  // G major: tonic 7
    CKvMsg* numbered = quorbel::docInsertNewNumberNoteMsgAt(f.doc, pointIn(f, 0, 160, 0), args, 69);
    ASSERT_NE(numbered, nullptr);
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
    CKvMsg second = noteTemplate(*original, 64, 20);
    ASSERT_NE(quorbel::docInsertNoteMsgInCurrentMeas(f.doc, &second, 3, 0, 0, 1, 1, nullptr), nullptr);
    CKvMeas* live = &f.meas(0);
    EXPECT_NE(live, original);
    EXPECT_EQ(live->GetMsgNum(), 2);
    EXPECT_EQ(original->GetMsgNum(), 0);
    f.doc.ResetBackup();
    f.doc.MultiUndoStart();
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
