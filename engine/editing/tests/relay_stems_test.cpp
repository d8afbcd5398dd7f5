/*
 * Checks where the engine puts rests and notes, which side and how long stems are, and how chords,
 * beams and grace notes are bound. A test puts symbols into a ScoreFixture measure, runs an
 * operation on a symbol, measure, block or document, and compares the fields it leaves behind. Y
 * grows downwards: the bottom staff line is 0, the middle line -2 * s and the top line -4 * s, so
 * a negative m_nStem points up and a positive one down. Voice options and import state live in the
 * shared quorbel::engineContext(), so they are set before the call that reads them.
 */
#include <gtest/gtest.h>

#include "engine/editing/tests/rules_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"
#include "engine/editing/selection_walk.h"
#include "engine/model/kv_system.h"

using namespace testing_rules;

namespace {

TEST(RestHeights, StandardPlaces) {
    struct Case {
        const char* name;
        // The value code goes up by one as the length halves: 1 is a whole, 3 a quarter, 4 an
        // eighth, 5 a sixteenth and 7 a 64th.
        std::uint16_t type;
        short y;
        int useVoice;
        // 1 puts the rest above the staff and 2 below it, but only when useVoice is set; the last
        // case has option 1 and still gives the ordinary -2 * s.
        std::uint8_t voiceOption;
        short expected;
    };
    // Inside the staff the starting height does not matter, only the value: a quarter from -10 and
    // an eighth from -70 both land on -2 * s. Outside it the height counts, and whole rests round
    // differently: from -108 a quarter goes to -5 * s, a whole rest to -4 * s.
    const Case cases[] = {
        {"quarter in the staff", 3, -10, 0, 0, -2 * s},
        {"eighth in the staff", 4, -70, 0, 0, -2 * s},
        {"sixteenth in the staff", 5, -10, 0, 0, -s},
        {"64th in the staff", 7, -50, 0, 0, 0},
        {"above the staff snaps to a line spacing", 3, -108, 0, 0, -5 * s},
        {"whole rest above rounds the other way", 1, -108, 0, 0, -4 * s},
        {"below the staff", 3, 27, 0, 0, s},
        {"voice above", 3, -30, 1, 1, -5 * s},
        {"voice below, a quarter", 3, -30, 1, 2, 2 * s},
        {"voice below, a whole rest", 1, -30, 1, 2, s},
        {"option ignored without useVoice", 3, -30, 0, 1, -2 * s},
    };
    for (const Case& c : cases) {
        ScoreFixture f;
        quorbel::engineContext().voiceDirections[0] = c.voiceOption;
        CKvMsg* rest = f.add(f.meas(), 64, c.y, 0, MsgKind::Rest, c.type);
        rest->UpdateRestPosY(c.useVoice);
        EXPECT_EQ(rest->m_nY, c.expected) << c.name;
        // m_nStem comes out as -21 whatever the value, height or voice option of the case.
        EXPECT_EQ(rest->m_nStem, -21) << c.name;
    }
}

TEST(RestHeights, ImportLeavesRestsAndDrumStavesHaveTheirOwnTable) {
    ScoreFixture f;
    CKvMsg* rest = f.add(f.meas(), 64, -10, 0, MsgKind::Rest, 3);
    // While this flag is up UpdateRestPosY leaves the height alone. It is shared state, so it has
    // to be lowered again before the drum staff checks, which expect the rest to move.
    quorbel::engineContext().bEncConverting = true;
    rest->UpdateRestPosY(0);
    EXPECT_EQ(rest->m_nY, -10);
    quorbel::engineContext().bEncConverting = false;
    f.staff().m_byStaffType = 3;
    rest->UpdateRestPosY(0);
    EXPECT_EQ(rest->m_nY, 0);  // a quarter below the middle line
    // The drum table also depends on the side the rest starts from: -10 lies below the middle line
    // and gave 0, while -45 lies above it and gives -(3 * s + s / 2).
    rest->m_nY = -45;
    rest->UpdateRestPosY(0);
    EXPECT_EQ(rest->m_nY, -(3 * s + s / 2));
}

TEST(RestHeights, LoneWholeRestIsCentredThenMovedLeft) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* rest = f.add(m, 10, -40, 0, MsgKind::Rest, 1);
    m.m_arrIter.push_back(rest->m_dwMsgID);
    rest->UpdatePos(1);
    // 128 is the middle of the measure's own x range. The shift by s is made in absolute units, so
    // the centre is converted to absolute x, moved, and converted back.
    const short centreLeft = m.AbsXToMeasX(static_cast<short>(m.MeasXToAbsX(128, MsgKind::Rest) - s), MsgKind::Rest);
    EXPECT_EQ(rest->m_nX, centreLeft);
    EXPECT_LT(rest->m_nX, 128);
}

