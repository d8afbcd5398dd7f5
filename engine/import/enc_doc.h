// The in-memory model of an Encore score file: the document, its tracks, pages, systems, staves, measures
// and symbols, as the reader (enc_reader.cpp) loads them.
//
// Ownership: the document owns its tracks, pages, measures, text entries and the printer body; pages own
// their systems, systems their staves, measures their symbols. Owner pointers (m_pDoc, m_pSystem, m_pMeas)
// are set before a record is read and never own. Copying is refused for every class: nothing needs a copy,
// and a copied symbol would have to duplicate or share its data. One thread at a time.
//
// Byte order: after a read, every converted field holds its value, whatever the file's byte order; fields
// the format leaves as stored (wColor, the carried multi-byte fields of a track, the printer body, the data
// of symbol kinds 0 and 10-15) hold the file's bytes read little-endian. The data part of a symbol holds its
// converted fields little-endian; read it through the bounded data accessors of CEncSymbol.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/import/enc_records.h"
#include "platform/core/win_types.h"

namespace platform {
class ByteReader;
}  // namespace platform

namespace quorbel {
class LoadProgress;
}  // namespace quorbel

class CEncDoc;
class CEncMeas;
class CEncSystem;

// A colour entry of the colour block: its low 24 bits (red, green, blue in the order of a COLORREF).
std::uint32_t EncColorToRGB(std::uint32_t entry);

class CEncTrack {
public:
    CEncTrack() = default;
    explicit CEncTrack(CEncDoc* pDoc) : m_pDoc(pDoc) {}
    CEncTrack(const CEncTrack&) = delete;
    CEncTrack& operator=(const CEncTrack&) = delete;
    virtual ~CEncTrack() = default;

    // One 112-byte track record at the reader's position, converted for the document's byte order.
    // 1, or 0 when the record does not fit or byStaffNum is above 4.
    int Read(platform::ByteReader& file);

    void PrintOutOfStatus(std::string& s) const;

    ENC_TRACK m_Track;
    CEncDoc* m_pDoc = nullptr;
    std::array<std::uint16_t, 4> m_wStaffIndex{};  // global staff number of each staff of the track
};

class CEncStaff {
public:
    CEncStaff() = default;
    explicit CEncStaff(CEncSystem* pSystem) : m_pSystem(pSystem) {}
    CEncStaff(const CEncStaff&) = delete;
    CEncStaff& operator=(const CEncStaff&) = delete;
    virtual ~CEncStaff() = default;

    // The 30-byte staff record at nCursor in buffer, converted; advances nCursor by 30. 1, or 0 (nothing
    // read, cursor unchanged) when fewer than 30 bytes remain there.
    int Read(std::span<const std::uint8_t> buffer, std::size_t& nCursor);

    void PrintOutOfStatus(std::string& s) const;

    ENC_STAFF m_Staff;
    CEncSystem* m_pSystem = nullptr;
};

class CEncSystem {
public:
    CEncSystem() = default;
    explicit CEncSystem(CEncDoc* pDoc) : m_pDoc(pDoc) {}
    CEncSystem(const CEncSystem&) = delete;
    CEncSystem& operator=(const CEncSystem&) = delete;
    virtual ~CEncSystem() = default;

    // One "LINE" chunk at the reader's position (tag included): the system record and its whole 30-byte
    // staff records; a tail shorter than a staff record is skipped. 1, or 0 when the chunk is not a
    // "LINE" chunk, does not fit, or is shorter than the 34-byte record.
    int Read(platform::ByteReader& file);

    int GetStaffNum() const { return static_cast<int>(m_arrStaff.size()); }
    // Throws quorbel::InvalidArgument outside 0..GetStaffNum()-1.
    CEncStaff* GetStaff(int i) const;

    void PrintOutOfStatus(std::string& s) const;

    std::vector<std::unique_ptr<CEncStaff>> m_arrStaff;  // in chunk order
    ENC_LINE m_Line;
    CEncDoc* m_pDoc = nullptr;
};

class CEncPage {
public:
    CEncPage() = default;
    explicit CEncPage(CEncDoc* pDoc) : m_pDoc(pDoc) {}
    CEncPage(const CEncPage&) = delete;
    CEncPage& operator=(const CEncPage&) = delete;
    virtual ~CEncPage() = default;

