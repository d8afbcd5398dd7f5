// Memory records of the score tree (see memory_records.h for the conventions).
#include "engine/model/memory_records.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/harmony/chord_symbol.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/handle_walk.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"
#include "engine/model/picture_msg.h"
#include "platform/core/byte_stream.h"

namespace {

using platform::ByteReader;
using platform::ByteWriter;
using quorbel::RecordReadContext;

// Saves a score tree to a byte stream and restores it. The object types share one record start
// (header, head bytes, handle list), and an owned handle is followed directly by its symbol's
// whole record, so writing and reading recurse through the tree. While a system is read, stored
// ids become map slots through GetKey; once its staves are in, the links of ties, slurs and
// tuplets are translated and the key tables released. Pages and blocks refer to staves of a system
// given in the context, so that system must be read first. Read methods mirror their Write methods
// field by field, so a change of order or width belongs in both.
constexpr std::size_t kHandleFillerBytes = 3;
constexpr std::size_t kBodyStemOffset = 32;        // m_nStem in the symbol body (a tie's end note)
constexpr std::size_t kBodyIdOffset = 36;          // m_dwMsgID in the symbol body
constexpr std::size_t kDirectKeys = 65536;         // stored ids below this use the direct key table
constexpr std::uint8_t kSystemObjType = 5;
constexpr std::uint8_t kMaxValidKind = 100;        // CKvMsg::IsValidMsg accepts kinds 1..100
constexpr std::size_t kMaxHeadBytes = 0x7FFF;      // head lengths are short in the model
constexpr std::uint8_t kMeasDefaultFour = 4;       // a 0/0 time signature reads as 4/4
constexpr std::uint8_t kMeasMarker = 64;           // written at measure record offset 67, never read
constexpr std::uint16_t kStaffConstEight = 8;      // written at staff record offsets 80 and 82, never read
constexpr std::uint16_t kStaffConstFour = 4;       // written at staff record offsets 102 and 104, never read
// CKvStaff::Read replaces a size outside these limits with the default and does not clamp it: 210
// becomes 100, while 200 stays.
constexpr std::uint16_t kMinStaffSize = 50, kMaxStaffSize = 200, kDefaultStaffSize = 100;
constexpr std::uint8_t kVoicesWithTimes = 9;       // voices 0..8 get their play and start times again
constexpr std::int16_t kRepeatTypeThree = 3;
// Ticks per quarter note a stream may carry: 240 is the system's own, 480 the finest any caller asks for;
// a value far beyond would overflow the measure lengths (beats x 4 x ticks), so such a stream is damaged.
constexpr std::uint32_t kMaxTicksPerQuarter = 3840;
// Smallest records, for bounding counts read from the data.
constexpr std::size_t kMinMsgRecordBytes = kMsgBodyBytes + kObjectPartBytes;
// A count from the stream is compared with the remaining bytes divided by such a minimum before
// memory is reserved, so a damaged count cannot cause a huge allocation.
constexpr std::size_t kMinMeasRecordBytes = kObjectPartBytes + kMeasRecordBytes;
constexpr std::size_t kMinStaffRecordBytes = kObjectPartBytes + kStaffRecordBytes;

// In these kinds m_dwLinkID and m_nStem hold symbol ids. They therefore need renumbering on write
// and translation on read, as handle ids do.
bool isTieSlurTuplet(std::uint8_t kind) {
    return kind == MsgKind::Tie || kind == MsgKind::Slur || kind == MsgKind::MeasTuplet;
}

// ---- writing -----------------------------------------------------------------------------------------

// The extra record that follows an owned symbol's whole record.
int writeExtra(CKvMsg& msg, ByteWriter& out) {
    // The kinds that get bytes here must match the cases of readOwnedSymbol that read an extra
    // record; otherwise the next handle would be read from the wrong offset.
    if (msg.m_nKind == MsgKind::Bitmap) {
        if (auto* bitmap = dynamic_cast<CBitmapMsg*>(&msg)) return bitmap->WriteToMem(out);
        // A bitmap kind without its class: an empty bitmap record keeps the stream readable.
        out.zeros(kBitmapRecordHeadBytes);
        return 1;
    }
    if (msg.m_nKind == MsgKind::ChordSymbol) {
        // Unlike a bitmap, a chord symbol kind without its class has no substitute record, so the
        // write fails.
        auto* chord = dynamic_cast<CChordSymbol*>(&msg);
        return chord ? quorbel::writeChordSymbolExtra(*chord, out) : 0;
    }
    // Other kinds have no extra record, which counts as success.
    return 1;
}

// The resolving handles of an object, in list order (GetMsg drops the stale ones).
std::vector<std::pair<tagKvHANDLE, CKvMsg*>> liveHandles(CKvObject& object) {
    std::vector<std::pair<tagKvHANDLE, CKvMsg*>> live;
    for (short i = 0; i < object.GetMsgNum(); ++i) {
        CKvMsg* msg = object.GetMsg(i);
        if (!msg) {
            // The stale handle has just been removed, so the next one now sits at index i.
            // Stepping back lets the loop's increment land on it again; for i = 0 the index passes
            // through -1.
            --i;
            continue;
        }
        live.emplace_back(object.m_arrHandle[static_cast<std::size_t>(i)], msg);
    }
    return live;
}

// Null except while writeSystemInStreamOrder runs. With null, ids are written as they stand in the
// map.
quorbel::StreamIdNumbering* streamIdsOf(const CKvObject& object) {
    return object.m_pSystem ? object.m_pSystem->streamIds_ : nullptr;
}

// Header (with the word at offset 8 given; wordIsLink: it names a symbol), head bytes, handles and owned
// records.
int writeObjectPart(CKvObject& object, ByteWriter& out, std::uint32_t word8, bool wordIsLink = false) {
    // The count byte comes before the handles, so the stale ones must be dropped first. This may
    // shorten the object's own list, so a write can change the object.
    const auto live = liveHandles(object);
    // The count is one byte; an object with more handles is refused rather than stored with the
    // low byte of its count (which would lose the rest and misalign everything after it).
    if (live.size() > kMaxRecordHandles || object.headSize() > kMaxHeadBytes) return 0;
    quorbel::StreamIdNumbering* ids = streamIdsOf(object);
    const std::uint16_t h = object.headSize();
    out.u8(static_cast<std::uint8_t>(live.size()));
    out.u8(0);
    out.u16(object.m_wValue);
    out.u16(h);
    // The second length is derived from the first, and readHeader skips it.
    out.u16(static_cast<std::uint16_t>(h + kObjectPartBytes));
    // The offset is taken before the word is written, so that patchLinks overwrites exactly these
    // four bytes.
    if (ids && wordIsLink) ids->addLink(out.size(), word8);
    out.u32(word8);
    out.bytes(object.head());
    for (const auto& [handle, msg] : live) {
        // Naming the handle before its record is written gives owned symbols numbers in the order
        // in which they are met, parents before children.
        out.u32(ids ? ids->name(handle.id) : handle.id);
        out.u8(handle.flag);
        out.zeros(kHandleFillerBytes);
        if (!handle.flag) continue;
        // The record sits between this handle and the next, not after the list. On failure the
        // bytes already written stay in out, so a caller that gets 0 cannot use the stream.
        if (!msg->Write(out) || !writeExtra(*msg, out)) return 0;
    }
    return 1;
}

// ---- reading -----------------------------------------------------------------------------------------

struct ObjectHeader {
    std::uint8_t count = 0;
    std::uint16_t value = 0;
    std::uint16_t headLength = 0;
    // Meaning depends on the object: a link id for symbols, staves and systems; for a measure, the
    // header width in the low half and the link id in the high half.
    std::uint32_t word8 = 0;
};

// Consumes 12 bytes (1+1+2+2+2+4) and leaves the reader at the head bytes. The length is checked
// here against both the cap and the remaining data, so callers can take the view and narrow the
// length to short without further tests.
bool readHeader(ByteReader& in, ObjectHeader& header) {
    header.count = in.u8();
    in.skip(1);
    header.value = in.u16();
    header.headLength = in.u16();
    in.skip(2);
    header.word8 = in.u32();
    if (in.failed() || header.headLength > kMaxHeadBytes || header.headLength > in.remaining()) {
        in.fail();
        return false;
    }
    return true;
}

// Moves the fields, handles and map slot of a freshly read plain symbol into a symbol of its class.
template <typename Derived>
Derived* replaceByClass(std::unique_ptr<CKvMsg>& plain) {
    // The class of a symbol is known only after its body has been read, so the record is first
    // read into a plain CKvMsg and then moved over by this function.
    auto derived = std::make_unique<Derived>();
    // The qualified call assigns just the CKvMsg part; the fields that Derived adds keep their
    // initial values until the caller fills them.
    derived->CKvMsg::operator=(*plain);
    derived->m_arrHandle = std::move(plain->m_arrHandle);
    plain->m_arrHandle.clear();
    CKvSystem* system = plain->m_pSystem;
    if (system) {
        // The children were read while the plain symbol was their parent. They must be pointed at
        // the new one before the plain symbol is deleted, or their m_pParent would dangle.
        for (const tagKvHANDLE& handle : derived->m_arrHandle)
            if (CKvMsg* child = system->GetMsgFromMap(handle.id); child && child->m_pParent == plain.get())
                child->m_pParent = derived.get();
    }
    Derived* result = derived.get();
    if (system && plain->m_dwMsgID != 0) {
        system->AddMsgToMap(plain->m_dwMsgID, derived.release(), 1);  // deletes the plain symbol in the slot
        // The map has already deleted the plain symbol, so the pointer is let go without a second
        // delete. On this path plain ends up null, while on the other it owns the new symbol; the
        // caller's later release works with both.
        plain.release();
    } else {
        plain.reset(derived.release());
    }
    return result;
}

// Reads one owned symbol under parent: its record, then the extra record of its class. The symbol ends
// in its system's map (or, without a system, is dropped after reading). Returns the symbol's new id, or
// 0 with the reader failed.
std::uint32_t readOwnedSymbol(CKvObject& parent, ByteReader& in, RecordReadContext& ctx, bool measureRules) {
    // Reading recurses from here through CKvMsg::Read and readHandles back to here. The limit
    // keeps a deeply nested stream from exhausting the call stack.
    if (ctx.nesting >= quorbel::kMaxHandleNesting) {
        in.fail();
        return 0;
    }
    // The destructor lowers the count on each way out, including the early returns below and an
    // exception; otherwise sibling symbols would count as nested ones.
    struct Level {
        std::size_t& nesting;
        explicit Level(std::size_t& n) : nesting(n) { ++nesting; }
        ~Level() { --nesting; }
    } level(ctx.nesting);
    CKvSystem* system = parent.m_pSystem;
    auto msg = std::make_unique<CKvMsg>();
    // The system must be set before Read, which uses it to turn the stored id into a map slot.
    msg->Initialize(system, ObjType::Symbol);
    msg->m_pParent = &parent;
    msg->m_nParentType = parent.m_nObjType;
    if (!msg->Read(in, ctx)) {
        // readHandles tells a failed read from a dropped symbol by the state of the reader,
        // because both return 0. A failure therefore has to be marked on the reader.
        in.fail();
        return 0;
    }
    CKvMsg* symbol = msg.get();
    switch (symbol->m_nKind) {
    case MsgKind::Bitmap: {
        auto* bitmap = replaceByClass<CBitmapMsg>(msg);
        symbol = bitmap;
        if (!bitmap->ReadFromMem(in)) return 0;
        break;
    }
    case MsgKind::ChordSymbol: {
        auto* chord = replaceByClass<CChordSymbol>(msg);
        symbol = chord;
        // Counterpart of PackRecordWords in CKvMsg::Write: the chord fields travel inside the
        // words of the symbol body, which the class change has just copied over.
        chord->UnpackRecordWords();
        if (!quorbel::readChordSymbolExtra(*chord, in)) {
            in.fail();
            return 0;
        }
        chord->MakeMsgCtrlPoint();
        break;
    }
    // These two kinds carry no extra record. The chord is converted from what the plain record
    // held, and its control points are cleared and made again from the result.
    case MsgKind::FretData:
    case MsgKind::ChordNameText: {
        auto* chord = replaceByClass<CChordSymbol>(msg);
        symbol = chord;
        quorbel::convertOldChordSymbol(*chord);
        chord->m_arrCtrlPoint.clear();
        chord->MakeMsgCtrlPoint();
        break;
    }
    default:
        break;
    }
    // Applies to symbols owned directly by a measure. Symbols nested inside those are read with
    // measureRules false and keep type 0.
    if (measureRules && symbol->m_nKind == MsgKind::MidiShort && symbol->m_wType == 0) symbol->m_wType = 1;
    if (!system) return 0;  // nothing can own it: dropped (msg frees it)
    msg.release();          // the map owns it now
    return symbol->m_dwMsgID;
}

// Handles of an object part (after its header and head): owned symbols are read; references are kept
// (objects) or dropped (measures). Returns false with the reader failed.
bool readHandles(CKvObject& object, std::size_t count, ByteReader& in, RecordReadContext& ctx, bool isMeasure) {
    // A handle takes at least 8 bytes (4 for the id, 1 for the flag, 3 filler), so a count the
    // data cannot hold is refused before the list is reserved.
    if (count > in.remaining() / kKvHandleRecordBytes) {
        in.fail();
        return false;
    }
    CKvSystem* system = object.m_pSystem;
    // A measure looks up and removes its symbols through the system's map, so it cannot be read
    // without one.
    if (isMeasure && !system) {
        in.fail();
        return false;
    }
    // Shared by the whole system read: it takes the stored id of a tie, slur or tuplet to its new
    // id. CKvSystem::Read empties it at the start.
    auto& map = quorbel::engineContext().globals.copiedIdMap;
    object.m_arrHandle.clear();
    object.m_arrHandle.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t stored = in.u32();
        const std::uint8_t flag = in.u8();
        in.skip(kHandleFillerBytes);
        if (in.failed()) return false;
        // Creating the key here reserves a slot even for a symbol that has not been read yet. When
        // its record arrives with the same stored id, it lands in that slot and this handle
        // resolves.
        std::uint32_t id = system ? system->GetKey(stored, 1) : stored;
        if (flag) {
            const std::uint32_t newId = readOwnedSymbol(object, in, ctx, isMeasure);
            // Test the reader first: a zero id without a failure merely means that the symbol was
            // dropped.
            if (in.failed()) return false;
            if (newId == 0) continue;  // no system to own it: dropped
            // The id from the symbol's own record replaces the one derived from the handle,
            // because that is where the map holds the symbol.
            id = newId;
            CKvMsg* symbol = system->GetMsgFromMap(id);
            if (!isMeasure && symbol && isTieSlurTuplet(symbol->m_nKind)) map[stored] = id;
            object.m_arrHandle.push_back(tagKvHANDLE{id, 1});
            continue;
        }
        if (isMeasure) continue;  // a measure's references are rebuilt from its symbols
        if (auto it = map.find(stored); it != map.end()) {
            id = static_cast<std::uint32_t>(it->second);
        } else if (system) {
            RecordReadContext::PendingReference pending;
            // A symbol is remembered by id, not by address, because replaceByClass may delete the
            // object being filled here and put another in its slot. Other objects keep their
            // address and are held by pointer.
            if (auto* msg = dynamic_cast<CKvMsg*>(&object); msg && msg->m_dwMsgID != 0)
                pending.ownerMsgId = msg->m_dwMsgID;
            else
                pending.ownerObject = &object;
            // This is the position that the push_back below is about to fill.
            pending.index = object.m_arrHandle.size();
            pending.storedId = stored;
            ctx.pending.push_back(pending);
        }
        object.m_arrHandle.push_back(tagKvHANDLE{id, 0});
    }
    return true;
}