TEST(Relay, PositionsFromTimeAndMeasureLengthZero) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    const auto notes = lay(f, m, 4, 4, {n(3, -33), n(3), n(3), n(3)});
    // A deliberately wrong x, so that the check shows the position was worked out again from the
    // time: one quarter into a 4/4 measure is 256 / 4 = 64.
    notes[1]->m_nX = 5;
    m.UpdatePos(0, 3, 1, 0);
    EXPECT_EQ(notes[1]->m_nX, 64);
    EXPECT_EQ(notes[0]->m_nY, -30);  // to a staff step
    // With a measure length of zero there is nothing to take a share of, and the note must keep
    // the x it has.
    m.m_nWholeCount = 0;
    notes[1]->m_nX = 5;
    notes[1]->UpdatePos(1);
    EXPECT_EQ(notes[1]->m_nX, 5);
}

TEST(Relay, PasteOutsideTheBlockRefuses) {
    ScoreFixture f;
    CKvBlock* block = f.doc.GetPage(0)->GetBlock(0);
    ASSERT_NE(block, nullptr);
    // The staff count used as an index is one past the last staff, so the block returns -1; the
    // same call with staff 0 returns 1.
    EXPECT_EQ(block->Paste(&f.system(), 1, 0, block->GetStaffNum(), 0, 0, 0, 0), -1);
    EXPECT_EQ(block->Paste(&f.system(), 1, 0, 0, 0, 0, 0, 0), 1);
}

TEST(Stems, NoteHeightAndDirection) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* middle = f.add(m, 10, -2 * s);
    middle->CalcNoteHeight(0);
    EXPECT_EQ(middle->m_nStem, 70);  // on the middle line: down
    CKvMsg* top = f.add(m, 20, -4 * s);
    top->CalcNoteHeight(0);
    EXPECT_EQ(top->m_nStem, 70);
    CKvMsg* low = f.add(m, 30, 5 * s);
    low->CalcNoteHeight(0);
    EXPECT_EQ(low->m_nStem, -(5 * s + 2 * s));  // reaches the middle line
    // A first argument of 2 turns the stem down and 1 turns it up, even against the side that the
    // height alone would give.
    low->ChangeNoteDirection(2, 0);
    EXPECT_GT(low->m_nStem, 0);
    low->ChangeNoteDirection(1, 0);
    EXPECT_LT(low->m_nStem, 0);
    // Grace notes only with force.
    low->m_wFlags |= MsgFlag::Grace;
    low->ChangeNoteDirection(2, 0);
    EXPECT_LT(low->m_nStem, 0);
    // An own-clef drum staff: stems up.
    f.staff().m_byStaffType = 4;
    // The stem of this note was 70, pointing down, so a negative value here can come only from the
    // staff type.
    middle->ChangeNoteDirection(0, 0);
    EXPECT_LT(middle->m_nStem, 0);
}

