/*
 * Checks that the undo snapshot of a measure has its own copies of the chord symbols. After the
 * backup the original measure is kept for undo and the copy becomes the live one. Edits go to the
 * copy, and the written records show that undo and redo swap the two measures unchanged.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/tests/stream_fixture.h"
#include "engine/harmony/chord_symbol.h"
#include "platform/core/byte_stream.h"

namespace {

std::vector<std::uint8_t> measureRecord(CKvMeas& meas) {
    platform::ByteWriter out;
    EXPECT_EQ(meas.Write(out), 1);
    return out.take();
}

std::vector<std::uint8_t> chordRecord(CChordSymbol& chord) {
    chord.PackRecordWords();
    platform::ByteWriter out;
    EXPECT_EQ(chord.WriteToMem(out), 1);
    return out.take();
}

std::vector<CChordSymbol*> chordsOf(CKvMeas& meas) {
    std::vector<CChordSymbol*> chords;
    for (short i = 0; i < meas.GetMsgNum(); ++i)
        if (auto* c = dynamic_cast<CChordSymbol*>(meas.GetMsg(i))) chords.push_back(c);
    return chords;
}

TEST(ChordSnapshot, MeasureSnapshotCopiesAndUndoesChordSymbols) {
    quorbel::resetEngineContext();
    CKvDoc doc;
    stream_fixture::buildChordScore(doc);
    doc.m_bUndoOn = 1;
    CKvMeas* original = doc.mainSystem()->GetMeas(0, 0);
    const auto before = measureRecord(*original);

    doc.ResetBackup();
    ASSERT_EQ(original->ObjectBackup(1, 1), 1);
    CKvMeas* live = original->GetCurBackupObj();
    ASSERT_NE(live, original);
    const auto originals = chordsOf(*original);
    const auto copies = chordsOf(*live);
    ASSERT_EQ(copies.size(), originals.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        EXPECT_NE(copies[i], originals[i]);
        EXPECT_EQ(chordRecord(*copies[i]), chordRecord(*originals[i])) << i;
    }

    // The edits touch the root, the suffix and both diagrams, so a part shared with the original
    // would change its record too.
    copies[0]->m_nRootNo = 2;
    copies[0]->m_Surfix.SetRealName("sus4");
    copies[0]->m_FretBoard.m_FretInfo.m_nBaseFret = 7;
    copies[1]->m_FretBoard.m_FretUkuleleInfo.SetFretEmpty();
    const auto after = measureRecord(*live);
    // If the edits did not reach the record, the undo and redo comparisons below would prove
    // nothing.
    ASSERT_NE(after, before);

    doc.MultiUndoStart();
    ASSERT_EQ(doc.mainSystem()->GetMeas(0, 0), original);
    EXPECT_EQ(measureRecord(*original), before);
    doc.MultiRedoStart();
    ASSERT_EQ(doc.mainSystem()->GetMeas(0, 0), live);
    EXPECT_EQ(measureRecord(*live), after);
    quorbel::resetEngineContext();
}

}  // namespace
