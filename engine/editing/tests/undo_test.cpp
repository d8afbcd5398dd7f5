#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "engine/editing/drum_staves.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/tests/doc_fixture.h"
#include "engine/editing/undo_history.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"
#include "engine/model/picture_msg.h"

using testing_doc::newSymbol;
using testing_doc::setGeometry;

namespace {

// A document with two staves of six measures on one page, recording on.
struct UndoDoc {
    CKvDoc doc;
    UndoDoc(int staves = 2, int measures = 6) {
        setGeometry(doc, 10, 3);
        EXPECT_EQ(doc.CreateDocument(static_cast<short>(staves), measures, 1, 4, 4), 1);
        doc.m_bUndoOn = 1;
    }
    CKvSystem& system() { return *doc.mainSystem(); }
    CKvMeas* meas(int staff, int index) { return system().GetStaff(static_cast<short>(staff))->GetMeas(index); }
};

CKvMsg* addNote(CKvMeas& meas, short x, short y) {
    CKvMsg* note = newSymbol(meas, MsgKind::Note, 3, 1, x);
    note->m_nY = y;
    meas.CKvObject::AddMsg(note, 1, 1);
    return note;
}

// A tie (or slur) from `from` to `to`: owned by the start note, referenced by the end note.
CKvMsg* tie(CKvMsg& from, CKvMsg& to, std::uint8_t kind = MsgKind::Tie) {
    auto* t = new CKvMsg(&from);
    t->m_nKind = kind;
    from.AddMsg(t, 1, 1);
    t->m_dwLinkID = from.m_dwMsgID;
    t->m_nStem = static_cast<std::int32_t>(to.m_dwMsgID);
    to.TemporaryMsg(t);
    return t;
}

// ---- a structural fingerprint of the score: ids are replaced by the places of the symbols they name ----

struct Fingerprint {
    CKvSystem& system;
    std::map<std::uint32_t, std::string> place;  // symbol id -> its place in the tree
    std::ostringstream out;

    void index(CKvObject& object, const std::string& at) {
        for (short i = 0; i < object.GetMsgNum(); ++i) {
            if (object.m_arrHandle[static_cast<std::size_t>(i)].flag != 1) continue;
            CKvMsg* msg = system.GetMsgFromMap(object.m_arrHandle[static_cast<std::size_t>(i)].id);
            if (!msg) continue;
            const std::string here = at + "." + std::to_string(i);
            place[msg->m_dwMsgID] = here;
            index(*msg, here);
        }
    }
    std::string name(std::uint32_t id) {
        const auto it = place.find(id);
        return it == place.end() ? "?" + std::to_string(id) : it->second;
    }
    void dump(CKvObject& object) {
        for (const tagKvHANDLE& h : object.m_arrHandle) {
            CKvMsg* msg = system.GetMsgFromMap(h.id);
            if (!msg) {
                out << "[dangling]";
                continue;
            }
            // Chord names, chord symbols and fret diagrams take their colour from a display option that no
            // undo step records.
            const bool optionColour = msg->m_nKind == MsgKind::ChordNameText || msg->m_nKind == MsgKind::ChordSymbol ||
                                      msg->m_nKind == MsgKind::FretData;
            out << "{" << (h.flag ? "own " : "ref ") << name(h.id) << " k" << int(msg->m_nKind) << " x" << msg->m_nX
                << " y" << msg->m_nY << " v" << int(msg->m_nVoice) << " c" << (optionColour ? 0 : msg->m_clrColor)
                << " s" << msg->m_wSize
                << " w" << msg->m_wType << " st" << msg->m_wStyle;
            const bool linked = msg->m_nKind == MsgKind::Tie || msg->m_nKind == MsgKind::Slur ||
                                msg->m_nKind == MsgKind::MeasTuplet;
            if (!linked) out << " t" << msg->m_nStem << " l" << msg->m_dwLinkID;
            out << " f" << msg->m_wFlags << " tw" << msg->m_wValue << " x2" << msg->m_nX2 << " y2" << msg->m_nY2;
            if (msg->m_nKind == MsgKind::MeasTuplet)
                out << " tuplet " << name(msg->m_dwLinkID) << " to " << name(static_cast<std::uint32_t>(msg->m_nStem));
            out << " h";
            for (std::uint8_t b : msg->head()) out << "," << int(b);
            if (msg->m_nKind == MsgKind::Tie || msg->m_nKind == MsgKind::Slur) {
                out << " shape" << msg->m_wLayoutA << "," << msg->m_wLayoutB;
                out << " from " << name(msg->m_dwLinkID) << " to " << name(static_cast<std::uint32_t>(msg->m_nStem));
                // The tie must be owned by its start note and listed by its end note.
                CKvMsg* start = system.GetMsgFromMap(msg->m_dwLinkID);
                CKvMsg* end = system.GetMsgFromMap(static_cast<std::uint32_t>(msg->m_nStem));
                bool listed = false;
                if (end)
                    for (const tagKvHANDLE& e : end->m_arrHandle) listed = listed || (e.id == msg->m_dwMsgID && !e.flag);
                // ... and its start note must stand in the score.
                if (!start || msg->m_pParent != start || !listed || !place.count(start->m_dwMsgID)) out << " BROKEN";
            }
            if (h.flag) dump(*msg);
            out << "}";
        }
    }
    std::string take(CKvDoc& doc) {
        for (short s = 0; s < system.GetStaffNum(); ++s)
            for (long m = 0; m < system.GetStaff(s)->GetMeasNum(); ++m)
                index(*system.GetStaff(s)->GetMeas(m), std::to_string(s) + ":" + std::to_string(m));
        for (short s = 0; s < system.GetStaffNum(); ++s) {
            CKvStaff* staff = system.GetStaff(s);
            out << "S" << s << " clef" << int(staff->m_byClef) << " n" << staff->GetMeasNum() << " prog";
            for (const std::uint8_t program : staff->m_abyProgram) out << "," << int(program);
            out << " type" << int(staff->m_byStaffType) << " ch";
            for (const std::uint8_t channel : staff->m_abyChannel) out << "," << int(channel);
            out << " join" << int(staff->m_byJoinBegin) << "," << int(staff->m_byJoinEnd) << ","
                << int(staff->m_byJoinMember) << " vis" << int(staff->m_byVisible) << " head";
            for (const std::uint8_t b : staff->head()) out << "," << int(b);
            out << "\n";
            for (long m = 0; m < staff->GetMeasNum(); ++m) {
                CKvMeas* meas = staff->GetMeas(m);
                out << " M" << m << " bar" << int(meas->m_byRightBar) << " left" << int(meas->m_byLeftBar)
                    << " ktype" << int(meas->m_byKeyType) << " disp" << int(meas->m_byDisplayFlags)
                    << " key" << int(meas->m_byKeyCount)
                    << " clef" << int(meas->m_byClef) << " time" << meas->m_nBeats << "/" << meas->m_nBeatUnit
                    << " sm" << meas->m_nSpaceMode << " tempo" << meas->m_nTempo << " whole" << meas->m_nWholeCount
                    << " tdisp" << int(meas->m_byTimeDisplay) << " ttext"
                    << std::string(meas->m_szBeatsText, ::strnlen(meas->m_szBeatsText, sizeof meas->m_szBeatsText)) << "/"
                    << std::string(meas->m_szUnitText, ::strnlen(meas->m_szUnitText, sizeof meas->m_szUnitText))
                    << " ending" << int(meas->m_byEndingNo) << "," << int(meas->m_byEndingPart) << ","
                    << int(meas->m_byEndingOption) << ","
                    << std::string(meas->m_szEndingText, ::strnlen(meas->m_szEndingText, sizeof meas->m_szEndingText))
                    << " parent" << (meas->m_pParent == staff) << " live" << meas->IsCurrentObj();
                out << " up";
                for (std::uint32_t id : meas->m_arrUpList) out << "," << name(id);
                out << " down";
                for (std::uint32_t id : meas->m_arrDownList) out << "," << name(id);
                out << " ";
                dump(*meas);
                out << "\n";
            }
        }
        for (short p = 0; p < doc.GetPageNum(); ++p) {
            CKvPage* page = doc.GetPage(p);
            out << "P" << p << " live" << page->IsCurrentObj();
            for (const auto& m : page->m_arrMsg)
                if (m) out << " sym k" << int(m->m_nKind) << " c" << m->m_clrColor << " t" << m->m_nStem;
            for (short b = 0; b < page->GetBlockNum(); ++b) {
                CKvBlock* block = page->GetBlock(b);
                out << " B" << block->m_nFirstMeas << "+" << block->m_nMeasNum << "@" << block->m_rcBlock.top
                    << " x";
                for (std::uint16_t x : block->m_arrMeasX) out << "," << x;
                out << " names";
                for (const auto& pt : block->m_arrStaffNamePt) out << (pt ? "," + std::to_string(pt->x) + ":" + std::to_string(pt->y) : std::string(",-"));
                out << " handles" << block->m_arrStaffNameCtrl.size();
                out << " rows";
                for (short r = 0; r < block->GetStaffNum(); ++r)
                    for (short s = 0; s < system.GetStaffNum(); ++s)
                        if (block->GetStaff(r) == system.GetStaff(s)) out << s;
            }
            out << "\n";
        }
        for (short s = 0; s < system.GetOssiaStaffNum(); ++s) {
            CKvStaff* ossia = system.GetOssiaStaff(s);
            out << "O" << s << " n" << ossia->GetMeasNum() << " view" << int(ossia->m_byVisible) << " live"
                << ossia->IsCurrentObj();
            for (const auto& meas : ossia->measures()) {
                out << " " << meas->GetMsgNum() << "/" << int(meas->m_byDisplayFlags);
                for (const tagKvHANDLE& h : meas->m_arrHandle)
                    if (!system.GetMsgFromMap(h.id)) out << "[dangling]";
            }
            out << "\n";
        }
        for (short p = 0; p < doc.GetPageNum(); ++p)
            for (const auto& block : doc.GetPage(p)->m_arrOssiaBlock) {
                out << "P" << p << " ossia" << block->m_nMeasNum << "@" << block->m_rcBlock.left << " x";
                for (std::uint16_t x : block->m_arrMeasX) out << "," << x;
                for (short o = 0; o < system.GetOssiaStaffNum(); ++o)
                    if (block->GetStaffNum() > 0 && block->GetStaff(0) == system.GetOssiaStaff(o)) out << " staff" << o;
                out << "\n";
            }
        out << "geom " << doc.m_pFileInfo->firstLength_ << " space " << doc.m_nLineSpace << "\n";
        return out.str();
    }
};

std::string fingerprint(CKvDoc& doc) { return Fingerprint{*doc.mainSystem(), {}, {}}.take(doc); }

// One command that snapshots a measure and adds a note to the live copy.
void addNoteCommand(CKvDoc& doc, CKvMeas* meas, short x, short y) {
    doc.ResetBackup();
    ASSERT_EQ(meas->ObjectBackup(1, 1), 1);
    addNote(*meas->GetCurBackupObj(), x, y);
    doc.m_bChanged = 1;
}

// ---- undo steps -------------------------------------------------------------------------------------------

TEST(UndoHistory, UndoAndRedoOfAMeasureSnapshot) {
    UndoDoc u;
    const std::string before = fingerprint(u.doc);
    CKvMeas* original = u.meas(0, 1);
    addNoteCommand(u.doc, original, 10, 4);
    CKvMeas* live = u.meas(0, 1);
    EXPECT_NE(live, original);
    EXPECT_EQ(original->GetCurBackupObj(), live);
    EXPECT_EQ(live->GetMsgNum(), 1);
    const std::string after = fingerprint(u.doc);

    EXPECT_EQ(u.doc.IsMultiEnableUndo(), 1);
    u.doc.MultiUndoStart();
    EXPECT_EQ(u.meas(0, 1), original);
    EXPECT_EQ(fingerprint(u.doc), before);
    EXPECT_EQ(u.doc.IsMultiEnableRedo(), 1);
    u.doc.MultiRedoStart();
    EXPECT_EQ(u.meas(0, 1), live);
    EXPECT_EQ(fingerprint(u.doc), after);
    EXPECT_EQ(u.doc.IsMultiEnableRedo(), 0);
}

// Bitmap symbols keep their class and pixels when a measure is snapshotted or a symbol is added from a
// prototype, and a save then writes the pixels.
TEST(UndoHistory, BitmapSymbolsKeepTheirPixels) {
    UndoDoc u;
    static const std::uint8_t rows[6] = {0xA5, 0x5A, 0xFF, 0x00, 0x0F, 0xF0};
    BITMAP bm;
    bm.bmWidth = 12;
    bm.bmHeight = 3;
    bm.bmBits = const_cast<std::uint8_t*>(rows);
    CBitmapMsg prototype;
    prototype.m_nKind = MsgKind::Bitmap;
    prototype.m_nVoice = 1;
    prototype.m_nX2 = 24;
    prototype.m_nY2 = 6;
    prototype.InitializeBMP(bm);
    platform::ByteWriter expected;
    prototype.WriteToMem(expected);
    const auto pixelsOf = [](CKvMsg* msg) {
        platform::ByteWriter out;
        if (auto* bitmap = dynamic_cast<CBitmapMsg*>(msg)) bitmap->WriteToMem(out);
        return out.take();
    };

    CKvMsg* added = u.doc.AddMsg(u.meas(0, 1), &prototype, 1, 0);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(pixelsOf(added), expected.buffer());

    u.doc.ResetBackup();
    ASSERT_EQ(u.meas(0, 1)->ObjectBackup(1, 1), 1);
    CKvMeas* live = u.meas(0, 1)->GetCurBackupObj();
    ASSERT_EQ(live->GetMsgNum(), 1);
    EXPECT_EQ(pixelsOf(live->GetMsg(0)), expected.buffer());

    platform::ByteWriter saved;
    ASSERT_EQ(u.doc.Save(saved), 1);
    const auto& bytes = saved.buffer();
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), expected.buffer().begin(), expected.buffer().end()), bytes.end());
}