TEST(Stems, ChordTakesTheSideOfItsFartherNote) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    // C-E-G from the ledger line under the staff: the lowest note is farther from the middle line.
    CKvMsg* c = f.add(m, 64, s);
    f.add(m, 64, 0);
    f.add(m, 64, -s);
    // The two x values bound the notes that are gathered, so equal values take just those at 64.
    // Distances from the middle line at -2 * s are 3 * s for the lowest note and s for the
    // highest, hence the stems go up.
    m.MakeChord(1, 64, 64);
    CKvMsg* chord = m.GetChord(c);
    ASSERT_NE(chord, nullptr);
    chord->ChangeNoteDirection(0, 0);
    EXPECT_EQ(chord->m_nStem, -70);
    for (CKvMsg* member : membersOf(*chord)) EXPECT_LT(member->m_nStem, 0);
    // With stems up the chord takes the y of its lowest note.
    EXPECT_EQ(chord->m_nY, s);
}

TEST(Stems, StemEndsHalvedForGraceNotes) {
    ScoreFixture f;
    CKvMsg* g = f.add(f.meas(), 10, -30, 0, MsgKind::Note, 4);
    g->m_nStem = -70;
    g->m_wFlags |= MsgFlag::Grace;
    POINT pt{};
    ASSERT_EQ(g->GetNoteSteamUpMaxPoint(pt), 1);
    EXPECT_EQ(pt.y, -30 - 40);  // half is 35, the eighth's minimum 40
    // A quarter has no such minimum, so the plain half of the stem, 70 / 2 = 35, is used.
    g->m_wType = 3;
    g->GetNoteSteamUpMaxPoint(pt);
    EXPECT_EQ(pt.y, -30 - 35);
    // A bare symbol that was not set up as a note has no stem end, and the call reports 0.
    CKvMsg other;
    EXPECT_EQ(other.GetNoteSteamDownMaxPoint(pt), 0);
}

TEST(Stems, BeamSlopeAndShortValues) {
    // Returns the y of the beam's left end and writes that of the right end to y2. A fixture per
    // call keeps the beams of one sample out of the next.
    const auto beamY = [](std::vector<Item> items, short& y2) {
        ScoreFixture f;
        CKvMeas& m = f.meas();
        const auto notes = lay(f, m, 4, 4, items);
        CKvMsg* g = m.BindGroupByBeam(1, notes.front()->m_nX, notes.back()->m_nX, 0);
        // ASSERT_NE cannot be used here because it returns void from a lambda that returns a
        // short, hence the soft check and the early exit.
        EXPECT_NE(g, nullptr);
        if (!g) return short{0};
        g->BeamDirection(0, 1, 1, 1);
        y2 = g->m_nY2;
        return g->m_nY;
    };
    short y2 = 0;
    const short flat = beamY({n(4, -10), n(4, -10), n(4, -10), n(4, -10)}, y2);
    EXPECT_EQ(flat, y2);
    EXPECT_EQ(flat, -10 - 70);  // stems up from below the middle line
    const short eighths = beamY({n(4, -30), n(4, -10), n(4, -10), n(4, -30)}, y2);
    const short with32 = beamY({n(4, -30), n(6, -10), n(4, -10), n(4, -30)}, y2);
    const short with128 = beamY({n(4, -30), n(8, -10), n(4, -10), n(4, -30)}, y2);
    // One shorter note inside the group pushes the whole beam away from the notes, to make room
    // for more beam lines: by s for a 32nd and by 2 * s for a 128th.
    EXPECT_EQ(with32, eighths - s);
    EXPECT_EQ(with128, eighths - 2 * s);
    // Rising line, stems up: the left end moves half a space towards the notes.
    const short rising = beamY({n(4, -10), n(4, -20)}, y2);
    // The right end keeps the full stem of 70 over the higher note. The left end lies s / 2 lower,
    // so the beam slopes less than the notes might ask for.
    EXPECT_EQ(y2, -20 - 70);
    EXPECT_EQ(rising, y2 + s / 2);
}

