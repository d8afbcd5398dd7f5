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
    short start;
    std::vector<std::uint8_t> members;  // kinds held by a beam
};

TEST(WholeMeasureRest, OnlyALoneWholeRest) {
    struct Case {
        const char* name;
        std::vector<Symbol> symbols;  // the first is the rest asked about
        bool expected;
    };
    const Case cases[] = {
        {"whole rest alone", {{MsgKind::Rest, 1, 0, {}}}, true},
        {"half rest alone", {{MsgKind::Rest, 2, 0, {}}}, false},
        {"whole rest alone, timed past the start", {{MsgKind::Rest, 1, 240, {}}}, true},
        {"whole rest beside a note", {{MsgKind::Rest, 1, 0, {}}, {MsgKind::Note, 3, 0, {}}}, false},
        {"whole rest beside a chord", {{MsgKind::Rest, 1, 0, {}}, {MsgKind::Chord, 2, 0, {}}}, false},
        {"whole rest beside a beam's notes", {{MsgKind::Rest, 1, 0, {}}, {MsgKind::Beam, 0, 0, {MsgKind::Note, MsgKind::Note}}}, false},
        {"whole rest beside an empty beam", {{MsgKind::Rest, 1, 0, {}}, {MsgKind::Beam, 0, 0, {}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKvDoc doc;
        testing_doc::setGeometry(doc);
        ASSERT_EQ(doc.CreateDocument(1, 1, 1, 4, 4), 1);
        CKvMeas& meas = *doc.mainSystem()->GetMeas(0, 0);
        std::vector<CKvMsg*> added;
        short x = 100;
        for (const Symbol& s : c.symbols) {
            CKvMsg* msg = newSymbol(meas, s.kind, s.value, 1, x += 50);
            for (const std::uint8_t kind : s.members) msg->AddMsg(newSymbol(*msg, kind, 4, 1, x), 1, 1);
            ASSERT_EQ(quorbel::addToMeasure(meas, msg, 1), 1);
            added.push_back(msg);
        }
        added.front()->m_wStartTime = static_cast<std::uint16_t>(c.symbols.front().start);
        EXPECT_EQ(partivona::tools::IsWholeMeasureRest(meas, *added.front()), c.expected);
    }
}

}  // namespace