// A drawn line keeps its thickness in the snapshot copy and through undo and redo.
TEST(UndoHistory, LineThicknessSurvivesSnapshotUndoAndRedo) {
    UndoDoc u;
    CKvMsg* line = newSymbol(*u.meas(0, 1), MsgKind::Line, 0, 1, 20);
    line->m_dwReserved = 3;
    u.meas(0, 1)->CKvObject::AddMsg(line, 1, 1);
    const auto thickness = [&u] {
        CKvMeas* meas = u.meas(0, 1);
        for (short i = 0; i < meas->GetMsgNum(); ++i)
            if (CKvMsg* msg = meas->GetMsg(i); msg && msg->m_nKind == MsgKind::Line) return msg->m_dwReserved;
        return ~0u;
    };

    addNoteCommand(u.doc, u.meas(0, 1), 90, 4);
    EXPECT_EQ(thickness(), 3u);
    u.doc.MultiUndoStart();
    EXPECT_EQ(thickness(), 3u);
    u.doc.MultiRedoStart();
    EXPECT_EQ(thickness(), 3u);
}

TEST(UndoHistory, RecordingOffOrMidiReadCopiesNothing) {
    UndoDoc u;
    CKvMeas* meas = u.meas(0, 0);
    for (int mode = 0; mode < 2; ++mode) {
        u.doc.m_bUndoOn = mode == 0 ? 0 : 1;
        SetMidiFileRead(mode == 1 ? 1 : 0);
        u.doc.ResetBackup();
        EXPECT_EQ(meas->ObjectBackup(1, 1), 0);
        EXPECT_EQ(u.doc.ObjectBackup(1), 0);
        EXPECT_EQ(meas->GetCurBackupObj(), meas);
        EXPECT_EQ(u.doc.IsMultiEnableUndo(), 0);
        EXPECT_EQ(u.meas(0, 0), meas);
    }
    SetMidiFileRead(0);
}

TEST(UndoHistory, OpenStepWithoutClosedStepsCanBeUndone) {
    UndoDoc u;
    CKvMeas* original = u.meas(1, 2);
    ASSERT_EQ(original->ObjectBackup(1, 1), 1);
    EXPECT_EQ(u.doc.closedStepCount(), 0);
    EXPECT_EQ(u.doc.IsMultiEnableUndo(), 1);
    u.doc.MultiUndoStart();
    EXPECT_EQ(u.doc.closedStepCount(), 1);
    EXPECT_EQ(u.meas(1, 2), original);
}

// Closing with nothing open trims a full history too (the randomized test's states follow the oldest step).
TEST(UndoHistory, EmptyCloseTrimsAFullHistory) {
    UndoDoc u(1, 2);
    for (int i = 0; i < quorbel::kMaxUndoSteps; ++i) addNoteCommand(u.doc, u.meas(0, 0), static_cast<short>(i % 200), 0);
    u.doc.ResetBackup();
    ASSERT_EQ(u.doc.closedStepCount(), quorbel::kMaxUndoSteps);
    const UndoStep* second = &*std::next(u.doc.m_listUndo.begin());
    u.doc.ResetBackup();
    EXPECT_EQ(u.doc.closedStepCount(), quorbel::kMaxUndoSteps - 1);
    EXPECT_EQ(&u.doc.m_listUndo.front(), second);
    addNoteCommand(u.doc, u.meas(0, 0), 7, 0);
    u.doc.ResetBackup();
    EXPECT_EQ(u.doc.closedStepCount(), quorbel::kMaxUndoSteps);
    EXPECT_EQ(&u.doc.m_listUndo.front(), second) << "room was made already";
}

// A symbol deleted inside a step is kept while the step can be undone or redone, and freed once the step
// leaves the history; its id is not given out again.
TEST(UndoHistory, DeletedSymbolsGoWithTheirStep) {
    UndoDoc u(1, 2);
    addNoteCommand(u.doc, u.meas(0, 0), 10, 0);
    u.doc.ResetBackup();
    // The next step deletes that note from a new live copy of its measure.
    ASSERT_EQ(u.meas(0, 0)->ObjectBackup(1, 1), 1);
    CKvMeas* live = u.meas(0, 0)->GetCurBackupObj();
    ASSERT_EQ(live->GetMsgNum(), 1);
    const std::uint32_t id = live->m_arrHandle.front().id;
    live->RemoveMsgAt(0);
    u.doc.ResetBackup();
    CKvSystem& system = u.system();
    EXPECT_NE(system.GetMsgFromMap(id), nullptr) << "a redo may still need it";
    u.doc.MultiUndoStart();
    u.doc.MultiRedoStart();
    u.doc.MultiUndoStart();
    EXPECT_NE(system.GetMsgFromMap(id), nullptr);
    addNoteCommand(u.doc, u.meas(0, 1), 20, 0);  // drops the undone step
    u.doc.ResetBackup();
    EXPECT_EQ(system.GetMsgFromMap(id), nullptr) << "freed with its step";
    const std::uint32_t slots = system.GetMapSize();
    addNoteCommand(u.doc, u.meas(0, 1), 30, 0);
    EXPECT_GT(system.GetMapSize(), slots) << "ids are not reused";
    // The rest of the history still undoes.
    while (u.doc.IsMultiEnableUndo()) u.doc.MultiUndoStart();
    EXPECT_EQ(u.meas(0, 0)->GetMsgNum(), 0);
}

TEST(UndoHistory, KeepsAtMostAThousandSteps) {
    UndoDoc u(1, 2);
    CKvMeas* first = u.meas(0, 0);
    for (int i = 0; i < quorbel::kMaxUndoSteps + 1; ++i) addNoteCommand(u.doc, u.meas(0, 0), 0, 0);
    u.doc.ResetBackup();
    EXPECT_EQ(u.doc.closedStepCount(), quorbel::kMaxUndoSteps);
    // The oldest step left is the second command's: the first one's measure has gone with its step.
    EXPECT_NE(u.doc.m_listUndo.front().items.front()->pBefore, static_cast<void*>(static_cast<CKvMultiBackup*>(first)));
    for (int i = 0; i < quorbel::kMaxUndoSteps; ++i) u.doc.MultiUndoStart();
    EXPECT_EQ(u.doc.IsMultiEnableUndo(), 0);
    EXPECT_EQ(u.meas(0, 0)->GetMsgNum(), 1);  // the first command cannot be undone any more
}

TEST(UndoHistory, NewCommandAfterTwoUndosDropsTheRedoSteps) {
    UndoDoc u;
    for (int i = 0; i < 4; ++i) addNoteCommand(u.doc, u.meas(0, i), 5, 2);
    u.doc.MultiUndoStart();
    u.doc.MultiUndoStart();
    EXPECT_EQ(u.doc.IsMultiEnableRedo(), 1);
    addNoteCommand(u.doc, u.meas(1, 0), 7, 1);
    u.doc.ResetBackup();
    EXPECT_EQ(u.doc.IsMultiEnableRedo(), 0);
    EXPECT_EQ(u.doc.closedStepCount(), 3);
    EXPECT_EQ(u.meas(0, 2)->GetMsgNum(), 0);
    EXPECT_EQ(u.meas(0, 3)->GetMsgNum(), 0);
    EXPECT_EQ(u.meas(1, 0)->GetMsgNum(), 1);
}

TEST(UndoHistory, UndoJumpsToTheCaretOfTheStepAndRedoBack) {
    UndoDoc u;
    u.doc.m_nCurStaff = 1;
    u.doc.m_nCurMeasNo = 3;
    u.doc.m_nCurBlock = 1;
    addNoteCommand(u.doc, u.meas(1, 3), 0, 0);
    u.doc.m_nCurStaff = 0;
    u.doc.m_nCurMeasNo = 0;
    u.doc.m_nCurBlock = 0;
    u.doc.MultiUndoStart();
    EXPECT_EQ(u.doc.m_nCurBlock, 1);
    EXPECT_EQ(u.doc.m_pCurBlock, u.doc.GetPage(0)->GetBlock(1));
    EXPECT_EQ(u.doc.m_nCurStaff, 1);
    EXPECT_EQ(u.doc.m_nCurMeasNo, 3);
    EXPECT_EQ(u.doc.m_pCurMeas, u.meas(1, 3));
    u.doc.MultiRedoStart();
    EXPECT_EQ(u.doc.m_nCurStaff, 0);
    EXPECT_EQ(u.doc.m_nCurMeasNo, 0);
}

TEST(UndoHistory, RemovedMeasuresLiveWithTheStep) {
    UndoDoc u(1, 4);
    const std::string before = fingerprint(u.doc);
    u.doc.ResetBackup();
    CKvStaff* staff = u.system().GetStaff(0);
    ASSERT_EQ(staff->ObjectBackup(1, 0), 1);
    CKvStaff* live = u.system().GetStaff(0);
    ASSERT_NE(live, staff);
    addNote(*live->GetMeas(3), 3, 3);
    live->RemoveMeas(1, 2);
    EXPECT_EQ(live->GetMeasNum(), 2);
    u.doc.MultiUndoStart();
    EXPECT_EQ(fingerprint(u.doc), before);
    u.doc.MultiRedoStart();
    EXPECT_EQ(u.system().GetStaff(0)->GetMeasNum(), 2);
    u.doc.MultiUndoStart();
    addNoteCommand(u.doc, u.meas(0, 0), 1, 1);  // drops the undone step and with it the removed measures
    u.doc.ResetBackup();
    EXPECT_EQ(u.meas(0, 0)->GetMsgNum(), 1);
}

// The live copy a staff snapshot leaves in the score plays like the staff it was made from.
TEST(UndoHistory, AStaffSnapshotKeepsTheTransposition) {
    UndoDoc u(2, 2);
    u.system().GetStaff(1)->transposition_ = -5;
    u.doc.ResetBackup();
    ASSERT_EQ(u.system().GetStaff(1)->ObjectBackup(1, 0), 1);
    EXPECT_EQ(u.system().GetStaff(1)->transposition_, -5);
    u.doc.MultiUndoStart();
    EXPECT_EQ(u.system().GetStaff(1)->transposition_, -5);
    u.doc.MultiRedoStart();
    EXPECT_EQ(u.system().GetStaff(1)->transposition_, -5);
}