TEST(Stems, SubBeamMarksAndChordOrder) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* note = f.add(m, 10, 0);
    note->MakeSubBeam(1, 1);
    // The mask picks the three level marks 0x0800, 0x8000 and 0x0100 plus bit 0x0008. A new level
    // replaces the previous mark, and switching off removes the mark but leaves 0x0008 set.
    EXPECT_EQ(note->m_wFlags & 0x8908, 0x0808);
    note->MakeSubBeam(1, 2);
    EXPECT_EQ(note->m_wFlags & 0x8908, 0x8008);
    note->MakeSubBeam(1, 7);
    EXPECT_EQ(note->m_wFlags & 0x8908, 0x0108);
    note->MakeSubBeam(0, 7);
    EXPECT_EQ(note->m_wFlags & 0x8908, 0x0008);
    // Chord order: notes by y, a non-note keeps its slot.
    CKvMsg* a = f.add(m, 64, -20);
    CKvMsg* b = f.add(m, 64, 0);
    m.MakeChord(1, 64, 64);
    CKvMsg* chord = m.GetChord(a);
    ASSERT_NE(chord, nullptr);
    auto* mark = new CKvMsg(chord);
    mark->m_nKind = MsgKind::Mark;
    // The mark goes into slot 1, and inserting c at slot 0 then pushes it to slot 2. That is the
    // slot it must still hold after the sort.
    chord->InsertMsg(1, mark, 1, 1);
    CKvMsg* c = new CKvMsg(chord);
    c->m_nKind = MsgKind::Note;
    c->m_nY = 10;
    chord->InsertMsg(0, c, 1, 1);  // out of order on purpose
    chord->ChordSort();
    const auto order = membersOf(*chord);
    ASSERT_EQ(order.size(), 4u);
    // The notes run from the largest y to the smallest, which is from the lowest pitch up: 10, 0,
    // then -20, with the mark between the last two.
    EXPECT_EQ(order[0], c);
    EXPECT_EQ(order[1], b);
    EXPECT_EQ(order[2], mark);
    EXPECT_EQ(order[3], a);
}

TEST(GraceNotes, LinksInXOrder) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* g1 = f.add(m, 10, -30, 0, MsgKind::Note, 4);
    CKvMsg* g2 = f.add(m, 20, -30, 0, MsgKind::Note, 4);
    g1->m_wFlags |= MsgFlag::Grace;
    g2->m_wFlags |= MsgFlag::Grace;
    CKvMsg* main = f.add(m, 40, -30);
    CKvMsg* clef0 = f.add(m, 0, 0, 0, MsgKind::Clef, 1);
    CKvMsg* clef = f.add(m, 50, 0, 0, MsgKind::Clef, 2);
    CKvMsg* second = f.add(m, 60, -30);
    CKvMsg* trailing = f.add(m, 200, -30, 0, MsgKind::Note, 4);
    trailing->m_wFlags |= MsgFlag::Grace;
    // Grace notes and clefs are tied to the next ordinary note by x: 10 and 20 go to the note at
    // 40, the clef at 50 to the note at 60. The clef at x 0 stays free although a note follows,
    // and the grace note at 200 has no note after it.
    m.ArrangeGraceNote(nullptr);
    EXPECT_EQ(main->m_arrGrace, (std::vector<std::uint32_t>{g1->m_dwMsgID, g2->m_dwMsgID}));
    EXPECT_EQ(g1->m_pMainNote, main);
    EXPECT_EQ(g2->m_pMainNote, main);
    EXPECT_EQ(second->m_arrGrace, (std::vector<std::uint32_t>{clef->m_dwMsgID}));
    EXPECT_EQ(clef0->m_pMainNote, nullptr);
    EXPECT_EQ(trailing->m_pMainNote, nullptr);
    // A new grace note before the second note is a placeholder that points to that note.
    CKvMsg fresh(&m);
    fresh.m_nKind = MsgKind::Note;
    fresh.m_wFlags = MsgFlag::Grace;
    fresh.m_nX = 55;
    m.ArrangeGraceNote(&fresh);
    EXPECT_EQ(fresh.m_pMainNote, second);
    // fresh was never added to the measure, so it appears as id 0. Its x of 55 puts it behind the
    // clef at 50.
    EXPECT_EQ(second->m_arrGrace, (std::vector<std::uint32_t>{clef->m_dwMsgID, 0u}));
}

