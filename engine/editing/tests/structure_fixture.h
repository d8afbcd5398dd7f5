// A score for the measure, staff and page edits: geometry from doc_fixture.h, the automatic block
// reflow off (restored afterwards).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_page.h"

namespace structure_fixture {

// (first measure, measure count) of every block, page by page.
using Layout = std::vector<std::vector<std::pair<int, int>>>;

inline Layout layoutOf(const CKvDoc& doc) {
    Layout out;
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        out.emplace_back();
        for (short b = 0; b < doc.GetPage(p)->GetBlockNum(); ++b) {
            const CKvBlock* block = doc.GetPage(p)->GetBlock(b);
            out.back().emplace_back(block->m_nFirstMeas, block->m_nMeasNum);
        }
    }
    return out;
}

struct ScoreDoc : ::testing::Test {
    CKvDoc doc;
    int savedAuto = CKvCtrlTool::m_fIsAutoBlockCount;
    ScoreDoc() { CKvCtrlTool::m_fIsAutoBlockCount = 0; }
    ~ScoreDoc() override { CKvCtrlTool::m_fIsAutoBlockCount = savedAuto; }

    // staves x measures, blocksPerPage blocks of measPerBlock measures, recording off. The measures are
    // remembered and tagged, so that order() can tell where each one went.
    void make(int staves, int measures, int blocksPerPage, int measPerBlock) {
        testing_doc::setGeometry(doc, blocksPerPage, measPerBlock);
        ASSERT_EQ(doc.CreateDocument(static_cast<short>(staves), measures, 1, 4, 4), 1);
        original.assign(static_cast<std::size_t>(staves), {});
        for (short s = 0; s < staves; ++s)
            for (long m = 0; m < measures; ++m) {
                original[static_cast<std::size_t>(s)].push_back(meas(s, m));
                meas(s, m)->m_nTempo = static_cast<std::int16_t>(tag(s, m));
            }
    }
    CKvSystem& system() { return *doc.mainSystem(); }
    CKvStaff* staff(int s) { return system().GetStaff(static_cast<short>(s)); }
    CKvMeas* meas(int s, long m) { return staff(s)->GetMeas(m); }
    // The original index of each measure of staff s; -1 for a measure the edit made.
    std::vector<int> order(int s) {
        std::vector<int> out;
        const auto& was = original[static_cast<std::size_t>(s)];
        for (long m = 0; m < staff(s)->GetMeasNum(); ++m) {
            const auto it = std::find(was.begin(), was.end(), meas(s, m));
            const int index = it == was.end() ? -1 : static_cast<int>(it - was.begin());
            // A freed measure's address can come back for a new one: the tempo tag tells them apart.
            out.push_back(index >= 0 && meas(s, m)->m_nTempo == tag(s, index) ? index : -1);
        }
        return out;
    }
    std::vector<std::vector<CKvMeas*>> original;
    // The tempo word of original measure m of staff s (fewer than 100 measures per staff).
    static int tag(int s, long m) { return 1000 + 100 * s + static_cast<int>(m); }
};

}  // namespace structure_fixture
