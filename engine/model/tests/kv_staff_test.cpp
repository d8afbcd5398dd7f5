/*
 * Builds staves inside a real system and checks how they choose channels, keep bar lines and
 * ending codes in order, and copy or move their measures. StaffFixture hooks a staff into the
 * system's ordinary or ossia array and only then runs Create. The tests write fields straight into
 * measures, call one staff operation and compare the outcome with literal values. The system
 * matters even for a single staff, because channel choice and double bars also look at the other
 * staves in it.
 */
#include "engine/model/kv_staff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/model/engine_error.h"
#include "engine/model/kv_system.h"

namespace {

// A system holding staves made by the staff's own Create.
struct StaffFixture {
    CKvSystem system;

    CKvStaff* addStaff(long measures, unsigned char clef, std::uint8_t kind = ObjType::Staff) {
        auto* staff = new CKvStaff;
        staff->Initialize(&system, kind);
        staff->m_pParent = &system;
        (kind == ObjType::Staff ? system.m_pStaffArray : system.m_pOssiaArray)->Add(staff);
        // The staff must already be in the array here. The channel search meets the new staff
        // itself, which is why the first staff in ChannelChoice gets channel 1 and not 0.
        EXPECT_EQ(staff->Create(measures, clef, 3, 4), 1);
        return staff;
    }
};

std::vector<std::uint8_t> endingParts(const CKvStaff& staff) {
    std::vector<std::uint8_t> parts;
    for (const auto& m : staff.measures()) parts.push_back(m->m_byEndingPart);
    return parts;
}

TEST(Staff, CreateMakesMeasuresWithTheFinalBar) {
    StaffFixture f;
    CKvStaff* staff = f.addStaff(4, 2);
    ASSERT_EQ(staff->GetMeasNum(), 4);
    for (long i = 0; i < 4; ++i) {
        const CKvMeas* m = staff->GetMeas(i);
        EXPECT_EQ(m->m_byClef, 2);
        EXPECT_EQ(m->m_nBeats, 3);
        // A quarter is 240 ticks, so 3/4 gives 3 * 240 = 720.
        EXPECT_EQ(m->m_nWholeCount, 720);
        EXPECT_EQ(m->m_pParent, staff);
        EXPECT_EQ(m->m_nObjType, ObjType::Measure);
        EXPECT_EQ(m->m_byRightBar, i == 3 ? BarType::Final : BarType::Normal);
    }
    EXPECT_EQ(staff->GetMeas(4), nullptr);
    EXPECT_THROW(staff->GetMeas(-1), quorbel::InvalidArgument);
    EXPECT_EQ(staff->m_wValue, 100);
    // The result is the masked bit and not 0 or 1, just as IsTimeVisible gives 4 further down.
    EXPECT_EQ(staff->IsKeySignVisible(), 2);

    CKvStaff* ossia = f.addStaff(2, 1, ObjType::OssiaStaff);
    EXPECT_EQ(ossia->GetMeas(1)->m_byRightBar, BarType::Normal);
}

TEST(Staff, ChannelChoice) {
    {
        StaffFixture f;
        CKvStaff* first = f.addStaff(1, 1);
        EXPECT_EQ(first->m_abyChannel[0], 1);  // its own first voice counts as taken
        // With these voices set back to 0, channel 1 is free again, so the second staff gets 1 and
        // not 2.
        std::memset(first->m_abyChannel, 0, sizeof first->m_abyChannel);
        CKvStaff* second = f.addStaff(1, 1);
        for (std::uint8_t c : second->m_abyChannel) EXPECT_EQ(c, 1);
        EXPECT_EQ(second->m_abyVolume[7], 127);
        EXPECT_EQ(second->m_abyPan[0], 64);
        EXPECT_EQ(second->m_abyProgram[3], 1);
    }
    {
        StaffFixture f;
        // Each staff is moved to channel c after its Create, so 0 to 15 end up taken. The next
        // staff finds nothing free and falls back to 15.
        for (int c = 0; c < 16; ++c) {
            CKvStaff* s = f.addStaff(1, 1);
            std::memset(s->m_abyChannel, c, sizeof s->m_abyChannel);
        }
        CKvStaff* last = f.addStaff(1, 1);
        EXPECT_EQ(last->m_abyChannel[0], 15);
    }
    {
        StaffFixture f;
        CKvStaff* drums = f.addStaff(1, kPercussionClef);
        for (std::uint8_t c : drums->m_abyChannel) EXPECT_EQ(c, 9);
        CKvStaff* next = f.addStaff(1, 1);  // channel 9 is taken by the drums, 0 by itself
        EXPECT_EQ(next->m_abyChannel[0], 1);
    }
    {
        // The channel's low seven bits mark it as taken.
        StaffFixture f;
        CKvStaff* a = f.addStaff(1, 1);
        // 0x81 & 0x7F is 1. Since the new staff itself takes 0, the lowest free channel is 2.
        std::memset(a->m_abyChannel, 0x81, sizeof a->m_abyChannel);
        EXPECT_EQ(f.addStaff(1, 1)->m_abyChannel[0], 2);
    }
}

TEST(Staff, EndingCheckPairs) {
    struct Case {
        std::vector<std::uint8_t> before, after;
    };
    // In an intact ending, 1 opens, 3 continues and 2 closes, so {1, 3, 3, 2} passes unchanged,
    // and 4 is an ending of one measure. A 1 followed by 0 therefore becomes 4, and a 2 that
    // follows 0 or another 2 is cleared.
    const Case cases[] = {
        {{1, 0}, {4, 0}},
        {{3, 0}, {2, 0}},
        {{0, 3, 0}, {0, 0, 0}},
        {{1, 3, 0}, {1, 2, 0}},  // (3, 0) becomes (2, 0)
        {{0, 2}, {0, 0}},
        {{1, 1}, {4, 1}},
        {{2, 3, 0}, {2, 0, 0}},
        {{1, 2, 2}, {1, 2, 0}},
        {{1, 3, 1}, {1, 3, 4}},
        {{1, 3, 4}, {1, 0, 1}},  // changes count for the next pair
        {{3, 3}, {0, 0}},        // a middle measure at the start: both endings go
        {{3, 2}, {0, 0}},
        {{1, 3, 3, 2}, {1, 3, 3, 2}},
        {{4, 4, 1, 2}, {4, 4, 1, 2}},
    };
    for (const Case& c : cases) {
        StaffFixture f;
        CKvStaff* staff = f.addStaff(static_cast<long>(c.before.size()), 1);
        for (std::size_t i = 0; i < c.before.size(); ++i) staff->GetMeas(static_cast<long>(i))->m_byEndingPart = c.before[i];
        staff->EndingCheck();
        EXPECT_EQ(endingParts(*staff), c.after) << ::testing::PrintToString(c.before);
    }
    // Deleting an ending keeps the pickup bit.
    StaffFixture f;
    CKvStaff* staff = f.addStaff(2, 1);
    // A 2 after a 0 is cleared, as in the {0, 2} row, and the ending number goes with it. The
    // pickup bit in m_wValue has to outlive that.
    staff->GetMeas(1)->m_byEndingPart = 2;
    staff->GetMeas(1)->m_byEndingNo = 1;
    staff->GetMeas(1)->m_wValue = 1;
    staff->EndingCheck();
    EXPECT_EQ(staff->GetMeas(1)->m_byEndingNo, 0);
    EXPECT_EQ(staff->GetMeas(1)->IsPeakupMeas(), 1);
}

TEST(Staff, AddInsertRemoveMeasures) {
    StaffFixture f;
    CKvStaff* staff = f.addStaff(8, 1);
    CKvMeas* last = staff->GetMeas(7);
    last->m_nBeats = 6;
    last->m_nBeatUnit = 8;
    // Plain assignments leave the count stale, so it is computed again: 6/8 gives 6 * 960 / 8 =
    // 720.
    last->CalcWholeCount();
    // The new measures take the meter of the old last one. Its final bar becomes an ordinary one,
    // and only the new last measure, index 9, ends with a final bar.
    EXPECT_EQ(staff->AddMeas(2, nullptr, 255), 1);
    ASSERT_EQ(staff->GetMeasNum(), 10);
    EXPECT_EQ(last->m_byRightBar, BarType::Normal);
    EXPECT_EQ(staff->GetMeas(8)->m_nBeats, 6);
    EXPECT_EQ(staff->GetMeas(8)->m_nWholeCount, 720);
    EXPECT_EQ(staff->GetMeas(8)->m_byLeftBar, 0);
    EXPECT_EQ(staff->GetMeas(8)->m_byRightBar, BarType::Normal);
    EXPECT_EQ(staff->GetMeas(9)->m_byRightBar, BarType::Final);
    EXPECT_EQ(staff->GetMeas(9)->m_pParent, staff);
    staff->AddMeas(1, nullptr, 5);
    EXPECT_EQ(staff->GetMeas(10)->m_byClef, 5);

    // Index 2 stands just before the insert position 3 and serves as the model, so both new
    // measures must show its key and tempo.
    CKvMeas* model = staff->GetMeas(2);
    model->m_byKeyType = 2;
    model->m_byKeyCount = 3;
    model->m_nTempo = 90;
    CKvMeas* old3 = staff->GetMeas(3);
    EXPECT_EQ(staff->InsertMeas(3, 2, 0), 1);
    EXPECT_EQ(staff->GetMeas(5), old3);
    EXPECT_EQ(staff->GetMeas(3)->m_byKeyType, 2);
    EXPECT_EQ(staff->GetMeas(4)->m_byKeyCount, 3);
    EXPECT_EQ(staff->GetMeas(4)->m_nTempo, 90);
    EXPECT_EQ(staff->GetMeas(4)->m_pParent, staff);
    EXPECT_EQ(staff->GetMeasNum(), 13);

    // Inserting at the end makes the new last measure final.
    staff->GetMeas(12)->m_byRightBar = BarType::Normal;
    // 13 equals the measure count, so this appends. Measure 12 has an ordinary bar by now, so the
    // final bar cannot have been copied from it.
    staff->InsertMeas(13, 1, 0);
    EXPECT_EQ(staff->GetMeas(13)->m_byRightBar, BarType::Final);

    StaffFixture g;
    CKvStaff* eight = g.addStaff(8, 1);
    // The count is cut to what is there: from index 5 of 8 measures only 3 can go, and 3 is
    // returned.
    EXPECT_EQ(eight->RemoveMeas(5, 10), 3);
    EXPECT_EQ(eight->GetMeasNum(), 5);
    EXPECT_EQ(eight->GetMeas(4)->m_byRightBar, BarType::Final);
    EXPECT_EQ(eight->RemoveMeas(9, 1), -1);
    // With 5 measures left, 5 is the first index out of range. A bad start is refused, not cut.
    EXPECT_EQ(eight->RemoveMeas(5, 1), -1);
    EXPECT_EQ(eight->RemoveMeas(0, 2), 2);
    EXPECT_EQ(eight->GetMeasNum(), 3);
}

TEST(Staff, StaffNames) {
    StaffFixture f;
    CKvStaff* staff = f.addStaff(1, 1);
    char n1[32], n2[32], n3[32], n4[32];
    int style = -1, type = -1;
    std::strcpy(staff->m_szName, "Own");
    staff->GetStaffNameFromMsg(n1, n2, n3, n4, style, type);
    EXPECT_STREQ(n1, "Own");
    EXPECT_STREQ(n2, "");
    EXPECT_EQ(style, 0);

    staff->SetStaffNameToMsg("Violin", "Vn.", "", "Geige", 3, 7);
    EXPECT_STREQ(staff->m_szName, "Violin");
    CKvMsg* record = staff->staffNameMsg();
    ASSERT_NE(record, nullptr);
    // The record starts with the count 4; each name follows as a length byte and its characters,
    // without a terminator. The empty third name is a single 0. Style and type are not among these
    // bytes.
    const std::vector<std::uint8_t> expected = {4, 6, 'V', 'i', 'o', 'l', 'i', 'n', 3, 'V', 'n', '.', 0, 5, 'G', 'e', 'i', 'g', 'e'};
    const auto head = std::as_const(*record).head();
    EXPECT_EQ(std::vector<std::uint8_t>(head.begin(), head.end()), expected);
    staff->GetStaffNameFromMsg(n1, n2, n3, n4, style, type);
    EXPECT_STREQ(n1, "Violin");
    EXPECT_STREQ(n2, "Vn.");
    EXPECT_STREQ(n3, "");
    EXPECT_STREQ(n4, "Geige");
    EXPECT_EQ(style, 3);
    EXPECT_EQ(type, 7);

    // The same symbol is reused.
    staff->SetStaffNameToMsg("A", "B", "C", "D", 1, 1);
    EXPECT_EQ(staff->staffNameMsg(), record);

    // A first name of 40 characters: four empty names, but style and type.
    const std::string longName(40, 'x');
    staff->SetStaffNameToMsg(longName.c_str(), "B", "C", "D", 5, 6);
    EXPECT_STREQ(staff->m_szName, std::string(31, 'x').c_str());
    std::strcpy(n2, "junk");
    staff->GetStaffNameFromMsg(n1, n2, n3, n4, style, type);
    EXPECT_STREQ(n1, "");
    EXPECT_STREQ(n2, "");
    EXPECT_EQ(style, 5);
    EXPECT_EQ(type, 6);

    // A record cut inside the second name yields only the first.
    const std::uint8_t cut[] = {4, 1, 'A', 5, 'B'};
    // The second length byte says 5, but only one byte follows. The reader has to compare the
    // length with the record's end before it copies.
    record->SetHead(sizeof cut, cut);
    staff->GetStaffNameFromMsg(n1, n2, n3, n4, style, type);
    EXPECT_STREQ(n1, "A");
    EXPECT_STREQ(n2, "");
}

TEST(Staff, VisibilityCopyImportAndVoices) {
    StaffFixture f;
    CKvStaff* a = f.addStaff(3, 2);
    a->SetKeySignVisible(0);
    EXPECT_EQ(a->IsKeySignVisible(), 0);
    EXPECT_EQ(a->IsTimeVisible(), 4);
    a->SetKeySignVisible(1);
    EXPECT_EQ(a->m_byVisible, 15);

    a->m_byLines = 1;
    a->m_byJoinBegin = 4;
    a->m_abyChannel[0] = 7;
    std::strcpy(a->m_szName, "Src");
    a->GetMeas(1)->m_nBeats = 5;
    CKvStaff* b = f.addStaff(1, 1);
    // A value of its own for b, because the assignment must leave the target's visibility and
    // channels alone.
    b->m_byVisible = 3;
    *b = *a;
    // Assignment replaces: the one measure of b gives way to three copies that have b as their
    // parent.
    EXPECT_EQ(b->GetMeasNum(), 3);
    EXPECT_EQ(b->GetMeas(1)->m_nBeats, 5);
    EXPECT_EQ(b->GetMeas(1)->m_pParent, b);
    EXPECT_EQ(b->m_byLines, 1);
    EXPECT_EQ(b->m_byJoinBegin, 4);
    EXPECT_STREQ(b->m_szName, "Src");
    EXPECT_NE(b->m_abyChannel[0], 7);
    EXPECT_EQ(b->m_byVisible, 3);

    // Import moves instead of copying: a ends up empty and its 3 measures follow the 3 of b.
    b->Import(a);
    EXPECT_EQ(a->GetMeasNum(), 0);
    EXPECT_EQ(b->GetMeasNum(), 6);
    EXPECT_EQ(b->GetMeas(5)->m_pParent, b);

    CKvMeas* m = b->GetMeas(0);
    for (std::uint8_t voice : {1, 2, 2}) {
        auto* note = new CKvMsg;
        note->m_nKind = MsgKind::Note;
        note->m_nVoice = voice;
        m->AddMsg(note, 1, 1);
    }
    // This removes both notes of voice 2. Voice 0 below also takes the note of voice 1, so 0 is
    // not matched literally.
    b->DelMsg(2);
    EXPECT_EQ(m->GetMsgNum(), 1);
    b->DelMsg(0);
    EXPECT_EQ(m->GetMsgNum(), 0);
}

TEST(Staff, CustomKeySignature) {
    StaffFixture f;
    CKvStaff* staff = f.addStaff(4, 1);
    CKvMsg key;
    key.m_nKind = MsgKind::KeySignature;
    staff->GetMeas(1)->m_byKeyType = 1;
    // The range is measures 1 to 2. The custom key is stored as a symbol, and the ordinary key
    // type gives way to it.
    EXPECT_EQ(staff->ChangeCustomKeySign(1, 2, key, 0), 1);
    EXPECT_EQ(staff->GetMeas(1)->m_byKeyType, 0);
    EXPECT_EQ(staff->GetMeas(1)->GetMsgNum(), 1);
    // The double bar marks the end of the range, where the key changes. Measures 1 and 2 share the
    // key, so the bar between them stays ordinary.
    EXPECT_EQ(staff->GetMeas(2)->m_byRightBar, BarType::Double);
    EXPECT_EQ(staff->GetMeas(1)->m_byRightBar, BarType::Normal);
    EXPECT_TRUE(staff->GetMeas(2)->m_byDisplayFlags & MeasDisplay::KeyShown);

    staff->ChangeCustomKeySign(3, 3, key, 4 | 16);
    EXPECT_EQ(staff->GetMeas(3)->m_byRightBar, BarType::Final);
    EXPECT_FALSE(staff->GetMeas(3)->m_byDisplayFlags & MeasDisplay::KeyShown);
}

}  // namespace

