// Stand-in for the calls of parts_links.h until the block-count rules exist: the blocks, each with its
// measures, are dealt onto the pages count by count; pages are added as needed and none is removed.
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/editing/parts_links.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"

namespace quorbel {

void docSetAllPageBlockCount(CKvDoc& doc, int count) {
    if (count < 1) return;
    struct Span {
        CKvSystem* system;
        LONG first;
        LONG n;
    };
    std::vector<Span> spans;
    short firstPage = -1;  // pages before the first block (a title page) stay as they are
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        CKvPage* page = doc.GetPage(p);
        if (firstPage < 0 && page->GetBlockNum() > 0) firstPage = p;
        for (const auto& block : page->m_arrBlock)
            if (block) spans.push_back({block->m_pSystem, block->m_nFirstMeas, block->m_nMeasNum});
        while (page->GetBlockNum() > 0) page->RemoveBlock(static_cast<short>(page->GetBlockNum() - 1));
    }
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const auto p = static_cast<short>(firstPage + static_cast<short>(k / static_cast<std::size_t>(count)));
        while (doc.GetPageNum() <= p) {
            auto* page = new CKvPage;
            page->m_pDoc = &doc;
            page->Create(doc.m_pFileInfo);
            if (!doc.AddPage(page)) return;
        }
        doc.GetPage(p)->AddBlock(spans[k].system, spans[k].first, spans[k].n);
    }
    doc.UpdateMeasXY(-1);
}

}  // namespace quorbel
