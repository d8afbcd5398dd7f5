// Memory records of the score tree: every level writes itself into a growing buffer and reads itself back.
// The records are the building blocks of the engine stream and the clipboard buffer. Symbols keep the ids
// they had in the writer's system (the engine stream numbers them in stream order instead, see
// StreamIdNumbering); the reading system gives them fresh ids through its object keys (CKvSystem::GetKey)
// and the readers repair the links that point to them.
//
// Writers (the Write members of CKvObject, CKvMsg, CKvMeas, CKvStaff, CKvBlock, CKvPage, CKvSystem) append
// to a platform::ByteWriter and return 1, or 0 when the data cannot be stored (CKvBlock::Write: -1 for a
// row whose staff is not in its system). Readers take a platform::ByteReader and a RecordReadContext and
// return 1, or 0 when a record is damaged or does not fit in what is left; they never read past the buffer
// and never allocate for a count that the bytes left cannot hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class CChordSymbol;
class CKvDoc;
class CKvFileInfo;
class CKvMsg;
class CKvObject;
class CKvStaff;
class CKvSystem;

namespace platform {
class ByteReader;
class ByteWriter;
}  // namespace platform

// Stored page, block, picture and staff-name coordinates (logical units) lie far inside this range on any
// real score, at any resolution the engine rescales to; one outside it is damaged. Bounding them on reading
// keeps every later sum, scale and zoom of them inside 32 bits.
inline constexpr std::int64_t kMaxStoredCoordinate = std::int64_t{1} << 20;
constexpr bool storedCoordinatesFit(std::initializer_list<std::int64_t> values) {
    for (const std::int64_t v : values)
        if (v < -kMaxStoredCoordinate || v > kMaxStoredCoordinate) return false;
    return true;
}

// Fixed parts of the records.
inline constexpr std::size_t kObjectPartBytes = 12;     // header of the object part
inline constexpr std::size_t kStaffRecordBytes = 112;   // after a staff's object part
inline constexpr std::size_t kMeasRecordBytes = 96;     // after a measure's handles
inline constexpr std::size_t kSystemHeaderBytes = 8;    // after the system's object part
inline constexpr std::size_t kBlockHeaderBytes = 28;
inline constexpr std::size_t kPageHeaderBytes = 24;
inline constexpr std::size_t kMaxRecordHandles = 255;   // the handle count is one byte
inline constexpr std::int16_t kNoChordDistance = -20;   // block row without a chord-position record

// File version from which the page records carry their pictures and the stream its document picture.
inline constexpr std::int16_t kFirstVersionWithPictures = 8240;

namespace quorbel {

// What the readers need from the document they read into, and the state of one read.
struct RecordReadContext {
    // Document side (set by the caller).
    CKvDoc* doc = nullptr;              // the reading document; may be null (clipboard fragments)
    CKvSystem* docSystem = nullptr;     // its first system: blocks take their staves from it
    CKvFileInfo* fileInfo = nullptr;    // page geometry that sizes new pages
    std::int16_t fileVersion = -1;      // signed; below 8240 the pages carry no pictures
    bool keepMeasReserved3 = false;     // the options' switch that keeps a measure's third reserved word
    // Reports the read position after every measure, staff, page and the system.
    std::function<void(std::size_t position)> progress;

    // Read state (kept by the readers).
    // Reference handles read before their target was known: (owner, handle index, stored id). The owner is
    // a symbol id in the system being read, or, for the staff and the system, the object itself.
    struct PendingReference {
        std::uint32_t ownerMsgId = 0;
        CKvObject* ownerObject = nullptr;
        std::size_t index = 0;
        std::uint32_t storedId = 0;
    };
    std::vector<PendingReference> pending;
    // Keys given to the symbols read into the system so far: a second symbol with the same stored id is
    // refused (it would replace, or own, the first).
    std::unordered_set<std::uint32_t> claimedKeys;
    // Levels of owned symbols being read (a symbol's record holds the records of the symbols it owns):
    // deeper than kMaxHandleNesting the stream is damaged, and refusing it keeps the recursion bounded.
    std::size_t nesting = 0;

    void reportProgress(std::size_t position) const {
        if (progress) progress(position);
    }
};

// The ids of one system as its document stream writes them: numbered in the order the stream names them,
// from the first id a reading system gives (CKvSystem::GetKey numbers the same way). A stream so written
// reads back with every symbol at the id it was written with, so that saving what was read repeats the
// stream byte for byte. A link field (the notes of a tie, slur or tuplet) may name a symbol written later:
// its place is kept and patched once the system is written.
class StreamIdNumbering {
public:
    // The stream id of a symbol id, numbered at its first mention.
    std::uint32_t name(std::uint32_t id);
    // Keeps the place of a 32-bit link field that holds id.
    void addLink(std::size_t offset, std::uint32_t id);
    // Writes the stream ids into the kept link places; a link to a symbol the stream never names becomes
    // 0, as a reader would make it.
    void patchLinks(platform::ByteWriter& out) const;

private:
    static constexpr std::uint32_t kFirstId = 1;  // slot 0 of a map is reserved
    std::unordered_map<std::uint32_t, std::uint32_t> ids_;
    std::vector<std::pair<std::size_t, std::uint32_t>> links_;
    std::uint32_t next_ = kFirstId;
};

// The system record of the document stream: CKvSystem::Write with the ids numbered in stream order, and
// each staff without a name symbol written with the one a read would give it (the staff itself is left as
// it was). 1, or 0 when the data cannot be stored.
int writeSystemInStreamOrder(CKvSystem& system, platform::ByteWriter& out);

// The chord symbol's extra record (after its symbol record) and the conversion of the chord names of older
// documents (kinds 22, 23); the harmony subsystem defines them (engine/harmony/chord_symbol.cpp). The reader
// also gives the suffix the steps of the engine's suffix table.
int writeChordSymbolExtra(CChordSymbol& chord, platform::ByteWriter& out);
int readChordSymbolExtra(CChordSymbol& chord, platform::ByteReader& in);
// Converts a chord name of kind 22 or 23 in place into a chord symbol of kind 69.
void convertOldChordSymbol(CChordSymbol& chord);

}  // namespace quorbel