// The pending references whose stored id the copied-id map now knows take the mapped id.
void resolvePending(CKvSystem* system, RecordReadContext& ctx) {
    const auto& map = quorbel::engineContext().globals.copiedIdMap;
    for (const auto& pending : ctx.pending) {
        const auto it = map.find(pending.storedId);
        // A reference without an entry in the map keeps the slot that GetKey gave it.
        if (it == map.end()) continue;
        CKvObject* owner = pending.ownerObject;
        if (!owner && system) owner = system->GetMsgFromMap(pending.ownerMsgId);
        // Handle lists can shrink between reading and resolving, since lookups drop stale handles,
        // so the owner and the index are tested again.
        if (!owner || pending.index >= owner->m_arrHandle.size()) continue;
        owner->m_arrHandle[pending.index].id = static_cast<std::uint32_t>(it->second);
    }
    ctx.pending.clear();
}

// The id a link field of a tie, slur or tuplet has in the system: 0 when its note was not read.
std::int64_t translateLink(CKvSystem& system, std::uint32_t stored) {
    // Looks up without creating: a slot made here would stay empty.
    const std::uint32_t key = system.GetKey(stored, 0);
    // A key alone is not enough. If stored id 7 occurred only in a reference, it has a slot but no
    // symbol, and the link becomes 0.
    return key != 0 && system.GetMsgFromMap(key) ? key : 0;
}

