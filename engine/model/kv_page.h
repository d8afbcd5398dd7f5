#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/kv_multi_backup.h"
#include "platform/core/rect.h"
#include "platform/core/win_types.h"

class CKvBlock;
class CKvDoc;
class CKvFileInfo;
class CKvImageMsg;
class CKvMeas;
class CKvMsg;
class CKvStaff;
class CKvSystem;
// Memory records
namespace platform {
class ByteReader;
class ByteWriter;
}  // namespace platform
namespace quorbel {
struct RecordReadContext;
}  // namespace quorbel

// One printed page: its blocks, ossia blocks, page symbols and pictures, in page coordinates. The page owns
// its blocks and page symbols (held by pointer, not registered in a message map). Block rectangles are
// relative to the top-left corner of m_rcPage. Not thread-safe.
class CKvPage : public CKvMultiBackup {
public:
    CKvPage();
    explicit CKvPage(CKvFileInfo* pInfo);  // the argument is ignored
    CKvPage(const CKvPage&) = delete;
    CKvPage& operator=(const CKvPage&) = delete;
    ~CKvPage() override;

    void DeleteBackupData() override;

    // m_rcPage from the page geometry's margins and usable size. Returns 1.
    int Create(CKvFileInfo* pInfo);

    // Blocks.
    short GetBlockNum() const { return static_cast<short>(m_arrBlock.size()); }
    // Null when i is beyond the last block; a negative i throws quorbel::InvalidArgument.
    CKvBlock* GetBlock(short i) const;
    CKvBlock* AddBlock(CKvSystem* pSystem, LONG nFirst, LONG nCount, POINT pos, int nIndent);
    // Below the last block (or at the first-block top of an empty page).
    CKvBlock* AddBlock(CKvSystem* pSystem, LONG nFirst, LONG nCount);
    // Takes ownership of pBlock; returns the new block count (unchanged for null).
    short AddBlock(CKvBlock* pBlock, int bKeepPos);
    // Returns the new count; -1 for an empty slot; throws quorbel::InvalidArgument for an index outside.
    short RemoveBlock(short i);
    int MoveBlock(CKvBlock* pBlock, int nStaff, POINT delta);
    void UpdateMeasXY();

    // Ossia blocks (inserted by the ossia operations).
    short GetOssiaBlockNum() const { return static_cast<short>(m_arrOssiaBlock.size()); }
    CKvBlock* GetOssiaBlock(short i) const;
    // Takes ownership; returns the new ossia block count.
    short AddOssiaBlock(CKvBlock* pBlock);
    // A new ossia block at pos for measures nFirst..nLast (0-based) of staff nStaff, showing pOssia; 1 or 0
    // (engine/editing/ossia.cpp).
    int InsertOssia(POINT pos, short nStaff, long nFirst, long nLast, CKvStaff* pOssia);
    // The first ossia block with a selected staff, else the document's current block when it is an ossia
    // block; null when none.
    CKvBlock* GetSelOssiaBlock();

    // Lookups (pt in page coordinates; blocks first, then ossia blocks).
    // The first block when one of its staff-name handles holds pt; *pIndex gets the row or -1.
    CKvBlock* GetCtrlStaffName(POINT pt, short* pIndex);
    CKvBlock* GetBlockFromPoint(POINT pt, POINT* pRel);
    CKvMeas* GetMeasFromPoint(POINT pt, POINT* pRel);
    CKvBlock* GetBlockOfMeas(CKvMeas* pMeas, short* pStaff);
    CRect MeasRectToPageRect(CKvMeas* pMeas, CRect rc);
    CKvBlock* GetCtrlPointedStaff(POINT pt, short* pStaff);
    CKvBlock* GetCtrlPointedMeas(POINT pt, short* pMeas, short* pStaff);

    // Page symbols; the page owns them.
    short AddMsg(CKvMsg* pMsg);
    short InsertMsg(short i, CKvMsg* pMsg);
    short GetMsgNum() const { return static_cast<short>(m_arrMsg.size()); }
    // Throws quorbel::InvalidArgument for an index outside.
    CKvMsg* GetMsg(short i) const;
    void RemoveMsg(short i);

