// The clipboard buffer comes from another program instance through the system clipboard: pasting any bytes
// must fail cleanly (the score and the undo list untouched) or paste; the result must copy, undo and redo.
// Input: one selector byte (voice, automatic positioning and beaming, the caret measure, whether the input's
// own length word is kept), then the buffer; unless kept, the length word is set to the buffer's size so that
// every mutation reaches the records themselves.
#include <cstdint>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_page.h"
#include "platform/core/byte_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t selector = data[0];
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (!(selector & 0x80) && bytes.size() >= 4) {
        const auto n = static_cast<std::uint32_t>(bytes.size());
        for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    {
        CKvDoc doc;
        doc.m_nLineSpace = 20;
        if (doc.CreateDocument(2, 4, 1, 4, 4) == 1) {
            doc.m_nLineSpace = 20;
            doc.m_nStaffHeight78 = 70;
            doc.m_bUndoOn = 1;
            doc.m_pCurPage = doc.GetPage(0);
            doc.m_pCurBlock = doc.m_pCurPage ? doc.m_pCurPage->GetBlock(0) : nullptr;
            doc.m_nCurStaff = static_cast<std::int16_t>((selector >> 4) & 1);
            doc.m_nCurMeas = static_cast<std::int16_t>((selector >> 5) & 3);
            const auto voice = static_cast<unsigned char>(selector & 3);
            if (doc.PastMemoryTo(bytes, voice, (selector >> 2) & 1, (selector >> 3) & 1) == 1) {
                auto* record = new tagSELRECT;
                record->nType = 1;
                record->pPage = doc.GetPage(0);
                record->rc = RECT{-30000, -30000, 30000, 30000};
                doc.m_pSelRectArray->Add(record);
                doc.SetSelectedMsg();
                std::vector<std::uint8_t> again;
                doc.CopyDataToMem(again, 0, 0);
                doc.RemoveAllSelRect(1, 0);
                doc.ResetBackup();
                if (doc.IsMultiEnableUndo()) doc.MultiUndoStart();
                if (doc.IsMultiEnableRedo()) doc.MultiRedoStart();
            }
        }
    }
    quorbel::resetEngineContext();
    return 0;
}
