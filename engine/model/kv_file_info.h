// Page geometry of a document: margins and usable page size in logical units of the document's
// resolution, converted from the paper size and margins of the options (tenths of a millimetre).
// Saved in the native score file as a 32-byte record right after the options record. The same
// object is the undo snapshot of the document-level settings (options, line spacing and the three
// document-level symbols), which it embeds.
#pragma once

#include <cstdint>

#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_multi_backup.h"
#include "platform/core/byte_stream.h"
#include "platform/core/rect.h"

class CKvDoc;

inline constexpr std::size_t kFileInfoRecordBytes = 32;

class CKvFileInfo : public CKvMultiBackup {
public:
    CKvFileInfo() = default;
    CKvFileInfo(const CKvFileInfo&) = delete;
    ~CKvFileInfo() override = default;
    // Copies every member except the two reserved words and the document link.
    CKvFileInfo& operator=(const CKvFileInfo& src);

    // Converts paper (tenths of a millimetre) and margins at the resolution (dots per inch).
    // 1 when anything changed, 0 when every stored value was already equal.
    int SetLogicPageInfo(POINT paper, RECT margins, short first, short second, short valueC, short valueD,
                         POINT resolution);
    // Rescales the stored lengths from one resolution to another.
    void UpdateLogicDoc(POINT oldResolution, POINT newResolution);

    short Write(platform::ByteWriter& out) const;  // 32
    // 32, or 0 (nothing changed) when fewer than 32 bytes are there.
    short Read(platform::ByteReader& in);

    // Snapshot of the page geometry with the document-level settings (engine/editing/snapshot_doc.cpp):
    // the copy takes the document's page geometry slot; the feedback exchanges the document's options,
    // sizes and document-level symbols with the ones the other copy saved.
    int ObjectBackup(int bRecord);
    void ObjectFeedback() override;
    int ObjectFeedBack() { ObjectFeedback(); return 1; }

    CKvDoc* doc_ = nullptr;             // the owning document; not owned
    std::uint16_t blocksPerPage_ = 5;   // display value A
    std::uint16_t measPerBlock_ = 3;    // display value B
    std::int16_t leftMargin_ = 0;
    std::int16_t rightMargin_ = 0;
    std::int16_t topMargin_ = 0;
    std::int16_t bottomMargin_ = 0;
    std::int16_t secondLength_ = 0;     // second layout length
    std::int16_t firstLength_ = 0;      // first layout length: the top of a page's first block
    std::uint16_t blockDistance_ = 0;   // layout value C: free space between blocks, in line spaces
    std::uint16_t staffDistance_ = 0;   // layout value D: free space between staff rows, in line spaces
    std::uint16_t reserved_[2] = {};    // stored and written back unchanged
    std::int32_t usableWidth_ = 0;
    std::int32_t usableHeight_ = 0;
    // Undo snapshot of the document-level settings: line spacing and three further document values,
    // the options, the three document-level symbols.
    std::int32_t savedDocValues_[4] = {};
    CKvCtrlTool savedOptions_;
    CKvMsg savedSymbols_[3];
};
