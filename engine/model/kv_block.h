#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/backup_ptr_array.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_multi_backup.h"
#include "platform/core/rect.h"
#include "platform/core/win_types.h"

class CKvMeas;
class CKvMsg;
class CKvPage;
class CKvStaff;
class CKvSystem;
struct tagSELRECT;  // engine/editing/kv_doc.h
// Memory records
namespace platform {
class ByteReader;
class ByteWriter;
}  // namespace platform
namespace quorbel {
struct RecordReadContext;
}  // namespace quorbel

// Chord symbols of a staff row sit this far above the staff's top line (logical units).
struct tagCHORDPOS {
    std::int16_t nDistance = 0;
    CKvStaff* pStaff = nullptr;  // not owned
};

// Handle types of a block's control points.
namespace BlockCtrl {
inline constexpr std::uint16_t End = 3;        // the end of the block
inline constexpr std::uint16_t StaffRow = 6;   // a staff row
inline constexpr std::uint16_t Boundary = 11;  // an inner measure boundary
}  // namespace BlockCtrl

// One printed system on a page: a column of staff rows (the system's staves) over the measures
// m_nFirstMeas .. m_nFirstMeas + m_nMeasNum - 1. The block references staves and measures; it owns its
// geometry and handles. x is relative to the block's left edge, y to its top edge, in logical units.
// UpdateMeasXY pushes the geometry into the measures after every change.
// Not thread-safe.
class CKvBlock : public CKvMultiBackup {
public:
    CKvBlock();
    CKvBlock(const CKvBlock&) = delete;
    CKvBlock& operator=(const CKvBlock&) = delete;
    ~CKvBlock() override;

    void DeleteBackupData() override;

    // Links page and system, places the block at pos with the page's width and shows nCount measures
    // from nFirst in every staff of the system. 0 when a row cannot be added.
    int Create(CKvPage* pPage, POINT pos, CKvSystem* pSystem, LONG nFirst, short nCount);

    // The block record (engine/model/memory_records.cpp). Write: 1, 0, or -1 for a row whose staff is
    // not in its system's list. Read: 1 or 0; the staves come from ctx.docSystem.
    int Write(platform::ByteWriter& out);
    int Read(platform::ByteReader& in, quorbel::RecordReadContext& ctx);
    // Estimate of the object's size in memory, added to total (memory_sizes.cpp).
    void GetMemorySize(unsigned long& total);
    // The direct file record (file_records.cpp): 1, or -1 (a row outside the system, a short read).
    int Save(platform::ByteWriter& out);
    int Load(platform::ByteReader& in);

    // Rows.
    short GetStaffNum() const;
    // Pastes the staves of a copied system onto the block's staves from firstStaff on (engine/editing/
    // relay.cpp): -1 when firstStaff is not a staff of the block, else 1.
    short Paste(CKvSystem* source, unsigned char voice, short x, short firstStaff, short firstMeas, int cut, int beam,
                int snapshot);
    // Throws quorbel::InvalidArgument for an index outside the rows.
    CKvStaff* GetStaff(short i) const;
    // Returns the new row count; -1 on allocation failure.
    short AddStaff(CKvStaff* pStaff);
    // Returns i; -1 on allocation failure.
    short InsertStaff(short i, CKvStaff* pStaff);
    // Returns the number of rows removed.
    short DeleteStaff(short i, short n);
    // Removes the row that shows pStaff with its staff-name point and chord records; 1 when removed, 0 for a
    // staff of another system or one the block does not show (engine/editing/hidden_staves.cpp).
    short DeleteStaff(CKvStaff* pStaff);

    // Measures and layout. Each returns the new boundary count.
    short AddMeas(short n);
    short DeleteMeas(short n);
    void InitMeasPos();
    void AdjustMeasWidth();
    // Moves the left edge right by indent and spreads the measures evenly over the rest.
    void UpdateStaffLeftIndent(int indent);
    void UpdateMeasXY(int bAll, int bCrossStaff, int bBackup);
    int GetQuantStaffPos(int y) const;