TEST(GraceNotes, RunsAreBeamedApart) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    auto grace = [&](short x, std::uint16_t value) {
        CKvMsg* g = f.add(m, x, -30, 0, MsgKind::Note, value);
        g->m_wFlags |= MsgFlag::Grace;
        return g;
    };
    grace(10, 4);
    grace(14, 4);
    grace(18, 4);
    f.add(m, 30, -30);
    grace(40, 4);
    grace(44, 3);  // a grace quarter splits the run
    grace(48, 4);
    grace(52, 4);
    f.add(m, 70, -30);
    m.AutoBindGraceNoteByBeam(1);
    // The ordinary note at 30 ends the first run of three. The grace note at 40 is left alone by
    // the quarter at 44 and gets no beam, and 48 with 52 makes the group of two.
    EXPECT_EQ(groups(m), (std::vector<int>{3, 2}));
    for (CKvMsg* s : membersOf(m))
        if (s->m_nKind == MsgKind::Beam) {
            EXPECT_NE(s->m_wFlags & MsgFlag::Grace, 0);
            for (CKvMsg* member : membersOf(*s)) EXPECT_LT(member->m_nStem, 0);
        }
    // Ordinary beaming leaves grace groups alone.
    m.AutoBindByBeam(1, 0);
    EXPECT_EQ(groups(m), (std::vector<int>{3, 2}));
}

}  // namespace

namespace {

TEST(SubBeams, SelectionBreaksTheSecondaryBeams) {
    ScoreFixture f;
    const auto notes = lay(f, f.meas(), 4, 4, {n(5), n(5), n(5), n(5)});
    CKvMsg* g = f.meas().BindGroupByBeam(1, notes.front()->m_nX, notes.back()->m_nX, 2);
    ASSERT_NE(g, nullptr);
    // The control points must exist first, because centre() reads m_arrCtrlPoint[0] to find where
    // a note head is drawn.
    for (CKvMsg* note : notes) note->MakeMsgCtrlPoint();
    CKvPage* page = f.doc.GetPage(0);
    CKvBlock* block = page->GetBlock(0);
    f.doc.m_pCurPage = page;
    // Adds up block corner, measure offset, note position and the middle of the control rectangle,
    // since the selection rectangle is given in page coordinates and not in measure ones.
    const auto centre = [&](CKvMsg* note) {
        CRect rc;
        note->ConvertRectByZoom(*note->m_arrCtrlPoint[0], rc, 0);
        return CPoint(block->m_rcBlock.left + quorbel::boundaryX(*block, 0) + f.meas().GetRealPosX(note) +
                          (rc.left + rc.right) / 2,
                      block->m_rcBlock.top + quorbel::rowBottomY(*block, 0) + note->ConvertYbyZoom(note->m_nY) +
                          (rc.top + rc.bottom) / 2);
    };
    const CPoint a = centre(notes[1]);
    const CPoint b = centre(notes[2]);
    auto* record = new tagSELRECT;
    record->nType = quorbel::SelType::Rect;
    record->pPage = page;
    // Spans the second and third notes with a margin of 2; min and max keep the rectangle upright
    // whichever note is higher.
    record->rc = RECT{a.x - 2, std::min(a.y, b.y) - 2, b.x + 2, std::max(a.y, b.y) + 2};
    f.doc.m_pSelRectArray->Add(record);
    f.doc.MakeSubBeam(0, 1);
    // The members are read again from the measure, so the checks do not rely on the pointers
    // collected before the edit.
    const auto live = membersOf(*membersOf(f.meas()).at(0));
    ASSERT_EQ(live.size(), 4u);
    // The break marks fall where the selection begins, on note 1, and on note 3, the first one
    // after it.
    EXPECT_EQ(live[0]->m_wFlags & 0x0800, 0);
    EXPECT_NE(live[1]->m_wFlags & 0x0800, 0);
    EXPECT_EQ(live[2]->m_wFlags & 0x0800, 0);
    EXPECT_NE(live[3]->m_wFlags & 0x0800, 0);
    EXPECT_EQ(f.doc.m_bChanged, 1);
}

}  // namespace