// Visits the owned descendants, parents before children. References are skipped because their
// symbols are reached through their owners. The depth limit ends the walk if damaged handles form
// a loop.
void forEachInSubtree(CKvObject& object, CKvSystem* system, const std::function<void(CKvMsg&)>& fn, int depth = 0) {
    if (!system || depth > 64) return;
    // Walks a copy of the list, so a change to the object's handles during the walk cannot
    // invalidate the iteration.
    for (const tagKvHANDLE& handle : std::vector<tagKvHANDLE>(object.m_arrHandle)) {
        if (!handle.flag) continue;
        CKvMsg* msg = system->GetMsgFromMap(handle.id);
        if (!msg) continue;
        fn(*msg);
        forEachInSubtree(*msg, system, fn, depth + 1);
    }
}

bool isMemberContainer(std::uint8_t kind) { return kind == MsgKind::Beam || kind == MsgKind::Chord; }

}  // namespace

// ---- ids in stream order -------------------------------------------------------------------------------

namespace quorbel {

// The first meeting with an id fixes its number, and later ones return the same. If next_ is n,
// the ids 40, 12, 40 yield n, n+1, n.
std::uint32_t StreamIdNumbering::name(std::uint32_t id) {
    const auto [it, added] = ids_.try_emplace(id, next_);
    if (added) ++next_;
    return it->second;
}

// A link may name a note whose record comes later, and numbering it now would break the stream
// order. The place is noted instead and filled in by patchLinks.
void StreamIdNumbering::addLink(std::size_t offset, std::uint32_t id) { links_.emplace_back(offset, id); }

void StreamIdNumbering::patchLinks(ByteWriter& out) const {
    for (const auto& [offset, id] : links_) {
        const auto it = ids_.find(id);
        // An id that was not numbered during the write has no record in the stream to point to, so
        // its link becomes 0.
        out.patchU32(offset, it != ids_.end() ? it->second : 0);
    }
}

int writeSystemInStreamOrder(CKvSystem& system, ByteWriter& out) {
    StreamIdNumbering ids;
    // Undoes the write's changes to the system on every way out.
    struct NamedStaff {
        CKvStaff* staff;
        std::vector<tagKvHANDLE> handles;  // the staff's list before its name symbol was added
        std::uint32_t nameId;
    };
    struct Scope {
        CKvSystem& system;
        std::vector<NamedStaff> names;  // staves given a name symbol for the write
        ~Scope() {
            // The numbering is a local of the function, so the system must not keep a pointer to
            // it after the return.
            system.streamIds_ = nullptr;
            for (NamedStaff& named : names) {
                // The old handle list goes back before the temporary name symbol leaves the map,
                // so the staff does not hold a handle to a removed symbol.
                named.staff->m_arrHandle = std::move(named.handles);
                system.RemoveMsgFromMap(named.nameId);
            }
        }
    } scope{system, {}};
    try {
        for (CBackupPtrArray<CKvStaff>* list : {system.m_pStaffArray, system.m_pOssiaArray}) {
            if (!list) continue;
            for (CKvStaff* staff : list->items()) {
                if (!staff || staff->staffNameMsg()) continue;
                // Copied before the next call, which adds the name symbol to the staff's list.
                std::vector<tagKvHANDLE> handles = staff->m_arrHandle;
                staff->SetStaffNameToMsg(staff->m_szName, "", "", "", 0, 0);
                if (CKvMsg* name = staff->staffNameMsg())
                    scope.names.push_back(NamedStaff{staff, std::move(handles), name->m_dwMsgID});
            }
        }
        // Set just before the write, since its presence makes the Write methods renumber ids. The
        // name symbols are in place by then and are numbered like the rest.
        system.streamIds_ = &ids;
        if (!system.Write(out)) return 0;
        // Must wait until the whole system is written, because only then are all numbered ids
        // known.
        ids.patchLinks(out);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    return 1;
}

}  // namespace quorbel

// ---- object keys -----------------------------------------------------------------------------------------

std::uint32_t CKvSystem::GetKey(std::uint32_t nStoredID, int bCreate) {
    if (nStoredID < kDirectKeys) {
        // The table is allocated when the first small id turns up and takes 256 KiB (65536 entries
        // of 4 bytes). Id 65535 still uses it; 65536 goes to keyIndex_.
        if (m_arrKey1.size() < kDirectKeys) m_arrKey1.assign(kDirectKeys, 0);
        std::uint32_t& key = m_arrKey1[nStoredID];
        // Key 0 means that no slot exists. appendSlot(nullptr) reserves an empty slot that
        // AddMsgToMap fills once the symbol has been read.
        if (key == 0 && bCreate) key = appendSlot(nullptr);
        return key;
    }
    if (auto it = keyIndex_.find(nStoredID); it != keyIndex_.end()) return it->second;
    if (!bCreate) return 0;
    const std::uint32_t key = appendSlot(nullptr);
    m_arrKey2.push_back(nStoredID);
    m_arrKey3.push_back(key);
    keyIndex_.emplace(nStoredID, key);
    return key;
}

// Keys are valid for a single system read. After this call the same stored id would receive a new
// slot, so links have to be translated beforehand. The shrink gives back the memory of the large
// direct table.
void CKvSystem::ReleaseKey() {
    m_arrKey1.clear();
    m_arrKey1.shrink_to_fit();
    m_arrKey2.clear();
    m_arrKey3.clear();
    keyIndex_.clear();
}

void CKvSystem::TestTieSlur() {
    for (std::uint32_t i = 0; i < GetMapSize(); ++i) (void)GetMsgFromMap(i);
}

// ---- object part and symbol --------------------------------------------------------------------------------

int CKvObject::Write(ByteWriter& out) {
    try {
        return writeObjectPart(*this, out, m_dwLinkID);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
}

int CKvObject::Read(ByteReader& in, RecordReadContext& ctx) {
    ObjectHeader header;
    if (!readHeader(in, header)) return 0;
    m_dwLinkID = header.word8;
    const auto head = in.view(header.headLength);
    // The cast cannot overflow, as readHeader has limited the length to 32767.
    SetHead(static_cast<short>(head.size()), head.data());
    m_wValue = header.value;
    return readHandles(*this, header.count, in, ctx, false) ? 1 : 0;
}

int CKvMsg::Write(ByteWriter& out) {
    // Chord fields are packed into the body words first, because WriteBody writes those words.
    if (auto* chord = dynamic_cast<CChordSymbol*>(this)) chord->PackRecordWords();
    const std::size_t body = out.size();
    WriteBody(out, MsgBodyForm::Full);
    quorbel::StreamIdNumbering* ids = streamIdsOf(*this);
    if (!ids) return CKvObject::Write(out);
    try {
        // WriteBody has stored the id used in the map, so it is overwritten with the stream
        // number. For a body starting at offset 100, the id is at 136 and the stem at 132.
        out.patchU32(body + kBodyIdOffset, ids->name(m_dwMsgID));
        const bool links = isTieSlurTuplet(m_nKind);
        if (links) ids->addLink(body + kBodyStemOffset, static_cast<std::uint32_t>(m_nStem));
        // For a tie, slur or tuplet, the link word in the header is registered for patching too,
        // so both ends get stream numbers.
        return writeObjectPart(*this, out, m_dwLinkID, links);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
}

int CKvMsg::Read(ByteReader& in, RecordReadContext& ctx) {
    if (!ReadBody(in, MsgBodyForm::Full)) return 0;
    // Converted before the record is used further, so later code meets just one kind for marks.
    if (m_nKind == MsgKind::OldMark) m_nKind = MsgKind::Mark;
    // A kind the map would not accept could never be held: the record is refused.
    if (m_nKind == 0 || m_nKind > kMaxValidKind) {
        in.fail();
        return 0;
    }
    if (m_pSystem) {
        // Returns the slot that an earlier handle or reference reserved for this stored id, or
        // makes a new one.
        const std::uint32_t key = m_pSystem->GetKey(m_dwMsgID, 1);
        // A second symbol with the same stored id would replace (or own) the first.
        if (!ctx.claimedKeys.insert(key).second) {
            in.fail();
            return 0;
        }
        // Has to happen before the handles are read: readHandles records this id as the owner of
        // pending references.
        m_dwMsgID = key;
    }
    SetObjectType(ObjType::Symbol);
    if (!CKvObject::Read(in, ctx)) return 0;
    // Note code can rely on a head of fixed size. A head of another length keeps at most its first
    // 8 bytes and is filled up with zeros: of 6 stored bytes, all 6 survive.
    if (m_nKind == MsgKind::Note && headSize() != kNoteHeadBytes) {
        std::uint8_t head[kNoteHeadBytes] = {};
        std::copy_n(this->head().begin(), std::min<std::size_t>(headSize(), 8), head);
        SetHead(static_cast<short>(kNoteHeadBytes), head);
    }
    // Symbols read without a system, such as those of a page, keep their stored id and enter no
    // map.
    if (!m_pSystem) {
        if (HasPageWord()) MakeMsgCtrlPoint();
        return 1;
    }
    // The children entered the map while the handles were read, so the parent follows them. A
    // different returned id means that the slot was not taken as asked. On success the map owns
    // this object, and the caller must let go of its own pointer.
    if (m_pSystem->AddMsgToMap(m_dwMsgID, this, m_nKind != MsgKind::ChordSymbol) != m_dwMsgID) {
        in.fail();
        return 0;
    }
    return 1;
}

// ---- measure -----------------------------------------------------------------------------------------------

int CKvMeas::Write(ByteWriter& out) {
    try {
        // Link 3 and width 20 give 0x00030014. Just the low 16 bits of the link id are stored.
        // This word is no symbol id, so it is not registered for patching.
        const std::uint32_t word8 = (static_cast<std::uint32_t>(m_dwLinkID & 0xFFFF) << 16) |
                                    static_cast<std::uint16_t>(m_nHeaderWidth);
        if (!writeObjectPart(*this, out, word8)) return 0;
        out.u8(m_byTimeDisplay);
        // The zero runs and constants fill places that Read skips; they keep the later fields at
        // their offsets.
        out.zeros(18);
        out.bytes(m_szBeatsText, sizeof m_szBeatsText);
        out.bytes(m_szUnitText, sizeof m_szUnitText);
        out.bytes(m_szEndingText, sizeof m_szEndingText);
        out.u8(kMeasMarker);
        out.u8(m_byLeftBar);
        out.u8(m_byRightBar);
        out.u8(m_byClef);
        out.u8(0);
        out.u8(m_byReserved2);
        out.u8(m_byDisplayFlags);
        out.u8(m_byEndingNo);
        out.u8(m_byEndingPart);
        out.u8(m_byEndingOption);
        out.u8(m_byReserved4);
        out.u16(m_wReserved5);
        out.u16(m_wReserved6);
        out.i16(m_nTempo);
        out.u16(0);
        out.i16(m_nBeats);
        out.i16(m_nBeatUnit);
        // The key type and count are bytes in the model but take two bytes each here; Read narrows
        // them again.
        out.u16(m_byKeyType);
        out.u16(m_byKeyCount);
        out.u16(m_wReserved3);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    return 1;
}

int CKvMeas::Read(ByteReader& in, RecordReadContext& ctx) {
    SetObjectType(ObjType::Measure);
    ObjectHeader header;
    if (!readHeader(in, header)) return 0;
    m_nHeaderWidth = static_cast<std::int16_t>(header.word8 & 0xFFFF);
    // The high half is sign-extended, so a link id of -1 survives: 0xFFFF becomes 0xFFFFFFFF,
    // while 0x0003 becomes 3.
    m_dwLinkID = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(header.word8 >> 16)));
    if (header.headLength > 0) {
        const auto head = in.view(header.headLength);
        SetHead(static_cast<short>(head.size()), head.data());
    }
    m_wValue = header.value;
    // The last argument selects the measure rules: references are dropped and the symbols are
    // adopted by the walk below.
    if (!readHandles(*this, header.count, in, ctx, true)) return 0;

    // Empty beam groups and chords go; beam groups, chords, notes and rests hang on the measure.
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* msg = GetMsg(i);
        if (!msg) {
            --i;
            continue;
        }
        if (isMemberContainer(msg->m_nKind) && msg->GetMsgNum() == 0) {
            // The symbol and its handle go together, and the index steps back because the next
            // handle moves into this place.
            m_pSystem->RemoveMsgFromMap(msg->m_dwMsgID);
            m_arrHandle.erase(m_arrHandle.begin() + i);
            --i;
        }
    }
    m_arrUpList.clear();
    m_arrDownList.clear();
    // Beam groups, chords, notes and rests get the measure as parent even when a chord or beam
    // owns their handle; other kinds keep the parent they were read under. A symbol with both
    // cross flags enters both lists.
    const auto adopt = [this](CKvMsg& msg) {
        if (!isMemberContainer(msg.m_nKind) && msg.m_nKind != MsgKind::Note && msg.m_nKind != MsgKind::Rest) return;
        msg.m_pParent = this;
        msg.m_nParentType = ObjType::Measure;
        if (msg.m_wFlags & MsgFlag::CrossUp) m_arrUpList.push_back(msg.m_dwMsgID);
        if (msg.m_wFlags & MsgFlag::CrossDown) m_arrDownList.push_back(msg.m_dwMsgID);
    };
    forEachInSubtree(*this, m_pSystem, adopt);

    m_byTimeDisplay = in.u8();
    in.skip(18);
    in.bytes(m_szBeatsText, sizeof m_szBeatsText);
    in.bytes(m_szUnitText, sizeof m_szUnitText);
    in.bytes(m_szEndingText, sizeof m_szEndingText);
    // The text comes from the stream and may lack its end mark, so the last byte is forced to
    // zero.
    m_szEndingText[sizeof m_szEndingText - 1] = '\0';
    in.skip(1);
    m_byLeftBar = in.u8();
    m_byRightBar = in.u8();
    m_byClef = in.u8();
    in.skip(1);
    m_byReserved2 = in.u8();
    m_byDisplayFlags = in.u8();
    m_byEndingNo = in.u8();
    m_byEndingPart = in.u8();
    m_byEndingOption = in.u8();
    m_byReserved4 = in.u8();
    m_wReserved5 = in.u16();
    m_wReserved6 = in.u16();
    m_nTempo = in.i16();
    in.skip(2);
    m_nBeats = in.i16();
    m_nBeatUnit = in.i16();
    m_byKeyType = static_cast<std::uint8_t>(in.u16());
    m_byKeyCount = static_cast<std::uint8_t>(in.u16());
    const std::uint16_t reserved3 = in.u16();
    // One test covers the whole run of field reads above, so the values are not relied on before
    // this point.
    if (in.failed()) return 0;
    m_wReserved3 = ctx.keepMeasReserved3 ? reserved3 : 0;
    // One zero is enough to replace both numbers: 3/0 also becomes 4/4. This comes before the
    // count and time calculations below, which are made from the finished measure.
    if (m_nBeats == 0 || m_nBeatUnit == 0) m_nBeats = m_nBeatUnit = kMeasDefaultFour;

    // The time walks below recurse through the symbols: a damaged nesting is refused before them.
    if (!quorbel::handlesFormATree(*this, m_pSystem ? m_pSystem->GetMapSize() : 0)) {
        in.fail();
        return 0;
    }
    CalcWholeCount();
    for (std::uint8_t voice = 0; voice < kVoicesWithTimes; ++voice) {
        quorbel::updatePlayTime(*this, voice);
        quorbel::updateStartTime(*this, voice, false);
    }
    ctx.reportProgress(in.position());
    m_arrCtrlPoint.clear();
    return 1;
}

// ---- staff -------------------------------------------------------------------------------------------------

int CKvStaff::Write(ByteWriter& out) {
    try {
        if (!writeObjectPart(*this, out, m_dwLinkID)) return 0;
        out.bytes(m_szName, sizeof m_szName);
        out.u8(m_byClef);
        out.u8(m_byStaffType);
        out.u8(m_byLines);
        out.bytes(m_abyChannel, sizeof m_abyChannel);
        out.zeros(8);
        out.bytes(m_abyVolume, sizeof m_abyVolume);
        out.bytes(m_abyPlayFlag, sizeof m_abyPlayFlag);
        out.bytes(m_abyProgram, sizeof m_abyProgram);
        out.u8(m_byVisible);
        out.u8(m_byJoinBegin);
        out.u8(m_byJoinEnd);
        out.u8(m_byJoinMember);
        out.u8(0);
        out.u16(kStaffConstEight);
        out.u16(kStaffConstEight);
        out.u8(m_byPlay);
        out.u8(0);
        out.bytes(m_abyPan, sizeof m_abyPan);
        out.zeros(8);
        out.u16(kStaffConstFour);
        out.u16(kStaffConstFour);
        out.i16(transposition_);
        // The count tells Read how many measure records follow, and it is the last field before
        // them.
        out.u32(static_cast<std::uint32_t>(m_arrMeas.size()));
        for (auto& meas : m_arrMeas)
            if (!meas->Write(out)) return 0;
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    return 1;
}

int CKvStaff::Read(ByteReader& in, RecordReadContext& ctx) {
    // Pending references are gathered and resolved staff by staff; none may carry over from
    // another one.
    ctx.pending.clear();
    if (!CKvObject::Read(in, ctx)) {
        ctx.pending.clear();
        return 0;
    }
    in.bytes(m_szName, sizeof m_szName);
    m_szName[sizeof m_szName - 1] = '\0';
    m_byClef = in.u8();
    m_byStaffType = in.u8();
    m_byLines = in.u8();
    in.bytes(m_abyChannel, sizeof m_abyChannel);
    in.skip(8);
    in.bytes(m_abyVolume, sizeof m_abyVolume);
    in.bytes(m_abyPlayFlag, sizeof m_abyPlayFlag);
    in.bytes(m_abyProgram, sizeof m_abyProgram);
    m_byVisible = in.u8();
    m_byJoinBegin = in.u8();
    m_byJoinEnd = in.u8();
    m_byJoinMember = in.u8();
    // Skips the zero byte and the two constant words that Write puts here: 1+2+2 = 5 bytes. The
    // skip of 12 further down covers 8 zeros and two words.
    in.skip(5);
    m_byPlay = in.u8();
    in.skip(1);
    in.bytes(m_abyPan, sizeof m_abyPan);
    in.skip(12);
    transposition_ = in.i16();
    const std::uint32_t count = in.u32();
    if (in.failed() || count > in.remaining() / kMinMeasRecordBytes) {
        in.fail();
        ctx.pending.clear();
        return 0;
    }
    if (m_wValue < kMinStaffSize || m_wValue > kMaxStaffSize) m_wValue = kDefaultStaffSize;
    // A staff without a name symbol gets one from its name field. It is made before the measures are
    // read, so that its id precedes theirs as its record will precede them in the next save: the ids a
    // read gives then equal the ids the saved stream holds, and a second save repeats the first.
    if (!staffNameMsg()) SetStaffNameToMsg(m_szName, "", "", "", 0, 0);
    try {
        m_arrMeas.clear();
        m_arrMeas.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            auto meas = std::make_unique<CKvMeas>();
            meas->Initialize(m_pSystem, ObjType::Measure);
            meas->m_pParent = this;
            meas->m_nParentType = m_nObjType;
            CKvMeas* raw = meas.get();
            // The measure joins the staff before it is read, so after a failure the staff owns it
            // and frees it. The raw pointer is needed because the smart pointer has been moved
            // away.
            m_arrMeas.push_back(std::move(meas));
            if (!raw->Read(in, ctx)) {
                ctx.pending.clear();
                return 0;
            }
        }
    } catch (const std::bad_alloc&) {
        ctx.pending.clear();
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    // Waits until the measures are read, because a staff's handle may refer to a tie, slur or
    // tuplet that a later measure owns.
    resolvePending(m_pSystem, ctx);
    ctx.reportProgress(in.position());
    return 1;
}

// ---- system ------------------------------------------------------------------------------------------------

int CKvSystem::Write(ByteWriter& out) {
    try {
        if (!CKvObject::Write(out)) return 0;
        const short staves = GetStaffNum();
        const short ossia = GetOssiaStaffNum();
        out.u16(static_cast<std::uint16_t>(staves));
        out.u16(static_cast<std::uint16_t>(ossia));
        out.u32(m_nTimeBase);
        // The main staves come before the ossia staves, the order in which Read splits them by the
        // two counts.
        for (short i = 0; i < staves; ++i)
            if (!GetStaff(i)->Write(out)) return 0;
        for (short i = 0; i < ossia; ++i)
            if (!GetOssiaStaff(i)->Write(out)) return 0;
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    return 1;
}

int CKvSystem::Read(ByteReader& in, RecordReadContext& ctx, std::uint32_t nTicksPerQuarter) {
    // Clears what an earlier read may have left, since stored ids have meaning within one stream
    // only.
    ReleaseKey();
    quorbel::engineContext().globals.copiedIdMap.clear();
    ctx.claimedKeys.clear();
    ctx.pending.clear();
    SetObjectType(kSystemObjType);
    // Releases the keys and pending references. Staves added so far stay in the system, so after a
    // failure it may be partly filled.
    const auto fail = [&] {
        ReleaseKey();
        ctx.pending.clear();
        return 0;
    };
    try {
        if (!CKvObject::Read(in, ctx)) return fail();
        const std::uint16_t staves = in.u16();
        const std::uint16_t ossia = in.u16();
        const std::uint32_t timeBase = in.u32();
        // The time base in the stream is checked only when the caller gives none, because a
        // caller's value replaces it. With 0 from the caller and 480 in the stream the result is
        // 480; with 240 from the caller, a stored 0 does no harm.
        if (in.failed() || std::size_t{staves} + ossia > in.remaining() / kMinStaffRecordBytes ||
            (nTicksPerQuarter == 0 && (timeBase == 0 || timeBase > kMaxTicksPerQuarter)) ||
            nTicksPerQuarter > kMaxTicksPerQuarter) {
            in.fail();
            return fail();
        }
        m_nTimeBase = nTicksPerQuarter != 0 ? nTicksPerQuarter : timeBase;
        for (int pass = 0; pass < 2; ++pass) {
            const bool isOssia = pass == 1;
            CBackupPtrArray<CKvStaff>& list = isOssia ? *m_pOssiaArray : *m_pStaffArray;
            for (std::uint16_t i = 0; i < (isOssia ? ossia : staves); ++i) {
                auto staff = std::make_unique<CKvStaff>();
                staff->Initialize(this, isOssia ? ObjType::OssiaStaff : ObjType::Staff);
                staff->m_pParent = this;
                staff->m_nParentType = m_nObjType;
                // The staff joins the system before it is read, so that a failed read leaves nothing loose.
                CKvStaff* raw = staff.release();
                list.Add(raw);
                if (!raw->Read(in, ctx)) return fail();
            }
        }
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return fail();
    }
    // Runs after the last staff, since a link may name a note read later than the tie itself. Slot
    // 0 is left out because 0 stands for no symbol.
    for (std::uint32_t id = 1; id < GetMapSize(); ++id) {
        CKvMsg* msg = GetMsgFromMap(id);
        if (!msg) continue;
        if (isTieSlurTuplet(msg->m_nKind)) {
            // The link still holds a stored id, which is meaningful only through the key tables,
            // so this pass must precede ReleaseKey.
            msg->m_dwLinkID = static_cast<std::uint32_t>(translateLink(*this, msg->m_dwLinkID));
            msg->m_nStem = static_cast<std::int32_t>(translateLink(*this, static_cast<std::uint32_t>(msg->m_nStem)));
        } else if (msg->m_nKind == MsgKind::MeasRepeat && msg->m_wType == kRepeatTypeThree &&
                   msg->m_nParentType == ObjType::Measure && msg->m_pParent) {
            // The test of the parent type is what makes this cast valid.
            static_cast<CKvMeas*>(msg->m_pParent)->m_bRepeatSign = 1;
        }
    }
    ReleaseKey();
    ctx.reportProgress(in.position());
    return 1;
}

// ---- block -------------------------------------------------------------------------------------------------

int CKvBlock::Write(ByteWriter& out) {
    const short rows = GetStaffNum();
    // Rows and name points are each counted in one byte, so larger numbers are refused before
    // anything is written.
    if (rows > static_cast<short>(kMaxRecordHandles) || m_nMeasNum < 0 || !m_pSystem) return 0;
    const std::size_t points = m_arrStaffNamePt.size();
    if (points > kMaxRecordHandles) return 0;
    const bool normal = m_nBlockType == kNormalBlock;
    const CBackupPtrArray<CKvStaff>* list = normal ? m_pSystem->m_pStaffArray : m_pSystem->m_pOssiaArray;
    out.u8(normal ? 1 : 2);
    out.u8(static_cast<std::uint8_t>(rows));
    out.i16(m_nMeasNum);
    out.u32(m_nFirstMeas);
    out.u8(static_cast<std::uint8_t>(points));
    out.zeros(3);
    out.i32(m_rcBlock.left);
    out.i32(m_rcBlock.top);
    out.i32(m_rcBlock.right);
    out.i32(m_rcBlock.bottom);
    for (short r = 0; r < rows; ++r) {
        // A row is stored as the staff's index in the system's list, which Read uses to find the
        // staff again. Reordering the staves between writing blocks and reading them would change
        // the rows.
        CKvStaff* staff = m_pStaffArray->GetAt(r);
        const auto& items = list->items();
        const auto it = std::find(items.begin(), items.end(), staff);
        if (!staff || it == items.end()) return -1;
        out.u8(static_cast<std::uint8_t>(it - items.begin()));
        out.u16(static_cast<std::size_t>(r) < m_arrStaffY.size() ? m_arrStaffY[static_cast<std::size_t>(r)] : 0);
        // The first chord position record of the staff gives the distance; a staff without one
        // gets kNoChordDistance.
        std::int16_t distance = kNoChordDistance;
        for (const auto& record : m_arrChordPos)
            if (record && record->pStaff == staff) {
                distance = record->nDistance;
                break;
            }
        out.i16(distance);
    }
    // There is one x more than there are measures, for the right edge of the last: 4 measures
    // store 5 values. Missing entries are written as 0.
    for (int j = 0; j <= m_nMeasNum; ++j)
        out.u16(static_cast<std::size_t>(j) < m_arrMeasX.size() ? m_arrMeasX[static_cast<std::size_t>(j)] : 0);
    // An empty entry is written as (0, 0), which Read turns back into an empty entry.
    for (const auto& point : m_arrStaffNamePt) {
        out.u32(point ? static_cast<std::uint32_t>(point->x) : 0);
        out.u32(point ? static_cast<std::uint32_t>(point->y) : 0);
    }
    return 1;
}

int CKvBlock::Read(ByteReader& in, RecordReadContext& ctx) {
    if (in.remaining() < kBlockHeaderBytes || !ctx.docSystem) {
        in.fail();
        return 0;
    }
    const std::uint8_t kind = in.u8();
    const std::uint8_t rows = in.u8();
    const std::int16_t measures = in.i16();
    const std::uint32_t first = in.u32();
    const std::uint8_t points = in.u8();
    in.skip(3);
    CRect rect;
    rect.left = in.i32();
    rect.top = in.i32();
    rect.right = in.i32();
    rect.bottom = in.i32();
    CKvSystem* system = ctx.docSystem;
    // Any kind other than 1 selects the ossia staves.
    const CBackupPtrArray<CKvStaff>* list = kind == 1 ? system->m_pStaffArray : system->m_pOssiaArray;
    // Bytes still to come: 5 per row (1+2+2), 2 per x position and 8 per name point. Two rows, 4
    // measures and 2 points need 10+10+16 = 36. The max keeps a negative measure count from
    // turning into a huge size before it is refused below.
    const std::size_t tail = 5u * rows + 2u * (static_cast<std::size_t>(std::max<int>(measures, 0)) + 1) + 8u * points;
    if (in.failed() || measures < 0 || rows > list->GetSize() || tail > in.remaining() ||
        !storedCoordinatesFit({rect.left, rect.top, rect.right, rect.bottom})) {
        in.fail();
        return 0;
    }
    // The block's fields change from here on; the checks above leave it untouched when they fail.
    // A bad staff index found in the loop below can still leave it partly filled.
    m_pSystem = system;
    m_nBlockType = kind == 1 ? kNormalBlock : kOssiaBlock;
    m_nMeasNum = measures;
    m_nFirstMeas = static_cast<std::uint16_t>(first);
    m_rcBlock = rect;
    m_pStaffArray->RemoveAll();
    m_arrStaffY.clear();
    m_arrChordPos.clear();
    m_arrMeasX.clear();
    m_arrStaffNamePt.clear();
    for (std::uint8_t r = 0; r < rows; ++r) {
        const std::uint8_t index = in.u8();
        const std::uint16_t y = in.u16();
        const std::int16_t distance = in.i16();
        CKvStaff* staff = list->GetAt(index);
        if (!staff) {
            in.fail();
            return 0;
        }
        m_pStaffArray->Add(staff);
        m_arrStaffY.push_back(y);
        auto record = std::make_unique<tagCHORDPOS>();
        record->nDistance = distance;
        record->pStaff = staff;
        m_arrChordPos.push_back(std::move(record));
    }
    for (int j = 0; j <= measures; ++j) m_arrMeasX.push_back(in.u16());
    for (std::uint8_t p = 0; p < points; ++p) {
        const auto x = static_cast<std::int32_t>(in.u32());
        const auto y = static_cast<std::int32_t>(in.u32());
        // The loop goes on after a failure; the test behind it rejects the block.
        if (!storedCoordinatesFit({x, y})) in.fail();
        if (x == 0 && y == 0)
            m_arrStaffNamePt.emplace_back();
        else
            m_arrStaffNamePt.push_back(std::make_unique<CPoint>(x, y));
    }
    if (in.failed()) return 0;
    // Positions are kept relative to the block, so a first x that is not zero moves into the left
    // edge. With left 100 and positions 30, 130, 230, the result is left 130 and 0, 100, 200.
    // front() exists even for 0 measures, as one x is read then.
    if (const std::uint16_t c0 = m_arrMeasX.front(); c0 != 0) {
        m_rcBlock.left += c0;
        for (std::uint16_t& x : m_arrMeasX) x = static_cast<std::uint16_t>(x - c0);
    }
    m_nMeasCapacity = static_cast<std::uint16_t>(measures);
    m_nIndent = 0;
    // The name rectangles and measure positions are derived, not stored, so they are computed once
    // the fields above are final.
    MakeStaffNameRect();
    UpdateMeasXY(0, 0, 0);
    return 1;
}

// ---- page --------------------------------------------------------------------------------------------------

int CKvPage::Write(ByteWriter& out) {
    try {
        out.u16(static_cast<std::uint16_t>(m_arrBlock.size()));
        out.u16(static_cast<std::uint16_t>(m_arrOssiaBlock.size()));
        out.u16(static_cast<std::uint16_t>(m_arrMsg.size()));
        out.zeros(2);
        out.i32(m_rcPage.left);
        out.i32(m_rcPage.top);
        out.i32(m_rcPage.right);
        out.i32(m_rcPage.bottom);
        // A block that cannot be written (-1: a row outside its system) fails the page, so that the
        // stream never holds a half-written block.
        for (auto* list : {&m_arrBlock, &m_arrOssiaBlock})
            for (auto& block : *list)
                if (block->Write(out) != 1) return 0;
        // Page symbols are written without an extra record, whatever their kind, and Read expects
        // none.
        for (auto& msg : m_arrMsg)
            if (!msg->Write(out)) return 0;
        // The back pictures come first; the reader relies on this order to tell the two lists
        // apart.
        for (auto* list : {&m_arrImageBack, &m_arrImageFront}) {
            out.u16(static_cast<std::uint16_t>(list->size()));
            for (CKvImageMsg* picture : *list)
                if (!picture->Write(out)) return 0;
        }
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    return 1;
}

int CKvPage::Read(ByteReader& in, RecordReadContext& ctx) {
    const std::uint16_t blocks = in.u16();
    const std::uint16_t ossia = in.u16();
    const std::uint16_t symbols = in.u16();
    in.skip(2);
    CRect rect;
    rect.left = in.i32();
    rect.top = in.i32();
    rect.right = in.i32();
    rect.bottom = in.i32();
    // The sum is formed in std::size_t, so two large counts cannot wrap around and pass the test.
    if (in.failed() || (std::size_t{blocks} + ossia) > in.remaining() / kBlockHeaderBytes ||
        !storedCoordinatesFit({rect.left, rect.top, rect.right, rect.bottom})) {
        in.fail();
        return 0;
    }
    m_rcPage = rect;
    try {
        for (int pass = 0; pass < 2; ++pass) {
            auto& list = pass == 0 ? m_arrBlock : m_arrOssiaBlock;
            for (std::uint16_t i = 0; i < (pass == 0 ? blocks : ossia); ++i) {
                auto block = std::make_unique<CKvBlock>();
                block->m_pPage = this;
                if (!block->Read(in, ctx)) return 0;
                list.push_back(std::move(block));
            }
        }
        // Tested here and not with the header, because the blocks lie in between and just the
        // bytes after them can hold symbols.
        if (symbols > in.remaining() / kMinMsgRecordBytes) {
            in.fail();
            return 0;
        }
        for (std::uint16_t i = 0; i < symbols; ++i) {
            auto msg = std::make_unique<CKvMsg>();
            // Without a system the symbol stays out of any map and the page owns it. Child symbols
            // owned by its handles are read to keep the position and then dropped.
            msg->Initialize(nullptr, ObjType::Symbol);
            msg->m_pPage = this;
            if (!msg->Read(in, ctx)) return 0;
            msg->m_nParentType = ObjType::PageSymbolParent;
            m_arrMsg.push_back(std::move(msg));
        }
        // Streams of earlier versions hold no picture lists, and reading counts there would
        // consume the data that follows the page.
        if (ctx.fileVersion >= kFirstVersionWithPictures) {
            for (int back = 1; back >= 0; --back) {
                const std::uint16_t count = in.u16();
                if (in.failed() || count > in.remaining() / kPictureRecordBytes) {
                    in.fail();
                    return 0;
                }
                for (std::uint16_t i = 0; i < count; ++i) {
                    auto picture = std::make_unique<CKvImageMsg>();
                    if (!picture->Read(in)) return 0;
                    // The released pointer passes to the page, and back selects the list it joins:
                    // 1 on the first round, 0 on the second.
                    AddImageMsg(picture.release(), back);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    ctx.reportProgress(in.position());
    return 1;
}