    // Rows laid out again from the page geometry's staff distance (OrderSpace) or with a gap in logical
    // units (StaffSpaceOrder) (engine/editing/extents.cpp).
    void OrderSpace();
    void StaffSpaceOrder(short gap);
    // Rows laid out again with the page geometry's staff distance (engine/editing/drag_selection.cpp).
    void StaffOrder();
    // Measure widths fitted into the block: natural widths (mode 0) or equal ones. Returns the natural
    // total minus the available width; 2047 when memory is short (engine/editing/spacing.cpp).
    short SetGoodMeasWidth(int nMode, int nUnused);
    // Measure k of the block gets width w; the later boundaries move with it.
    void SetMeasWidth(short k, short w);

    // Staff names (staff_name_points.cpp): both lists brought up to the rows (a named row keeps a set
    // entry, an unnamed one gets null); all entries freed; the handles rebuilt from the positions; the row
    // whose handle holds pt (relative to the page's drawing origin as the renderer stores it), -1 when none.
    void SetStaffNamePoint();
    void RemoveStaffNamePoint();
    void MakeStaffNameRect();
    short GetStaffNameIndex(POINT pt) const;
    // Moves the left edge to nLeft and spreads the measures over the new width; an old indent is dropped.
    void ShiftToRight(int nLeft);

    // Moves; each marks the document modified. 0 when refused.
    int SetMeasPos(short j, POINT pt, int nUnused);
    int SetStaffPos(short r, POINT pt, int bBackup);
    int SetStaffPosByDelta(short r, int dy, int bBackup);

    // Copies what a page-rectangle record covers in this block into new measures of pTarget's staves
    // (engine/editing/copy_paste.cpp). 1; -1 for a type-3 record of another block or when memory ran out.
    short CopyToSystem(CKvSystem* pTarget, tagSELRECT* pRecord, unsigned char nVoice, int nUnused);

    // Hit tests. GetMeasFromPoint and GetNearMeasFromPoint take pt relative to the page; the handle tests
    // take it relative to the block.
    CKvMeas* GetMeasFromPoint(POINT pt, POINT* pRel, int* pRow, int* pCol);
    CKvMeas* GetNearMeasFromPoint(POINT pt, POINT* pRel, int* pRow, short* pCol);
    short GetCtrlPointedStaff(POINT pt) const;
    short GetCtrlPointedMeas(POINT pt, short* pRow) const;
    BOOL IsStaffSelected(CKvStaff* pStaff, const RECT* rc);
    // Whether a selection record of the block's page selects pStaff's row (null: any row); whether the
    // selection touches the block while it hides staves; the staff whose handle holds pt (block
    // coordinates); the first selected staff (engine/editing/hidden_staves.cpp).
    BOOL IsStaffSelected(CKvStaff* pStaff);
    BOOL IsStaffVisible();
    CKvStaff* GetSelStaff(POINT pt);
    CKvStaff* GetSelStaff();

    // Ossia blocks (engine/editing/ossia.cpp): a block of type 2 at pos showing pOssia, sized from measures
    // nFirst..nLast of system staff nStaff (squeezed into the page's width); 1 or 0. The measure operations
    // return the new boundary count.
    int Create(CKvPage* pPage, POINT pos, short nStaff, long nFirst, long nLast, CKvStaff* pOssia);
    short AddMeasInOssia(short nPos, std::uint32_t dwOptions, short n, short nWidth);
    short DeleteMeasInOssia(short nPos, short n);

    // The row that shows pStaff; -1 when none (engine/editing/doc_counts.cpp).
    short GetStaffIndex(const CKvStaff* pStaff) const;
    short GetOssiaStaffIndex(const CKvStaff* pStaff) const { return GetStaffIndex(pStaff); }

    // Chord-symbol distance of the row that shows pStaff; -1 when it has no record.
    int GetChordDistance(const CKvStaff* pStaff) const;

