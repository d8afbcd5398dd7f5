// Multi-measure rests: compressing runs of measures without notes, expanding them, and the questions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"
#include "platform/core/byte_stream.h"

namespace {

using testing_doc::newSymbol;
using testing_doc::setGeometry;

constexpr std::int16_t kStreamVersion = 8246;

// A document with shared engine state reset before and after, so that settings left by one test do
// not reach the next. The helpers change measures directly, without going through the editing
// commands under test.
struct RestDoc {
    CKvDoc doc;
    RestDoc(short staves, long measures) {
        quorbel::resetEngineContext();
        setGeometry(doc, 10, 3);
        EXPECT_EQ(doc.CreateDocument(staves, measures, 1, 4, 4), 1);
    }
    ~RestDoc() { quorbel::resetEngineContext(); }
    CKvSystem& system() { return *doc.mainSystem(); }
    CKvMeas& meas(short staff, long m) { return *system().GetStaff(staff)->GetMeas(m); }
    long count() { return system().GetMeasNum(); }
    CKvMsg* note(short staff, long m, short x = 50) {
        CKvMsg* n = newSymbol(meas(staff, m), MsgKind::Note, 3, 1, x);
        // The qualified name calls the base class version directly, so the note is simply stored,
        // without any handling a CKvMeas override would add.
        meas(staff, m).CKvObject::AddMsg(n, 1, 1);
        return n;
    }
    // A multi-measure rest of k put straight into a measure (as a file holds it).
    void restOf(long m, std::uint16_t k) {
        // The rest goes into the same measure of all staves, because a multi-measure rest stands
        // for measures of the whole system.
        for (short s = 0; s < system().GetStaffNum(); ++s) {
            CKvMsg* r = newSymbol(meas(s, m), MsgKind::MultiMeasRest, 0, 0, 51);
            r->m_wValue = k;
            meas(s, m).CKvObject::AddMsg(r, 1, 1);
        }
    }
    void timeOf(long from, long to, std::int16_t beats, std::int16_t unit) {
        for (short s = 0; s < system().GetStaffNum(); ++s)
            for (long m = from; m <= to; ++m) {
                meas(s, m).m_nBeats = beats;
                meas(s, m).m_nBeatUnit = unit;
                // The measure length is derived from beats and unit, so it has to be worked out
                // again after both have changed.
                meas(s, m).CalcWholeCount();
            }
    }
    // The represented count of every measure of staff s, "-" for an ordinary one.
    std::string counts(short s = 0) {
        std::string out;
        for (long m = 0; m < count(); ++m) {
            const unsigned short k = meas(s, m).IsRestCompMeas(nullptr);
            // Each entry ends with a space, so the expected strings need one at their end too.
            out += (k ? std::to_string(k) : std::string("-")) + " ";
        }
        return out;
    }
};

LOGFONTA numberFont() {
    LOGFONTA font;
    font.lfHeight = -24;
    font.lfWeight = FW_BOLD;
    font.setFaceName("Serif");
    return font;
}

// Gives null when the measure has no multi-measure rest. The tests dereference the result at once,
// so they must only ask where one is sure to be.
CKvMsg* restIn(CKvMeas& meas) {
    for (short i = 0; i < meas.GetMsgNum(); ++i)
        if (CKvMsg* m = meas.GetMsg(i); m && m->m_nKind == MsgKind::MultiMeasRest) return m;
    return nullptr;
}

TEST(RestCompress, FiveEmptyMeasuresBecomeOneCentredRest) {
    RestDoc d(2, 10);
    // Each measure gets its note in just one of the two staves, which is enough to keep it out of
    // a run.
    for (long m : {0, 1, 2, 8, 9}) d.note(static_cast<short>(m % 2), m);
    // An ordinary rest does not stop the run, and it must be gone afterwards, as the message count
    // of 1 shows.
    d.meas(1, 4).CKvObject::AddMsg(newSymbol(d.meas(1, 4), MsgKind::Rest, 3, 1, 10), 1, 1);
    d.doc.CompressRestMeas(3, 7, 60, numberFont());
    // Five of the ten measures shrink to one: 10 - 5 + 1 = 6.
    EXPECT_EQ(d.count(), 6);
    EXPECT_EQ(d.counts(0), "- - - 5 - - ");
    EXPECT_EQ(d.counts(1), "- - - 5 - - ");
    for (short s = 0; s < 2; ++s) {
        CKvMeas& meas = d.meas(s, 3);
        ASSERT_EQ(meas.GetMsgNum(), 1) << "the measure holds nothing else";
        const CKvMsg& rest = *restIn(meas);
        // At 60 percent of a width of 256, 20 percent stays free on each side: 51.2 is cut to 51,
        // and 256 - 51 = 205.
        EXPECT_EQ(rest.m_nX, 51);
        EXPECT_EQ(rest.m_nX2, 205);
        EXPECT_EQ(rest.m_nY, 16);
        EXPECT_EQ(rest.m_nY2, 16);
        // The rest carries its number font as bytes in its head, so the expected font is written
        // the same way and compared byte by byte.
        platform::ByteWriter font;
        platform::writeLogFont(font, numberFont());
        EXPECT_EQ(std::vector<std::uint8_t>(rest.head().begin(), rest.head().end()), font.buffer());
    }
    EXPECT_EQ(d.doc.GetMeasCount(0, 1), 10) << "the counting option adds the rest's measures";
    // Collects the furthest measure end over all blocks. More than 6 would mean a block still
    // pointing at removed measures.
    int last = 0;
    for (short p = 0; p < d.doc.GetPageNum(); ++p)
        for (short b = 0; b < d.doc.GetPage(p)->GetBlockNum(); ++b) {
            const CKvBlock* block = d.doc.GetPage(p)->GetBlock(b);
            last = std::max(last, block->m_nFirstMeas + block->m_nMeasNum);
        }
    EXPECT_EQ(last, 6) << "no block shows a deleted measure";
    EXPECT_EQ(d.doc.m_bChanged, 1);
}

TEST(RestCompress, RunsSplitAtNotesAndAtTimeOrKeyChanges) {
    struct Case {
        const char* name;
        long measures;
        std::vector<long> notes;  // measures of staff 1 holding a note
        // A plain function pointer is enough because the lambdas capture nothing. It runs after
        // the notes are placed and before the compression.
        void (*prepare)(RestDoc&);
        long first, last;
        const char* counts;
    };
    // In the first case measures 2 to 9 are empty and the time changes at 6, giving 4 and 4. In
    // the key case only measure 4 of staff 0 differs, so there is a change on both sides of it: 1
    // to 3 become 3, measure 4 stays alone, and 5 and 6 become 2. Runs of a single measure are
    // left as they are, and empty measures outside first and last, both inclusive, are not taken
    // in.
    const Case cases[] = {
        {"4/4 then 3/4", 11, {0, 1, 10}, [](RestDoc& d) { d.timeOf(6, 9, 3, 4); }, 0, 10, "- - 4 4 - "},
        {"a key change", 8, {0, 7}, [](RestDoc& d) { d.meas(0, 4).m_byKeyCount = 2; }, 0, 7, "- 3 - 2 - "},
        {"one empty measure stays", 7, {0, 2, 4, 5, 6}, [](RestDoc&) {}, 0, 6, "- - - - - - - "},
        {"a run reaching the range's first", 8, {0, 6}, [](RestDoc&) {}, 2, 5, "- - 4 - - "},
        {"a run cut by the range", 8, {0}, [](RestDoc&) {}, 0, 3, "- 3 - - - - "},
        {"5 + 3 + four empty", 8, {0, 7},
         [](RestDoc& d) {
             // Existing rests join the run with the number they stand for. Measures 1 to 6 give 1
             // + 5 + 1 + 3 + 1 + 1 = 12.
             d.restOf(2, 5);
             d.restOf(4, 3);
         },
         1, 6, "- 12 - "},
    };
    for (const Case& c : cases) {
        RestDoc d(2, c.measures);
        for (long m : c.notes) d.note(1, m);
        c.prepare(d);
        d.doc.CompressRestMeas(c.first, c.last, 60, numberFont());
        EXPECT_EQ(d.counts(0), c.counts) << c.name;
        // Staff 0 has no notes at all, yet it must be split at the same places, or the staves
        // would no longer line up.
        EXPECT_EQ(d.counts(1), c.counts) << c.name;
    }
}

TEST(RestCompress, ExistingRestsAreResizedAndPercentStopsAtHundred) {
    RestDoc d(1, 6);
    d.restOf(2, 4);
    d.note(0, 1);
    d.note(0, 3);
    // The percentage is limited to 100, so 250 fills the measure from 0 to 256. The rest in
    // measure 2 has notes on both sides and keeps its count of 4; only its width and font are
    // renewed.
    d.doc.CompressRestMeas(0, 5, 250, numberFont());
    const CKvMsg& resized = *restIn(d.meas(0, 2));
    EXPECT_EQ(resized.m_nX, 0);
    EXPECT_EQ(resized.m_nX2, 256);
    EXPECT_EQ(resized.headSize(), kLogFontBytes);
    // Measure 0 is a single empty one and stays; measures 4 and 5 become a rest of 2.
    EXPECT_EQ(d.counts(), "- - 4 - 2 ");
}

TEST(RestCompress, ModeFormsAndTheQuestion) {
    RestDoc d(2, 6);
    d.note(0, 0);
    EXPECT_EQ(d.doc.IsRestComp(1, 0), 0);
    EXPECT_EQ(d.doc.IsRestComp(0, 0), 0) << "nothing selected";
    // The last argument picks the range: 1 is the selection, 2 the whole score. Another value such
    // as 3 is refused with 0, although five empty measures are there.
    EXPECT_EQ(d.doc.CompressRestMeas(60, numberFont(), 3), 0);
    EXPECT_EQ(d.doc.CompressRestMeas(60, numberFont(), 1), 0) << "nothing selected";
    auto* record = new tagSELRECT;
    record->nType = 2;
    record->pMeas = &d.meas(0, 3);
    d.doc.m_pSelRectArray->Add(record);
    EXPECT_EQ(d.doc.CompressRestMeas(60, numberFont(), 1), 0) << "one selected measure";
    EXPECT_EQ(d.count(), 6);
    // The record points to measure 3, which lies in the run about to be merged, so the selection
    // is dropped before the measures go.
    d.doc.RemoveAllSelRect(1, 0);
    EXPECT_EQ(d.doc.CompressRestMeas(60, numberFont(), 2), 1);
    EXPECT_EQ(d.counts(), "- 5 ");
    EXPECT_EQ(d.doc.IsRestComp(1, 0), 1);
}

TEST(RestCompress, RestMeasureLooksAtEveryStaffAndIntoGroups) {
    RestDoc d(2, 3);
    EXPECT_EQ(d.system().IsRestMeas(0), 1);
    d.note(1, 0);
    EXPECT_EQ(d.system().IsRestMeas(0), 0) << "staff 0 is empty, staff 1 has a note";
    CKvMeas& m = d.meas(0, 1);
    CKvMsg* group = newSymbol(m, MsgKind::Beam, 0, 1, 10);
    m.CKvObject::AddMsg(group, 1, 1);
    // The note hangs under the beam group and not directly under the measure, so a check of only
    // the top-level symbols would miss it.
    group->AddMsg(newSymbol(*group, MsgKind::Note, 4, 1, 10), 1, 1);
    EXPECT_EQ(d.system().IsRestMeas(1), 0) << "a note inside a beam group";
    d.meas(0, 2).CKvObject::AddMsg(newSymbol(d.meas(0, 2), MsgKind::Rest, 3, 1, 100), 1, 1);
    EXPECT_EQ(d.system().IsRestMeas(2), 1) << "rests do not count";
}

TEST(RestExpand, RestoresEmptyMeasuresWithTheTimeSignatureAndTheFinalBar) {
    struct Case {
        const char* name;
        std::uint8_t display;
        const char* num;
        const char* den;
    };
    const Case cases[] = {{"simple", 0, "", ""}, {"composite", 1, "3+2", "8"}};
    for (const Case& c : cases) {
        RestDoc d(2, 3);
        d.note(0, 0);
        d.note(1, 1);
        d.timeOf(2, 2, c.display ? 5 : 3, c.display ? 8 : 4);
        for (short s = 0; s < 2; ++s) {
            CKvMeas& m = d.meas(s, 2);
            m.m_byTimeDisplay = c.display;
            std::strcpy(m.m_szBeatsText, c.num);
            std::strcpy(m.m_szUnitText, c.den);
            // "3+2" ends at index 3, so index 6 lies behind the terminator. A string copy would
            // lose it; the whole array has to be carried over to the restored measures.
            if (c.display) m.m_szBeatsText[6] = '3';  // a composite part after the first text
        }
        d.restOf(2, 4);
        d.doc.UnCompressRestMeas(2);
        // The measure with the rest is replaced by four: 3 - 1 + 4 = 6.
        ASSERT_EQ(d.count(), 6) << c.name;
        EXPECT_EQ(d.counts(), "- - - - - - ") << c.name;
        for (short s = 0; s < 2; ++s) {
            for (long m = 2; m < 6; ++m) {
                const CKvMeas& meas = d.meas(s, m);
                EXPECT_EQ(meas.GetMsgNum(), 0) << c.name;
                EXPECT_EQ(meas.m_nBeats, c.display ? 5 : 3) << c.name;
                EXPECT_EQ(meas.m_nBeatUnit, c.display ? 8 : 4) << c.name;
                EXPECT_EQ(meas.m_byTimeDisplay, c.display) << c.name;
                EXPECT_STREQ(meas.m_szBeatsText, c.num) << c.name;
                EXPECT_EQ(meas.m_szBeatsText[6], c.display ? '3' : 0) << c.name << ": the composite part kept";
                // The final bar line belongs to the compressed measure at first and must move to
                // the last restored one, leaving normal bar lines before it.
                EXPECT_EQ(meas.m_byRightBar, m == 5 ? BarType::Final : BarType::Normal) << c.name << " " << m;
                if (m > 2) {
                    EXPECT_EQ(meas.m_byLeftBar, BarType::Normal) << c.name;
                }
            }
            EXPECT_EQ(d.meas(s, 1).m_byRightBar, BarType::Normal) << c.name;
        }
    }
}

TEST(RestExpand, ACountTheScoreCannotHoldStaysCompressed) {
    RestDoc d(1, 3);
    // 40000 fits the unsigned 16-bit m_wValue but is beyond a signed 16-bit number. The expansion
    // must change nothing, not insert a part of the measures.
    d.restOf(1, 40000);
    d.doc.UnCompressRestMeas(2);
    EXPECT_EQ(d.count(), 3);
    EXPECT_EQ(d.counts(), "- 40000 - ");
}

// Compress, save, load and expand: the measures, time signatures and bar lines come back.
TEST(RestCompress, SurvivesTheEngineStreamAndExpandsBack) {
    RestDoc d(2, 9);
    d.note(0, 0);
    d.note(1, 8);
    d.timeOf(1, 3, 3, 4);
    d.timeOf(4, 7, 6, 8);
    // Writes time signature, right bar line and symbol count of each measure as text, so that two
    // scores can be compared in one check.
    const auto shape = [](RestDoc& r) {
        std::string out;
        for (short s = 0; s < r.system().GetStaffNum(); ++s)
            for (long m = 0; m < r.count(); ++m) {
                const CKvMeas& meas = r.meas(s, m);
                out += std::to_string(meas.m_nBeats) + "/" + std::to_string(meas.m_nBeatUnit) + " r" +
                       std::to_string(meas.m_byRightBar) + " n" + std::to_string(meas.GetMsgNum()) + ";";
            }
        return out;
    };
    const std::string before = shape(d);
    d.doc.CompressRestMeas(0, 8, 60, numberFont());
    // The change from 3/4 to 6/8 at measure 4 splits the empty run, so both time signatures have
    // to survive on their own rests.
    ASSERT_EQ(d.counts(), "- 3 4 - ");

    platform::ByteWriter out;
    ASSERT_EQ(d.doc.Save(out), 1);
    CKvDoc loaded;
    loaded.m_nLoadVersion = kStreamVersion;
    platform::ByteReader in(out.buffer());
    ASSERT_EQ(loaded.Load(in, 3, 0), 1);
    CKvSystem& system = *loaded.mainSystem();
    EXPECT_EQ(system.GetStaff(0)->GetMeas(1)->IsRestCompMeas(nullptr), 3);
    setGeometry(loaded, 10, 3);
    loaded.UnCompressRestMeas(2);
    // The lambda above takes a RestDoc and the loaded score is a bare CKvDoc, so the text is built
    // again here. Both must keep the same format.
    std::string after;
    for (short s = 0; s < system.GetStaffNum(); ++s)
        for (long m = 0; m < system.GetMeasNum(); ++m) {
            const CKvMeas& meas = *system.GetStaff(s)->GetMeas(m);
            after += std::to_string(meas.m_nBeats) + "/" + std::to_string(meas.m_nBeatUnit) + " r" +
                     std::to_string(meas.m_byRightBar) + " n" + std::to_string(meas.GetMsgNum()) + ";";
        }
    EXPECT_EQ(after, before);
}

TEST(RestCompress, UndoAndRedoGiveBothScoresBack) {
    RestDoc d(2, 8);
    d.note(0, 0);
    d.doc.m_bUndoOn = 1;
    // ResetBackup is called before the first edit and after each one, so the compression and the
    // expansion become two steps that are undone one at a time.
    d.doc.ResetBackup();
    d.doc.CompressRestMeas(0, 7, 60, numberFont());
    d.doc.ResetBackup();
    ASSERT_EQ(d.counts(), "- 7 ");
    d.doc.UnCompressRestMeas(2);
    d.doc.ResetBackup();
    ASSERT_EQ(d.count(), 8);
    d.doc.MultiUndoStart();
    EXPECT_EQ(d.counts(), "- 7 ");
    d.doc.MultiUndoStart();
    EXPECT_EQ(d.counts(), "- - - - - - - - ");
    // Undoing the compression must also give the last measure its final bar line back, not just
    // the right number of measures.
    EXPECT_EQ(d.meas(1, 7).m_byRightBar, BarType::Final);
    d.doc.MultiRedoStart();
    EXPECT_EQ(d.counts(), "- 7 ");
    d.doc.MultiRedoStart();
    EXPECT_EQ(d.counts(), "- - - - - - - - ");
}

}  // namespace
