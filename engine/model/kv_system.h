#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/model/backup_ptr_array.h"
#include "engine/model/kv_object.h"
#include "platform/core/win_types.h"

class CKvDoc;
class CKvMeas;
class CKvMsg;
class CKvStaff;
// Memory records
namespace platform {
class ByteReader;
class ByteWriter;
}  // namespace platform
namespace quorbel {
struct RecordReadContext;
class StreamIdNumbering;
}  // namespace quorbel

// Staff type codes of the staff operations.
namespace StaffCode {
inline constexpr short BracePair = 1001;   // two staves joined by a brace (clefs 1 and 2)
inline constexpr short Ordinary = 1002;
inline constexpr short DrumOwnClef = 1003;
inline constexpr short Drum = 1004;
inline constexpr short Drum3 = 1005;
inline constexpr short OwnLines = 1006;    // clef 9 with its own line count
inline constexpr short Clef10 = 1007;
}  // namespace StaffCode

namespace quorbel {
// The key a note on a clef-10 staff is re-derived from: its MIDI key lowered by the tonic offset of the key
// signature (keyType 1 sharps, 2 flats; keyCount 0..7), then corrected by its accidental; 8-bit arithmetic.
std::uint8_t clef10BaseKey(std::uint8_t key, std::uint8_t keyType, std::uint8_t keyCount, std::uint8_t accidental);
}  // namespace quorbel

// The root of a document's score content: owns the staves, the ossia staves and the message map, the
// table that owns every score symbol and gives each its id. Ids are slot indices; slot 0 is reserved and
// stays null; a new registration always takes a new slot at the end, so ids are never reused while the
// map lives. Not thread-safe.
class CKvSystem : public CKvObject {
public:
    CKvSystem();
    ~CKvSystem() override;

    // Creation.
    int Create(short nStaff, LONG nMeas, std::uint8_t nClef, short nNum, short nDen);

    // Staves and measures.
    short GetStaffNum() const;
    CKvStaff* GetStaff(short i) const;
    short GetOssiaStaffNum() const;
    CKvStaff* GetOssiaStaff(short i) const;
    LONG GetMeasNum() const;
    CKvMeas* GetMeas(short nStaff, short nMeas) const;
    BOOL IsEmptySystem() const;
    LONG AddMeas(LONG n);
    LONG InsertMeas(LONG nAt, LONG n);
    LONG RemoveMeas(LONG nAt, LONG n);
    // 1 when no staff has a note in measure nMeas (also without staves); engine/editing/rest_compress.cpp.
    int IsRestMeas(LONG nMeas);
    short AddStaff(short nCount, short nType);
    short InsertStaff(short nAt, short nCount, short nType, int nLines, int nSize);
    short RemoveStaff(short nAt, short nCount);
    short AddOssiaStaff(short nCount, short nType);
    short InsertOssiaStaff(short nAt, short nCount, short nType, int nLines, int nSize);
    short InsertOssiaStaff(CKvStaff* pRef, short nAt, short nCount, short nType, int nLines, int nSize);
    short RemoveOssiaStaff(short nAt, short nCount);
    // A new ossia staff whose measures copy measures nFirst..nLast (0-based) of a staff; null for a range
    // outside the staff or after the out-of-memory report (engine/editing/ossia.cpp).
    CKvStaff* InsertOssia(short nStaff, long nFirst, long nLast, std::uint8_t nAttr, std::uint32_t dwUnused);
    CKvStaff* InsertOssia(CKvStaff* pStaff, long nFirst, long nLast, std::uint8_t nAttr, std::uint32_t dwUnused);
    // Every symbol of every staff and ossia staff checked (CKvMsg::TestMsgStruct).
    void TestSystemStruct();

    // Message map.
    // Registers pMsg and returns its id: a new slot when it has no id or its id names a slot that holds
    // something else (or lies beyond the map); its own slot when it already sits there.
    std::uint32_t AddMsgToMap(CKvMsg* pMsg);
    // Places pMsg at nID (readers, import); a symbol already there is deleted. Returns nID.
    std::uint32_t AddMsgToMap(std::uint32_t nID, CKvMsg* pMsg, int bMakeCtrl);
    // Null for an id beyond the map; a slot whose symbol fails IsValidMsg is cleared.
    CKvMsg* GetMsgFromMap(std::uint32_t nID);
    void RemoveMsgFromMap(std::uint32_t nID);
    void RemoveMsgAll();
    std::uint32_t GetMapSize() const { return static_cast<std::uint32_t>(m_arrMsgMap.size()); }

    // Horizontal spacing (engine/editing/spacing.cpp).
    // Note kind 0..8 of a duration in ticks (0 double whole .. 8 128th; shorter and negative as 0).
    int GetNoteKind(int nDuration) const;
    // The natural and the proportional width of measure column nMeas in logical units; 0 for an index
    // outside the system (and, proportional, for a column without notes).
    short GetGoodMeasWidthInNatural(int nMeas, int bAllStaves);
    short GetGoodMeasWidthInMath(int nMeas, int bAllStaves);