// A measure or staff that an older step still names and that is removed while recording is off (as the
// MIDI and import reads remove them) stays with the history: undo, redo and dropping the history reach it
// without touching freed memory, and the removal stands.
TEST(UndoHistory, RemovalWithRecordingOffKeepsWhatAStepNames) {
    struct Case {
        const char* name;
        std::function<void(UndoDoc&)> record;  // one recorded step whose copy is live afterwards
        std::function<void(UndoDoc&)> remove;  // the removal made with recording off
        std::function<long(UndoDoc&)> count;   // what the removal took from
        long countAfter;
    };
    const Case cases[] = {
        {"measure", [](UndoDoc& u) { addNoteCommand(u.doc, u.meas(0, 1), 10, 4); },
         [](UndoDoc& u) { u.system().GetStaff(0)->RemoveMeas(1, 1); },
         [](UndoDoc& u) { return u.system().GetStaff(0)->GetMeasNum(); }, 3},
        {"staff",
         [](UndoDoc& u) {
             u.doc.ResetBackup();
             ASSERT_EQ(u.system().GetStaff(1)->ObjectBackup(1, 0), 1);
             addNote(*u.meas(1, 2), 20, 4);
         },
         [](UndoDoc& u) { u.system().RemoveStaff(1, 1); },
         [](UndoDoc& u) { return static_cast<long>(u.system().GetStaffNum()); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoDoc u(2, 4);
        c.record(u);
        u.doc.ResetBackup();
        u.doc.m_bUndoOn = 0;
        c.remove(u);
        u.doc.m_bUndoOn = 1;
        EXPECT_EQ(c.count(u), c.countAfter);
        u.doc.MultiUndoStart();
        EXPECT_EQ(c.count(u), c.countAfter);
        u.doc.MultiRedoStart();
        u.doc.MultiUndoStart();
        addNoteCommand(u.doc, u.meas(0, 0), 1, 1);  // drops the undone step
        u.doc.ResetMultiBackList();
        EXPECT_EQ(c.count(u), c.countAfter);
    }
}

TEST(UndoHistory, AddedOrRemovedRecordsCarryTheCurrentBlock) {
    UndoDoc u;
    u.doc.m_nCurBlock = 1;
    ASSERT_EQ(u.doc.AddObj2BackupArray(BackupKind::MeasureAddRemove, nullptr, 1), 1);
    EXPECT_EQ(u.doc.m_arrBackupItem.back()->nBlock, 1);
}

TEST(UndoHistory, ResetBackupDataDropsTheOpenStepAndRestoresTheScore) {
    UndoDoc u;
    addNoteCommand(u.doc, u.meas(0, 0), 1, 1);
    u.doc.ResetBackup();
    const std::string before = fingerprint(u.doc);
    u.meas(0, 1)->ObjectBackup(1, 1);
    addNote(*u.meas(0, 1), 9, 9);
    u.doc.ResetBackupData();
    EXPECT_EQ(fingerprint(u.doc), before);
    EXPECT_EQ(u.doc.closedStepCount(), 1);
    EXPECT_EQ(u.doc.IsMultiEnableRedo(), 0);
}

TEST(UndoHistory, LaterBlocksAreSnapshottedBeforeAMeasureMove) {
    UndoDoc u(1, 9);
    CKvBlock* first = u.doc.GetPage(0)->GetBlock(0);
    CKvBlock* second = u.doc.GetPage(0)->GetBlock(1);
    const CRect rect = second->m_rcBlock;
    u.doc.ResetBackup();
    ASSERT_EQ(u.doc.SetMeasPosByDelta(POINT{-100, 0}, first, 0), 1);
    CKvBlock* live = u.doc.GetPage(0)->GetBlock(1);
    EXPECT_NE(live, second);
    live->m_rcBlock.OffsetRect(0, 40);
    u.doc.MultiUndoStart();
    EXPECT_EQ(u.doc.GetPage(0)->GetBlock(1), second);
    EXPECT_EQ(second->m_rcBlock, rect);
    u.doc.MultiRedoStart();
    EXPECT_EQ(u.doc.GetPage(0)->GetBlock(1), live);
}

// ---- ties across copies -------------------------------------------------------------------------------------

TEST(UndoHistory, TieIntoTheNextMeasureSurvivesSnapshotUndoAndRedo) {
    for (int which = 0; which < 3; ++which) {  // copy the start measure, the end measure, or both
        SCOPED_TRACE(which);
        UndoDoc u;
        CKvMsg* a = addNote(*u.meas(0, 1), 200, 4);
        CKvMsg* b = addNote(*u.meas(0, 2), 0, 4);
        tie(*a, *b);
        const std::string before = fingerprint(u.doc);
        ASSERT_EQ(before.find("BROKEN"), std::string::npos) << before;

        u.doc.ResetBackup();
        if (which != 1) u.meas(0, 1)->ObjectBackup(1, 1);
        if (which != 0) u.meas(0, 2)->ObjectBackup(1, 1);
        addNote(*u.meas(0, which == 1 ? 2 : 1), 100, 0);
        const std::string after = fingerprint(u.doc);
        EXPECT_EQ(after.find("BROKEN"), std::string::npos) << after;

        u.doc.MultiUndoStart();
        EXPECT_EQ(fingerprint(u.doc), before);
        u.doc.MultiRedoStart();
        EXPECT_EQ(fingerprint(u.doc), after);
        u.doc.MultiUndoStart();
        EXPECT_EQ(fingerprint(u.doc), before);
    }
}

TEST(UndoHistory, GetNewPtr2FindsTheLiveCopyOfASymbol) {
    UndoDoc u;
    CKvMsg* note = addNote(*u.meas(0, 0), 30, 6);
    CKvMsg* other = addNote(*u.meas(0, 1), 30, 6);
    EXPECT_EQ(CKvMeas::GetNewPtr2(other), other);  // never copied
    u.doc.ResetBackup();
    u.meas(0, 0)->ObjectBackup(1, 1);
    CKvMsg* copy = CKvMeas::GetNewPtr2(note);
    ASSERT_NE(copy, note);
    EXPECT_EQ(copy->m_pParent, u.meas(0, 0));
    EXPECT_EQ(copy->m_nX, 30);
    EXPECT_EQ(CKvMeas::GetNewPtr2(nullptr), nullptr);
}

TEST(UndoHistory, SelectionSnapshotCopiesTheSelectedMeasure) {
    UndoDoc u;
    CKvMeas* meas = u.meas(1, 2);
    u.doc.m_pSelRectArray->Add(new tagSELRECT{2, nullptr, nullptr, u.system().GetStaff(1), meas, RECT{}});
    u.doc.ResetBackup();
    ASSERT_EQ(u.doc.SelMeasBackup(1), 1);
    EXPECT_NE(u.meas(1, 2), meas);
    EXPECT_EQ(u.meas(0, 2), u.meas(0, 2)->GetCurBackupObj());
    EXPECT_EQ(u.doc.m_pSelRectArray->GetAt(0)->pMeas, u.meas(1, 2));
    EXPECT_FALSE(u.doc.m_rcRedraw.IsRectEmpty());
    EXPECT_EQ(u.doc.m_bRedraw, 1);
    u.doc.MultiUndoStart();
    EXPECT_EQ(u.meas(1, 2), meas);
    EXPECT_EQ(u.doc.m_pSelRectArray->GetAt(0)->pMeas, meas);
}

TEST(UndoHistory, SelectedSymbolsNeverOutliveTheirCopies) {
    UndoDoc u;
    CKvMsg* note = addNote(*u.meas(0, 0), 10, 2);
    note->m_bSelected = 1;
    u.doc.m_arrSelMsg.push_back(note);
    addNoteCommand(u.doc, u.meas(0, 0), 20, 2);
    CKvMsg* copy = u.doc.m_arrSelMsg.front();
    EXPECT_NE(copy, note);  // the selection follows the live copy
    EXPECT_EQ(copy->m_pParent, u.meas(0, 0));
    u.doc.MultiUndoStart();
    u.doc.ResetBackup();  // drops the undone step and the copy with it
    for (CKvMsg* selected : u.doc.m_arrSelMsg) EXPECT_NE(selected, copy);
}

TEST(UndoHistory, PageSnapshotFindsTheLiveCopyOfAPageSymbol) {
    UndoDoc u;
    CKvPage* page = u.doc.GetPage(0);
    auto* text = new CKvMsg;
    text->Initialize(&u.system(), 1);
    text->m_nKind = MsgKind::MultiLineText;
    text->m_nX = 40;
    text->m_nY = 70;
    page->AddMsg(text);
    EXPECT_EQ(CKvPage::GetNewPtr2(text), text);
    u.doc.ResetBackup();
    ASSERT_EQ(page->ObjectBackup(1), 1);
    CKvPage* live = u.doc.GetPage(0);
    ASSERT_NE(live, page);
    CKvMsg* copy = CKvPage::GetNewPtr2(text);
    ASSERT_NE(copy, text);
    EXPECT_EQ(copy->m_pPage, live);
    EXPECT_EQ(copy->m_nY, 70);
    u.doc.MultiUndoStart();
    EXPECT_EQ(u.doc.GetPage(0), page);
}

// The live copy of a page keeps the page's pictures, and each copy owns its own (freed once).
TEST(UndoHistory, PageSnapshotKeepsThePictures) {
    UndoDoc u;
    CKvPage* page = u.doc.GetPage(0);
    for (const int back : {1, 0}) {
        auto* picture = new CKvImageMsg;
        picture->x_ = 100 + back;
        picture->width_ = 50;
        page->AddImageMsg(picture, back);
    }
    u.doc.ResetBackup();
    ASSERT_EQ(page->ObjectBackup(1), 1);
    CKvPage* live = u.doc.GetPage(0);
    ASSERT_NE(live, page);
    for (const int back : {1, 0}) {
        ASSERT_EQ(live->GetImageMsgNum(back), 1);
        EXPECT_NE(live->GetImageMsg(0, back), page->GetImageMsg(0, back));
        EXPECT_EQ(live->GetImageMsg(0, back)->x_, 100 + back);
    }
    u.doc.MultiUndoStart();
    EXPECT_EQ(u.doc.GetPage(0), page);
    EXPECT_EQ(page->GetImageMsgNum(1), 1);
    u.doc.MultiRedoStart();
    EXPECT_EQ(u.doc.GetPage(0), live);
}

TEST(UndoHistory, DocumentSnapshotRestoresPagesStavesAndGeometry) {
    UndoDoc u;
    addNote(*u.meas(1, 4), 50, 2);
    const std::string before = fingerprint(u.doc);
    u.doc.ResetBackup();
    ASSERT_EQ(u.doc.ObjectBackup(1), 1);
    u.doc.m_pFileInfo->firstLength_ = 333;
    u.doc.GetPage(0)->GetBlock(0)->m_rcBlock.OffsetRect(0, 17);
    addNote(*u.meas(1, 4), 60, 2);
    u.system().GetStaff(0)->m_byClef = 2;
    const std::string after = fingerprint(u.doc);
    u.doc.MultiUndoStart();
    EXPECT_EQ(fingerprint(u.doc), before);
    u.doc.MultiRedoStart();
    EXPECT_EQ(fingerprint(u.doc), after);
}

// Two closed steps snapshot the same objects; the history is then dropped whole (a new score read, the
// document going). Under the address sanitizer a copy freed with the later step must not be read again.
TEST(UndoHistory, DroppingTheWholeHistoryAfterTwoDocumentSnapshots) {
    for (const bool withOpenStep : {false, true}) {
        UndoDoc u;
        for (int edit = 0; edit < 2; ++edit) {
            u.doc.ResetBackup();
            ASSERT_EQ(u.doc.ObjectBackup(1), 1);
            u.doc.UpdatePosYA(u.doc.m_nStaffHeight + 8, 1);
        }
        u.doc.ResetBackup();
        if (withOpenStep) {
            ASSERT_EQ(u.doc.ObjectBackup(1), 1);
        }
        u.doc.ResetMultiBackList();
        EXPECT_EQ(u.doc.closedStepCount(), 0);
        EXPECT_EQ(u.doc.IsMultiEnableUndo(), 0);
        EXPECT_EQ(u.doc.GetPageNum(), 1);
    }
}

// ---- randomized sequences against the fingerprint taken at each step -----------------------------------------

// The random numbers of the sequence, step by step. PARTIVONA_UNDO_RECORD=<file> writes each step's numbers as
// one line; PARTIVONA_UNDO_REPLAY=<file> plays such lines back (a step asking for more numbers than its line
// holds gets zeros), so that a failing sequence can be cut down to the steps that matter.
struct StepSource {
    std::mt19937 gen;
    std::vector<std::vector<std::uint32_t>> script;
    bool replay = false;
    std::size_t step = 0;
    std::size_t pos = 0;
    std::FILE* record = nullptr;
    bool coverageChecked = false;
    explicit StepSource(std::vector<std::vector<std::uint32_t>> steps) : script(std::move(steps)), replay(true) {}
    explicit StepSource(unsigned seed) : gen(seed) {
        if (const char* path = std::getenv("PARTIVONA_UNDO_REPLAY")) {
            replay = true;
            if (std::FILE* in = std::fopen(path, "r")) {
                char line[4096];
                while (std::fgets(line, sizeof line, in)) {
                    std::istringstream words(line);
                    std::vector<std::uint32_t> numbers;
                    for (std::uint32_t n; words >> n;) numbers.push_back(n);
                    script.push_back(std::move(numbers));
                }
                std::fclose(in);
            }
        }
        if (const char* path = std::getenv("PARTIVONA_UNDO_RECORD")) record = std::fopen(path, "w");
    }
    ~StepSource() {
        if (record) std::fclose(record);
    }
    StepSource(const StepSource&) = delete;
    StepSource& operator=(const StepSource&) = delete;
    // Starts the next step; false once a replay has run out of steps.
    bool nextStep() {
        if (record && step > 0) std::fputc('\n', record);
        if (record) std::fflush(record);
        pos = 0;
        if (replay && step >= script.size()) return false;
        ++step;
        return true;
    }
    std::uint32_t operator()() {
        std::uint32_t n = 0;
        if (!replay) n = static_cast<std::uint32_t>(gen());
        else if (const auto& line = script[step - 1]; pos < line.size()) n = line[pos];
        ++pos;
        if (record) std::fprintf(record, "%u ", n);
        return n;
    }
};

// One sequence of random steps drawn from rng; only the default sequence is also checked for visiting enough
// kinds of state (another seed or a replayed script may not).
void randomEditsUndosAndRedos(StepSource& rng) {
    // PARTIVONA_UNDO_STEPS=<n> draws n steps for the first mix instead (the sanitizer run takes 2000).
    const char* stepsText = std::getenv("PARTIVONA_UNDO_STEPS");
    const int firstMixSteps = stepsText ? std::clamp(std::atoi(stepsText), 1, 1000000) : 1000;
    UndoDoc u(2, 5);
    // Notes and ties to start from: a tie into the next measure on each staff and a slur inside a measure.
    for (int s = 0; s < 2; ++s) {
        CKvMsg* a = addNote(*u.meas(s, 1), 220, 2);
        CKvMsg* b = addNote(*u.meas(s, 2), 0, 2);
        tie(*a, *b);
        CKvMsg* c = addNote(*u.meas(s, 3), 10, 0);
        CKvMsg* d = addNote(*u.meas(s, 3), 120, 4);
        tie(*c, *d, MsgKind::Slur);
        // A line (thickness), a chord name (chord colours) and a lyric (colour in its head) to recolour.
        CKvMsg* line = newSymbol(*u.meas(s, 0), MsgKind::Line, 0, 1, 40);
        u.meas(s, 0)->CKvObject::AddMsg(line, 1, 1);
        CKvMsg* chordName = newSymbol(*u.meas(s, 0), MsgKind::ChordNameText, 0, 1, 90);
        u.meas(s, 0)->CKvObject::AddMsg(chordName, 1, 1);
        auto* lyric = new CKvMsg(c);
        lyric->m_nKind = MsgKind::Text;
        const std::vector<std::uint8_t> record(18, 0);
        lyric->SetHead(static_cast<short>(record.size()), record.data());
        c->AddMsg(lyric, 1, 1);
        // The chord name stays unselected: its colour is the display option's in every state.
        for (CKvMsg* m : {line, lyric, c, d}) {
            m->MakeMsgCtrlPoint();
            if (m->m_arrCtrlPoint.empty()) m->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
            m->m_bSelected = 1;
        }
    }
    u.system().GetStaff(0)->SetStaffNameToMsg("Violin", "", "", "", 0, 0);
    auto* pageLine = new CKvMsg();
    pageLine->m_nKind = MsgKind::Line;
    pageLine->m_bSelected = 1;
    pageLine->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>(CRect(0, 0, 2000, 2000)));
    u.doc.GetPage(0)->AddMsg(pageLine);
    // The chord colour is a display option (no step): every state shows the one colour the program set.
    constexpr unsigned long kChordColour = 0x3080C0;
    u.doc.UpdateColorChordText(kChordColour);
    // A drum table for the drum staves the clef members make: every key on a place of its own.
    struct DrumKit {
        DrumTableArray tables;
        DrumKit() {
            auto kit = std::make_unique<_DRUMTABLEITEM>();
            std::strcpy(kit->tableName, "Kit");
            std::memset(kit->keyMap, kDrumNone, sizeof kit->keyMap);
            for (std::size_t key = 0; key < kDrumKeyCount; ++key) {
                const std::size_t place = key % kDrumStepCount;
                const std::size_t head = key % 3;
                kit->keyEntries[key] = static_cast<std::uint16_t>(place | (head << kDrumHeadShift));
                kit->keyMap[head][place] = static_cast<std::uint8_t>(key);
            }
            tables.push_back(std::move(kit));
            SetDrumTable(&tables);
            SetDrumIndex(0);
        }
        ~DrumKit() { SetDrumTable(nullptr); }
    } drumKit;
    std::vector<std::string> states{fingerprint(u.doc)};
    const std::string firstState = states.front();  // a full history drops the oldest states
    std::vector<std::string> stepOps{"-"};
    std::size_t at = 0;
    int undos = 0;
    int redos = 0;
    bool crossStaffSeen = false;  // a note drawn on the staff above
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    // The caret on a live measure of the first block row that holds it (the spacing commands read it).
    const auto caretAt = [&](int staff, int index) {
        CKvMeas* meas = u.meas(staff, index);
        u.doc.m_pCurPage = u.doc.GetPage(0);
        u.doc.m_pCurBlock = u.doc.GetBlockByMeas(meas, &u.doc.m_pCurPage);
        u.doc.m_pCurStaff = u.system().GetStaff(static_cast<short>(staff));
        u.doc.m_nCurStaff = static_cast<std::int16_t>(staff);
        u.doc.m_pCurMeas = meas;
        return meas;
    };
    // One selection record (a measure, or the whole page as a free rectangle) with its symbols marked, as
    // selecting does, for the attribute commands; the test drops it and the marks again after the command.
    const auto select = [&](int staff, int index) {
        auto* record = new tagSELRECT;
        if (pick(3) == 0) {
            record->nType = 1;
            record->pPage = u.doc.GetPage(0);
            record->rc = RECT{0, 0, 2000, 2000};
        } else {
            record->nType = 2;
            record->pMeas = u.meas(staff, index);
        }
        u.doc.m_pSelRectArray->Add(record);
        u.doc.SetSelectedMsg();
    };
    const auto unselect = [&] { u.doc.RemoveAllSelRect(1, 0); };
    // The notes of a measure as the selection's collected symbols.
    const auto collect = [&](int staff, int index) {
        u.doc.m_arrSelMsg.clear();
        CKvMeas* meas = u.meas(staff, index);
        for (short i = 0; i < meas->GetMsgNum(); ++i)
            if (CKvMsg* m = meas->GetMsg(i); m && (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Line)) {
                m->m_bSelected = 1;  // collected symbols are the selected ones
                u.doc.m_arrSelMsg.push_back(m);
            }
    };
    // One run of random steps: draw() picks each step's operation.
    const auto run = [&](int steps, const std::function<int()>& draw) {
    for (int step = 0; step < steps; ++step) {
        if (!rng.nextStep()) return;
        int op = draw();
        if (op < 2) {
            if (u.doc.IsMultiEnableUndo() && at > 0) {
                u.doc.MultiUndoStart();
                --at;
                ++undos;
                ASSERT_EQ(fingerprint(u.doc), states[at]) << "undo at step " << step << " undoing " << stepOps[at + 1];
            }
            continue;
        }
        if (op < 4) {
            if (u.doc.IsMultiEnableRedo()) {
                u.doc.MultiRedoStart();
                ++at;
                ++redos;
                ASSERT_EQ(fingerprint(u.doc), states[at]) << "redo at step " << step;
            }
            continue;
        }
        // The closed steps before the command: a full history drops its oldest ones whenever a step is
        // closed (an empty one too), and the states below follow.
        std::vector<const UndoStep*> stepsBefore;
        for (const UndoStep& closedStep : u.doc.m_listUndo) stepsBefore.push_back(&closedStep);
        u.doc.ResetBackup();
        int staff = pick(2);
        const int index = pick(5);  // every staff keeps at least five measures
        // A hidden row cannot be selected or hold the caret; a block keeps one of the two rows.
        const auto shown = [&](int s, int m) {
            for (CKvPage* page : u.doc.m_pPageArray->items())
                for (const auto& block : page->m_arrBlock)
                    if (block->m_nFirstMeas <= m && m < block->m_nFirstMeas + block->m_nMeasNum)
                        return block->GetStaffIndex(u.system().GetStaff(static_cast<short>(s))) >= 0;
            return true;
        };
        if (!shown(staff, index)) staff = 1 - staff;
        switch (op) {
        case 4:
        case 5: {  // a note added to one measure
            CKvMeas* meas = u.meas(staff, index);
            meas->ObjectBackup(1, 1);
            addNote(*meas->GetCurBackupObj(), static_cast<short>(pick(256)), static_cast<short>(pick(12)));
            break;
        }
        case 6: {  // a note moved in one measure
            CKvMeas* meas = u.meas(staff, index);
            meas->ObjectBackup(1, 1);
            CKvMeas* live = meas->GetCurBackupObj();
            if (live->GetMsgNum() > 0) live->GetMsg(static_cast<short>(pick(live->GetMsgNum())))->m_nY += 1;
            break;
        }
        case 7: {  // a tie from the last note of a measure to a new note of the next one
            if (index + 1 >= 5) break;
            u.meas(staff, index)->ObjectBackup(1, 1);
            u.meas(staff, index + 1)->ObjectBackup(1, 1);
            CKvMeas* left = u.meas(staff, index);
            CKvMeas* right = u.meas(staff, index + 1);
            CKvMsg* from = addNote(*left, 250, static_cast<short>(pick(8)));
            CKvMsg* to = addNote(*right, 1, from->m_nY);
            tie(*from, *to);
            break;
        }
        case 8: {  // a whole staff snapshot and an edit on it
            u.system().GetStaff(static_cast<short>(staff))->ObjectBackup(1, 0);
            CKvStaff* live = u.system().GetStaff(static_cast<short>(staff));
            live->m_byClef = static_cast<std::uint8_t>(1 + pick(3));
            addNote(*live->GetMeas(index), static_cast<short>(pick(256)), 0);
            break;
        }
        case 12: {  // a measure appended to, or an empty last measure removed from, every staff. The staves stay
                    // equally long, as the program keeps them: a block whose shown rows end before its columns
                    // gets a narrower rectangle than its columns, which a later page undo (case 26) cannot give
                    // back. Only a measure that no block shows goes, for the same reason.
            long shownColumns = 0;
            for (CKvPage* page : u.doc.m_pPageArray->items())
                for (const auto& block : page->m_arrBlock)
                    shownColumns = std::max<long>(shownColumns, block->m_nFirstMeas + block->m_nMeasNum);
            const long count = u.system().GetStaff(0)->GetMeasNum();
            bool remove = count > std::max(5L, shownColumns);
            for (short s = 0; s < u.system().GetStaffNum(); ++s)  // a split adds staves
                remove = remove && u.system().GetStaff(s)->GetMeasNum() == count &&
                         u.system().GetStaff(s)->GetMeas(count - 1)->GetMsgNum() == 0;
            if (!remove && count >= 8) break;
            for (short s = 0; s < u.system().GetStaffNum(); ++s) {
                u.system().GetStaff(s)->ObjectBackup(1, 0);
                CKvStaff* live = u.system().GetStaff(s);
                if (remove) live->RemoveMeas(count - 1, 1);
                else live->AddMeas(1, nullptr, 255);
            }
            break;
        }
        case 13:  // the blocks reflowed from the first one
            u.doc.AutoSetBlockCount(0, -1);
            break;
        case 14:    // natural or proportional spacing of measure columns (the caller snapshots the caret
        case 15:    // measure), or with widths or counts the blocks fitted from the first one on
        case 16: {
            CKvMeas* caret = caretAt(staff, index);
            caret->ObjectBackup(1, 1);
            u.doc.m_pCurMeas = caret->GetCurBackupObj();
            const int mode = op == 14 ? 0 : 1;
            const int allStaves = pick(2);
            const int widths = op == 16 ? pick(2) : 0;
            const int counts = op == 16 ? 1 - widths : 0;
            u.doc.SetNoteSpace(mode, op == 16 ? 0 : index, op == 16 ? 9 : index, widths, counts, allStaves);
            break;
        }
        case 17:  // proportional spacing at the caret, then a hand-set width
            caretAt(staff, index);
            u.doc.NoteSpaceOrder(0);
            u.doc.SetMeasWidth(static_cast<short>(60 + pick(200)), static_cast<short>(pick(5)), 4);
            break;
        case 18: {  // a note's x moved with its neighbours in every staff
            CKvMeas* meas = caretAt(staff, index);
            if (meas->GetMsgNum() == 0) break;
            CKvMsg* note = meas->GetMsg(static_cast<short>(pick(meas->GetMsgNum())));
            if (note && note->m_nKind == MsgKind::Note)
                u.doc.ChangeXByTime(note, static_cast<short>(1 + pick(255)), pick(2));
            break;
        }
        case 19: {  // the direct setters of one measure or staff, inside the snapshot their caller takes
            const int which = pick(3);
            if (which == 2) {
                u.system().GetStaff(static_cast<short>(staff))->ObjectBackup(1, 0);
                u.doc.SetTimbre(static_cast<short>(staff), static_cast<unsigned char>(pick(8)),
                                static_cast<unsigned char>(1 + pick(100)));
                break;
            }
            u.meas(staff, index)->ObjectBackup(1, 1);
            if (which == 0) {
                u.doc.SetClefToMeas(static_cast<short>(staff), index, static_cast<unsigned char>(1 + pick(3)));
            } else {
                CKvMeas copy;
                copy = *u.meas(staff, index);
                copy.m_nBeats = static_cast<std::int16_t>(2 + pick(4));
                copy.m_byRightBar = static_cast<std::uint8_t>(pick(2) ? BarType::Double : BarType::Normal);
                u.doc.SetMeasure(index, copy, staff, 0);
            }
            break;
        }
        case 20:  // colour of the selection, all voices or voice 1
            select(staff, index);
            u.doc.SetColorOfSelElement(static_cast<short>(pick(2)), static_cast<unsigned long>(1 + pick(0xFFFFFF)));
            unselect();
            break;
        case 21:  // line thickness of the selected graphic symbols, the page's too
            select(staff, index);
            u.doc.SetThickOfSelGraph(0, static_cast<short>(1 + pick(8)));
            unselect();
            break;
        case 22:  // size of the collected symbols, relative or absolute
            select(staff, index);
            collect(staff, index);
            u.doc.SetMsgSize(0, 1 + pick(3), static_cast<short>(pick(2) ? 50 + pick(200) : pick(80)), pick(2));
            unselect();
            break;
        case 23: {  // a mark (some toggle or exclude each other) or a slide on the collected notes
            select(staff, index);
            collect(staff, index);
            constexpr std::uint16_t kCodes[] = {1, 5, 26, 27, 29, 41};
            const int kind = pick(4) == 0 ? MsgKind::Slide1 + pick(4) : MsgKind::Mark;
            u.doc.AddNoteMarkOnSelNote(0, pick(2), kind, kCodes[pick(6)]);
            unselect();
            break;
        }
        case 24: {  // a graphic slur from the slur of measure 3
            CKvMeas* meas = u.meas(staff, 3);
            CKvMsg* slur = nullptr;
            for (short i = 0; i < meas->GetMsgNum() && !slur; ++i)
                if (CKvMsg* n = meas->GetMsg(i))
                    for (short k = 0; k < n->GetMsgNum(); ++k)
                        if (CKvMsg* t = n->GetMsg(k); t && t->m_nKind == MsgKind::Slur) slur = t;
            if (slur) u.doc.MakeGraphSlurFromNoteSlur(slur);
            break;
        }
        case 25:  // chord colours, a display option, again inside a document snapshot
            u.doc.ObjectBackup(1);
            u.doc.UpdateColorChordText(kChordColour);
            break;
        case 26:
        case 27: {  // the names command: the first block's left edge, then the names of every page. A page
                    // undo keeps the columns as they are now (CKvPage::ObjectFeedback), so the edge stays
                    // where the columns keep their widths; the name lists come and go with the steps.
            u.doc.ObjectBackup(1);
            // The block's own snapshot brings its columns back (the page's undo keeps the columns of now).
            u.doc.GetPage(0)->GetBlock(0)->ObjectBackup(1);
            CKvBlock* block = u.doc.GetPage(0)->GetBlock(0);
            block->ShiftToRight(block->m_rcBlock.left + block->m_arrMeasX.front());
            if (pick(2)) u.system().GetStaff(1)->SetStaffNameToMsg(pick(2) ? "Cello" : "", "", "", "", 0, 0);
            u.doc.MakeAllPageStaffName();
            break;
        }
        case 29: {  // eighths added to one measure, then the measure's voice beamed
            CKvMeas* meas = u.meas(staff, index);
            meas->ObjectBackup(1, 1);
            CKvMeas* live = meas->GetCurBackupObj();
            for (int i = 0; i < 3; ++i)
                addNote(*live, static_cast<short>(pick(256)), static_cast<short>(pick(12)))->m_wType = 4;
            quorbel::updatePlayTime(*live, 1);
            quorbel::updateStartTime(*live, 1, false);
            live->AutoBindByBeam(1, pick(2));
            break;
        }
        case 30: {  // one measure re-laid: positions from time, rests, stems and beams
            CKvMeas* meas = u.meas(staff, index);
            meas->ObjectBackup(1, 1);
            meas->GetCurBackupObj()->UpdatePos(0, 3, 1, 0);
            break;
        }
        case 31: {  // the notes of one measure made triplets, with their tuplet symbols and groups
            CKvMeas* meas = u.meas(staff, index);
            meas->ObjectBackup(1, 1);
            meas->GetCurBackupObj()->SetTupletByMenu(0, 255, 1, 3 | (2 << 8), 0, 0);
            break;
        }
        case 32: {  // the secondary beams broken at a selection (the command snapshots its measures)
            caretAt(staff, index);
            select(staff, index);
            u.doc.MakeSubBeam(0, static_cast<short>(1 + pick(3)));
            unselect();
            break;
        }
        case 35:    // a tie or slur between two notes of one measure inside the measure snapshot their callers
        case 36: {  // take, or the tie tool on one of them (the tool takes its own snapshots)
            const bool tool = op == 36 && pick(2) == 0;
            CKvMeas* live = u.meas(staff, index);
            if (!tool) {
                live->ObjectBackup(1, 1);
                live = live->GetCurBackupObj();
            }
            std::vector<CKvMsg*> notes;
            for (short i = 0; i < live->GetMsgNum(); ++i)
                if (CKvMsg* m = live->GetMsg(i); m && m->m_nKind == MsgKind::Note) notes.push_back(m);
            if (notes.size() < 2) break;
            CKvMsg* a = notes[static_cast<std::size_t>(pick(static_cast<int>(notes.size())))];
            CKvMsg* b = notes[static_cast<std::size_t>(pick(static_cast<int>(notes.size())))];
            if (op == 35) u.doc.BindNoteByTie(a, b, 10, -4, 14, pick(2), 0, pick(3));
            else if (!tool) u.doc.BindNoteBySlur(a, b, 10, -4, 14, pick(3));
            else u.doc.BindByTieInTool(a, 10, -4, 14, 0, pick(2));
            break;
        }
        case 37: {  // quarters made a tremolo in one measure
            CKvMeas* meas = u.meas(staff, index);
            meas->ObjectBackup(1, 1);
            CKvMeas* live = meas->GetCurBackupObj();
            CKvMsg* first = addNote(*live, static_cast<short>(pick(120)), static_cast<short>(pick(12)));
            addNote(*live, static_cast<short>(130 + pick(120)), static_cast<short>(pick(12)));
            first->BindByTremolo(1);
            break;
        }
        case 38:    // every tie and slur of the score re-classified inside a whole-score snapshot
        case 39: {
            u.doc.ObjectBackup(1);
            u.doc.UpdateTieSlurType(pick(2), pick(8), pick(2), pick(20), pick(2), pick(30), 0);
            break;
        }
        case 40: {  // a symbol of one measure deleted (a note, a tie or slur, another kind), inside the snapshot
                    // the program takes first
            CKvMeas* meas = u.meas(staff, index);
            meas->ObjectBackup(1, 1);
            CKvMeas* live = meas->GetCurBackupObj();
            std::vector<CKvMsg*> candidates;
            for (short i = 0; i < live->GetMsgNum(); ++i)
                if (CKvMsg* m = live->GetMsg(i)) {
                    if (m->m_nKind == MsgKind::Clef) continue;  // a clef deletion opens its own step (op 54)
                    candidates.push_back(m);
                    for (short k = 0; k < m->GetMsgNum(); ++k)
                        if (CKvMsg* link = m->GetMsg(k); link && link->m_dwLinkID == m->m_dwMsgID &&
                                                         (link->m_nKind == MsgKind::Tie || link->m_nKind == MsgKind::Slur))
                            candidates.push_back(link);
                }
            if (!candidates.empty())
                u.doc.DeleteMsg(candidates[static_cast<std::size_t>(pick(static_cast<int>(candidates.size())))], pick(2));
            break;
        }
        case 41: {  // the note at the caret, or everything before or after it
            CKvMeas* meas = caretAt(staff, index);
            std::vector<short> xs;
            for (short i = 0; i < meas->GetMsgNum(); ++i)
                if (CKvMsg* m = meas->GetMsg(i)) xs.push_back(m->m_nX);
            u.doc.m_wCaretPos = xs.empty() ? static_cast<std::int16_t>(pick(256))
                                           : xs[static_cast<std::size_t>(pick(static_cast<int>(xs.size())))];
            const int which = pick(4);
            if (which < 2) u.doc.DeleteMsgOnCaret(static_cast<short>(pick(2)), 0, 0, 0);
            else if (which == 2) u.doc.DeleteBeforeMsgOnCaret(static_cast<short>(pick(3)), 0, 0, pick(2));
            else u.doc.DeleteAfterMsgOnCaret(static_cast<short>(pick(3)), 0, 0, pick(2));
            break;
        }
        case 42:
        case 43: {  // what a selection covers deleted, all voices or voice 1 (the command takes its own step)
            select(staff, index);
            u.doc.DeleteMsgOnSelRect(pick(2));
            unselect();
            break;
        }
        case 44: {  // the selection nudged in one of four directions
            select(staff, index);
            u.doc.DetailMsgMove(0, 1 + pick(4));
            unselect();
            break;
        }
        case 45:
        case 46:
        case 47: {  // beaming, unbeaming, chords, ties and slurs on the selection, after the program's snapshot
            select(staff, index);
            u.doc.SelMeasBackup(1);
            switch (pick(6)) {
            case 0: u.doc.BindByBeamGroup(1, 0); break;
            case 1: u.doc.DisAssembleBeam(1); break;
            case 2: u.doc.BindByBeamBeat(1, 0, 0); break;
            case 3: u.doc.MakeChord(1); break;
            case 4: u.doc.BindByTie(1, 10, -4, 14, 0); break;
            default: u.doc.BindBySlur(0, 10, -4, 14, 0); break;
            }
            unselect();
            break;
        }
        case 48: {  // grace notes (the command snapshots itself) or a tremolo (its own step)
            select(staff, index);
            if (pick(2)) u.doc.ChangeToGrace(0);
            else u.doc.BindByTremolo(1);
            unselect();
            break;
        }
        case 49:    // the selection (a measure or the page rectangle) copied to the clipboard buffer and pasted
        case 50: {  // at a quarter of the caret measure, one voice or all, overflow cut, beamed or not
            select(staff, index);
            const auto voice = static_cast<unsigned char>(pick(2));
            std::vector<std::uint8_t> bytes;
            u.doc.CopyDataToMem(bytes, voice, 0);
            unselect();
            int toStaff = pick(2);
            const int toIndex = pick(5);
            if (!shown(toStaff, toIndex)) toStaff = 1 - toStaff;  // a hidden row holds no caret
            CKvMeas* meas = caretAt(toStaff, toIndex);
            if (!u.doc.m_pCurBlock) break;  // both rows hidden there: no caret
            u.doc.m_nCurMeas = static_cast<std::int16_t>(meas->indexInStaff() - u.doc.m_pCurBlock->m_nFirstMeas);
            u.doc.m_wCaretPos = static_cast<std::int16_t>(64 * pick(4));
            u.doc.PastMemoryTo(bytes, voice, 1, pick(2));
            break;
        }
        case 51: {  // staves hidden in every block, or the selected (or caret) rows of the current page
            u.doc.ObjectBackup(1);
            if (pick(2)) {
                const std::vector<std::uint8_t> mask{static_cast<std::uint8_t>(pick(2)), static_cast<std::uint8_t>(pick(2))};
                u.doc.StaffHide(0, 1, mask);
            } else {
                caretAt(staff, index);
                if (pick(2)) select(staff, index);
                u.doc.StaffHide(0, 0, {});
                unselect();
            }
            break;
        }
        case 52: {  // hidden rows of the caret block, or of the selected blocks, shown again. (Rebuilding the
                    // pages is left out: a page undo keeps the present measure columns, see case 26, and the
                    // program rebuilds them only with recording off.)
            u.doc.ObjectBackup(1);
            caretAt(staff, index);
            if (pick(2)) select(staff, index);
            u.doc.StaffVisible(0, 0, {});
            unselect();
            break;
        }
        case 53: {  // an ossia over some measures of a staff (the command takes its own step)
            u.doc.m_pCurPage = u.doc.GetPage(0);
            u.doc.m_nCurPage = 0;
            const int first = 1 + pick(4);
            u.doc.InsertOssia(POINT{pick(400), 600 + pick(200)}, 0, staff, first, first + pick(2), 15, 0, 70);
            break;
        }
        case 54: {  // the caret's ossia: deleted, or measures inserted into or deleted from it
            CKvPage* page = u.doc.GetPage(0);
            if (page->GetOssiaBlockNum() == 0) break;
            u.doc.ObjectBackup(1);
            page = u.doc.GetPage(0);
            u.doc.m_pCurPage = page;
            u.doc.m_nCurPage = 0;
            u.doc.m_nCurBlock = static_cast<std::int16_t>(pick(page->GetOssiaBlockNum()));
            u.doc.m_pCurBlock = page->GetOssiaBlock(u.doc.m_nCurBlock);
            const int count = u.doc.m_pCurBlock->m_nMeasNum;
            switch (pick(3)) {
            case 0: u.doc.DeleteOssia(); break;
            case 1: u.doc.InsertMeasuresInOssia(pick(count), 1 + pick(2), static_cast<std::uint32_t>(pick(2))); break;
            default: u.doc.DeleteMeasuresInOssia(static_cast<short>(pick(count)), pick(count)); break;
            }
            break;
        }
        case 55: {  // a measure dragged (moved or copied) and dropped at the caret: one step
            auto* record = new tagSELRECT;
            record->nType = 2;
            record->pMeas = u.meas(staff, index);
            u.doc.m_pSelRectArray->Add(record);
            const int dragged = u.doc.SelRectMouseDrag(0, pick(2));
            unselect();
            if (dragged == 1 && caretAt(pick(2), pick(5)) && u.doc.m_pCurBlock) {
                u.doc.m_nCurMeas = static_cast<std::int16_t>(u.doc.m_pCurMeas->indexInStaff() - u.doc.m_pCurBlock->m_nFirstMeas);
                u.doc.m_wCaretPos = static_cast<std::int16_t>(pick(2) * 128);
                u.doc.SelRectMouseDrop(0, 0, 0);
            }
            break;
        }
        case 56: {  // the page layout commands on the current page (the block modes snapshot each block)
            const int mode = pick(4);
            CKvPage* page = u.doc.GetPage(0);
            if (mode == 1) {
                page->ObjectBackup(1);
                page = page->GetCurBackupObj();
            }
            page->BlockCenterFit(static_cast<short>(mode));
            break;
        }
        case 57: {  // measure view bits (each measure snapshotted) or a staff's view bits
            if (pick(2)) {
                u.doc.SetMeasViewAttr(static_cast<short>(staff), static_cast<short>(index), static_cast<short>(index + pick(2)),
                                      static_cast<std::uint8_t>(pick(256)));
            } else {
                u.doc.ObjectBackup(1);
                u.doc.SetStaffViewAttr(static_cast<short>(staff), static_cast<std::uint8_t>(pick(256)), 0, 100);
            }
            break;
        }
        case 58: {  // the selected ossia's time signature and start-of-line bits
            CKvPage* page = u.doc.GetPage(0);
            if (page->GetOssiaBlockNum() == 0) break;
            u.doc.ObjectBackup(1);
            page = u.doc.GetPage(0);
            u.doc.m_pCurPage = page;
            u.doc.m_nCurPage = 0;
            u.doc.m_nCurBlock = 0;
            u.doc.m_pCurBlock = page->GetOssiaBlock(0);
            u.doc.SetSelOssiaAttr(static_cast<std::uint32_t>(pick(16)) << 24);
            u.doc.SetPakToMeas(0, 0, 3, 4, "3", "4", 1, 0, 0, 1);
            break;
        }
        case 59: {  // a staff's clef (the drum clef makes a drum staff on the current drum table)
            constexpr std::uint8_t kClefs[] = {1, 2, 8};
            u.system().GetStaff(static_cast<short>(staff))->SetClefType(kClefs[pick(3)]);
            break;
        }
        case 60:  // a clef change carried on from a place in a measure (the structure edits' form)
            u.doc.UpdateClefType(u.meas(staff, index), static_cast<short>(1 + pick(3)), pick(2) ? 0 : 1 + pick(300));
            break;
        case 61:  // a clef symbol inserted inside the program's whole-score snapshot, or the clef in effect
                  // carried on from a measure
            if (pick(2)) {
                u.doc.ObjectBackup(1);
                u.doc.InsertNewClefMsg(u.meas(staff, index), static_cast<short>(1 + pick(3)), 40 + pick(200));
            } else {
                u.doc.UpdateClefType(u.meas(staff, index));
            }
            break;
        case 62: {  // a clef symbol deleted (its own step with a whole-score snapshot)
            CKvMeas* meas = u.meas(staff, index);
            for (short i = 0; i < meas->GetMsgNum(); ++i)
                if (CKvMsg* m = meas->GetMsg(i); m && m->m_nKind == MsgKind::Clef) {
                    u.doc.DeleteMsg(m, 0);
                    break;
                }
            break;
        }
        case 63: {  // the key dialog: the range's key symbols removed, then the new key
            const int last = pick(5);
            u.doc.ResetKeySign(staff, index, last, 0);
            u.doc.ChangeKeySignature(index, last, staff, static_cast<unsigned char>(1 + pick(2)), pick(8),
                                     pick(2) ? 4 : 0, -1, nullptr);
            break;
        }
        case 64: {  // a custom key over a range
            CKvMsg key;
            key.m_nKind = MsgKind::KeySignature;
            key.m_nX = static_cast<std::int16_t>(pick(50));
            u.doc.ChangeCustomKeySign(index, pick(5), staff, key, pick(2) ? 4 : 16, -1);
            break;
        }
        case 65:  // the bar types at the ends of a range (a range beyond a selected ossia's few measures is
                  // refused before anything changes)
            try {
                u.doc.SetMeasBarType(index, pick(5), pick(2) ? -1 : pick(20), pick(2) ? -1 : pick(20), 0);
            } catch (const std::invalid_argument&) {
            }
            break;
        case 66: {  // the drum connection or the voice colours of a selection
            select(staff, index);
            if (pick(2)) {
                u.doc.SetDrumNoteConnect(static_cast<unsigned short>(pick(0x10000)));
            } else {
                unsigned long colours[9];
                int enabled[8];
                for (unsigned long& c : colours) c = static_cast<unsigned long>(pick(0x1000000));
                for (int& e : enabled) e = pick(2);
                u.doc.SetVoiceColor(colours, enabled);
            }
            unselect();
            break;
        }
        case 67:  // a staff split into a new staff (its own step), or into the second staff inside the
                  // program's whole-score snapshot
            if (pick(2)) {
                if (u.system().GetStaffNum() < 4)
                    u.doc.SplitStaff(0, pick(2), static_cast<unsigned char>(55 + pick(15)),
                                     static_cast<unsigned char>(1 + pick(2)), static_cast<unsigned long>(pick(4)),
                                     pick(2), pick(2), nullptr);
            } else {
                u.doc.ObjectBackup(1);
                quorbel::SplitOptions options;
                options.mode = pick(2);
                options.splitKey = static_cast<std::uint8_t>(55 + pick(15));
                options.voiceMask = static_cast<std::uint32_t>(pick(4));
                options.bass = pick(2);
                options.keep = pick(2);
                quorbel::splitStaffInto(u.doc, 0, 1, options);
            }
            break;
        case 68: {  // measures inserted before or after a measure, on all or some staves (the dialog's snapshot)
            u.doc.ObjectBackup(1);
            if (u.system().GetMeasNum() >= 9) break;
            std::vector<unsigned char> flags;
            for (short s = 0; s < u.system().GetStaffNum(); ++s) flags.push_back(static_cast<unsigned char>(pick(2)));
            u.doc.InsertMeasures(index, 1 + pick(2), static_cast<unsigned long>(pick(2)), u.system().GetStaffNum(),
                                 flags.data(), 1);
            break;
        }
        case 69: {  // measures deleted on every staff, or on one staff, while every staff keeps five
            u.doc.ObjectBackup(1);
            long fewest = u.system().GetStaff(0)->GetMeasNum();
            for (short s = 0; s < u.system().GetStaffNum(); ++s)
                fewest = std::min(fewest, u.system().GetStaff(s)->GetMeasNum());
            const int count = 1 + pick(2);
            const int from = pick(static_cast<int>(fewest));
            if (pick(2)) {
                if (fewest - count >= 5) u.doc.DeleteMeasure(from, from + count - 1, -1);
            } else {
                u.doc.DeleteMeasOnStaff(from, from + count - 1, pick(u.system().GetStaffNum()), -1);
            }
            break;
        }
        case 70: {  // a staff or a brace pair inserted, a staff deleted, or two staves exchanged
            u.doc.ObjectBackup(1);
            const int staves = u.system().GetStaffNum();
            const int which = pick(3);
            if (which == 0 && staves < 4)
                u.doc.InsertStaves(pick(staves), 1, -1, static_cast<std::uint32_t>(pick(2)),
                                   pick(3) == 0 && staves < 3 ? StaffCode::BracePair : StaffCode::Ordinary, 5, 100);
            else if (which == 1 && staves > 2) {
                const int k = pick(staves);
                u.doc.DeleteStaves(k, k + pick(staves - 2), -1);  // two staves stay
            }
            else
                u.doc.MoveStaff(pick(staves), pick(staves), 10);
            break;
        }
        case 71: {  // pages inserted (with measures or empty) or deleted
            u.doc.ObjectBackup(1);
            const int pages = u.doc.GetPageNum();
            if (pick(2)) {
                if (u.system().GetMeasNum() <= 6) u.doc.InsertPage(pick(pages), 1, static_cast<unsigned long>(pick(4)));
            } else if (pages > 1) {
                const int p = pick(pages);
                long shown = 0;
                for (const auto& block : u.doc.GetPage(static_cast<short>(p))->m_arrBlock) shown += block->m_nMeasNum;
                long fewest = u.system().GetStaff(0)->GetMeasNum();
                for (short s = 0; s < u.system().GetStaffNum(); ++s)
                    fewest = std::min(fewest, u.system().GetStaff(s)->GetMeasNum());
                if (fewest - shown >= 5) u.doc.DeletePages(p, p);
            }
            break;
        }
        case 72: {  // measures per block or blocks per page, for the score or from the caret on
            u.doc.ObjectBackup(1);
            caretAt(staff, index);
            const short n = static_cast<short>(1 + pick(4));
            switch (pick(4)) {
            case 0: u.doc.SetAllBlockMeasCount(n); break;
            case 1: u.doc.SetSelBlockMeasCount(n); break;
            case 2: u.doc.SetAllPageBlockCount(n); break;
            default: u.doc.SetSelPageBlockCount(n); break;
            }
            break;
        }
        case 73: {  // a staff's type changed
            u.doc.ObjectBackup(1);
            constexpr int kCodes[] = {StaffCode::Ordinary, StaffCode::DrumOwnClef, StaffCode::Drum,
                                      StaffCode::OwnLines, StaffCode::Clef10};
            u.doc.ChangeStaffType(staff, kCodes[pick(5)], 1 + pick(2), 4, 90);
            break;
        }
        case 74: {  // a note with its playing head, on or off the staff lines, added to one measure
            CKvMeas* meas = u.meas(staff, index);
            meas->ObjectBackup(1, 1);
            CKvMsg* note = addNote(*meas->GetCurBackupObj(), static_cast<short>(pick(240)),
                                   static_cast<short>(pick(9) * 10 - 40));
            if (pick(2)) note->MakeMidiMsgFromY(1);
            break;
        }
        case 75: {  // notes moved onto the staff above or below, or back (each command its own step)
            select(staff, index);
            if (pick(2)) u.doc.SetMsgUpStaffView(pick(2));
            else u.doc.SetMsgDownStaffView(pick(2));
            unselect();
            break;
        }
        case 76:  // measure tempo of a range, every mode
            u.doc.SetTempo(pick(5), pick(5), 40 + pick(100), pick(200), pick(5));
            break;
        case 77:  // the caret column's tempo
            caretAt(staff, index);
            u.doc.ChangeTempo(60 + pick(100), 0);
            break;
        case 78: {  // velocities, sizes, marks, accidentals and tie sides of the selection, each its own step
            select(staff, index);
            switch (pick(8)) {
            case 0: u.doc.SetVelocitySelNote(0, static_cast<short>(pick(128)), static_cast<short>(pick(128)), static_cast<short>(1 + pick(4))); break;
            case 1: u.doc.ResetVelocity(1); break;
            case 2: u.doc.SetNoteSize(0, static_cast<short>(8 + pick(16))); break;
            case 3: u.doc.SelNoteDelNoteMark(0); break;
            case 4: u.doc.ChangeAccidental(0, static_cast<short>(1 + pick(3))); break;
            case 5: u.doc.SelNoteChangeTieSlurDir(0, pick(2)); break;
            case 6: u.doc.ViewNoteByWhichStaff(0, pick(2)); break;
            default: {  // the side of one tie or slur of the measure
                CKvMeas* meas = u.meas(staff, index);
                CKvMsg* link = nullptr;
                for (short i = 0; i < meas->GetMsgNum() && !link; ++i)
                    if (CKvMsg* n = meas->GetMsg(i))
                        for (short k = 0; k < n->GetMsgNum(); ++k)
                            if (CKvMsg* t = n->GetMsg(k); t && (t->m_nKind == MsgKind::Tie || t->m_nKind == MsgKind::Slur) &&
                                                          t->m_dwLinkID == n->m_dwMsgID)
                                link = t;
                if (link) u.doc.ChangeTieSlurDir(link);
                break;
            }
            }
            unselect();
            break;
        }
        case 79: {  // swing of one measure's notes inside the measure's snapshot
            CKvMeas* meas = u.meas(staff, index);
            meas->ObjectBackup(1, 1);
            meas = meas->GetCurBackupObj();
            for (short i = 0; i < meas->GetMsgNum(); ++i)
                if (CKvMsg* m = meas->GetMsg(i); m && m->m_nKind == MsgKind::Note) {
                    if (m->headSize() == 0) m->MakeMidiMsgFromY(1);
                    if (pick(3)) m->SwingSet(static_cast<float>(40 + pick(30)), 4 + pick(3));
                    else m->SwingReset();
                }
            break;
        }
        case 80: {  // the time signature dialog: the simple form, or the composite one for each measure of a
                    // range (all staves or the caret's), texts with and without a plus
            // 16-byte fields, as the dialog gives them (a composite text's parts follow its terminator).
            constexpr char kNumerators[4][16] = {"3", "5", "3+2\0\0\0" "3\0\0\0" "2", "2+2+3"};
            const int beats = 2 + pick(6);
            const auto unit = static_cast<std::uint8_t>(pick(2) ? 4 : 8);
            if (pick(3) == 0) {
                try {
                    u.doc.SetPakToMeas(pick(6), static_cast<std::uint8_t>(beats), unit, pick(2), pick(2), pick(2));
                } catch (const std::invalid_argument&) {
                }
                break;
            }
            caretAt(staff, index);
            const int last = std::min<int>(index + pick(3), static_cast<int>(u.system().GetMeasNum()) - 1);
            char den[16] = {};
            std::snprintf(den, sizeof den, "%d", unit);
            for (int m = index; m <= last; ++m)
                u.doc.SetPakToMeas(m, static_cast<std::uint8_t>(pick(4)), static_cast<std::uint8_t>(beats), unit,
                                   kNumerators[pick(4)], den, 1, pick(2), pick(2), pick(2));
            break;
        }
        case 81: {  // the notes of a range re-flowed into a new time signature (measures come and go at its end)
            const long measures = u.system().GetMeasNum();
            const int first = pick(4);
            const int last = first + pick(2);
            if (measures > 9 || measures - (last - first) < 5) break;
            constexpr std::uint8_t kBeats[] = {2, 3, 5, 6};
            const std::uint8_t beats = kBeats[pick(4)];
            const std::string num = std::to_string(beats);
            u.doc.SetPakMoveNote(first, last, 0, beats, 4, num.c_str(), "4", 1, 0, pick(2), 1);
            break;
        }
        case 82:  // bar lines of a range, left or right (outside the score: refused before anything changes)
            try {
                u.doc.SetMeasBarTypeEx(pick(6), pick(6), pick(2) ? BarType::Double : BarType::Final, pick(2), -1);
            } catch (const std::invalid_argument&) {
            }
            break;
        case 83: {  // an ending set over measures of the caret staff, or removed; its neighbours re-cut
            caretAt(staff, index);
            const int first = pick(5);
            const int last = first + pick(3);
            const unsigned long flags = pick(4) == 0 ? 0x4000ul : static_cast<unsigned long>(1 + pick(3));
            try {
                u.doc.SetEndingRepeat(first, last, flags, pick(2) ? "1., 3." : "", static_cast<unsigned long>(pick(4)));
            } catch (const std::invalid_argument&) {
            }
            break;
        }
        case 84: {  // multi-measure rests: a run compressed, the runs of a range or of the score, or expanded
            LOGFONTA font;
            font.lfHeight = -24;
            const long measures = u.system().GetMeasNum();
            switch (pick(4)) {
            case 0: {
                const auto count = static_cast<short>(2 + pick(2));
                const long first = pick(static_cast<int>(measures));
                if (measures - (count - 1) >= 5 && first + count <= measures)
                    u.doc.CompressRest(first, count, 50 + pick(60), font);
                break;
            }
            case 1: {
                const long first = pick(static_cast<int>(measures));
                const long last = std::min(measures - 1, first + 2);
                if (measures - (last - first) >= 5) u.doc.CompressRestMeas(first, last, 100, font);
                break;
            }
            case 2:
                select(staff, index);
                if (pick(2)) {
                    int selFirst = 0;
                    int selLast = 0;
                    if (u.doc.GetSelMeasNumRange(selFirst, selLast) >= 0 && measures - (selLast - selFirst) >= 5)
                        u.doc.CompressRestMeas(80, font, 1);
                } else {
                    u.doc.UnCompressRestMeas(1);
                }
                unselect();
                break;
            default:
                if (measures <= 8) u.doc.UnCompressRestMeas(2);
                break;
            }
            break;
        }
        case 85: {  // note attributes of the selection, or score-wide with everything selected (own steps)
            select(staff, index);
            const bool all = pick(4) == 0;
            if (all) u.doc.SelectAllPages();
            const int voice = pick(2);
            switch (pick(7)) {
            case 0:
                u.doc.ChangeNoteAttr(voice, static_cast<unsigned long>(1 + pick(0x1FF)), pick(40), pick(10), 1 + pick(4),
                                     pick(4), 1 + pick(3), pick(4));
                break;
            case 1: u.doc.ChangeToRaw(voice); break;
            case 2: u.doc.ChangeDurationSelNote(voice, 2 + pick(5), pick(2), static_cast<unsigned long>(pick(3)), 100, 0); break;
            case 3: u.doc.ChangeSelNoteToRest(static_cast<unsigned char>(voice)); break;
            case 4: u.doc.ChangeNoteDirection(voice, pick(4)); break;
            case 5: u.doc.ChangeVoice(1 + pick(2), 1 + pick(2)); break;
            default: u.doc.ChangePitchSelNote(voice, pick(2), 1 + pick(4), pick(3), pick(2)); break;
            }
            u.doc.m_bAllSelected = 0;
            unselect();
            break;
        }
        case 86: {  // the members that join the program's open step: a selected note to another y, beat
                    // positions of a note's column; ties over every beam group; tremolo flags cleared inside a
                    // whole-score snapshot
            switch (pick(4)) {
            case 0:
                select(staff, index);
                u.doc.ChangeSelNoteOfY(0, static_cast<short>(pick(9) * 10 - 40), static_cast<unsigned char>(pick(3)));
                unselect();
                break;
            case 1: {
                CKvMeas* meas = u.meas(staff, index);
                for (short i = 0; i < meas->GetMsgNum(); ++i)
                    if (CKvMsg* m = meas->GetMsg(i); m && m->m_nKind == MsgKind::Note) {
                        u.doc.SetPakPosByNote(static_cast<short>(pick(4)), m, static_cast<short>(pick(250)), pick(2));
                        break;
                    }
                break;
            }
            case 2: u.doc.AutoTieSlur(10, -4, 14, pick(3)); break;
            default:
                u.doc.ObjectBackup(1);
                u.doc.EraseAllTremoloFlag();
                break;
            }
            break;
        }
        case 87:  // every drum staff to the drum table, by name, notes or both
            u.doc.ChangeDrumTable(0, 1 + pick(4));
            break;
        default: {  // the whole score, then a layout change
            u.doc.ObjectBackup(1);
            u.doc.GetPage(0)->GetBlock(0)->m_rcBlock.OffsetRect(0, 1 + pick(5));
            u.doc.m_pFileInfo->firstLength_ = static_cast<std::int16_t>(pick(100));
            break;
        }
        }
        u.doc.ResetBackup();
        const std::string now = fingerprint(u.doc);
        ASSERT_EQ(now.find("BROKEN"), std::string::npos) << "step " << step << " (op " << op << ")\n" << now;
        // A tie or slur whose other note left the tree dangles even while the map still holds that note.
        ASSERT_EQ(now.find(" to ?"), std::string::npos) << "step " << step << " (op " << op << ")\n" << now;
        ASSERT_EQ(now.find("[dangling]"), std::string::npos) << "step " << step << " (op " << op << ")\n" << now;
        if (now.find("f512") != std::string::npos) crossStaffSeen = true;
        states.resize(at + 1);  // the command dropped every undone step
        stepOps.resize(at + 1);
        // The oldest steps the history dropped: the done steps before the one that is its oldest now (only
        // done steps are looked at: a new step may take the place in memory of a dropped undone one).
        std::size_t dropped = 0;
        if (!u.doc.m_listUndo.empty()) {
            const auto done = stepsBefore.begin() + static_cast<std::ptrdiff_t>(std::min(at, stepsBefore.size()));
            const auto it = std::find(stepsBefore.begin(), done, &u.doc.m_listUndo.front());
            dropped = it == done ? 0 : static_cast<std::size_t>(it - stepsBefore.begin());
        }
        ASSERT_LE(dropped, at) << "step " << step << " (op " << op << ")";
        states.erase(states.begin(), states.begin() + static_cast<std::ptrdiff_t>(dropped));
        stepOps.erase(stepOps.begin(), stepOps.begin() + static_cast<std::ptrdiff_t>(dropped));
        at -= dropped;
        const int closed = u.doc.closedStepCount();
        if (closed == static_cast<int>(at) + 1) {
            stepOps.push_back(std::to_string(step) + "/" + std::to_string(op));
            states.push_back(now);
            ++at;
        } else {
            ASSERT_EQ(now, states[at]) << "nothing recorded at step " << step << " (op " << op << ")";
        }
    }
    };
    // Ops 74 and on join the first mix; 68..70 stand for undo and redo as often as before they joined.
    constexpr int kLaterOps = 88 - 74;
    run(firstMixSteps, [&] {
        int op = pick(71 + kLaterOps);
        if (op >= 71) return 74 + (op - 71);
        if (op >= 68) op -= 68;
        if (op == 10 || op == 11 || op == 28 || op == 33 || op == 34) op = 2;  // redo more often: it is only possible right after undos
        return op;
    });
    if (::testing::Test::HasFatalFailure()) return;
    if (rng.coverageChecked) {  // the default sequence visits each kind of state these name
        EXPECT_GT(undos, 30);
        EXPECT_GT(redos, 0);
        EXPECT_NE(firstState, states.back());
        EXPECT_NE(firstState.find(" from "), std::string::npos);
        EXPECT_TRUE(crossStaffSeen);
    }
    while (u.doc.IsMultiEnableUndo() && at > 0) {
        u.doc.MultiUndoStart();
        --at;
        ASSERT_EQ(fingerprint(u.doc), states[at]) << "undoing " << stepOps[at + 1];
    }

    // The measure, staff, page and block-count commands (ops 68 and on) between note entry, ties across bar
    // lines, staff snapshots and the reflow, each driven as the program does it. The staff commands (op 70)
    // wait: an undo of theirs keeps the measure columns of same-sized blocks as they are now.
    constexpr int kStructureSteps = 500;
    constexpr int kStructureMix[] = {4, 5, 7, 8, 12, 13, 68, 69, 71, 72, 73};
    constexpr int kMix = static_cast<int>(std::size(kStructureMix));
    run(kStructureSteps, [&] {
        const int k = pick(kMix + 4);
        return k < 4 ? k : kStructureMix[k - 4];
    });
    if (::testing::Test::HasFatalFailure()) return;
    while (u.doc.IsMultiEnableUndo() && at > 0) {
        u.doc.MultiUndoStart();
        --at;
        ASSERT_EQ(fingerprint(u.doc), states[at]) << "undoing " << stepOps[at + 1];
    }
}

TEST(UndoHistory, RandomEditsUndosAndRedosRestoreEveryEarlierState) {
    // PARTIVONA_UNDO_SEED=<n> runs another sequence (to look for faults beyond the default one).
    const char* seedText = std::getenv("PARTIVONA_UNDO_SEED");
    StepSource rng(seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261212u);
    rng.coverageChecked = !seedText && !rng.replay;
    randomEditsUndosAndRedos(rng);
}

// Short step sequences cut from failing random ones: each line is one step's random numbers.
TEST(UndoHistory, ShortSequencesRestoreEveryEarlierState) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint32_t>> steps;
    };
    const Case cases[] = {
        // A clef change on the lower staff re-places the notes of the staff above drawn on it.
        {"clef change under cross-staff notes",
         {{562284765u, 368384004u, 4160240557u, 1698767043u, 3817276654u, 3318945454u},
          {2003771270u, 1693795046u, 4217779168u, 534027757u, 4224841609u, 2152980294u, 3560281498u},
          {3212350660u, 2811290999u, 4267035716u, 1553457438u, 3084453264u, 2677127018u}}},
        // A tie into the next measure turned: the end note's handle flag comes back with the undo.
        {"tie side across a bar line", {{3110449547u, 3549530802u, 379205272u, 2420244644u},
                                        {83737485u, 2838202214u, 2221606827u, 124918323u, 1202561727u}}},
        // A re-flow that puts a tuplet's end note into the next measure dissolves the tuplet.
        {"re-flow splitting a tuplet group",
         {{921512788u, 3768257311u, 4204000234u, 3968074381u, 1109870382u, 2101227524u, 337763428u},
          {2864874262u, 2665544585u, 845039341u, 402802204u},
          {3821268592u, 3763526539u, 93001677u, 496037733u},
          {2185585141u, 87861357u, 3329414392u},
          {4256665877u, 2226383493u, 1397765597u, 1608464632u},
          {3104652193u, 1168058716u, 3795834683u, 765051370u, 1215708135u, 4222043369u, 2371220393u}}},
        // A page selection deletes the end of a tuplet group whose start note stays (outside the rectangle).
        {"selection deleting a tuplet's end note",
         {{1776303284u, 3649796736u, 2980420617u, 3602355302u},
          {3488305972u, 4134857219u, 1460783236u, 3279929069u, 144947272u, 733543120u, 2537206419u, 511858312u, 4141644502u, 1418497372u},
          {1207811376u, 31043961u, 2895394797u, 796681593u, 1648015267u, 3755359337u},
          {2152512242u, 3309457409u, 155276820u, 2623935849u, 2107921937u, 856664207u, 309447759u},
          {2310204342u, 1117305443u, 754086780u, 2085850873u, 2379679491u},
          {3586409402u, 1081570577u, 235220211u, 641602040u, 1352946515u, 810392864u, 1452459419u, 2378952702u, 1950442821u},
          {1867963189u, 1454805703u, 591826720u, 659862705u, 2855798578u},
          {128686157u, 2259154561u, 1315003445u, 1656292886u, 1520447065u, 1982697751u, 10769913u, 1415667018u, 3124739058u},
          {3268734531u, 1470439097u, 1360381490u},
          {630433058u, 925933031u, 1675998513u, 4015075974u, 2575743005u}}},
        // Multi-measure rests expanded while an ossia is selected: the time signatures go to the main staves.
        {"rests expanded beside an ossia",
         {{2343162183u, 222366473u, 1005349067u, 3079286985u, 488448772u, 1130842965u, 2146020197u},
          {849482003u, 337528644u, 3675640709u, 884188694u, 3360742117u, 1234895157u, 3868579956u},
          {2557288491u, 1743082031u, 396986080u, 1980902468u, 4033796849u, 3385621740u, 4095552747u},
          {3030811818u, 3612400181u, 1488283596u, 391967853u, 955766109u, 1845939346u, 396525588u},
          {549166551u, 4004947628u, 1710698364u, 95108994u, 875605083u, 3049954264u}}},
        // A staff's clef changed under notes of the staff above drawn on it.
        {"staff clef under cross-staff notes",
         {{1471825913u, 1340383402u, 1619005710u, 2376429384u, 3268220648u, 2384931622u, 827426573u},
          {2785637157u, 2134901218u, 2572480466u, 1918888908u, 3140567906u, 577911830u},
          {483828049u, 3202434491u, 2875176299u, 4266672081u}}},
        // Everything after the caret deleted: a tuplet whose end note goes is cut from the rest that keeps it.
        {"caret deletion taking a tuplet's end note",
         {{219272720u, 2474564098u, 1626560584u, 795342873u, 3991524320u},
          {3625347917u, 1851217064u, 846195554u, 2323440285u, 3517215480u, 1673160138u, 310634908u},
          {3015763997u, 99249645u, 850814269u, 588195182u, 1503691164u, 1368862106u, 1973417484u},
          {2911744901u, 2990395303u, 1292170419u},
          {3004701921u, 594760700u, 2782454414u},
          {227960705u, 3961803759u, 485551849u, 3548095999u, 1900957224u, 2163616760u, 598791842u},
          {3018117566u, 4055657328u, 54870527u, 2572773476u, 823231335u, 2405394006u, 203213190u}}},
        // A re-flow carries a note drawn on the staff below into the next measure: the lists of such notes follow.
        {"re-flow moving a cross-staff note",
         {{2766575397u, 3938390437u, 1635302317u, 937406253u, 2847769076u, 1757983884u},
          {1663276193u, 3585074040u, 1614880687u, 1576198567u, 2743463332u, 2213549334u},
          {1395531372u, 2977937303u, 3362966539u},
          {4236487628u, 2605736402u, 4035511062u, 2504550594u, 2503000539u, 1899265449u, 4265345484u},
          {3840433127u, 3648480940u, 2016519943u, 3346607934u, 1098411316u},
          {1718812012u, 1730973919u, 1089683160u, 3855009669u, 2124543903u, 1480328222u, 2359958192u, 442497396u, 748162163u, 1025774563u}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepSource rng(c.steps);
        randomEditsUndosAndRedos(rng);
    }
}

}  // namespace

