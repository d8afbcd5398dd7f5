/*
 * Builds small measures by hand and puts two questions to the page pipeline: does a rest fill the
 * whole measure, and when does a grace note sound. Each test walks a table of cases, and each case
 * gets its own one-measure document, filled with symbols in table order. The first symbol of a
 * case is the one the question is put to; the others only set the scene around it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/note_time.h"
#include "tools/omr/page_pipeline.h"

namespace {

using testing_doc::newSymbol;

struct Symbol {
    std::uint8_t kind;
    std::uint16_t value;  // note value code: 1 whole, 2 half, 3 quarter
    // Only the first symbol's start reaches its message; on later symbols the test ignores it.
    short start;
    std::vector<std::uint8_t> members;  // kinds held by a beam
    std::uint8_t voice = 1;             // of the symbol and its members
};

// A one-staff document of one 4/4 measure, which a case fills.
struct OneMeasure {
    CKvDoc doc;
    // Points into doc, so it is good only while this object lives; stays null when the document
    // can't be created, which each case asserts against first.
    CKvMeas* meas = nullptr;
    OneMeasure() {
        testing_doc::setGeometry(doc);
        if (doc.CreateDocument(1, 1, 1, 4, 4) == 1) meas = doc.mainSystem()->GetMeas(0, 0);
    }
};

TEST(WholeMeasureRest, OnlyAWholeRestAloneInItsVoice) {
    struct Case {
        const char* name;
        std::vector<Symbol> symbols;  // the first is the rest asked about
        bool expected;
    };
    // What counts is the rest's own voice: a note, chord or second rest there makes the answer
    // false, while another voice changes nothing. A beam counts through the notes it holds, so an
    // empty one leaves the rest alone. A start of 240 does not matter either.
    const Case cases[] = {
        {"whole rest alone", {{MsgKind::Rest, 1, 0, {}}}, true},
        {"half rest alone", {{MsgKind::Rest, 2, 0, {}}}, false},
        {"whole rest alone, timed past the start", {{MsgKind::Rest, 1, 240, {}}}, true},
        {"whole rest beside a note", {{MsgKind::Rest, 1, 0, {}}, {MsgKind::Note, 3, 0, {}}}, false},
        {"whole rest beside a chord", {{MsgKind::Rest, 1, 0, {}}, {MsgKind::Chord, 2, 0, {}}}, false},
        {"whole rest beside a beam's notes", {{MsgKind::Rest, 1, 0, {}}, {MsgKind::Beam, 0, 0, {MsgKind::Note, MsgKind::Note}}}, false},
        {"whole rest beside an empty beam", {{MsgKind::Rest, 1, 0, {}}, {MsgKind::Beam, 0, 0, {}}}, true},
        {"whole rest beside a note of another voice", {{MsgKind::Rest, 1, 0, {}, 1}, {MsgKind::Note, 3, 0, {}, 2}}, true},
        {"whole rest beside a beam's notes of another voice",
         {{MsgKind::Rest, 1, 0, {}, 2}, {MsgKind::Beam, 0, 0, {MsgKind::Note, MsgKind::Note}, 1}}, true},
        {"whole rest beside a rest of its voice and a note of another",
         {{MsgKind::Rest, 1, 0, {}, 1}, {MsgKind::Rest, 3, 0, {}, 1}, {MsgKind::Note, 3, 0, {}, 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneMeasure one;
        ASSERT_NE(one.meas, nullptr);
        CKvMeas& meas = *one.meas;
        std::vector<CKvMsg*> added;
        short x = 100;
        for (const Symbol& s : c.symbols) {
            // x grows before the call, so the first symbol stands at 150 and the second at 200; a
            // beam's members share the beam's column.
            CKvMsg* msg = newSymbol(meas, s.kind, s.value, s.voice, x += 50);
            for (const std::uint8_t kind : s.members) msg->AddMsg(newSymbol(*msg, kind, 4, s.voice, x), 1, 1);
            // A failed assertion leaves the whole test, so later cases don't run; the EXPECT below
            // lets them go on.
            ASSERT_EQ(quorbel::addToMeasure(meas, msg, 1), 1);
            added.push_back(msg);
        }
        // Written after every symbol is in, so the check sees the table's start whatever adding
        // did to it.
        added.front()->m_wStartTime = static_cast<std::uint16_t>(c.symbols.front().start);
        EXPECT_EQ(partivona::tools::IsWholeMeasureRest(meas, *added.front()), c.expected);
    }
}

TEST(GraceOnset, AGraceNoteSoundsWithWhatItLeadsInto) {
    struct Item {
        std::uint8_t kind;
        bool grace;
        std::uint8_t voice;
        short x, start;
        std::vector<short> memberXs;  // notes held by a beam, their starts 480 + 60 k
    };
    struct Case {
        const char* name;
        std::vector<Item> items;  // the first is the grace note asked about
        long expected;
    };
    // Nearness goes by x, not by table order: from a grace note at 100, with others at 160, 120
    // and 60, the chord at 120 wins and gives 240.
    const Case cases[] = {
        {"before a note", {{MsgKind::Note, true, 1, 100, 200, {}}, {MsgKind::Note, false, 1, 120, 240, {}}}, 240},
        {"the nearest of several to its right",
         {{MsgKind::Note, true, 1, 100, 200, {}}, {MsgKind::Note, false, 1, 160, 480, {}},
          {MsgKind::Chord, false, 1, 120, 240, {}}, {MsgKind::Note, false, 1, 60, 0, {}}},
         240},
        {"before a rest", {{MsgKind::Note, true, 1, 100, 200, {}}, {MsgKind::Rest, false, 1, 130, 360, {}}}, 360},
        {"before a beam's first note", {{MsgKind::Note, true, 1, 100, 200, {}}, {MsgKind::Beam, false, 1, 0, 0, {140, 110}}}, 540},
        {"another grace note between", {{MsgKind::Note, true, 1, 100, 200, {}}, {MsgKind::Note, true, 1, 110, 210, {}},
                                        {MsgKind::Note, false, 1, 130, 240, {}}}, 240},
        {"a note of another voice is passed over", {{MsgKind::Note, true, 1, 100, 200, {}}, {MsgKind::Note, false, 2, 110, 220, {}},
                                                    {MsgKind::Note, false, 1, 130, 480, {}}}, 480},
        {"nothing after it keeps its own start", {{MsgKind::Note, true, 1, 200, 700, {}}, {MsgKind::Note, false, 1, 100, 0, {}}}, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneMeasure one;
        ASSERT_NE(one.meas, nullptr);
        CKvMeas& meas = *one.meas;
        std::vector<CKvMsg*> added;
        for (const Item& item : c.items) {
            CKvMsg* msg = newSymbol(meas, item.kind, 3, item.voice, item.x);
            if (item.grace) msg->m_wFlags |= MsgFlag::Grace;
            // Set before the symbol is added, so the expected onsets hold only if adding leaves
            // starts alone.
            msg->m_wStartTime = static_cast<std::uint16_t>(item.start);
            for (std::size_t k = 0; k < item.memberXs.size(); ++k) {
                CKvMsg* member = newSymbol(*msg, MsgKind::Note, 4, item.voice, item.memberXs[k]);
                // Starts rise in list order while the columns may not: for {140, 110} the member
                // at 140 starts at 480 and the one at 110 at 540. The nearer is the second, hence
                // 540; taking the beam's first listed member would give 480.
                member->m_wStartTime = static_cast<std::uint16_t>(480 + 60 * k);
                msg->AddMsg(member, 1, 1);
            }
            ASSERT_EQ(quorbel::addToMeasure(meas, msg, 1), 1);
            added.push_back(msg);
        }
        EXPECT_EQ(partivona::tools::GraceOnset(meas, *added.front()), c.expected);
    }
}

}  // namespace