namespace {

TEST(Staff, ParentStaffOfSymbols) {
    StaffFixture f;
    CKvStaff* staff = f.addStaff(1, 1);
    CKvMeas* meas = staff->GetMeas(0);
    auto* chord = new CKvMsg;
    chord->m_nKind = MsgKind::Chord;
    meas->AddMsg(chord, 1, 1);
    auto* note = new CKvMsg;
    note->m_nKind = MsgKind::Note;
    chord->AddMsg(note, 1, 1);  // a sub-symbol whose parent is the chord
    auto* mark = new CKvMsg;
    mark->m_nKind = MsgKind::Mark;
    note->AddMsg(mark, 1, 1);
    // The search climbs the parent links from symbol to chord, measure and staff.
    EXPECT_EQ(GetParentStaffOfMsg(*chord), staff);
    EXPECT_EQ(GetParentStaffOfMsg(*mark), staff);
    staff->SetStaffNameToMsg("n", "", "", "", 0, 0);
    EXPECT_EQ(GetParentStaffOfMsg(*staff->staffNameMsg()), staff);
    CKvMsg loose;
    EXPECT_EQ(GetParentStaffOfMsg(loose), nullptr);
    CKvMsg onSystem;
    // This chain ends at the system without passing a staff, which gives null just like having no
    // parent.
    onSystem.m_pParent = &f.system;
    EXPECT_EQ(GetParentStaffOfMsg(onSystem), nullptr);
}

}  // namespace