namespace {

// Measure counts fitted block by block: blocks are snapshotted and some of them removed later in the same
// step. Undo restores the layout, and dropping the undone step frees every copy (the sanitizer build checks
// that none is left).
TEST(UndoHistory, BlocksSnapshottedAndRemovedInOneStep) {
    UndoDoc u(2, 9);
    u.doc.m_bUndoOn = 0;
    for (short b = 0; b < 3; ++b) u.doc.SetBlockMeasCount(0, b, 1);
    u.doc.m_bUndoOn = 1;
    u.doc.ResetBackup();
    const std::string before = fingerprint(u.doc);
    u.doc.m_pCurPage = u.doc.GetPage(0);
    u.doc.m_pCurBlock = u.doc.GetPage(0)->GetBlock(0);
    u.doc.m_pCurMeas = u.meas(0, 0);
    u.doc.SetNoteSpace(1, 0, 9, 0, 1, 0);
    u.doc.ResetBackup();
    const std::string after = fingerprint(u.doc);
    ASSERT_NE(after, before);
    EXPECT_LT(u.doc.GetPage(0)->GetBlockNum(), 5) << "blocks were removed";
    u.doc.MultiUndoStart();
    EXPECT_EQ(fingerprint(u.doc), before);
    u.doc.MultiRedoStart();
    EXPECT_EQ(fingerprint(u.doc), after);
    u.doc.MultiUndoStart();
    addNoteCommand(u.doc, u.meas(0, 0), 10, 0);  // drops the undone step
    u.doc.ResetBackup();
    EXPECT_EQ(u.doc.closedStepCount(), 1);
}

}  // namespace

