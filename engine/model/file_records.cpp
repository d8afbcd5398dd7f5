// Direct file records and buffer copies of the score tree: the older flat forms that the engine exports
// beside its memory records. A symbol record carries no child records; the system writes every symbol of its
// message map one after the other. Undefined bytes are written as 0 and never read.
//
// The object reader reads as many handle records as the header counts; an object with more than 255 handles
// is refused (-1) rather than stored with the low byte of its count, which would misalign every record after
// it; the buffer copies append to a growing ByteWriter, so no copy writes past its room.
#include <algorithm>
#include <memory>
#include <new>

#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/memory_records.h"
#include "platform/core/byte_stream.h"

namespace {

using platform::ByteReader;
using platform::ByteWriter;

// Turns score objects into flat records and back. Symbol, measure, staff and system records begin
// with the same header, head bytes and handles, which writeFlatObject and readFlatObject handle;
// the other functions add the fixed body and the children, so a system writes its symbols, then
// itself, then its staves with their measures. Form selects one of two nearly equal layouts, and
// the Load methods read the File one. Blocks name staves by their position in a system, so the
// system must be loaded before its pages. A failure gives -1 and leaves in place what was already
// written or attached.
enum class Form { File, Buffer };

constexpr int kFail = -1;
// readFlatObject passes the head size on as a short, where anything above 32767 would turn
// negative; writing refuses such a head too.
constexpr std::size_t kMaxHead = 0x7FFF;
constexpr std::uint8_t kMeasMarker = 64;
constexpr std::uint16_t kStaffConstEight = 8, kStaffConstFour = 4;
// The least a record can take: no head, no handles, no children. The Load methods divide the bytes
// left by these sizes, so a damaged count is refused before its loop allocates anything.
constexpr std::size_t kMinFileMsgBytes = kObjectPartBytes + kMsgBodyBytes;
constexpr std::size_t kMinFileMeasBytes = kObjectPartBytes + kMeasRecordBytes;
constexpr std::size_t kMinFileStaffBytes = kObjectPartBytes + kStaffRecordBytes;
// One byte of staff index and a 16-bit y for each row of a block.
constexpr std::size_t kBlockRowBytes = 3;

// Header, head bytes and handle records. Returns 12 + h, or -1.
int writeFlatObject(CKvObject& object, ByteWriter& out, std::uint32_t word8) {
    // The handles are gathered before any output because their count stands at the front of the
    // record. When the count or the head is refused, this call has written nothing.
    std::vector<tagKvHANDLE> live;
    for (short i = 0; i < object.GetMsgNum(); ++i) {
        // The same index is tried again after a null result, so the loop relies on GetMsg having
        // dropped the dead handle and moved the next one into its slot; otherwise it would not
        // end.
        if (!object.GetMsg(i)) {
            --i;
            continue;
        }
        live.push_back(object.m_arrHandle[static_cast<std::size_t>(i)]);
    }
    if (live.size() > kMaxRecordHandles || object.headSize() > kMaxHead) return kFail;
    const std::uint16_t h = object.headSize();
    out.u8(static_cast<std::uint8_t>(live.size()));
    out.u8(0);
    out.u16(object.m_wValue);
    out.u16(h);
    // Where the handles begin, counted from the start of the record: a 20-byte head gives 32. The
    // reader skips this field and relies on h alone.
    out.u16(static_cast<std::uint16_t>(h + kObjectPartBytes));
    out.u32(word8);
    out.bytes(object.head());
    for (const tagKvHANDLE& handle : live) {
        out.u32(handle.id);
        out.u8(handle.flag);
        out.zeros(3);
    }
    // Handle bytes are not in the result. With a 4-byte head and two handles, 32 bytes go out and
    // 16 is returned, so use it as a sign of success and not to advance a position.
    return static_cast<int>(kObjectPartBytes + h);
}

// Appends the handles, so the object should hold none beforehand. Returns 12 + h, -1 for damaged
// input, or 0 when memory runs out; callers that test n <= 0 catch both failures. The value, link
// and head are already replaced when a bad handle count is refused.
int readFlatObject(CKvObject& object, ByteReader& in) {
    const std::uint8_t count = in.u8();
    in.skip(1);
    const std::uint16_t value = in.u16();
    const std::uint16_t h = in.u16();
    in.skip(2);
    const std::uint32_t link = in.u32();
    // The head size has to be checked before view is asked for that many bytes.
    if (in.failed() || h > kMaxHead || h > in.remaining()) {
        in.fail();
        return kFail;
    }
    object.m_wValue = value;
    object.m_dwLinkID = link;
    const auto head = in.view(h);
    object.SetHead(static_cast<short>(head.size()), head.data());
    // A handle record is 8 bytes, so 20 bytes left admit two handles and a count of 3 is refused
    // before the first is read.
    if (count > in.remaining() / kKvHandleRecordBytes) {
        in.fail();
        return kFail;
    }
    try {
        for (std::uint8_t i = 0; i < count; ++i) {
            tagKvHANDLE handle;
            handle.id = in.u32();
            handle.flag = in.u8();
            in.skip(3);
            object.m_arrHandle.push_back(handle);
        }
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    return in.failed() ? kFail : static_cast<int>(kObjectPartBytes + h);
}

// Both forms have the same length; Buffer only puts zeros for the second reserved byte, the
// display flags and the key fields. The order and widths must stay in step with CKvMeas::Load,
// which finds its fields by skipping fixed numbers of bytes.
int writeMeasure(CKvMeas& meas, ByteWriter& out, Form form) {
    if (writeFlatObject(meas, out, meas.m_dwLinkID) < 0) return kFail;
    const bool file = form == Form::File;
    out.u8(meas.m_byTimeDisplay);
    out.zeros(18);  // 1 is zero in the file form and undefined in the buffer form
    out.bytes(meas.m_szBeatsText, sizeof meas.m_szBeatsText);
    out.bytes(meas.m_szUnitText, sizeof meas.m_szUnitText);
    out.zeros(16);  // the ending text is undefined
    out.u8(kMeasMarker);
    out.u8(meas.m_byLeftBar);
    out.u8(meas.m_byRightBar);
    out.u8(meas.m_byClef);
    out.u8(0);
    out.u8(file ? meas.m_byReserved2 : 0);
    out.u8(file ? meas.m_byDisplayFlags : 0);
    out.zeros(8);  // the ending fields and reserved words 4 to 6 are undefined
    out.i16(meas.m_nTempo);
    out.u16(0);
    out.i16(meas.m_nBeats);
    out.i16(meas.m_nBeatUnit);
    // The key fields take 16 bits here, and Load narrows them back to one byte each.
    out.u16(file ? meas.m_byKeyType : 0);
    out.u16(file ? meas.m_byKeyCount : 0);
    out.u16(0);
    return static_cast<int>(kObjectPartBytes + meas.headSize() + kMeasRecordBytes);
}

// The measures follow the fixed staff body directly, in list order, and their bytes are not part
// of the result. If one fails, the output keeps everything written before it.
int writeStaff(CKvStaff& staff, ByteWriter& out, Form form) {
    if (writeFlatObject(staff, out, staff.m_dwLinkID) < 0) return kFail;
    out.bytes(staff.m_szName, sizeof staff.m_szName);
    out.u8(staff.m_byClef);
    out.u8(staff.m_byStaffType);
    out.u8(staff.m_byLines);
    out.zeros(45);  // the MIDI arrays, visibility and joins are undefined (43-50 zero in both forms)
    out.u16(kStaffConstEight);
    out.zeros(4);
    out.bytes(staff.m_abyPan, sizeof staff.m_abyPan);
    out.zeros(8);
    out.u16(kStaffConstFour);
    out.u16(kStaffConstFour);
    out.zeros(2);
    out.u32(static_cast<std::uint32_t>(staff.m_arrMeas.size()));
    for (auto& meas : staff.m_arrMeas)
        if (writeMeasure(*meas, out, form) < 0) return kFail;
    return static_cast<int>(kObjectPartBytes + staff.headSize() + kStaffRecordBytes);
}

// The order is fixed: symbols, the system's own object, then staves, as CKvSystem::Load expects.
// The result is a constant, whatever the number of symbols and staves.
int writeSystem(CKvSystem& system, ByteWriter& out, Form form) {
    // Empty map slots are left out first, so that the count written ahead of the symbols matches
    // the records that follow. Ids start at 1, and Load refuses 0.
    std::vector<CKvMsg*> symbols;
    for (std::uint32_t id = 1; id < system.GetMapSize(); ++id)
        if (CKvMsg* msg = system.GetMsgFromMap(id)) symbols.push_back(msg);
    // The Buffer form has no symbol count, so CKvSystem::Load cannot read it.
    if (form == Form::File) out.u32(static_cast<std::uint32_t>(symbols.size()));
    for (CKvMsg* msg : symbols)
        if (msg->SaveMsg(out) < 0) return kFail;
    if (writeFlatObject(system, out, system.m_dwLinkID) < 0) return kFail;
    out.u16(static_cast<std::uint16_t>(system.GetStaffNum()));
    out.zeros(2);
    out.u32(system.m_nTimeBase);
    for (short i = 0; i < system.GetStaffNum(); ++i)
        if (writeStaff(*system.GetStaff(i), out, form) < 0) return kFail;
    return static_cast<int>(kSystemHeaderBytes);
}

}  // namespace

// ---- object and symbol -------------------------------------------------------------------------------------

int CKvObject::Save(ByteWriter& out) { return writeFlatObject(*this, out, m_dwLinkID); }
int CKvObject::Load(ByteReader& in) { return readFlatObject(*this, in); }
int CKvObject::CopyToBuff(ByteWriter& out) { return writeFlatObject(*this, out, m_dwLinkID); }

// Objects of a type other than Symbol go to the mask functions, which refuse with -1. CopyToBuff
// makes no such choice and writes the symbol form.
int CKvMsg::Save(ByteWriter& out) { return m_nObjType == ObjType::Symbol ? SaveMsg(out) : SaveMask(out); }
int CKvMsg::Load(ByteReader& in) { return m_nObjType == ObjType::Symbol ? LoadMsg(in) : LoadMask(in); }
int CKvMsg::CopyToBuff(ByteWriter& out) { return SaveMsg(out); }
int CKvMsg::SaveMask(ByteWriter&) { return kFail; }
int CKvMsg::LoadMask(ByteReader&) { return kFail; }

int CKvMsg::SaveMsg(ByteWriter& out) {
    const int n = writeFlatObject(*this, out, m_dwLinkID);
    if (n < 0) return kFail;
    WriteBody(out, MsgBodyForm::Reduced);
    return static_cast<int>(n + kMsgBodyBytes);
}

// The body is read only after the object part succeeded, and a 0 for lack of memory becomes -1
// here, so CKvSystem::Load needs to test only for a negative result.
int CKvMsg::LoadMsg(ByteReader& in) {
    const int n = readFlatObject(*this, in);
    if (n <= 0 || !ReadBody(in, MsgBodyForm::Reduced)) return kFail;
    return static_cast<int>(n + kMsgBodyBytes);
}

// ---- measure and staff -----------------------------------------------------------------------------------

int CKvMeas::Save(ByteWriter& out) { return writeMeasure(*this, out, Form::File); }
int CKvMeas::CopyToBuff(ByteWriter& out) { return writeMeasure(*this, out, Form::Buffer); }

int CKvMeas::Load(ByteReader& in) {
    const int n = readFlatObject(*this, in);
    if (n <= 0) return kFail;
    m_byTimeDisplay = in.u8();
    in.skip(18);
    in.bytes(m_szBeatsText, sizeof m_szBeatsText);
    in.bytes(m_szUnitText, sizeof m_szUnitText);
    // Passes over the 16 bytes of ending text and the marker byte, whose value is not checked.
    in.skip(17);
    m_byLeftBar = in.u8();
    m_byRightBar = in.u8();
    m_byClef = in.u8();
    in.skip(1);
    m_byReserved2 = in.u8();
    m_byDisplayFlags = in.u8();
    in.skip(8);
    m_nTempo = in.i16();
    in.skip(2);
    m_nBeats = in.i16();
    m_nBeatUnit = in.i16();
    m_byKeyType = static_cast<std::uint8_t>(in.u16());
    m_byKeyCount = static_cast<std::uint8_t>(in.u16());
    in.skip(2);
    return in.failed() ? kFail : static_cast<int>(n + kMeasRecordBytes);
}

int CKvStaff::Save(ByteWriter& out) { return writeStaff(*this, out, Form::File); }
int CKvStaff::CopyToBuff(ByteWriter& out) { return writeStaff(*this, out, Form::Buffer); }

// Reads the staff body and then its measures, which are appended to m_arrMeas. Measures loaded
// before a failure stay on the staff.
int CKvStaff::Load(ByteReader& in) {
    const int n = readFlatObject(*this, in);
    if (n <= 0) return kFail;
    in.bytes(m_szName, sizeof m_szName);
    // A name that fills the whole field arrives without a terminator, and it is used as a C string
    // below.
    m_szName[sizeof m_szName - 1] = '\0';
    m_byClef = in.u8();
    m_byStaffType = in.u8();
    m_byLines = in.u8();
    // Everything writeStaff puts between the line count and the measure count: 65 bytes of
    // constants and zeros plus the pan array, which must therefore take 8. A change to either side
    // has to be made in both.
    in.skip(73);
    const std::uint32_t count = in.u32();
    if (in.failed() || count > in.remaining() / kMinFileMeasBytes) {
        in.fail();
        return kFail;
    }
    if (!staffNameMsg()) SetStaffNameToMsg(m_szName, "", "", "", 0, 0);
    try {
        for (std::uint32_t i = 0; i < count; ++i) {
            // The unique_ptr keeps the measure until it has loaded completely, so a damaged one is
            // freed and never joins the list.
            auto meas = std::make_unique<CKvMeas>();
            meas->Initialize(m_pSystem, ObjType::Measure);
            if (meas->Load(in) < 0) return kFail;
            meas->m_pParent = this;
            meas->m_nParentType = m_nObjType;
            m_arrMeas.push_back(std::move(meas));
        }
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    return static_cast<int>(n + kStaffRecordBytes);
}

// ---- system ------------------------------------------------------------------------------------------------

int CKvSystem::Save(ByteWriter& out) { return writeSystem(*this, out, Form::File); }
int CKvSystem::CopyToBuff(ByteWriter& out) { return writeSystem(*this, out, Form::Buffer); }

// Decision: the symbols come back without parents (the file records carry no parent links); a caller
// re-parents them before the system is edited.
int CKvSystem::Load(ByteReader& in) {
    const std::uint32_t count = in.u32();
    if (in.failed() || count > in.remaining() / kMinFileMsgBytes) {
        in.fail();
        return kFail;
    }
    try {
        for (std::uint32_t i = 0; i < count; ++i) {
            auto msg = std::make_unique<CKvMsg>();
            msg->Initialize(this, ObjType::Symbol);
            if (msg->LoadMsg(in) < 0) return kFail;
            // A kind the map would not hold, or an id beyond what the map may place, damages the record.
            if (msg->m_nKind == 0 || msg->m_nKind > 100) return kFail;
            const std::uint32_t id = msg->m_dwMsgID;
            // A symbol has to keep its stored id; if the map answers with another one, the load
            // stops.
            if (id == 0 || AddMsgToMap(id, msg.get(), 0) != id) return kFail;
            // The map now holds the raw pointer, so the unique_ptr must let go or the symbol would
            // be destroyed at the end of this pass.
            msg.release();
        }
        if (readFlatObject(*this, in) <= 0) return kFail;
        const std::uint16_t staves = in.u16();
        in.skip(2);
        const std::uint32_t timeBase = in.u32();
        if (in.failed() || staves > in.remaining() / kMinFileStaffBytes) {
            in.fail();
            return kFail;
        }
        m_nTimeBase = timeBase;
        for (std::uint16_t i = 0; i < staves; ++i) {
            auto* staff = new CKvStaff;
            staff->Initialize(this, ObjType::Staff);
            staff->m_pParent = this;
            staff->m_nParentType = m_nObjType;
            // The staff joins the array before it is loaded, so a failed load leaves it reachable
            // from the system instead of leaking it.
            m_pStaffArray->Add(staff);
            if (staff->Load(in) < 0) return kFail;
        }
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return kFail;
    }
    return static_cast<int>(kSystemHeaderBytes);
}

// ---- block and page ----------------------------------------------------------------------------------------

int CKvBlock::Save(ByteWriter& out) {
    // The row count is stored in one byte, which is why more than 255 staves are refused.
    if (!m_pSystem || m_nMeasNum < 0 || GetStaffNum() > static_cast<short>(kMaxRecordHandles)) return kFail;
    out.u8(0);
    out.u8(static_cast<std::uint8_t>(GetStaffNum()));
    out.i16(m_nMeasNum);
    out.u32(m_nFirstMeas);
    out.zeros(4);
    out.i32(m_rcBlock.left);
    out.i32(m_rcBlock.top);
    out.i32(m_rcBlock.right);
    out.i32(m_rcBlock.bottom);
    // Pointers mean nothing in a file, so each row stores its staff's position in the system's
    // list: a block showing the third and first staves writes 2 and 0. A staff that the system
    // does not hold fails the save.
    const auto& staves = m_pSystem->m_pStaffArray->items();
    for (short r = 0; r < GetStaffNum(); ++r) {
        const auto it = std::find(staves.begin(), staves.end(), m_pStaffArray->GetAt(r));
        if (it == staves.end()) return kFail;
        out.u8(static_cast<std::uint8_t>(it - staves.begin()));
        out.u16(static_cast<std::size_t>(r) < m_arrStaffY.size() ? m_arrStaffY[static_cast<std::size_t>(r)] : 0);
    }
    // One more x than there are measures: 3 measures write 4 values. Positions missing from
    // m_arrMeasX, like missing staff heights above, are written as 0.
    for (int j = 0; j <= m_nMeasNum; ++j)
        out.u16(static_cast<std::size_t>(j) < m_arrMeasX.size() ? m_arrMeasX[static_cast<std::size_t>(j)] : 0);
    return 1;
}

// m_pSystem must be set beforehand, as CKvPage::Load does, because the rows are resolved through
// it. Rows are appended, so the block should be a new one.
int CKvBlock::Load(ByteReader& in) {
    in.skip(1);
    const std::uint8_t rows = in.u8();
    const std::int16_t measures = in.i16();
    const std::uint32_t first = in.u32();
    in.skip(4);
    CRect rect;
    rect.left = in.i32();
    rect.top = in.i32();
    rect.right = in.i32();
    rect.bottom = in.i32();
    // Rows and x positions are measured together before any member changes: 2 rows and 4 measures
    // need 6 + 10 = 16 more bytes.
    if (in.failed() || !m_pSystem || measures < 0 ||
        kBlockRowBytes * rows + 2u * (static_cast<std::size_t>(measures) + 1) > in.remaining() ||
        !storedCoordinatesFit({rect.left, rect.top, rect.right, rect.bottom})) {
        in.fail();
        return kFail;
    }
    m_nMeasNum = measures;
    m_nFirstMeas = static_cast<std::uint16_t>(first);
    m_rcBlock = rect;
    for (std::uint8_t r = 0; r < rows; ++r) {
        const std::uint8_t index = in.u8();
        const std::uint16_t y = in.u16();
        CKvStaff* staff = m_pSystem->GetStaff(index);
        if (!staff) {
            in.fail();
            return kFail;
        }
        m_pStaffArray->Add(staff);
        m_arrStaffY.push_back(y);
    }
    m_arrMeasX.clear();
    for (int j = 0; j <= measures; ++j) m_arrMeasX.push_back(in.u16());
    return in.failed() ? kFail : 1;
}

int CKvPage::Save(ByteWriter& out) {
    out.u16(static_cast<std::uint16_t>(m_arrBlock.size()));
    out.zeros(kPageHeaderBytes - 2);
    for (auto& block : m_arrBlock)
        if (block->Save(out) < 0) return kFail;
    return 1;
}

int CKvPage::Load(ByteReader& in, CKvSystem* pSystem) {
    const std::uint16_t blocks = in.u16();
    in.skip(kPageHeaderBytes - 2);
    // Only a rough bound by header size; CKvBlock::Load checks the exact need of each block.
    if (in.failed() || blocks > in.remaining() / kBlockHeaderBytes) {
        in.fail();
        return kFail;
    }
    for (std::uint16_t i = 0; i < blocks; ++i) {
        auto block = std::make_unique<CKvBlock>();
        block->m_pPage = this;
        block->m_pSystem = pSystem;
        // A block joins the page only once it has loaded; the blocks before a damaged one remain.
        if (block->Load(in) < 0) return kFail;
        m_arrBlock.push_back(std::move(block));
    }
    return 1;
}
