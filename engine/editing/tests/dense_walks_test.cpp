// Dense measures under the walks that remove symbols while they iterate: tremolo repair, chord and group
// upkeep, and the whole-score tie and slur re-classification. Random notes, chords, ties, slurs and
// tremolos are damaged at random and the walks run over them (the sanitizer build checks the memory).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/editing/tests/entry_fixture.h"

using testing_entry::membersOf;
using testing_entry::ScoreFixture;

namespace {

// The notes of a measure, inside chords and beam groups too.
void collectNotes(CKvObject& container, std::vector<CKvMsg*>& out) {
    for (CKvMsg* m : membersOf(container)) {
        if (m->m_pParent != &container) continue;  // a tie or slur listed by its end note
        if (m->m_nKind == MsgKind::Note) out.push_back(m);
        else if (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam) collectNotes(*m, out);
    }
}

std::vector<CKvMsg*> notesOf(ScoreFixture& f) {
    std::vector<CKvMsg*> notes;
    for (short i = 0; i < 2; ++i) collectNotes(f.meas(i), notes);
    return notes;
}

// Every tie or slur a note of the measures owns names it as its start and is listed by a live end note;
// every note flagged for a tremolo has its tremolo.
void expectConsistent(ScoreFixture& f, unsigned seed) {
    for (CKvMsg* note : notesOf(f)) {
        for (CKvMsg* link : membersOf(*note)) {
            if (link->m_nKind != MsgKind::Tie && link->m_nKind != MsgKind::Slur) continue;
            if (link->m_pParent == note) {
                EXPECT_EQ(link->m_dwLinkID, note->m_dwMsgID) << "seed " << seed;
                CKvMsg* end = f.system().GetMsgFromMap(static_cast<std::uint32_t>(link->m_nStem));
                ASSERT_NE(end, nullptr) << "seed " << seed;
                bool listed = false;
                for (const tagKvHANDLE& h : end->m_arrHandle) listed = listed || (h.id == link->m_dwMsgID && h.flag == 0);
                EXPECT_TRUE(listed) << "seed " << seed;
            } else {
                EXPECT_EQ(static_cast<std::uint32_t>(link->m_nStem), note->m_dwMsgID) << "seed " << seed;
            }
        }
        if (note->IsTremoloNote()) {
            EXPECT_NE(note->GetTremolo(), nullptr) << "seed " << seed;
        }
    }
}

TEST(DenseMeasureWalks, RandomDamageRepairedWithoutStaleSymbols) {
    constexpr short kC4 = 20;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        ScoreFixture f(2, 1);
        // Up to thirty notes of two voices on six columns, a few in the next measure.
        for (int i = 0; i < 30; ++i) {
            CKvMeas& meas = f.meas(pick(5) == 0 ? 1 : 0);
            const int step = pick(8);
            CKvMsg* n = f.addKeyed(meas, static_cast<short>(10 + 40 * pick(6)), static_cast<short>(kC4 - 10 * step),
                                   static_cast<std::uint8_t>(60 + step));
            n->m_wType = static_cast<std::uint16_t>(2 + pick(3));
            n->m_nVoice = static_cast<std::uint8_t>(1 + pick(2));
            n->m_nStem = pick(2) ? 60 : -60;
        }
        // Chords at some columns, then ties, slurs and tremolos between random notes.
        for (int i = 0; i < 3; ++i) {
            const auto x = static_cast<short>(10 + 40 * pick(6));
            f.meas(0).MakeChord(static_cast<unsigned char>(1 + pick(2)), x, x);
        }
        for (int i = 0; i < 14; ++i) {
            std::vector<CKvMsg*> notes = notesOf(f);
            if (notes.size() < 2) break;
            CKvMsg* a = notes[static_cast<std::size_t>(pick(static_cast<int>(notes.size())))];
            CKvMsg* b = notes[static_cast<std::size_t>(pick(static_cast<int>(notes.size())))];
            switch (pick(3)) {
            case 0: f.doc.BindNoteByTie(a, b, 6, 2, 3, pick(2), 0, pick(3)); break;
            case 1: f.doc.BindNoteBySlur(a, b, 6, 2, 3, pick(3)); break;
            default: a->BindByTremolo(1); break;
            }
        }
        // Damage: notes to other pitches, tremolo flags cleared, chord members made rests, start notes gone.
        for (int i = 0; i < 8; ++i) {
            std::vector<CKvMsg*> notes = notesOf(f);
            if (notes.empty()) break;
            CKvMsg* n = notes[static_cast<std::size_t>(pick(static_cast<int>(notes.size())))];
            switch (pick(4)) {
            case 0:
                n->m_nY = static_cast<std::int16_t>(n->m_nY - 10);
                n->SetMidiKey(static_cast<std::uint8_t>(70 + pick(10)));
                break;
            case 1: n->m_wFlags = static_cast<std::uint16_t>(n->m_wFlags & ~(MsgFlag::TremoloStart | MsgFlag::TremoloEnd)); break;
            case 2:
                if (n->m_pParent && n->m_pParent->m_nObjType != ObjType::Measure) n->m_nKind = MsgKind::Rest;
                break;
            default: f.system().RemoveMsgFromMap(n->m_dwMsgID); break;
            }
        }
        for (short i = 0; i < 2; ++i) {
            f.meas(i).UpdateTremolo();
            f.meas(i).UpdateChord();
        }
        f.doc.UpdateTieSlurType(pick(2), pick(8), pick(2), pick(20), pick(2), pick(30), 0);
        for (short i = 0; i < 2; ++i) f.meas(i).UpdateTremolo();
        expectConsistent(f, seed);
        if (HasFailure()) return;
    }
}

}  // namespace
