#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/model/kv_ctrl_point.h"
#include "platform/core/rect.h"

class CKvMsg;
class CKvPage;
class CKvSystem;
// Memory records
namespace platform {
class ByteReader;
class ByteWriter;
}  // namespace platform
namespace quorbel {
struct RecordReadContext;
}  // namespace quorbel

// A handle by which a container names a symbol: the symbol's id in the owning system's message map and
// whether this container owns it. Stored as 8 bytes: id, flag, three filler bytes.
struct tagKvHANDLE {
    std::uint32_t id = 0;
    std::uint8_t flag = 0;  // 1: owned by this container; 0: a reference to a symbol owned elsewhere
};
inline constexpr std::size_t kKvHandleRecordBytes = 8;

// Object kinds of the score tree (m_nObjType).
namespace ObjType {
inline constexpr std::uint8_t Symbol = 1;     // also the system object's kind
inline constexpr std::uint8_t Measure = 2;
inline constexpr std::uint8_t Staff = 3;
inline constexpr std::uint8_t OssiaStaff = 4;
inline constexpr std::uint8_t PageSymbolParent = 7;  // parent kind of a symbol that hangs on a page
}  // namespace ObjType

// Base of the system, the staves, the ossia staves, the measures and every score symbol.
//
// Symbols are never held by pointer: a container keeps tagKvHANDLE entries whose ids resolve through the
// owning system's message map each time they are read. A handle whose id no longer resolves is dropped on
// the spot by GetMsg, so walkers of the list step back one index whenever they get null.
//
// Ownership: the object owns its head bytes, its control points and its handles. The symbols live in the
// system's message map, which deletes them; an owning handle (flag 1) makes this container responsible for
// sending its symbol there (RemoveAllMsg) or to the document's deleted-symbol list (RemoveMsgAt).
// Not thread-safe: the engine runs one operation at a time.
class CKvObject {
public:
    CKvObject();
    CKvObject(const CKvObject&) = delete;
    virtual ~CKvObject();

    // Copies kind, value word, link id, head (a new copy), system, parent, parent kind, control-point index
    // and count, the page link; the source's control points replace this object's when it has any. The
    // handle list and the id are not copied.
    CKvObject& operator=(const CKvObject& src);
    // The shallow copy of the structure editing: the same as operator= (engine/editing/copy_paste.cpp).
    void Copy(const CKvObject& src);

    // Kind and lifetime.
    virtual void Initialize(CKvSystem* pSystem, short nType);
    void SetObjectType(short nType);

    // Handles and symbols.
    // Adds pMsg under this object and keeps the list sorted (x ascending, then y descending). Returns 1,
    // -1 without a system, 0 when the handle cannot be allocated (after the out-of-memory report).
    virtual int AddMsg(CKvMsg* pMsg, std::uint8_t bOwner, int bParentIsThis);
    // Inserts a handle at nIndex (clamped to the list) without sorting; returns nIndex, -1 on allocation
    // failure.
    short InsertMsg(short nIndex, CKvMsg* pMsg, std::uint8_t bOwner, int bParentIsThis);
    // Appends a reference handle without registering or sorting; returns the new count (0 on failure).
    int TemporaryMsg(CKvMsg* pMsg);
    short GetMsgNum() const { return static_cast<short>(m_arrHandle.size()); }
    // The symbol of handle nIndex; null for an index outside the list, and null (the handle dropped) when
    // its id no longer resolves.
    CKvMsg* GetMsg(short nIndex);
    // Removes handle nIndex; an owned symbol goes to the document's deleted-symbol list. An index at or
    // beyond the end does nothing; a negative index throws quorbel::InvalidArgument.
    void RemoveMsgAt(short nIndex);
    // Deletes every owned symbol through the map, frees all handles and control points.
    void RemoveAllMsg();

    // Head bytes. SetHead keeps a copy; a size below 1 empties the head. Returns nSize (0 when the copy
    // cannot be made). GetHead stores the buffer (null when empty) and returns the length.
    short SetHead(short nSize, const std::uint8_t* pData);
    short GetHead(std::uint8_t** ppData);
    std::span<const std::uint8_t> head() const { return head_; }
    std::span<std::uint8_t> head() { return head_; }
    std::uint16_t headSize() const { return static_cast<std::uint16_t>(head_.size()); }