    // The first page symbol of the voice (0: any) whose control point is under pt (page coordinates);
    // ptDraw is passed on to the hit test (engine/editing/hit_tests.cpp).
    CKvMsg* GetCtrlPointedMsg(POINT pt, unsigned char nVoice, POINT ptDraw);
    // Block tops from the page geometry's first length and block distance (engine/editing/extents.cpp).
    void OrderBlockSpace();
    // The page layout commands (engine/editing/parts.cpp, drag_selection.cpp): mode 0 blocks to x 1, 1 block
    // spacing, 2 row spacing, 3 even measure widths, each block snapshotted first; the open step is closed.
    void BlockCenterFit(short nMode);
    // Blocks replaced by new ones with the same system, first measure and count, in order.
    void UpdateBlockPos();
    // Every block's left indent (CKvBlock::UpdateStaffLeftIndent).
    void UpdateStaffLeftIndent(int nValue);
    // This page's blocks replaced by copies of pSource's normal blocks showing every staff of the document's
    // first system; 1, 0 without that system or when a row cannot be added.
    int CopyBlockLayoutFrom(CKvPage* pSource);

    // Pictures.
    short GetImageMsgNum(int bBack) const;
    // Null for a negative i; throws quorbel::InvalidArgument for an index beyond the list.
    CKvImageMsg* GetImageMsg(short i, int bBack) const;

    // The page record with its blocks, page symbols and pictures (engine/model/memory_records.cpp).
    // Write: 1 or 0 (a block that cannot be written fails the page). Read: 1 or 0.
    int Write(platform::ByteWriter& out);
    int Read(platform::ByteReader& in, quorbel::RecordReadContext& ctx);
    // Estimate of the object's size in memory, added to total (memory_sizes.cpp).
    void GetMemorySize(unsigned long& total);
    // The direct file record (file_records.cpp): the normal blocks only. 1, or -1. Load takes its
    // blocks' staves from pSystem (the document's first system).
    int Save(platform::ByteWriter& out);
    int Load(platform::ByteReader& in, CKvSystem* pSystem);

    // Pictures (engine/model/picture_msg.cpp). AddImageMsg takes ownership, links the picture to this
    // page and appends it to the back list (bBack) or the front list; returns its index there, -1 for null.
    short AddImageMsg(CKvImageMsg* pImage, int bBack);
    // Removes the first picture of the picture's own list that equals it (same place, size and list); the
    // picture is not freed.
    void DeleteImageMsg(CKvImageMsg* pImage);
    // Frees both picture lists.
    void deletePictures();

    // State.
    BOOL IsNoStaffPage() const { return m_arrBlock.empty() && m_arrOssiaBlock.empty(); }
    BOOL IsEmptyPage() const { return IsNoStaffPage() && m_arrMsg.empty(); }

    // Margins (differences in logical units).
    void SetTopMargin(short d);
    void SetDownMargin(short d);
    void SetLeftMargin(short d);
    void SetRightMargin(short d);
    void SetMargin(short top, short bottom, short left, short right);

    std::vector<std::unique_ptr<CKvBlock>> m_arrBlock;
    std::vector<std::unique_ptr<CKvBlock>> m_arrOssiaBlock;
    std::vector<std::unique_ptr<CKvMsg>> m_arrMsg;
    // Pictures behind and in front of the music; owned (freed with the page).
    std::vector<CKvImageMsg*> m_arrImageBack;
    std::vector<CKvImageMsg*> m_arrImageFront;
    CRect m_rcPage;            // printable area in logical units
    CRect m_rcPageSaved;       // kept by CKvDoc::BackupPoisition for FeedBackPosition; never saved
    CKvDoc* m_pDoc = nullptr;  // not owned

    // Snapshots (engine/editing/snapshot_doc.cpp) and rescaling (engine/editing/rescale.cpp) -------
    // A copy of the page with copies of its blocks and page symbols, linked to it; recorded as kind 7
    // with bRecord. 0 when recording is off.
    int ObjectBackup(int bRecord);
    void ObjectFeedback() override;
    CKvPage* GetCurBackupObj();
    // The page symbol of this page that matches pOld by place, kind, voice and style; pOld when none.
    CKvMsg* GetNewPtr(CKvMsg* pOld);
    // pOld when its page is live, else its counterpart on the live copy of the page.
    static CKvMsg* GetNewPtr2(CKvMsg* pOld);
    // The picture of this page's list that pOld is in with pOld's rectangle and picture word; pOld when none.
    CKvImageMsg* GetNewImagePtr(CKvImageMsg* pOld);
    // pOld when its page is live, else its counterpart on the live copy of the page.
    static CKvImageMsg* GetNewImagePtr2(CKvImageMsg* pOld);
    void UpdateLogicDot(POINT ptNew, POINT ptOld);
    void UpdateFontSize(int nOldSpace, int nNewSpace);
    void ChangePageInfo(POINT ptNew, POINT ptOld, int bHorizontal, int bVertical);
    // ----------------------------------------------------------------------------------------------------

private:
    CKvFileInfo* fileInfo() const;
    // Position of a new block below the last one: its top, and the last block's left edge.
    int nextBlockTop(int extra) const;
    void narrowBlocks(short d);
};