namespace {

std::vector<std::uint8_t> rightBars(const CKvStaff& staff) {
    std::vector<std::uint8_t> bars;
    for (const auto& m : staff.measures()) bars.push_back(m->m_byRightBar);
    return bars;
}

TEST(Staff, KeyChangesSetDoubleBarsAcrossTheSystem) {
    StaffFixture f;
    CKvStaff* a = f.addStaff(5, 1);
    CKvStaff* b = f.addStaff(5, 2);
    b->GetMeas(3)->m_byRightBar = BarType::Double;  // a key change that no longer is one

    a->ChangeKeySignature(3, 1, 1, 2, 0x04, 0);  // ordered: measures 1..3 get two sharps
    for (long i = 1; i <= 3; ++i) {
        EXPECT_EQ(a->GetMeas(i)->m_byKeyType, 1);
        EXPECT_EQ(a->GetMeas(i)->m_byKeyCount, 2);
        EXPECT_TRUE(a->GetMeas(i)->m_byDisplayFlags & MeasDisplay::KeyShown);
    }
    EXPECT_EQ(a->GetMeas(0)->m_byKeyType, 0);
    // 4 is the double bar, 16 the ordinary one and 3 the final one. The key changes between
    // measures 0 and 1 and between 3 and 4, so bars 0 and 3 are double.
    const std::vector<std::uint8_t> expected = {4, 16, 16, 4, 3};
    EXPECT_EQ(rightBars(*a), expected);
    EXPECT_EQ(rightBars(*b), expected);  // the whole measure column
    EXPECT_EQ(b->GetMeas(1)->m_byKeyType, 0);  // only this staff's keys change

    // The same key again: the double bars go back to ordinary ones; hidden keys.
    a->ChangeKeySignature(0, 4, 1, 2, 0x04 | 0x10, 0);
    EXPECT_EQ(rightBars(*a), (std::vector<std::uint8_t>{16, 16, 16, 16, 3}));
    EXPECT_TRUE(a->GetMeas(2)->m_byDisplayFlags & MeasDisplay::KeySetHidden);
    EXPECT_FALSE(a->GetMeas(2)->m_byDisplayFlags & MeasDisplay::KeyShown);

    // Without the double-bar flag only the measures' own double bars are reset.
    a->GetMeas(0)->m_byRightBar = BarType::Double;
    a->ChangeKeySignature(1, 1, 2, 3, 0, 0);
    EXPECT_EQ(a->GetMeas(0)->m_byRightBar, BarType::Double);

    // An ossia staff changes only its own bars.
    CKvStaff* ossia = f.addStaff(5, 1, ObjType::OssiaStaff);
    // Only measure 2 gets a new key, so the change shows at the bar before it and at its own.
    ossia->ChangeKeySignature(2, 2, 2, 1, 0x04, 0);
    EXPECT_EQ(ossia->GetMeas(1)->m_byRightBar, BarType::Double);
    EXPECT_EQ(ossia->GetMeas(2)->m_byRightBar, BarType::Double);
    EXPECT_EQ(a->GetMeas(2)->m_byRightBar, BarType::Normal);
}

}  // namespace
