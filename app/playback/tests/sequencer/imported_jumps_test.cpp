// Jump marks of an imported Encore score are played as the score model defines them: segno, coda and the
// jump texts made by the import steer the play order.
#include <functional>
#include <memory>

#include "app/playback/tests/sequencer/sequencer_fixture.h"
#include "engine/import/enc_convert.h"
#include "engine/import/enc_doc.h"
#include "engine/import/tests/enc_score_builder.h"
#include "engine/model/kv_file_info.h"

namespace seqtest {
namespace {

using namespace enctest;

// Five measures of one staff; build() adds the jump marks.
std::unique_ptr<CKvDoc> importScore(const std::function<void(EncFixture&)>& marks) {
    EncFixture f;
    f.tracks = {plainTrack("Piano", 1)};
    f.pages = {PageDesc{}};
    f.systems = {plainSystem(0, 0, 5, 40, {200})};
    for (int i = 0; i < 5; ++i) {
        MeasDesc m;
        m.meas = plainMeasure(300, 20);
        m.symbols = {note({.byStaff = 0, .x = 40, .y = 6})};
        f.measures.push_back(m);
    }
    marks(f);
    finish(f);
    auto doc = std::make_unique<CKvDoc>();
    doc->m_nLineSpace = 16;
    doc->m_nStaffHeight = 64;
    doc->m_pFileInfo->usableWidth_ = 2000;
    doc->m_pFileInfo->usableHeight_ = 3000;
    CEncDoc enc;
    if (enc.Read(nullptr, build(f, Order::Little).bytes) != 1) return nullptr;
    LONG w = 0, h = 0;
    if (FirstConvertEncToKvc(*doc, nullptr, enc, w, h) != 1 || SecondConvertEncToKvc(*doc, nullptr, enc) != 1) return nullptr;
    return doc;
}

TEST(ImportedJumpMarks, SegnoCodaAndJumpTextsSteerThePlayOrder) {
    const struct {
        const char* name;
        std::function<void(EncFixture&)> marks;
        std::vector<int> expected;
    } cases[] = {
        // Segno at 2, To Coda at 3, D.S. al Coda at 4, Coda at 5 (the jump texts of the measures).
        {"measure jump texts",
         [](EncFixture& f) {
             f.measures[1].meas.byCodaSymbol = 0x18;
             f.measures[2].meas.byCodaSymbol = 0x15;
             f.measures[3].meas.byCodaSymbol = 0x11;
             f.measures[4].meas.byCodaSymbol = 0x19;
         },
         {1, 2, 3, 4, 2, 3, 5}},
        // The same with the segno and coda signs as symbols of the measures.
        {"sign symbols",
         [](EncFixture& f) {
             f.measures[1].symbols.push_back(marking(0, 0, 162, {c16(0), c16(14), c16(0)}));
             f.measures[2].meas.byCodaSymbol = 0x15;
             f.measures[3].meas.byCodaSymbol = 0x11;
             f.measures[4].symbols.push_back(marking(0, 0, 166, {c16(0), c16(14), c16(0)}));
         },
         {1, 2, 3, 4, 2, 3, 5}},
        // D.C. al Fine with Fine at 2.
        {"da capo al fine",
         [](EncFixture& f) {
             f.measures[1].meas.byCodaSymbol = 0x16;
             f.measures[3].meas.byCodaSymbol = 0x12;
         },
         {1, 2, 3, 4, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CKvDoc> doc = importScore(c.marks);
        ASSERT_NE(doc, nullptr);
        RecordingControl rec;
        partivona::playback::ScoreSequencer q;
        q.Attach(doc.get(), &rec, 0);
        q.BuildSequence(0, 0);
        std::vector<int> got;
        for (std::int32_t m : q.playOrder()) got.push_back(m + 1);
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
}  // namespace seqtest