    // Vertical scaling to the staff size.
    short ConvertYbyZoom(short y) const;
    short InvertYbyZoom(short y) const;
    void ConvertRectByZoom(const CRect& in, CRect& out, short nCtrlIndex) const;
    // The note or rest (this or a sub-symbol, depth first) whose position lies in rc (grown by the
    // pick margins); only for symbols under a measure.
    CKvMsg* GetPointedNoteMsg(RECT rc);

    // Control-point hit tests (engine/editing/hit_tests.cpp). ptObject is the pointer relative to the
    // symbol's anchor, ptDraw the same pointer in the coordinates the renderer draws the page in. headOnly
    // restricts a note to its head; ends selects the end points (non-zero) or the curve points of ties and
    // slurs. A hit stores the grabbed point's index in m_nCtrlIndex.
    int GetCtrlPoint(POINT ptObject, POINT ptDraw, int headOnly, int ends);
    // This symbol or the direct sub-symbol whose control point is under the pointer; null when none (and
    // for beam groups and chords, which GetCtrlPointedChordBeamMsg tests).
    CKvMsg* GetCtrlPointedMsg(POINT ptObject, int headOnly, POINT ptDraw, int ends);
    // A beam group or chord, or the member whose control point is under pt (relative to the measure).
    CKvMsg* GetCtrlPointedChordBeamMsg(POINT pt, POINT ptDraw, int headOnly);

    // The page word, split: a typed page link plus a marker flag.
    // Document-level symbols carry the marker; containers use it as a scratch marker that AddMsg clears.
    bool HasPageWord() const { return m_pPage != nullptr || pageMark_; }
    bool pageMark() const { return pageMark_; }
    void SetPageMark(bool on) { pageMark_ = on; }
    void ClearPageWord() { m_pPage = nullptr; pageMark_ = false; }

    // Memory records (engine/model/memory_records.cpp): the object part with its handles and the
    // records of the symbols it owns. 1, or 0 (see memory_records.h).
    int Write(platform::ByteWriter& out);
    int Read(platform::ByteReader& in, quorbel::RecordReadContext& ctx);
    // Direct file records and buffer copies (engine/model/file_records.cpp): flat records, no symbol
    // records after owning handles. A non-negative count on success, -1 on failure.
    int Save(platform::ByteWriter& out);
    int Load(platform::ByteReader& in);
    int CopyToBuff(platform::ByteWriter& out);

    std::uint8_t m_nObjType = ObjType::Symbol;  // 1 symbol, 2 measure, 3 staff, 4 ossia staff
    std::uint8_t m_nParentType = 0;             // kind of the parent; 7 = hangs on a page
    std::int8_t m_nCtrlIndex = -1;              // control point found by the last successful hit test
    std::uint8_t m_nCtrlNum = 0;                // number of control points the symbol's kind uses
    CKvObject* m_pParent = nullptr;             // not owned
    CKvSystem* m_pSystem = nullptr;             // not owned; its map resolves the ids
    CKvPage* m_pPage = nullptr;                 // page of a symbol that hangs on a page; not owned
    std::uint32_t m_dwMsgID = 0;                // id in the map, 0 = not registered; measures: ending end offset
    std::uint32_t m_dwLinkID = 0;               // link word, by kind
    std::uint16_t m_wValue = 0;                 // value word, by kind (staff: size percent)

    std::vector<tagKvHANDLE> m_arrHandle;
    std::vector<std::unique_ptr<CKvCtrlPoint>> m_arrCtrlPoint;

protected:
    // The scale percent of the staff this object is drawn on, or 0 when there is none.
    int staffScale() const;
    // Sorts the handles (x ascending, then y descending; unresolved handles equal), keeping equal
    // items in their order.
    void sortHandles();

private:
    std::vector<std::uint8_t> head_;
    bool pageMark_ = false;
};