    // Delete lists (kept by the document).
    void AddDeleteMsg(std::uint32_t nID);
    void AddDeleteMeas(CKvMeas* pMeas);

    // Maintenance.
    void UpdateOtherMsgPos(CKvStaff* pStaff);
    void UpdateMidiKey(CKvStaff* pStaff);
    // Merges pOther at the end of this system; pFontMap holds nFontMap (old, new) font-number pairs.
    int Import(CKvSystem* pOther, const std::uint8_t* pFontMap, std::uint8_t nFontMap);

    // Copy and paste (engine/editing/meas_paste.cpp, system_construct.cpp) -------------------------------
    // Ticks per quarter and the object part.
    void Copy(const CKvSystem& src);
    // Reads the staff part of a clipboard buffer (cut to its length word: "STAF" at offset 4, then a system
    // record) into this empty system and repairs its ties and slurs; nPos is set past what was read. 1 (also
    // when there is no "STAF": nPos then moves by 4), -1 when the record cannot be read (the caller discards
    // this system). nKeyBase is not used.
    short Construct(std::span<const std::uint8_t> buffer, unsigned long& nPos, unsigned long nKeyBase);
    // -----------------------------------------------------------------------------------------------------

    // Object keys and the system record (engine/model/memory_records.cpp) ------------------------------
    // The id a stored id has in this system; 0 when none and bCreate is 0, else a fresh empty map slot.
    std::uint32_t GetKey(std::uint32_t nStoredID, int bCreate);
    void ReleaseKey();
    void TestTieSlur();
    // Object part, header, staves, ossia staves. 1, or 0.
    int Write(platform::ByteWriter& out);
    // A non-zero nTicksPerQuarter replaces the stored ticks per quarter. 1, or 0.
    int Read(platform::ByteReader& in, quorbel::RecordReadContext& ctx, std::uint32_t nTicksPerQuarter);
    // Estimate of the object's size in memory, added to total (memory_sizes.cpp).
    void GetMemorySize(unsigned long& total);
    // Direct file records and buffer copies (engine/model/file_records.cpp): (file: a symbol count
    // first) every map symbol, object part, 8 bytes, staves; ossia staves are not written. A non-negative count on success, -1 on failure.
    int Save(platform::ByteWriter& out);
    int Load(platform::ByteReader& in);
    int CopyToBuff(platform::ByteWriter& out);
    // -----------------------------------------------------------------------------------------------------

    // Staves: owned by the system (the arrays never own their elements).
    CBackupPtrArray<CKvStaff>* m_pStaffArray = nullptr;
    CBackupPtrArray<CKvStaff>* m_pOssiaArray = nullptr;
    std::vector<std::uint32_t> m_arrKey1;
    std::vector<std::uint32_t> m_arrKey2;
    std::vector<std::uint32_t> m_arrKey3;
    std::unordered_map<std::uint32_t, std::uint32_t> keyIndex_;  // M_arrKey2 -> m_arrKey3, for lookups
    CKvDoc* m_pDoc = nullptr;        // not owned
    std::uint32_t m_nTimeBase = 240;  // ticks per quarter note
    // Set while the document stream writes this system (quorbel::writeSystemInStreamOrder): the records
    // write their ids through it.
    quorbel::StreamIdNumbering* streamIds_ = nullptr;

    // The undo history of the owning document (engine/editing/undo_history.cpp). Backup sets the
    // document's first undo-direction word and records a snapshot; 0 without a document or recording.
    int Backup(short nKind, CKvMultiBackup* pObj);
    int AddObj2BackupArray(short nKind, void* pObj, int bAdded);

private:
    friend class CKvMsg;
    // Slot i holds the symbol with id i, or null. The map owns the symbols it holds.
    std::vector<CKvMsg*> m_arrMsgMap;

    void placeInSlot(std::uint32_t slot, CKvMsg* pMsg);
    std::uint32_t appendSlot(CKvMsg* pMsg);
    void releaseSlot(CKvMsg* pMsg);
    short addStaves(CBackupPtrArray<CKvStaff>& list, std::uint8_t kind, short nCount, short nType);
    short insertStaves(CBackupPtrArray<CKvStaff>& list, std::uint8_t kind, CKvStaff* ref, short nAt, short nCount,
                       short nType, int nLines, int nSize, bool clearCrossStaff);
    short removeStaves(CBackupPtrArray<CKvStaff>& list, short nAt, short nCount);
    // The symbol half of Import: moves pOther's map here at (old id + N); returns N.
    std::uint32_t importSymbols(CKvSystem* pOther, const std::uint8_t* pFontMap, std::uint8_t nFontMap);
};