namespace {

TEST(UndoHistory, StaffNamesCommandInsideADocumentSnapshot) {
    UndoDoc u(2, 6);
    u.system().GetStaff(0)->SetStaffNameToMsg("Violin", "", "", "", 0, 0);
    CKvBlock* block = u.doc.GetPage(0)->GetBlock(0);
    const int left = block->m_rcBlock.left;
    u.doc.ResetBackup();
    u.doc.ObjectBackup(1);
    u.doc.GetPage(0)->GetBlock(0)->ShiftToRight(left + 20);
    u.doc.MakeAllPageStaffName();
    u.doc.ResetBackup();
    block = u.doc.GetPage(0)->GetBlock(0);
    const std::vector<std::uint16_t> shifted = block->m_arrMeasX;
    EXPECT_EQ(block->m_rcBlock.left, left + 20);
    EXPECT_EQ(block->m_arrStaffNamePt.size(), 2u);
    u.doc.MultiUndoStart();
    block = u.doc.GetPage(0)->GetBlock(0);
    EXPECT_EQ(block->m_rcBlock.left, left);
    EXPECT_TRUE(block->m_arrStaffNamePt.empty());
    EXPECT_EQ(block->m_arrMeasX, shifted);  // a page undo keeps the columns as they are now
    u.doc.MultiRedoStart();
    block = u.doc.GetPage(0)->GetBlock(0);
    EXPECT_EQ(block->m_rcBlock.left, left + 20);
    EXPECT_EQ(block->m_arrStaffNamePt.size(), 2u);
}

}  // namespace