namespace {

TEST(DocumentStems, VoicePreferencesMarkOffsetsAndGraceBits) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* low = f.add(m, 10, 20);
    CKvMsg* other = f.add(m, 20, 20);
    other->m_nVoice = 2;
    other->m_nStem = -70;
    // One entry for each voice, voice 1 first. A 2 asks for stems down, which the low note at y 20
    // would not choose by its own height.
    const unsigned char prefs[8] = {2, 0, 0, 0, 0, 0, 0, 0};
    f.doc.UpdateNoteDirection(1, prefs);
    EXPECT_GT(low->m_nStem, 0);
    EXPECT_EQ(other->m_nStem, -70);
    // Voice 9 would index prefs[8], one past the end of the array.
    f.doc.UpdateNoteDirection(9, prefs);  // a voice outside 1..8 reads nothing
    f.doc.UpdateNoteMarkPos(2, 3);
    // The factors are scaled by a quarter of 20, so 2 gives 10 for the accidental and 3 gives 15
    // for the dot.
    EXPECT_EQ(low->m_wLayoutD, 2 * (20 >> 2));
    EXPECT_EQ(low->m_wLayoutC, 3 * (20 >> 2));
    EXPECT_EQ(quorbel::engineContext().defaultDotOffset, 15);
    {  // New notes take the offsets once they are set; before, the constructor's dot 4, accidental 0.
        const CKvMsg fresh(&m, POINT{30, 20}, MsgKind::Note, 0, 4, 1, 0, -60, 0, 0, 0);
        EXPECT_EQ(fresh.m_wLayoutD, 10);
        EXPECT_EQ(fresh.m_wLayoutC, 15);
        quorbel::engineContext().markOffsetsSet = false;
        const CKvMsg plain(&m, POINT{30, 20}, MsgKind::Note, 0, 4, 1, 0, -60, 0, 0, 0);
        EXPECT_EQ(plain.m_wLayoutD, 0);
        EXPECT_EQ(plain.m_wLayoutC, 4);
    }
    // A group with an ordinary member loses the grace bit everywhere.
    const auto notes = lay(f, f.meas(1), 4, 4, {n(4), n(4)});
    CKvMsg* g = f.meas(1).BindGroupByBeam(1, notes[0]->m_nX, notes[1]->m_nX, 3);
    ASSERT_NE(g, nullptr);
    g->m_wFlags |= MsgFlag::Grace;
    notes[0]->m_wFlags |= MsgFlag::Grace;
    // The group's bit follows its members in both directions: one ordinary member clears it on the
    // group and on the other note, and once both notes carry it the group gets it back.
    f.doc.UpdateBeamOfGraceNote();
    EXPECT_EQ(g->m_wFlags & MsgFlag::Grace, 0);
    EXPECT_EQ(notes[0]->m_wFlags & MsgFlag::Grace, 0);
    notes[0]->m_wFlags |= MsgFlag::Grace;
    notes[1]->m_wFlags |= MsgFlag::Grace;
    f.doc.UpdateBeamOfGraceNote();
    EXPECT_NE(g->m_wFlags & MsgFlag::Grace, 0);
}

}  // namespace