    // One "PAGE" chunk at the reader's position (tag included); bytes after its first 34 are skipped.
    // 1, or 0 when the chunk is not a "PAGE" chunk, does not fit, or is shorter than 34 bytes.
    int Read(platform::ByteReader& file);

    void PrintOutOfStatus(std::string& s) const;
    // Walks the systems; no effect.
    void Test() const;

    std::vector<std::unique_ptr<CEncSystem>> m_arrSystem;
    ENC_PAGE m_Page;
    CEncDoc* m_pDoc = nullptr;
};

class CEncSymbol {
public:
    CEncSymbol() = default;
    explicit CEncSymbol(CEncMeas* pMeas) : m_pMeas(pMeas) {}
    CEncSymbol(const CEncSymbol&) = delete;
    CEncSymbol& operator=(const CEncSymbol&) = delete;
    virtual ~CEncSymbol() = default;

    // One symbol record at nCursor in buffer: 1 and the cursor past it; 0 (the measure's list ends, the
    // cursor unchanged) when fewer than 4 bytes remain, byLength is below the header's length (10 bytes; 8
    // without the colour word in a file of version 3), or fewer than byLength bytes remain. Converted for the byte order of the measure's document (little-endian without one).
    int Read(std::span<const std::uint8_t> buffer, std::uint32_t& nCursor);
    // The same from the reader's position; 0 leaves the position unchanged.
    int Read(platform::ByteReader& file);

    BYTE WhatIsSymbol() const { return static_cast<BYTE>(byType_Voice >> 4); }
    BYTE WhatIsVoice() const { return static_cast<BYTE>(byType_Voice & 15); }
    int WhichStaff() const { return byStaff; }
    // Global staff number: entry byStaff >> 6 of the track's m_wStaffIndex, its entry 0 when the track has
    // fewer staves. Throws quorbel::InvalidArgument when the track (byStaff & 63) does not exist or the
    // symbol belongs to no document.
    int GetStaffIndex() const;
    // Chord suffix of byKind into s: 1 (s unchanged when byType_Voice & 0x70 is 0); 0 for codes from 64.
    int GetSufix(std::string& s) const;

    // Bounded reads of the data part, little-endian at a byte offset: the value, or none when the field
    // does not lie wholly inside the data.
    std::optional<std::uint8_t> dataU8(std::size_t offset) const;
    std::optional<std::int8_t> dataI8(std::size_t offset) const;
    std::optional<std::uint16_t> dataU16(std::size_t offset) const;
    std::optional<std::int16_t> dataI16(std::size_t offset) const;
    std::optional<std::uint32_t> dataU32(std::size_t offset) const;
    // The data from offset to its end (empty beyond it).
    std::span<const std::uint8_t> dataFrom(std::size_t offset) const;
    // Writes a 16-bit field; false (nothing written) when it does not lie wholly inside the data.
    bool setDataU16(std::size_t offset, std::uint16_t value);

    void PrintOutOfStatus(std::string& s) const;

    CEncMeas* m_pMeas = nullptr;
    std::int32_t m_nDataLen = 0;          // bytes of m_pData
    std::vector<std::uint8_t> m_pData;    // the data part: byLength less the header
    std::uint16_t wTime = 0;              // converted; 65535 on a dropped lyric or chord symbol
    std::uint8_t byType_Voice = 0;        // kind in the high, voice in the low four bits
    std::uint8_t byLength = 0;            // bytes of the whole record, header included
    std::uint8_t byStaff = 0;             // track in the low six bits, staff of the track in the high two
    std::uint8_t byKind = 0;              // sub-kind; kind 4: number of 16-byte entries
    std::uint8_t byParam1 = 0;
    std::uint8_t byParam2 = 0;
    std::uint16_t wColor = 0;             // as stored (0 when the file has none); first byte: colour index

private:
    int readAt(std::span<const std::uint8_t> buffer, std::size_t& cursor);
};

class CEncMeas {
public:
    CEncMeas() = default;
    explicit CEncMeas(CEncDoc* pDoc) : m_pDoc(pDoc) {}
    CEncMeas(const CEncMeas&) = delete;
    CEncMeas& operator=(const CEncMeas&) = delete;
    virtual ~CEncMeas() = default;

    // One measure at the reader's position: stray bytes before the "MEAS" tag are skipped, then the
    // 62-byte record and its dwNotesSize bytes of symbols, distributed into the seven lists; symbols of
    // a track or staff that does not exist are dropped. 1, or 0 when no "MEAS" tag follows or the record
    // or its data does not fit.
    int Read(platform::ByteReader& file);