namespace {

// A page's undo keeps the columns a block has now only where the page still shows the same measures at that
// place: a block that another one replaced there (a reflow moved the blocks on) gets its own columns back.
TEST(UndoHistory, PageUndoKeepsColumnsOnlyOfTheSameBlock) {
    struct Case {
        const char* name;
        bool firstBlockLeaves;
        std::vector<std::uint16_t> expected;
    };
    const Case cases[] = {
        {"same block, new columns kept", false, {0, 600}},
        {"another block in its place", true, {0, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoDoc u(2, 3);
        u.doc.m_bUndoOn = 0;
        u.doc.SetAllBlockMeasCount(1);
        u.doc.m_bUndoOn = 1;
        CKvPage* page = u.doc.GetPage(0);
        ASSERT_GE(page->GetBlockNum(), 2);
        page->GetBlock(0)->m_arrMeasX = {0, 500};
        page->GetBlock(1)->m_arrMeasX = {0, 700};
        u.doc.ResetBackup();
        u.doc.GetPage(0)->ObjectBackup(1);
        page = u.doc.GetPage(0);
        std::unique_ptr<CKvBlock> moved;  // as if a reflow had put it on another page
        if (c.firstBlockLeaves) {
            moved = std::move(page->m_arrBlock.front());
            page->m_arrBlock.erase(page->m_arrBlock.begin());
        } else page->GetBlock(0)->m_arrMeasX = {0, 600};
        u.doc.ResetBackup();
        u.doc.MultiUndoStart();
        page = u.doc.GetPage(0);
        EXPECT_EQ(page->GetBlock(0)->m_nFirstMeas, 0);
        EXPECT_EQ(page->GetBlock(0)->m_arrMeasX, c.expected);
        EXPECT_EQ(page->GetBlock(1)->m_arrMeasX, (std::vector<std::uint16_t>{0, 700}));
    }
}

}  // namespace

namespace {

// Score-wide, a beam group whose notes all became rests hands them back to the measure and goes: an empty
// group left behind would be tidied later by a plain copy, outside any undo step.
TEST(UndoHistory, ScoreWideRestsLeaveNoEmptyBeamGroup) {
    UndoDoc u(2, 5);
    u.system().GetStaff(0)->m_byStaffType = 2;  // a drum staff: no re-spelling walk passes over the group
    CKvMeas* meas = u.meas(0, 0);
    meas->ObjectBackup(1, 1);
    CKvMeas* live = meas->GetCurBackupObj();
    for (const short x : {20, 100, 180}) addNote(*live, x, 4)->m_wType = 4;
    quorbel::updatePlayTime(*live, 1);
    quorbel::updateStartTime(*live, 1, false);
    live->AutoBindByBeam(1, 0);
    addNote(*live, 230, 2);
    u.doc.ResetBackup();
    u.doc.SelectAllPages();
    u.doc.ChangeSelNoteToRest(1);
    u.doc.m_bAllSelected = 0;
    u.doc.ResetBackup();
    live = u.meas(0, 0);
    int rests = 0;
    for (short i = 0; i < live->GetMsgNum(); ++i) {
        const CKvMsg* m = live->GetMsg(i);
        EXPECT_NE(m->m_nKind, MsgKind::Beam);
        rests += m->m_nKind == MsgKind::Rest;
    }
    EXPECT_EQ(rests, 4);
}

}  // namespace
