/*
 * Follows copied music from a selection into a clipboard buffer and on into another score.
 * CopyDataToMem writes the selection as bytes headed by a length word, Built turns such bytes into
 * a temporary system for inspection, and PastMemoryTo pastes them at the caret. Other tests call
 * the steps beneath directly: the copy of a measure or block, the staff paste with its cut of
 * overflowing notes, and the undo of a paste. Symbols name each other by id, so many checks ask
 * whether the links of a copy point at copies. All ClipDoc objects share one engine context, which
 * is reset whenever one is built or destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/editing/chords.h"
#include "engine/editing/copy_paste.h"
#include "engine/editing/tests/clip_fixture.h"
#include "engine/harmony/chord_symbol.h"
#include "platform/core/byte_stream.h"

using testing_clip::childrenOf;
using testing_clip::ClipDoc;
using testing_clip::describe;
using testing_clip::notesOf;

namespace {

// The largest unsigned long, -1 converted, is the copy's failure value. The checks here do not
// stop the test, so a caller gets the bytes even after one has failed.
std::vector<std::uint8_t> copySelection(ClipDoc& d, unsigned char voice = 0) {
    std::vector<std::uint8_t> bytes;
    const unsigned long n = d.doc.CopyDataToMem(bytes, voice, 0);
    EXPECT_NE(n, static_cast<unsigned long>(-1));
    EXPECT_EQ(n, bytes.size());
    return bytes;
}

// Tries every offset, as a tag need not be aligned. Writing i + 4 on the left matters: size() - 4
// would wrap round to a huge number for a buffer of fewer than four bytes.
bool holdsTag(const std::vector<std::uint8_t>& bytes, const char* tag) {
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, tag, 4) == 0) return true;
    return false;
}

// The temporary system a buffer builds, as the paste reads it.
struct Built {
    CKvSystem system;
    short result = 0;
    // A failed read is only noted in result, so a caller has to check that before it asks for
    // measures.
    explicit Built(ClipDoc& d, const std::vector<std::uint8_t>& bytes) {
        system.Initialize(&system, 5);
        // The document is lent for the length of Construct and taken away again, so the temporary
        // system is later destroyed without a pointer to it.
        system.m_pDoc = &d.doc;
        unsigned long pos = 0;
        result = system.Construct(bytes, pos, 0);
        system.m_pDoc = nullptr;
    }
    CKvMeas& meas(short s, long i) { return *system.GetStaff(s)->GetMeas(i); }
};

// With PARTIVONA_UPDATE_GOLDEN set, a buffer becomes a seed of the clipboard fuzz target (a selector byte of
// 0 first: voice 0, the length word replaced by the size).
void writeSeed(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // An ordinary run ends here and writes no file.
    if (!std::getenv("PARTIVONA_UPDATE_GOLDEN")) return;
    std::ofstream out(std::string(PARTIVONA_SOURCE_DIR) + "/fuzz/corpus/clipboard/" + name + ".bin", std::ios::binary);
    out.put(0);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Keeps the order of the input. Applied to notesOf, that is handle order and not order by x, so a
// comparison checks the sequence too.
std::vector<short> xsOf(const std::vector<CKvMsg*>& msgs) {
    std::vector<short> out;
    for (const CKvMsg* m : msgs) out.push_back(m->m_nX);
    return out;
}

std::vector<int> keysOf(const std::vector<CKvMsg*>& msgs) {
    std::vector<int> out;
    for (const CKvMsg* m : msgs) out.push_back(m->GetMidiKey());
    return out;
}

// ---- copying a measure's material -------------------------------------------------------------------------

TEST(CopyToSelRect, PositionsStartAtZeroWithTheOffsetInTheInset) {
    ClipDoc d;
    CKvMeas& source = d.meas(0, 0);
    d.note(source, 40, -30, 67);
    d.note(source, 104, -30, 69);
    // Stands to the right of both notes, so it can show that other symbols are shifted by the same
    // 40 as the notes.
    CKvMsg* text = d.symbol(source, MsgKind::Dynamic, 120);
    CKvSystem temp;
    temp.Initialize(&temp, 5);
    CKvStaff staff;
    staff.Initialize(&temp, ObjType::Staff);
    CKvMeas target;
    target.Initialize(&temp, ObjType::Measure);
    target.m_pParent = &staff;
    ASSERT_EQ(source.CopyToSelRect(&target, 0, CRect(), 0, 0), 1);
    const std::vector<CKvMsg*> copied = notesOf(target);
    EXPECT_EQ(xsOf(copied), (std::vector<short>{0, 64}));
    EXPECT_EQ(keysOf(copied), (std::vector<int>{67, 69}));
    // The smallest x, 40, is taken off every position and kept here: the notes at 40 and 104
    // become 0 and 64.
    EXPECT_EQ(target.m_nLeftInset, 40);
    // In the copied measure this field holds 64, which equals the last note's new x, 104 - 40.
    EXPECT_EQ(target.m_dwLinkID, 64u);
    int dynamics = 0;
    for (CKvMsg* m : childrenOf(target))
        if (m->m_nKind == MsgKind::Dynamic) {
            ++dynamics;
            EXPECT_EQ(m->m_nX, text->m_nX - 40);
        }
    EXPECT_EQ(dynamics, 1);
    EXPECT_EQ(notesOf(source).size(), 2u) << "a copy leaves the source";
    // Empties the local measure while temp, whose map resolves its symbols, still exists.
    target.RemoveAllMsg();
}

// The end note of a slur on the upper row is copied before the slur (which its start note on the lower row
// owns); the copy still joins them.
TEST(CopyToSystem, ASlurWhoseEndNoteIsCopiedFirstIsJoinedAfterTheCopy) {
    // Staff 0 is copied before staff 1, so at the time the end note is copied there is no copy of
    // the slur it refers to.
    ClipDoc d;
    CKvMsg* end = d.note(d.meas(0, 0), 64, -30, 72);
    CKvMsg* start = d.note(d.meas(1, 0), 0, -30, 60);
    // The start note owns the slur and the end note only refers to it, so the copy has to rebuild
    // two different kinds of link.
    ClipDoc::tie(*start, *end, MsgKind::Slur);
    start->m_bSelected = end->m_bSelected = 1;
    d.select(1, nullptr, nullptr, RECT{0, 0, 2000, 2000});
    CKvSystem temp;
    temp.Initialize(&temp, 5);
    ASSERT_NE(quorbel::appendTemporaryStaff(temp, 1), nullptr);
    ASSERT_NE(quorbel::appendTemporaryStaff(temp, 1), nullptr);
    // The id map is shared state. CopyToSystem is called directly here, so the test itself drops
    // the entries of any earlier copy.
    quorbel::engineContext().globals.copiedIdMap.clear();
    ASSERT_EQ(d.doc.GetPage(0)->GetBlock(0)->CopyToSystem(&temp, d.doc.m_pSelRectArray->GetAt(0), 0, 0), 1);
    ASSERT_EQ(temp.GetStaff(0)->GetMeasNum(), 1);
    ASSERT_EQ(temp.GetStaff(1)->GetMeasNum(), 1);
    CKvMsg* endCopy = notesOf(*temp.GetStaff(0)->GetMeas(0)).at(0);
    CKvMsg* startCopy = notesOf(*temp.GetStaff(1)->GetMeas(0)).at(0);
    ASSERT_EQ(childrenOf(*startCopy).size(), 1u);
    CKvMsg* slur = childrenOf(*startCopy)[0];
    // A slur names its start in m_dwLinkID and its end in m_nStem. Both must hold the ids of the
    // copies, not those of the source notes.
    EXPECT_EQ(slur->m_dwLinkID, startCopy->m_dwMsgID);
    EXPECT_EQ(slur->m_nStem, static_cast<std::int32_t>(endCopy->m_dwMsgID));
    ASSERT_EQ(childrenOf(*endCopy).size(), 1u);
    // The end note must refer to the very slur that the start note owns, not to a second one.
    EXPECT_EQ(childrenOf(*endCopy)[0], slur);
    // The reference that had to wait for the slur must be settled by the time the copy returns.
    EXPECT_TRUE(quorbel::engineContext().pendingCopyReferences.empty());
}

// ---- the clipboard buffer: what travels and how it arrives ------------------------------------------------

struct ClipCase {
    // Shown with every failure of the case, as the loop puts it into a scoped trace.
    const char* name;
    // Fills the score and the selection; returns the voice to copy.
    std::function<unsigned char(ClipDoc&)> setUp;
    // Checks the buffer and the system it builds.
    std::function<void(ClipDoc&, const std::vector<std::uint8_t>&, Built&)> check;
};

// The table is built once, on the first call. Its functions capture nothing and work on the
// ClipDoc passed to them, so the cases share no score.
const std::vector<ClipCase>& clipCases() {
    static const std::vector<ClipCase> cases = {
        {"an empty copy is four bytes",
         [](ClipDoc& d) {
             // The only note belongs to voice 1 while voice 2 is copied, so the selected measure
             // has nothing to give.
             d.note(d.meas(0, 0), 0, -30, 67, 1);
             d.select(2, &d.meas(0, 0));
             return static_cast<unsigned char>(2);
         },
         [](ClipDoc&, const std::vector<std::uint8_t>& bytes, Built& built) {
             // The length word is stored low byte first and counts its own four bytes, so a buffer
             // without content says 4.
             EXPECT_EQ(bytes, (std::vector<std::uint8_t>{4, 0, 0, 0}));
             EXPECT_EQ(built.system.GetStaffNum(), 0);
         }},
        {"a tie without its end note is removed and its start loses the tie flag",
         [](ClipDoc& d) {
             CKvMsg* a = d.note(d.meas(0, 0), 192, -30, 67);
             CKvMsg* b = d.note(d.meas(0, 1), 0, -30, 67);
             ClipDoc::tie(*a, *b);
             // Only measure 0 is selected, while the tie ends in measure 1, so the end note stays
             // behind.
             d.select(2, &d.meas(0, 0));
             return static_cast<unsigned char>(0);
         },
         [](ClipDoc&, const std::vector<std::uint8_t>&, Built& built) {
             ASSERT_EQ(built.system.GetStaffNum(), 1);
             const std::vector<CKvMsg*> notes = notesOf(built.meas(0, 0));
             ASSERT_EQ(notes.size(), 1u);
             // A start flag without a tie would promise a connection that is no longer there, so
             // flag and symbol go together.
             EXPECT_EQ(notes[0]->m_wFlags & MsgFlag::TieStart, 0);
             EXPECT_TRUE(childrenOf(*notes[0]).empty());
         }},
        {"a slur between equal pitches arrives as a tie, a tie across pitches as a slur",
         [](ClipDoc& d) {
             CKvMeas& m = d.meas(0, 0);
             CKvMsg* a = d.note(m, 0, -30, 67);
             CKvMsg* b = d.note(m, 64, -30, 67);
             CKvMsg* c = d.note(m, 128, -20, 69);
             CKvMsg* e = d.note(m, 192, -40, 65);
             // Both pairs are set up with the kind that does not fit their pitches: a slur from 67
             // to 67 and a tie from 69 to 65.
             ClipDoc::tie(*a, *b, MsgKind::Slur);
             ClipDoc::tie(*c, *e, MsgKind::Tie);
             d.select(2, &m);
             return static_cast<unsigned char>(0);
         },
         [](ClipDoc&, const std::vector<std::uint8_t>&, Built& built) {
             const std::vector<CKvMsg*> notes = notesOf(built.meas(0, 0));
             ASSERT_EQ(notes.size(), 4u);
             ASSERT_EQ(childrenOf(*notes[0]).size(), 1u);
             EXPECT_EQ(childrenOf(*notes[0])[0]->m_nKind, MsgKind::Tie);
             EXPECT_TRUE(notes[0]->m_wFlags & MsgFlag::TieStart);
             EXPECT_TRUE(notes[1]->m_wFlags & MsgFlag::TieEnd);
             ASSERT_EQ(childrenOf(*notes[2]).size(), 1u);
             EXPECT_EQ(childrenOf(*notes[2])[0]->m_nKind, MsgKind::Slur);
             // ClipDoc::tie set the tie flags on this second pair, so these checks prove that
             // turning the tie into a slur also clears them at both ends.
             EXPECT_EQ(notes[2]->m_wFlags & MsgFlag::TieStart, 0);
             EXPECT_EQ(notes[3]->m_wFlags & MsgFlag::TieEnd, 0);
             EXPECT_EQ(childrenOf(*notes[3]).size(), 1u) << "the end note keeps its reference";
         }},
        {"a slur whose end note is copied first (the upper row of a page rectangle) arrives whole",
         [](ClipDoc& d) {
             CKvMsg* end = d.note(d.meas(0, 0), 64, -30, 72);
             CKvMsg* start = d.note(d.meas(1, 0), 0, -30, 60);
             ClipDoc::tie(*start, *end, MsgKind::Slur);
             // With a page rectangle, the test marks the notes themselves as selected as well as
             // adding the selection record.
             start->m_bSelected = end->m_bSelected = 1;
             d.select(1, nullptr, nullptr, RECT{0, 0, 2000, 2000});
             return static_cast<unsigned char>(0);
         },
         [](ClipDoc&, const std::vector<std::uint8_t>&, Built& built) {
             ASSERT_EQ(built.system.GetStaffNum(), 2);
             CKvMsg* end = notesOf(built.meas(0, 0)).at(0);
             CKvMsg* start = notesOf(built.meas(1, 0)).at(0);
             ASSERT_EQ(childrenOf(*start).size(), 1u);
             CKvMsg* slur = childrenOf(*start)[0];
             EXPECT_EQ(slur->m_nKind, MsgKind::Slur);
             // Through the buffer the symbols get ids in a new system, so the slur has to name the
             // rebuilt end note by its new id.
             EXPECT_EQ(slur->m_nStem, static_cast<std::int32_t>(end->m_dwMsgID));
             ASSERT_EQ(childrenOf(*end).size(), 1u);
             EXPECT_EQ(childrenOf(*end)[0], slur);
         }},
        {"a page rectangle keeps the staves' measures in columns, empty ones inside the copy included",
         [](ClipDoc& d) {
             // Staff 0 has material in measures 0 and 2, staff 1 only in measure 2; measure 3 is empty.
             for (CKvMsg* n : {d.note(d.meas(0, 0), 0, -30, 67), d.note(d.meas(0, 2), 0, -30, 69),
                               d.note(d.meas(1, 2), 0, -30, 48)})
                 n->m_bSelected = 1;
             d.select(1, nullptr, nullptr, RECT{0, 0, 20000, 20000});
             return static_cast<unsigned char>(0);
         },
         [](ClipDoc&, const std::vector<std::uint8_t>&, Built& built) {
             ASSERT_EQ(built.system.GetStaffNum(), 2);
             std::vector<std::vector<int>> keys;
             for (short s = 0; s < 2; ++s)
                 for (long m = 0; m < built.system.GetStaff(s)->GetMeasNum(); ++m) {
                     keys.push_back(keysOf(notesOf(built.meas(s, m))));
                     // Puts the staff number in front of the measure's keys, so an empty measure
                     // still shows whose it is. {0} is an empty measure of staff 0 and {1, 48} a
                     // measure of staff 1 with key 48. Each staff gives three rows, because the
                     // empty measure 3 after the last material is not copied.
                     keys.back().insert(keys.back().begin(), s);
                 }
             EXPECT_EQ(keys, (std::vector<std::vector<int>>{{0, 67}, {0}, {0, 69}, {1}, {1}, {1, 48}}));
         }},
        {"a page text touching the rectangle travels in the page part",
         [](ClipDoc& d) {
             auto* text = new CKvMsg;
             text->m_nKind = MsgKind::Line;
             text->m_nX = 300;
             text->m_nY = 40;
             text->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>(CRect(0, 0, 20, 20)));
             d.doc.GetPage(0)->AddMsg(text);
             // The rectangle starts at (310, 50), to the right of and below the text's own point
             // at (300, 40). Only the text's 20 by 20 control box reaches into it, and that is
             // enough for the text to be copied.
             d.select(1, nullptr, nullptr, RECT{310, 50, 400, 60});
             return static_cast<unsigned char>(0);
         },
         [](ClipDoc&, const std::vector<std::uint8_t>& bytes, Built& built) {
             EXPECT_TRUE(holdsTag(bytes, "PAGE"));
             // No measure material is selected, so the buffer has no staff part and the system
             // built from it has no staves.
             EXPECT_FALSE(holdsTag(bytes, "STAF"));
             EXPECT_EQ(built.system.GetStaffNum(), 0);
         }},
        {"a chord symbol travels with its chord data",
         [](ClipDoc& d) {
             CKvMeas& m = d.meas(0, 0);
             d.note(m, 0, -30, 60);
             auto* chord = new CChordSymbol;
             chord->Initialize(m.m_pSystem, 1);
             chord->m_nKind = MsgKind::ChordSymbol;
             chord->m_nRootNo = 4;
             chord->m_nX = 10;
             chord->m_nVoice = 1;
             // The qualified name calls the base class's AddMsg directly, even where CKvMeas has
             // one of its own.
             m.CKvObject::AddMsg(chord, 1, 1);
             chord->m_bSelected = 1;
             d.select(2, &m);
             return static_cast<unsigned char>(0);
         },
         [](ClipDoc&, const std::vector<std::uint8_t>&, Built& built) {
             // The cast below succeeds only if the reader created a CChordSymbol. A plain CKvMsg
             // of the same kind would leave the count at 0.
             int chords = 0;
             for (CKvMsg* m : childrenOf(built.meas(0, 0)))
                 if (auto* c = dynamic_cast<CChordSymbol*>(m)) {
                     ++chords;
                     EXPECT_EQ(c->m_nRootNo, 4);
                 }
             EXPECT_EQ(chords, 1);
         }},
    };
    return cases;
}

TEST(ClipboardBuffer, CopiedMaterialArrivesAsTheCaseSays) {
    int index = 0;
    for (const ClipCase& c : clipCases()) {
        SCOPED_TRACE(c.name);
        ClipDoc d;
        const unsigned char voice = c.setUp(d);
        const std::vector<std::uint8_t> bytes = copySelection(d, voice);
        // Seeds are numbered by position in the table, so moving a case gives its file another
        // name.
        writeSeed("case" + std::to_string(index++), bytes);
        ASSERT_GE(bytes.size(), 4u);
        platform::ByteReader in(bytes);
        EXPECT_EQ(in.u32(), bytes.size()) << "the length word";
        Built built(d, bytes);
        // Stops before the case's own checks, which reach into staves and measures that a failed
        // read need not have built.
        ASSERT_EQ(built.result, 1);
        c.check(d, bytes, built);
    }
}

// With no selection at all, the result is 0 and the buffer is not written. That differs from a
// selected measure with nothing to copy, which gives the four bytes of an empty buffer.
TEST(ClipboardBuffer, EmptySelectionCopiesNothing) {
    ClipDoc d;
    std::vector<std::uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(d.doc.CopyDataToMem(bytes, 0, 0), 0u);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3})) << "the caller's buffer is kept";
}

// ---- pasting the buffer -------------------------------------------------------------------------------------

// A source score whose first measure holds two quarters on staff 0, with a page text.
std::vector<std::uint8_t> sampleBuffer() {
    // This score is destroyed when the function returns, so a later paste can draw on nothing but
    // the bytes.
    ClipDoc d;
    d.note(d.meas(0, 0), 0, -30, 67);
    d.note(d.meas(0, 0), 64, -20, 69);
    for (CKvMsg* n : notesOf(d.meas(0, 0))) n->m_bSelected = 1;
    auto* text = new CKvMsg;
    text->m_nKind = MsgKind::Line;
    text->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>(CRect(0, 0, 3000, 3000)));
    d.doc.GetPage(0)->AddMsg(text);
    // One page rectangle takes in both the notes and the text, which gives the buffer a staff part
    // and a page part.
    d.select(1, nullptr, nullptr, RECT{0, 0, 2000, 2000});
    return copySelection(d);
}

TEST(PastMemoryTo, TheSameBytesPastedTwiceGiveEqualScoresAndLeaveTheBufferAlone) {
    const std::vector<std::uint8_t> bytes = sampleBuffer();
    writeSeed("staff_and_page", bytes);
    ASSERT_TRUE(holdsTag(bytes, "STAF"));
    ASSERT_TRUE(holdsTag(bytes, "PAGE"));
    const std::vector<std::uint8_t> kept = bytes;
    std::string first;
    // Each round pastes into a new score. A different second result would mean that the first
    // paste had altered the bytes or left something behind in shared state.
    for (int round = 0; round < 2; ++round) {
        ClipDoc d;
        // The notes come from measure 0 but must arrive in measure 1: the caret decides the place,
        // not the position they were copied from.
        d.caret(0, 1);
        ASSERT_EQ(d.doc.PastMemoryTo(bytes, 0, 0, 0), 1);
        EXPECT_EQ(keysOf(notesOf(d.meas(0, 1))), (std::vector<int>{67, 69}));
        EXPECT_EQ(d.doc.GetPage(0)->GetMsgNum(), 1) << "the page text";
        EXPECT_EQ(d.doc.m_bChanged, 1);
        if (round == 0) first = describe(d.doc);
        else EXPECT_EQ(describe(d.doc), first);
    }
    EXPECT_EQ(bytes, kept);
}

TEST(PastMemoryTo, RefusesBadLengthWordsAndMissingCaretWithoutChanges) {
    const std::vector<std::uint8_t> good = sampleBuffer();
    struct Bad {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::function<void(ClipDoc&)> prepare;
    };
    std::vector<std::uint8_t> longer = good;
    // The length word has its low byte first, so these two bytes make it claim one byte more than
    // the buffer has.
    longer[0] = static_cast<std::uint8_t>(good.size() + 1);
    longer[1] = static_cast<std::uint8_t>((good.size() + 1) >> 8);
    std::vector<std::uint8_t> below = good;
    // Three is less than the four bytes of the length word itself.
    below[0] = 3;
    below[1] = below[2] = below[3] = 0;
    const std::vector<Bad> cases = {
        {"no bytes", {}, nullptr},
        {"length word beyond the bytes", longer, nullptr},
        {"length word below 4", below, nullptr},
        {"no current page", good, [](ClipDoc& d) {
             d.doc.m_pCurPage = nullptr;
             // The index is put out of range along with the null pointer, so the page cannot be
             // found by its number either.
             d.doc.m_nCurPage = 7;
         }},
        {"no current block", good, [](ClipDoc& d) {
             d.doc.m_pCurBlock = nullptr;
             // As with the page, the index must not lead to a valid block.
             d.doc.m_nCurBlock = 9;
         }},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        ClipDoc d;
        // Undo is on so that a refused paste which still closed a step would show in the step
        // count.
        d.doc.m_bUndoOn = 1;
        d.note(d.meas(0, 0), 0, -30, 60);
        d.doc.ResetBackup();
        // Adding the note may have marked the document, so the flag is cleared to show what the
        // paste alone does.
        d.doc.m_bChanged = 0;
        if (c.prepare) c.prepare(d);
        // Taken after prepare, so the case's own change to the caret is not counted against the
        // paste.
        const std::string before = describe(d.doc);
        const int steps = d.doc.closedStepCount();
        // Zero and negative results both count as a refusal.
        EXPECT_LT(d.doc.PastMemoryTo(c.bytes, 0, 0, 0), 1);
        EXPECT_EQ(describe(d.doc), before);
        EXPECT_EQ(d.doc.closedStepCount(), steps);
        EXPECT_EQ(d.doc.m_bChanged, 0);
    }
}

// Every shorter buffer (its length word made to match) either pastes what it still holds whole, or fails
// leaving the score and the undo list as they were.
TEST(PastMemoryTo, EveryTruncationFailsCleanlyOrPastesWholeRecords) {
    const std::vector<std::uint8_t> full = sampleBuffer();
    int failures = 0;
    for (std::size_t n = 0; n < full.size(); ++n) {
        std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
        // Without this, every cut would be refused for its length word alone and the records
        // behind it would never be read. For n = 300 the bytes become 44, 1, 0, 0, as 300 is 256 +
        // 44. Cuts below four bytes have no room for the word and stay as they are.
        if (n >= 4) {
            cut[0] = static_cast<std::uint8_t>(n);
            cut[1] = static_cast<std::uint8_t>(n >> 8);
            cut[2] = cut[3] = 0;
        }
        ClipDoc d;
        d.doc.m_bUndoOn = 1;
        d.doc.ResetBackup();
        const std::string before = describe(d.doc);
        const int steps = d.doc.closedStepCount();
        const short result = d.doc.PastMemoryTo(cut, 0, 0, 0);
        // Only a failed paste is compared with the state before. One that succeeds may change the
        // score by whatever records were still whole.
        if (result < 1) {
            ++failures;
            EXPECT_EQ(describe(d.doc), before) << "cut at " << n;
            EXPECT_EQ(d.doc.closedStepCount(), steps) << "cut at " << n;
        }
    }
    // Guards against a reader that accepts nearly anything: more than half of the cuts must be
    // refused, or the comparisons above would seldom run.
    EXPECT_GT(failures, static_cast<int>(full.size()) / 2);
}

// ---- the measure paste ----------------------------------------------------------------------------------

TEST(StaffPaste, AQuarterPastedAtAQuarterShiftsTheRestAndCutsTheLast) {
    ClipDoc target;
    CKvMeas& m = target.meas(0, 0);
    // Four quarters, 64 units apart, fill the 4/4 measure: keys 60 to 63 at x 0, 64, 128 and 192.
    for (int i = 0; i < 4; ++i) target.note(m, static_cast<short>(64 * i), -30, static_cast<std::uint8_t>(60 + i));
    ClipDoc source;
    source.note(source.meas(0, 0), 0, -30, 72);
    ASSERT_EQ(target.staff(0).Paste(&source.staff(0), 1, 64, 0, 1, 0, 0), 1);
    std::vector<CKvMsg*> notes = notesOf(target.meas(0, 0));
    // The pasted note's place among the handles need not match its x, so the notes are put in
    // order of x before the comparison.
    std::stable_sort(notes.begin(), notes.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
    // Key 72 takes x 64, which pushes 61 to 128 and 62 to 192. Key 63 would land at 256, the end
    // of the measure, and is cut.
    EXPECT_EQ(keysOf(notes), (std::vector<int>{60, 72, 61, 62}));
    EXPECT_EQ(xsOf(notes), (std::vector<short>{0, 64, 128, 192}));
    // The paste reports where it stopped through the shared context: measure 0 at x 256, which is
    // four quarters of 64.
    EXPECT_EQ(quorbel::engineContext().pasteLastMeas, 0);
    EXPECT_EQ(quorbel::engineContext().pasteEndX, 256);
}

TEST(StaffPaste, KeysFollowThePlaybackOffsetWithinRangeAndTheSourceKeepsItsOwn) {
    struct Case {
        std::uint8_t sourcePlay, targetPlay, key;
        int expected;
    };
    // The key becomes key + source m_byPlay - target m_byPlay, held within 0 to 127. So 60 + 2
    // gives 62 and 60 - 2 gives 58, while 125 + 5 = 130 stops at 127 and 2 - 5 = -3 stops at 0.
    for (const Case c : {Case{2, 0, 60, 62}, Case{0, 2, 60, 58}, Case{5, 0, 125, 127}, Case{0, 5, 2, 0}}) {
        SCOPED_TRACE(int{c.key});
        ClipDoc target;
        ClipDoc source;
        CKvMsg* original = source.note(source.meas(0, 0), 0, -30, c.key);
        source.staff(0).m_byPlay = c.sourcePlay;
        target.staff(0).m_byPlay = c.targetPlay;
        ASSERT_EQ(target.staff(0).Paste(&source.staff(0), 0, 0, 0, 0, 0, 0), 1);
        EXPECT_EQ(keysOf(notesOf(target.meas(0, 0))), std::vector<int>{c.expected});
        // The shift belongs to the pasted copy; the note in the source score must not be
        // transposed with it.
        EXPECT_EQ(original->GetMidiKey(), c.key);
    }
}

TEST(StaffPaste, AMultiMeasureRestTakesNothingAndABadFirstMeasureFails) {
    ClipDoc target;
    CKvMsg* rest = target.symbol(target.meas(0, 0), MsgKind::MultiMeasRest, 0);
    rest->m_wValue = 4;
    ClipDoc source;
    source.note(source.meas(0, 0), 0, -30, 60);
    const std::string before = describe(target.doc);
    // A target that takes nothing is still a success: the result is 1 although the score reads the
    // same as before.
    EXPECT_EQ(target.staff(0).Paste(&source.staff(0), 0, 0, 0, 1, 0, 0), 1);
    EXPECT_EQ(describe(target.doc), before);
    // The score has measures 0 to 3, so 4 is the first index past the end. Unlike the
    // multi-measure rest, a bad index gives -1.
    EXPECT_EQ(target.staff(0).Paste(&source.staff(0), 0, 0, 4, 1, 0, 0), -1);
    EXPECT_EQ(target.staff(0).Paste(&source.staff(0), 0, 0, -1, 1, 0, 0), -1);
}

// A pasted note drawn on a neighbouring staff stays so: the copy keeps the flag and the target measure lists
// it for that staff; the source note stays as it was.
TEST(StaffPaste, ACrossStaffNoteStaysCrossStaffAndIsListed) {
    struct Case {
        const char* name;
        std::uint16_t flag;
        // Chosen so that a neighbour exists on the flagged side: of two staves, staff 0 can cross
        // down and staff 1 can cross up.
        short targetStaff;
    } const cases[] = {{"down from the upper staff", MsgFlag::CrossDown, 0}, {"up from the lower staff", MsgFlag::CrossUp, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipDoc source;
        CKvMsg* original = source.note(source.meas(0, 0), 0, -30, 60);
        original->m_wFlags |= c.flag;
        ClipDoc target;
        ASSERT_EQ(target.staff(c.targetStaff).Paste(&source.staff(0), 0, 0, 0, 0, 0, 0), 1);
        CKvMeas& meas = target.meas(c.targetStaff, 0);
        const std::vector<CKvMsg*> notes = notesOf(meas);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0]->m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown), c.flag);
        // The list must name the pasted note by its own id, and only once.
        const std::vector<std::uint32_t> listed{notes[0]->m_dwMsgID};
        EXPECT_EQ(c.flag == MsgFlag::CrossUp ? meas.m_arrUpList : meas.m_arrDownList, listed);
        // The opposite list stays empty, so the note is not listed for both directions.
        EXPECT_TRUE((c.flag == MsgFlag::CrossUp ? meas.m_arrDownList : meas.m_arrUpList).empty());
        EXPECT_EQ(original->m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown), c.flag);
    }
}

TEST(MeasOffsetX, MovesWhatStandsFromXAndWidensForAGroupReachingIt) {
    ClipDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* before = d.note(m, 10, -30, 60);
    CKvMsg* at = d.note(m, 100, -30, 60);
    CKvMsg* other = d.note(m, 120, -30, 60, 2);
    CKvMsg* line = d.symbol(m, MsgKind::Line, 150, 0, 3);
    // Moves by 20 from x 100 on, with 100 itself included. In voice 1 the note at 100 goes to 120
    // and the one at 10 stays, while the line of voice 3 goes from 150 to 170.
    m.OffsetX(1, 100, 20);
    EXPECT_EQ(before->m_nX, 10);
    EXPECT_EQ(at->m_nX, 120);
    EXPECT_EQ(other->m_nX, 120) << "another voice stays";
    EXPECT_EQ(line->m_nX, 170) << "other symbols move whatever their voice";
}

TEST(ShallowCopies, StaffAndSystemTakeTheirFieldsButNoMeasures) {
    ClipDoc d;
    CKvStaff& src = d.staff(0);
    src.m_byClef = 2;
    src.m_byStaffType = 5;
    src.m_byLines = 3;
    // A new staff has 1 here, so 40 would show up in the copy if the voice bytes were taken along.
    src.m_abyProgram[0] = 40;
    CKvStaff copy;
    copy.Copy(src);
    EXPECT_EQ(copy.m_byClef, 2);
    EXPECT_EQ(copy.m_byStaffType, 5);
    EXPECT_EQ(copy.m_byLines, 3);
    EXPECT_EQ(copy.m_abyProgram[0], 1) << "voice bytes are not copied";
    EXPECT_EQ(copy.GetMeasNum(), 0);
    CKvSystem system;
    d.system().m_nTimeBase = 480;
    system.Copy(d.system());
    EXPECT_EQ(system.m_nTimeBase, 480u);
    EXPECT_EQ(system.GetStaffNum(), 0);
}

}  // namespace

namespace {

// A tie into the measure pasted into survives the paste's undo.
// Whether container owns msg, directly or inside what it owns.
bool holdsSymbol(CKvSystem& system, const CKvObject& container, const CKvMsg& msg, int depth = 0) {
    for (const tagKvHANDLE& h : container.m_arrHandle) {
        // Only handles with flag 1 count as ownership. A reference, such as the one a tie's end
        // note keeps, does not make its holder an owner. The depth limit ends the search after a
        // fixed number of levels.
        const CKvMsg* child = h.flag == 1 ? system.GetMsgFromMap(h.id) : nullptr;
        if (child == &msg || (child && depth < 8 && holdsSymbol(system, *child, msg, depth + 1))) return true;
    }
    return false;
}

// Every symbol of the map that names the measure as its parent is held by it.
void expectNoStrayNames(CKvSystem& system, CKvMeas& meas) {
    // Walks the whole map and not just the measure's handles, because a removed symbol that still
    // resolves by id is exactly what has to be found. Ids that no longer resolve are skipped.
    for (std::uint32_t id = 1; id < system.GetMapSize(); ++id) {
        if (CKvMsg* msg = system.GetMsgFromMap(id); msg && msg->m_pParent == &meas) {
            EXPECT_TRUE(holdsSymbol(system, meas, *msg)) << "symbol " << id << " of kind " << int{msg->m_nKind};
        }
    }
}

// What the overflow cut of a paste removes waits on the deleted-symbol list; neither it nor the notes of a
// removed chord may keep naming the pasted measure, which an undo step may free before them.
TEST(StaffPaste, WhatTheOverflowCutRemovesNamesNoMeasure) {
    ClipDoc d;
    d.doc.m_bUndoOn = 1;
    CKvMeas& m = d.meas(0, 0);
    for (int i = 0; i < 3; ++i) d.note(m, static_cast<short>(64 * i), -30, static_cast<std::uint8_t>(60 + i));
    CKvMsg* chord = d.symbol(m, MsgKind::Chord, 192);
    chord->m_wType = 3;
    for (short y : {-30, -10}) {
        CKvMsg* member = d.note(m, 192, y, 70);
        // d.note has listed the member directly in the measure. That handle must go before the
        // chord takes the note, or the note would have two owners. i-- keeps the loop on the same
        // index, since the later handles move down by one.
        for (short i = 0; i < m.GetMsgNum(); ++i)
            if (m.GetMsg(i) == member) m.RemoveAt(i--);
        member->m_wFlags |= MsgFlag::InChord;
        chord->AddMsg(member, 1, 1);
    }
    // Called after both members are in, so that the time is worked out for the finished chord.
    chord->CalcPlayTime();
    d.doc.ResetBackup();
    const std::size_t notesBefore = notesOf(m).size();
    ClipDoc source;
    source.note(source.meas(0, 0), 0, -30, 72);
    // The pasted quarter at x 0 pushes everything on by 64, which takes the chord from 192 to 256
    // and so out of the measure.
    ASSERT_EQ(d.staff(0).Paste(&source.staff(0), 1, 0, 0, 1, 0, 1), 1);
    d.doc.ResetBackup();
    CKvMeas& live = d.meas(0, 0);
    // Five notes before, one pasted and the chord's two cut leave four, which is one fewer than
    // before.
    ASSERT_EQ(notesOf(live).size(), notesBefore - 1) << "the chord was cut";
    expectNoStrayNames(d.system(), live);
}

// A note cut by time from a beam group names the group's measure, not the group: it stops naming it too.
TEST(StaffPaste, ANoteCutFromABeamGroupNamesNoMeasure) {
    ClipDoc d;
    d.doc.m_bUndoOn = 1;
    CKvMeas& m = d.meas(0, 0);
    // Eight eighths, 32 units apart, fill the measure and are then bound into beam groups.
    for (int i = 0; i < 8; ++i) d.note(m, static_cast<short>(32 * i), -30, static_cast<std::uint8_t>(60 + i), 1, 4);
    m.AutoBindByBeam(1, 0);
    d.doc.ResetBackup();
    // Records the measure by hand, as an edit with undo does. From here on the changes go to the
    // live copy and m stays as the recorded state.
    ASSERT_EQ(m.ObjectBackup(1, 1), 1);
    CKvMeas& live = *m.GetCurBackupObj();
    for (CKvMsg* top : childrenOf(live)) top->ChangeParent(&live);  // as the paste leaves its groups
    CKvMsg* last = nullptr;
    for (CKvMsg* top : childrenOf(live))
        if (top->m_nKind == MsgKind::Beam) last = childrenOf(*top).back();
    ASSERT_NE(last, nullptr);
    // Makes sure the unusual state is really there: a group holds the note, yet its parent pointer
    // names the measure.
    ASSERT_EQ(last->m_pParent, &live);
    ASSERT_EQ(live.DeleteMsg(last, 1), 1);
    EXPECT_EQ(last->m_pParent, nullptr);
    expectNoStrayNames(d.system(), live);
    d.doc.ResetBackup();
    d.doc.MultiUndoStart();
    EXPECT_EQ(notesOf(d.meas(0, 0)).size(), 8u);
}

TEST(StaffPaste, UndoRestoresATieIntoThePastedMeasure) {
    // Runs the paste without and with the cut of overflowing notes, as both have to be undone
    // completely.
    for (int cut = 0; cut < 2; ++cut) {
        SCOPED_TRACE(cut);
        ClipDoc d;
        d.doc.m_bUndoOn = 1;
        // The tie belongs to a note of measure 0 while the paste edits measure 1, which holds only
        // a reference to it. Undo must therefore restore a link that crosses the edge of the
        // recorded measure.
        CKvMsg* from = d.note(d.meas(0, 0), 250, 0, 60);
        CKvMsg* to = d.note(d.meas(0, 1), 1, 0, 60);
        // Fills the rest of measure 1, so that a quarter pasted at x 0 leaves too little room and
        // the cut has work to do.
        for (int i = 1; i < 4; ++i) d.note(d.meas(0, 1), static_cast<short>(64 * i), 10, 62);
        ClipDoc::tie(*from, *to);
        d.doc.ResetBackup();
        const std::string before = describe(d.doc);
        ClipDoc source;
        source.note(source.meas(0, 0), 0, -30, 72);
        ASSERT_EQ(d.staff(0).Paste(&source.staff(0), 0, 0, 1, cut, 0, 1), 1);
        d.doc.ResetBackup();
        ASSERT_TRUE(d.doc.IsMultiEnableUndo());
        d.doc.MultiUndoStart();
        // The text includes each symbol's flags and whether a handle owns or refers, so a lost tie
        // flag or reference would show.
        EXPECT_EQ(describe(d.doc), before);
    }
}

}  // namespace

namespace {

TEST(CopyToStaff, CopiesTheSymbolsWithinTheRangeWithTheirOwnerFlags) {
    ClipDoc d;
    CKvMeas& m = d.meas(0, 0);
    d.note(m, 10, 0, 60);
    d.note(m, 100, 0, 62);
    d.symbol(m, MsgKind::Dynamic, 200);
    CKvStaff& target = d.staff(1);
    const short before = target.GetMsgNum();
    // Both ends of the range count: x 100 and x 200 are copied, x 10 is not.
    ASSERT_EQ(m.CopyToStaff(&target, 50, 200), 1);
    const std::vector<CKvMsg*> all = childrenOf(target);
    // The copies are appended to the staff's own handles and not to one of its measures, so the
    // symbols that were there before are skipped.
    const std::vector<CKvMsg*> added(all.begin() + before, all.end());
    ASSERT_EQ(added.size(), 2u);
    // Positions are kept as they are: 100 stays 100, where CopyToSelRect would have moved the
    // first symbol to 0.
    EXPECT_EQ(added[0]->m_nX, 100);
    EXPECT_EQ(added[0]->GetMidiKey(), 62);
    EXPECT_EQ(added[1]->m_nKind, MsgKind::Dynamic);
    EXPECT_EQ(target.m_arrHandle.back().flag, 1);
    EXPECT_EQ(childrenOf(m).size(), 3u) << "the measure keeps its own";
}

}  // namespace

namespace {

// A plain copy dissolves a group left with one member and leaves sound groups of the source as they are.
TEST(CopyToSelRect, APlainCopyDissolvesAOneMemberGroupOnly) {
    ClipDoc d;
    CKvMeas& m = d.meas(0, 0);
    d.note(m, 128, -30, 60, 1, 4);
    d.note(m, 160, -20, 62, 1, 4);
    m.AutoBindByBeam(1, 0);
    // Added after the beams were bound, so this eighth stays outside the group formed by the other
    // two.
    CKvMsg* lone = d.note(m, 0, -30, 64, 1, 4);
    CKvMsg* group = lone->CreateBeam();
    ASSERT_NE(group, nullptr);
    // The group takes over the note's place in the measure. Were it added beside the note, the
    // note would be listed both directly and inside its group.
    ASSERT_TRUE(quorbel::replaceHandle(m, *lone, *group));
    // Swapping the handle does not go through AddMsg, so the group's parent fields are set here by
    // hand.
    group->m_pParent = &m;
    group->m_nParentType = ObjType::Measure;
    std::ostringstream sound;
    // Records the two-note group as text before the copy, to be compared with what remains in the
    // source afterwards.
    for (CKvMsg* s : childrenOf(m))
        if (s->m_nKind == MsgKind::Beam && s != group) testing_clip::describe(sound, *s, 0);
    ASSERT_FALSE(sound.str().empty());

    CKvSystem temp;
    temp.Initialize(&temp, 5);
    CKvStaff* staff = quorbel::appendTemporaryStaff(temp, 1);
    // The pointer frees the measure at the end of the test. It is declared after temp, so the
    // measure goes while its system still exists.
    std::unique_ptr<CKvMeas> target(quorbel::newTemporaryMeasure(temp, *staff));
    ASSERT_EQ(m.CopyToSelRect(target.get(), 0, CRect(), 0, 0), 1);
    EXPECT_EQ(notesOf(*target).size(), 3u);
    int groups = 0;
    std::ostringstream after;
    for (CKvMsg* s : childrenOf(m))
        if (s->m_nKind == MsgKind::Beam) {
            ++groups;
            testing_clip::describe(after, *s, 0);
        }
    // Counted in the source: the copy dissolves the one-member group there too, and only the group
    // of two is left.
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(after.str(), sound.str());
    // The freed note must name the measure again, as the group it belonged to is gone.
    EXPECT_EQ(lone->m_pParent, &m);
    target->RemoveAllMsg();
}

}  // namespace