    // x * 256 / w as MulDiv computes it; w is byLineRoot, or wMeasDistance - byPakArea when it is 0.
    short AbsXToMeasX(short x) const;

    void PrintOutOfStatus(std::string& s) const;
    // Walks the symbol lists; no effect.
    void Test() const;

    ENC_MEAS m_Meas;
    CEncDoc* m_pDoc = nullptr;
    std::vector<std::unique_ptr<CEncSymbol>> m_arrSymKind1;     // clef changes
    std::vector<std::unique_ptr<CEncSymbol>> m_arrSymKind2;     // key changes
    std::vector<std::unique_ptr<CEncSymbol>> m_arrSymNote;      // rests and notes, sorted
    std::vector<std::unique_ptr<CEncSymbol>> m_arrSymKind4;     // beam groups, sorted
    std::vector<std::unique_ptr<CEncSymbol>> m_arrSymKind3;     // ties
    std::vector<std::unique_ptr<CEncSymbol>> m_arrSymKind5Low;  // kind 5 with byKind 16-19 (octave marks)
    std::vector<std::unique_ptr<CEncSymbol>> m_arrSymOther;     // every other symbol
    // The notes and rests the symbol pass placed in another voice of their staff than the file gives them,
    // since their own voice held that place: the symbol and the engine voice (1-8) it took. The ties and beam
    // groups of the file's voice find them there.
    struct MovedSymbol {
        const CEncSymbol* symbol = nullptr;
        std::uint8_t voice = 0;
    };
    std::vector<MovedSymbol> m_movedSymbols;
};

class CEncDoc {
public:
    CEncDoc();
    CEncDoc(const CEncDoc&) = delete;
    CEncDoc& operator=(const CEncDoc&) = delete;
    virtual ~CEncDoc();

    // Byte order from the file's four-byte magic: 1 for "SCO5" (big-endian), 0 for "SCOW"
    // (little-endian), -1 for anything else (including fewer than four bytes).
    static int byteOrderFromMagic(std::span<const std::uint8_t> start);

    // Loads a whole file: 1 on success, 0 otherwise. pDlg (may be null) receives the progress. A document
    // is read once; after a failure it keeps what was read before it (no tracks or pages when those
    // lists failed) and is meant to be deleted.
    int Read(quorbel::LoadProgress* pDlg, std::span<const std::uint8_t> file);

    int GetPageNum() const { return static_cast<int>(m_arrPage.size()); }
    // Throws quorbel::InvalidArgument outside 0..GetPageNum()-1.
    CEncPage* GetPage(int i) const;

    // Debug dumps: the document's records and lists, and its texts (title lines, text entries, font names).
    void PrintOutOfStatus(std::string& s) const;
    void PrintOutText(std::string& s) const;
    // Walks the arrays; no effect.
    void Test() const;

    std::vector<std::unique_ptr<CEncTrack>> m_arrTrack;
    std::vector<std::unique_ptr<CEncPage>> m_arrPage;
    std::vector<std::unique_ptr<CEncMeas>> m_arrMeas;
    std::vector<std::unique_ptr<ENC_TEXTDATA>> m_arrText;  // by position: wStringNo indexes it
    ENC_HEADER m_Header;
    ENC_TITLE m_Title;                                 // zero unless a 2426-byte title chunk was read
    std::array<std::uint8_t, quorbel::enc::kColorBytes> m_byColor{};  // colour block; entries from 78
    std::uint32_t m_dwPrecSize = 0;
    std::vector<std::uint8_t> m_pPrecData;             // printer chunk body, as stored
    std::vector<std::string> m_saFontName;             // CP932 bytes; index = Encore font index
    std::vector<std::uint16_t> m_waFontMap;            // native font number of each name, filled by the caller
    std::int32_t m_bSwapBytes = 0;                     // 1: a big-endian ("SCO5") file
    // What the symbol pass could not place: a note on the staff position another note of its voice holds
    // at its x, a rest at a note's place (the score holds one head per place and voice), when no other
    // voice of the staff could take it.
    std::int32_t m_nLeftOutNotes = 0;
    std::int32_t m_nLeftOutRests = 0;
    // By staff byte (high byte) and file voice: the engine voice the last note or rest the symbol pass moved
    // to another voice took.
    std::map<std::uint16_t, std::uint8_t> m_lastMovedVoice;
};
