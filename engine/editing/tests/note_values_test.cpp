/*
 * Checks the step from a length in ticks to written notes and rests, and the edits around it:
 * filling a voice with rests, splitting a note over barlines, toggling grace notes and copying a
 * note. The Rests fixture has one staff with three 4/4 measures of 960 ticks, as many as the split
 * note needs. Its rests() helper recomputes start times and rebuilds the measure's symbol list
 * before reading, so the expected starts follow from the final order of the symbols.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/note_iterator.h"
#include "engine/model/note_time.h"
#include "engine/model/note_values.h"

using testing_doc::newSymbol;

namespace {

TEST(CalcNoteRestKind, ValueAndDotsOnAGrid) {
    struct Case {
        std::uint32_t length;
        short grid;
        short result;
        int value;
        int dots;
    };
    // A length is rounded to the grid and then matched to a value code with dots: 720 = 480 + 240
    // is a dotted half, 1680 = 960 + 480 + 240 a whole with two dots. A grid of 16 has steps of 60
    // ticks, so 29 falls to 0 and fails with -1, while 30 on a grid of 64 is two steps of 15 and
    // gives code 6.
    const Case cases[] = {
        {720, 16, 1, 2, 1}, {0, 16, -1, 0, 0}, {240, 16, 1, 3, 0}, {360, 16, 1, 3, 1},
        {29, 16, -1, 0, 0},  // rounds to 0 on a sixteenth grid
        {30, 64, 1, 6, 0},   {960, 4, 1, 1, 0}, {1680, 16, 1, 1, 2},
    };
    for (const auto& c : cases) {
        CKvMsg rest;
        rest.m_nKind = MsgKind::Rest;
        EXPECT_EQ(quorbel::calcNoteRestKind(rest, 240, c.length, c.grid), c.result) << c.length;
        // Value and dots count only on success; the zeros in the failing rows are fillers.
        if (c.result > 0) {
            EXPECT_EQ(rest.m_wType, c.value) << c.length;
            EXPECT_EQ(rest.m_byDots, c.dots) << c.length;
        }
    }
    const quorbel::DurationTable table = quorbel::durationTable(240);
    // The table is indexed by value code and cut to whole ticks: entry 9 is 960 / 256 = 3.75,
    // stored as 3.
    EXPECT_EQ(table[1], 960);
    EXPECT_EQ(table[9], 3);
}

class Rests : public ::testing::Test {
protected:
    void SetUp() override {
        testing_doc::setGeometry(doc);
        ASSERT_EQ(doc.CreateDocument(1, 3, 1, 4, 4), 1);
        meas = doc.mainSystem()->GetMeas(0, 0);
    }
    CKvMsg* add(std::uint8_t kind, std::uint16_t value, std::uint8_t voice, short x) {
        CKvMsg* msg = newSymbol(*meas, kind, value, voice, x);
        EXPECT_EQ(quorbel::addToMeasure(*meas, msg, 1), 1);
        return msg;
    }
    std::vector<std::pair<int, int>> rests(std::uint8_t voice) {  // (value, start) in playing order
        quorbel::updateStartTime(*meas, voice, false);
        // The list is built for the measure and not for one voice, so the loop below filters by
        // voice.
        quorbel::resetIteration(*meas, 0, 1, 0, 0);
        std::vector<std::pair<int, int>> out;
        for (short i = 0; CKvMsg* msg = quorbel::nextIterated(*meas, i);)
            if (msg->m_nKind == MsgKind::Rest && msg->m_nVoice == voice) out.emplace_back(msg->m_wType, msg->m_wStartTime);
        return out;
    }

    CKvDoc doc;
    CKvMeas* meas = nullptr;
};

TEST_F(Rests, FillRestCompletesTheVoiceFromTheEnd) {
    add(MsgKind::Note, 3, 1, 10);
    // After the quarter, 720 ticks are open. Filled from the end, the half rest takes 480 to 960
    // and the quarter rest 240 to 480, so the longer rest begins at the middle of the measure.
    quorbel::fillRest(*meas, 0);
    EXPECT_EQ(rests(1), (std::vector<std::pair<int, int>>{{3, 240}, {2, 480}}));
    EXPECT_TRUE(rests(2).empty());  // an empty voice gets no rests
}

TEST_F(Rests, MakeRestsFillsGapsOnTheBeat) {
    CKvMsg* first = add(MsgKind::Note, 3, 1, 10);
    CKvMsg* second = add(MsgKind::Note, 3, 1, 130);
    // Starts set by hand leave gaps at 240 to 480 and 720 to 960. updateStartTime would not do
    // here, since it would close up the notes and put the second one at 240.
    first->m_wStartTime = 0;
    second->m_wStartTime = 480;
    first->CalcPlayTime();
    second->CalcPlayTime();
    EXPECT_EQ(quorbel::makeRests(*meas, 1, 240, 0), 1);
    EXPECT_EQ(rests(1), (std::vector<std::pair<int, int>>{{3, 240}, {3, 720}}));
    CKvMeas* untouched = doc.mainSystem()->GetMeas(0, 1);
    // An empty measure counts as success, with nothing added.
    EXPECT_EQ(quorbel::makeRests(*untouched, 1, 240, 0), 1);
    EXPECT_EQ(untouched->GetMsgNum(), 0);
}

TEST_F(Rests, SplitNoteCarriesTheOverflowIntoTheNextMeasures) {
    CKvMsg whole;
    whole.m_pSystem = doc.mainSystem();
    whole.m_nKind = MsgKind::Note;
    whole.m_wType = 0;  // a breve: 1920 ticks
    whole.m_nVoice = 1;
    whole.m_wStartTime = 480;
    int x = 100;
    // The 1920 ticks are shared out as 480 up to the end of this measure, 960 for the whole second
    // one and 480 in the third. The x is passed by reference and comes back one further on.
    quorbel::splitNote(*meas, whole, x);
    EXPECT_EQ(x, 101);
    ASSERT_EQ(meas->GetMsgNum(), 1);
    EXPECT_EQ(meas->GetMsg(0)->m_wType, 2);  // the half that is left of this measure
    const CKvMeas* second = doc.mainSystem()->GetMeas(0, 1);
    ASSERT_EQ(second->GetMsgNum(), 1);
    EXPECT_EQ(const_cast<CKvMeas*>(second)->GetMsg(0)->m_wType, 1);
    CKvMeas* third = doc.mainSystem()->GetMeas(0, 2);
    ASSERT_EQ(third->GetMsgNum(), 1);
    EXPECT_EQ(third->GetMsg(0)->m_wType, 2);
    // The pieces are tied one to the next.
    CKvMsg* p1 = meas->GetMsg(0);
    CKvMsg* p2 = const_cast<CKvMeas*>(second)->GetMsg(0);
    CKvMsg* p3 = third->GetMsg(0);
    // The mask shuts out unrelated flags. The outer pieces carry one tie flag and the middle piece
    // both.
    EXPECT_EQ(p1->m_wFlags & (MsgFlag::TieStart | MsgFlag::TieEnd), MsgFlag::TieStart);
    EXPECT_EQ(p2->m_wFlags & (MsgFlag::TieStart | MsgFlag::TieEnd), MsgFlag::TieStart | MsgFlag::TieEnd);
    EXPECT_EQ(p3->m_wFlags & (MsgFlag::TieStart | MsgFlag::TieEnd), MsgFlag::TieEnd);
    std::vector<CKvMsg*> chain;
    // Asked from the middle piece, the search has to run both ways along the ties to find 3.
    p2->GetMsgBindedByTie(chain);
    EXPECT_EQ(chain.size(), 3u);
}

TEST(GraceNotes, ToggleSizeAndStart) {
    CKvMsg note;
    note.m_nKind = MsgKind::Note;
    note.m_wStartTime = 240;
    EXPECT_EQ(quorbel::isGraceNote(note), 0);
    // The same call switches both ways: on sets size 12 and start 0, off brings back size 16.
    quorbel::makeGraceNote(note);
    EXPECT_EQ(quorbel::isGraceNote(note), 1);
    EXPECT_EQ(note.m_wSize, 12);
    EXPECT_EQ(note.m_wStartTime, 0);
    quorbel::makeGraceNote(note);
    EXPECT_EQ(quorbel::isGraceNote(note), 0);
    EXPECT_EQ(note.m_wSize, 16);
    CKvMsg rest;
    rest.m_nKind = MsgKind::Rest;
    // The flag alone is not enough; the kind has to be one that can be a grace note.
    rest.m_wFlags = MsgFlag::Grace;
    EXPECT_EQ(quorbel::isGraceNote(rest), 0);
}

TEST(CopyNoteMsg, CopiesNoteFieldsAndAFreshHead) {
    CKvMsg src;
    src.m_nKind = MsgKind::Note;
    src.m_wType = 4;
    src.m_byDots = 1;
    src.m_nX = 33;
    src.m_nY = -40;
    src.m_dwMsgID = 77;
    const std::uint8_t head[12] = {60, 100, 0, 1, 120, 0, 0, 0, 0, 0, 0, 0};
    src.SetHead(12, head);
    CKvMsg dst;
    quorbel::copyNoteMsg(dst, src);
    EXPECT_EQ(dst.m_wType, 4);
    EXPECT_EQ(dst.m_byDots, 1);
    EXPECT_EQ(dst.m_nY, -40);
    // The id is left out of the copy, because two symbols with one id could not be told apart by
    // it.
    EXPECT_EQ(dst.m_dwMsgID, 0u);
    ASSERT_EQ(dst.headSize(), 12);
    // The copy has a buffer of its own, so changing or destroying the source does not touch its
    // head.
    EXPECT_NE(dst.head().data(), src.head().data());
    EXPECT_EQ(dst.head()[0], 60);
}

}  // namespace