    // Geometry helpers used by the page and the document.
    int lineSpace() const;                   // the document's line spacing
    int staffDistance() const;               // the page geometry's staff distance, in line spaces
    int rowY(int r) const { return m_arrStaffY[static_cast<std::size_t>(r)]; }
    int lastRowY() const { return m_arrStaffY.empty() ? 0 : m_arrStaffY.back(); }
    int measCount() const { return m_nMeasNum; }
    bool isOssia() const { return m_nBlockType == kOssiaBlock; }
    // Moves every row from r on by dy and the block's bottom with them.
    void shiftRows(int r, int dy);

    static constexpr int kNormalBlock = 1;
    static constexpr int kOssiaBlock = 2;

    std::vector<std::unique_ptr<CPoint>> m_arrStaffNamePt;
    std::vector<std::unique_ptr<CKvCtrlPoint>> m_arrStaffNameCtrl;
    CKvPage* m_pPage = nullptr;      // not owned
    CKvSystem* m_pSystem = nullptr;  // not owned
    std::uint16_t m_nFirstMeas = 0;
    std::int16_t m_nMeasNum = 0;
    std::uint16_t m_nMeasCapacity = 0;  // measures per block this block was made for
    std::uint16_t m_nIndent = 0;        // left indent of the first measure
    // The rows; the array is owned (swapped by the undo history through m_ppOwner), the staves are the
    // system's.
    CBackupPtrArray<CKvStaff>* m_pStaffArray = nullptr;
    std::vector<std::unique_ptr<CKvCtrlPoint>> m_arrStaffCtrl;  // one per row, rebuilt by UpdateMeasXY
    std::vector<std::unique_ptr<CKvCtrlPoint>> m_arrMeasCtrl;   // inner boundaries and the end
    std::vector<std::unique_ptr<tagCHORDPOS>> m_arrChordPos;    // one per row
    CRect m_rcBlock;                         // relative to the page's top-left corner
    std::vector<std::uint16_t> m_arrMeasX;   // boundaries x[0..n]; x[n] is the block's width
    std::vector<std::uint16_t> m_arrKeyWidth;  // kept by the renderer
    std::vector<std::uint16_t> m_arrStaffY;  // bottom-line y of each row
    int m_nBlockType = kNormalBlock;
    // Geometry kept by CKvDoc::BackupPoisition for FeedBackPosition; never saved.
    struct SavedLayout {
        CRect rect;
        std::vector<std::uint16_t> measX;
    };
    SavedLayout m_savedLayout;

    // Snapshots (engine/editing/snapshot_doc.cpp) and rescaling (engine/editing/rescale.cpp) -------
    // A copy of the block's geometry linked to it; recorded as kind 6 with bRecord. 0 when recording is
    // off or free memory is short.
    int ObjectBackup(int bRecord);
    void ObjectFeedback() override;
    void UpdateLogicDot(POINT ptNew, POINT ptOld);
    void UpdateFontSize(int nOldSpace, int nNewSpace);
    void ChangePageInfo(POINT ptNew, POINT ptOld, int bHorizontal, int bVertical);
    // ----------------------------------------------------------------------------------------------------

private:
    // The even layout shared by AddMeas, DeleteMeas and AdjustMeasWidth: b is the room left of the
    // measures, fixedHeader the header width to use (-1: the first shown measure's).
    void layoutEven(int b, int fixedHeader);
    CKvMeas* shownMeas(int row, int col) const;
    int firstBoundary() const;
    int staffLines(int row) const;
    // Later blocks of the same page (not for an ossia block) move down by dy.
    void shiftLaterBlocks(int dy);
    void markChanged() const;
};

namespace quorbel {
// Moves a symbol right by dx: beam groups and chords with their members, beam groups and tremolos with
// their second x (CKvMsg::OffsetX).
void offsetMsgX(CKvMsg& msg, short dx);
}  // namespace quorbel
