// The object model of one page of outside page data: a big-endian memory image of page objects (16.16
// Fixed numbers, rectangles of four and points of two 16-bit values, records framed by a 32-bit length).
//
// Reading never changes the caller's buffer: every field is read through a bounded big-endian cursor, so
// the same buffer loads the same model any number of times. Every length and count is checked against the
// block that holds it:
//   - a record under 8 bytes or running past its block ends its list; a record too short for its kind's
//     fields is skipped; a block count running past its record is cut to the record;
//   - a note's entry blocks are cut to the record, negative entry counts read 0;
//   - lyric lengths above 15 read 15, a staff's lyric line count reads 0 to 9;
//   - a list holds at most 32767 nodes (its indexes are 16-bit); further records are not read.
// Allocation is bounded by the input: every object comes from a record of at least its kind's size.
//
// Ownership: a list owns its nodes, a page its two lists, a staff its three lists, a symbol its special
// list. Raw CUJoin links never own. Not thread-safe; one thread per page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

using PageBytes = std::span<const std::uint8_t>;

class CUBaseObj {
public:
    CUBaseObj() = default;
    CUBaseObj(const CUBaseObj&) {}
    CUBaseObj& operator=(const CUBaseObj&) { return *this; }
    virtual ~CUBaseObj() = default;

    // Fixed: signed 32-bit with 16 fraction bits. Arithmetic is done in 64 bits; results wrap to the
    // stated width.
    static std::int32_t Short2Fixed(std::int16_t s);
    static std::int16_t FixRound(std::int32_t f);    // (f + 0.5) floored, as 16 bits
    static std::int16_t Fixed2Short(std::int32_t f);  // halves round away from zero

    // Byte-order helpers on machine memory (not used by the readers, which never write to the data).
    static void SwapWord(std::uint16_t* p);
    static void SwapShort(std::int16_t* p);
    static void SwapLong(std::uint32_t* p);
    static void SwapLong(std::int32_t* p);
    // destination[i] = source[i] byte-reversed, for count values; source and destination may be one array.
    static void SwapWord(const std::uint16_t* source, std::uint16_t* destination, std::int32_t count);
    static void SwapLong(const std::uint32_t* source, std::uint32_t* destination, std::int32_t count);
};

class CUJoin : public CUBaseObj {
public:
    CUJoin() = default;
    CUJoin(const CUJoin&) = default;
    CUJoin& operator=(const CUJoin&) = default;
    ~CUJoin() override = default;
    virtual CUJoin* Dup();  // null in every class of the model

    CUJoin* m_pPrev = nullptr;  // not owned
    CUJoin* m_pNext = nullptr;  // not owned
};

// A doubly linked list of CUJoin nodes, owning them. Indexes are 16-bit and count from 0.
class CUBaseList : public CUBaseObj {
public:
    static constexpr std::int16_t kMaxNodes = 32767;

    CUBaseList() = default;
    CUBaseList(const CUBaseList&) = delete;
    CUBaseList& operator=(const CUBaseList&) = delete;
    ~CUBaseList() override;

    virtual CUJoin* GetAt(std::int16_t index) const;  // null outside 0..count-1
    virtual std::int16_t GetCount() const;
    // Links node in before the node at index (at the end for index = count); takes ownership on TRUE.
    // FALSE for an index outside 0..count, a null node or a full list.
    virtual bool InsertAt(std::int16_t index, CUJoin* node);
    // Deletes nodes first..last when 0 <= first <= last < count; otherwise nothing.
    virtual void RemoveRange(std::int16_t first, std::int16_t last);
    // Deletes node and every node after it. On the head it empties the list; a node not in the list: nothing.
    virtual void RemoveFrom(CUJoin* node);
    // A new plain list of the nodes' Dup; every Dup answers null, so it is empty. Owned by the caller.
    virtual CUBaseList* Dup() const;
    virtual std::int16_t Find(const CUJoin* node) const;  // -1 when not in the list
    virtual CUJoin* GetLast() const;

protected:
    CUJoin* head_ = nullptr;
    CUJoin* tail_ = nullptr;
    std::int16_t count_ = 0;
};

// ---- Special records (carried, not converted) ----

class CUSpecial : public CUJoin {
public:
    std::int16_t GetTag() const { return m_nTag; }
    // Reads one special record; false when it is too short for its kind's fields.
    virtual bool Load(PageBytes record, std::int32_t flag);
    bool ReadCommon(PageBytes record);

    std::int16_t m_nTag = 0;
    std::uint8_t m_byA = 0;
    std::int16_t m_nB = 0;
    std::int16_t m_nC = 0;
    std::uint8_t m_byOwner = 0;  // the list's owner code
    std::int32_t m_nD = 0;
    std::int32_t m_nE = 0;
};

class CUDynamics : public CUSpecial {
public:
    bool Load(PageBytes record, std::int32_t flag) override;
    std::array<std::uint8_t, 33> m_text{};  // length byte and up to 32 characters, raw
};

class CUHarmoSymbol : public CUSpecial {
public:
    bool Load(PageBytes record, std::int32_t flag) override;
    std::array<std::uint8_t, 24> m_raw{};
};

class CUSpecialList : public CUBaseList {
public:
    // Appends the block's specials (kinds 0 plain, 1 dynamics, 2 harmony; others skipped), each with the
    // low byte of ownerCode.
    virtual void Load(PageBytes block, std::int16_t ownerCode, std::int16_t unused);
};

// ---- Staff symbols ----

class CUChord : public CUJoin {
public:
    CUChord() = default;
    CUChord(const CUChord&) = delete;
    CUChord& operator=(const CUChord&) = delete;

    virtual std::int32_t GetWidth(std::int16_t size) const;  // Fixed advance at a glyph size
    virtual bool IsNote() const { return false; }
    virtual bool IsClef() const { return false; }
    virtual bool IsBarLine() const { return false; }
    virtual bool IsTonalMark() const { return false; }
    virtual bool IsMeter() const { return false; }
    virtual bool QueryFlag(std::int32_t) const { return false; }
    virtual std::int16_t GetTag() const { return m_nTag; }
    // Reads one symbol record; false when it is too short for its kind's fields (the list skips it).
    virtual bool Load(PageBytes record, std::int32_t value, std::int16_t revision);
    virtual bool ReadCommon(PageBytes record);

    std::int16_t m_nTag = 0;
    std::int32_t m_fxExtra = 0;                     // Fixed, added to the glyph width
    std::unique_ptr<CUSpecialList> m_pSpecials;     // null until loaded
    std::uint8_t m_bySymbol = 0;
    std::uint8_t m_bySlide = 0;                     // 0 none, 1 to 4
    std::array<std::uint8_t, 2> m_raw{};
    std::int16_t m_nValue = 0;
    std::int16_t m_nX = 0;                          // right end of the advance, set by AssignPositions
    std::int32_t m_nMeasure = 0;                    // from 1, set by AssignPositions

protected:
    // Reads the specials whose byte count is at offset; false when the count field is outside the record.
    bool LoadSpecials(PageBytes record, std::size_t offset);
};

class CUBarLine : public CUChord {
public:
    std::int32_t GetWidth(std::int16_t size) const override;
    bool IsBarLine() const override { return true; }
    bool Load(PageBytes record, std::int32_t value, std::int16_t revision) override;
    std::uint8_t m_byGlyph = 0;  // 108 to 117
};

class CUClef : public CUChord {
public:
    std::int32_t GetWidth(std::int16_t size) const override;
    bool IsClef() const override { return true; }
    bool Load(PageBytes record, std::int32_t value, std::int16_t revision) override;
    std::int16_t m_nGlyph = 0;  // low byte: 33 to 40
    std::int16_t m_nLine = 0;
};

class CUMeter : public CUChord {
public:
    std::int32_t GetWidth(std::int16_t size) const override;
    bool IsMeter() const override { return true; }
    bool Load(PageBytes record, std::int32_t value, std::int16_t revision) override;
    std::uint8_t m_byGlyph = 0;  // 0 numeric, 147 to 152 a symbol
    std::int32_t m_nNumerator = 0;
    std::int32_t m_nDenominator = 0;
};

class CUTonalMark : public CUChord {
public:
    std::int32_t GetWidth(std::int16_t size) const override;
    bool IsTonalMark() const override { return true; }
    bool Load(PageBytes record, std::int32_t value, std::int16_t revision) override;
    std::int16_t m_nGlyph = 0;  // 74 or 75
    std::int16_t m_nCount = 0;  // bits 0-14 accidentals; bit 15: width of glyph 145
    std::int16_t m_nValue2 = 0;
};

// One lyric line of a note (slot 8 is read and not used).
struct CULyricSlot {
    static constexpr std::size_t kMaxText = 15;
    std::int16_t a = 0;
    std::int16_t b = 0;
    std::int16_t x = 0;                          // x offset of the lyric
    std::uint8_t length = 0;                     // 0 to 15; 0: no lyric on this line
    std::array<std::uint8_t, kMaxText> text{};   // code-page bytes
    std::int16_t c = 0;
    std::uint8_t style = 0;
    std::int16_t size = 0;                       // text size in the writing program's units
    std::array<std::uint8_t, 6> colour{};        // slot bytes 34 to 39 as stored
    // The 24-bit colour: slot bytes 35, 34 and 36 from the lowest byte up.
    std::uint32_t Colour() const {
        return std::uint32_t{colour[1]} | (std::uint32_t{colour[0]} << 8) | (std::uint32_t{colour[2]} << 16);
    }
};

struct CUHeadEntry {
    std::int8_t step = 0;        // 0 top line, half spaces, positive up
    std::uint8_t carried = 0;
    std::uint8_t dots = 0;
    std::uint8_t accidental = 0; // bits 0-3 code, 4-7 flag
    std::int16_t carried2 = 0;
    std::uint8_t shape = 0;      // 8 to 15
};

struct CUPropertyEntry {
    std::int16_t carried = 0;
    std::uint8_t carried2 = 0;
    std::int8_t p = 0;           // above 8: the note is not converted
    std::uint8_t stemUp = 0;     // 1 up
    std::int16_t stemLength = 0;
    std::int8_t value = 0;       // the score model's note value
    std::uint8_t beamed = 0;     // 1 beamed
    std::int16_t group = 0;      // beam group from 1, within a measure
    std::uint8_t grace = 0;      // 1 grace note
    std::uint8_t isNote = 0;     // 1 note, other values a rest
};

struct CUExtraEntry {
    std::int16_t value = 0;
    std::uint8_t byte = 0;
};

class CUNote : public CUChord {
public:
    static constexpr std::size_t kLyricSlots = 9;
    std::int32_t GetWidth(std::int16_t size) const override;
    bool IsNote() const override { return true; }
    bool Load(PageBytes record, std::int32_t value, std::int16_t revision) override;

    std::array<CULyricSlot, kLyricSlots> m_lyrics{};
    std::vector<CUHeadEntry> m_heads;            // in file order
    std::vector<CUPropertyEntry> m_properties;   // the converter uses the first
    std::vector<CUExtraEntry> m_extras;
};

class CUChordList : public CUBaseList {
public:
    // Inserts the block's symbols at startIndex + 1, + 2, ...; answers the index of the last one inserted
    // (startIndex when none).
    virtual std::int16_t Load(PageBytes block, std::int16_t startIndex, std::int32_t value, std::int16_t revision);
    // Number of bar lines; 1 when there is none.
    virtual std::int16_t CountMeasures() const;
    // x of each symbol: the right end of its advance from startX; measure numbers from 1, a bar line in
    // the measure it closes.
    virtual void AssignPositions(std::int16_t size, std::int16_t startX);

    CUChord* GetChord(std::int16_t index) const { return static_cast<CUChord*>(GetAt(index)); }
};

// ---- Graphics (carried, not converted) ----

struct CUMacRect {
    std::int16_t top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const CUMacRect&, const CUMacRect&) = default;
};

struct CUMacPoint {
    std::int16_t v = 0, h = 0;
    friend bool operator==(const CUMacPoint&, const CUMacPoint&) = default;
};

class CUGraphObjCmps : public CUJoin {
public:
    // Reads one graphic record; false when it is too short for its kind's fields.
    virtual bool Load(PageBytes record, std::int32_t flag);
    virtual bool ReadCommon(PageBytes record);
    virtual void ReadPoint(CUMacPoint& destination, PageBytes source) const;

    std::uint8_t m_byOwner = 0;
    std::uint8_t m_byA = 0;
    std::uint8_t m_byB = 0;
    CUMacRect m_rect1;
    CUMacRect m_rect2;
    std::uint8_t m_byC = 0;
    CUMacPoint m_anchor;
    std::int32_t m_nD = 0;
    std::int32_t m_nE = 0;
    std::int32_t m_nF = 0;
    std::array<CUMacPoint, 4> m_points{};  // as many as the kind has
    std::array<std::int16_t, 2> m_line{};  // kind 6 only

protected:
    bool LoadPoints(PageBytes record, std::size_t count);
};

class CUGraphObjBrace : public CUGraphObjCmps { public: bool Load(PageBytes record, std::int32_t flag) override; };
class CUGraphObjBracket : public CUGraphObjCmps { public: bool Load(PageBytes record, std::int32_t flag) override; };
class CUGraphObjCurve3 : public CUGraphObjCmps { public: bool Load(PageBytes record, std::int32_t flag) override; };
class CUGraphObjCurve4 : public CUGraphObjCmps { public: bool Load(PageBytes record, std::int32_t flag) override; };
class CUGraphObjDynamicLine : public CUGraphObjCmps { public: bool Load(PageBytes record, std::int32_t flag) override; };
class CUGraphObjLineCmps : public CUGraphObjCmps { public: bool Load(PageBytes record, std::int32_t flag) override; };
class CUGraphObjNCharLine : public CUGraphObjCmps {};
class CUGraphObjOneBracket : public CUGraphObjCmps { public: bool Load(PageBytes record, std::int32_t flag) override; };
class CUGraphObjTrilLine : public CUGraphObjCmps { public: bool Load(PageBytes record, std::int32_t flag) override; };
class CUGraphObjBrack : public CUGraphObjCmps { public: bool Load(PageBytes record, std::int32_t flag) override; };
class CUGraphObjThickLine : public CUGraphObjCmps { public: bool Load(PageBytes record, std::int32_t flag) override; };

class CUGraphObjTextCmps : public CUGraphObjCmps {
public:
    bool Load(PageBytes record, std::int32_t flag) override;
    std::vector<std::uint8_t> m_text;   // raw
    std::vector<std::uint8_t> m_style;  // raw
};

class CUCmpsGraphList : public CUBaseList {
public:
    // Appends the block's graphics (kinds 1-8 and 12-15; others skipped), each with the low byte of
    // ownerCode.
    virtual void Load(PageBytes block, std::int16_t ownerCode, std::int16_t revision);
};

// ---- Staff and page ----

class CUStaff : public CUJoin {
public:
    static constexpr std::size_t kLyricLines = 9;

    CUStaff();
    CUStaff(const CUStaff&) = delete;
    CUStaff& operator=(const CUStaff&) = delete;

    // Reads one staff record; false when it is too short for the header (the list skips it).
    virtual bool Load(PageBytes record, std::int32_t unused, std::int16_t revision);
    virtual std::int16_t GetSize() const;    // glyph size, 16 × line spacing, at least 2
    virtual std::int16_t GetHeight() const;  // zone and the lyric lines in use
    virtual std::int16_t YToStep(std::int16_t y) const;
    virtual std::int16_t StepToY(std::int16_t step) const;
    virtual std::int16_t XToChordIndex(std::int16_t x) const;
    virtual std::int16_t GetChordRight(std::int16_t index) const;
    virtual std::int16_t GetLeftX() const;
    virtual std::int16_t GetHalfGlyphWidth(std::int16_t index) const;
    virtual std::int16_t GetLineSpace() const { return m_nLineSpace; }
    // Writes top and bottom of band k (0 the staff zone, j >= 1 lyric line j - 1), from the zone top.
    virtual void GetBandRect(std::int16_t k, CUMacRect& rect) const;
    virtual void ReadHeader(PageBytes header);

    // Lyric lines in use: the stored count limited to 0..9.
    std::int16_t LyricLineCount() const;

    std::int32_t m_nKept = 0;
    std::int16_t m_nZoneTop = 0;
    std::int16_t m_nSpaceAbove = 20;
    std::int16_t m_nLineSpace = 5;
    std::int16_t m_nSpaceBelow = 20;
    std::int16_t m_nLyricLines = 0;
    std::array<std::int16_t, kLyricLines> m_anLyricHeight{};
    std::int32_t m_fxLeftX = 2 << 16;
    std::int32_t m_fxRightIndent = 2 << 16;
    std::int32_t m_fxThirdX = 0;
    std::int16_t m_nValueD = -1;
    std::int16_t m_nValueE = 0;
    std::int16_t m_nValueF = 0;
    std::int16_t m_nValueG = 10;
    std::int16_t m_nValueH = 0;
    std::int16_t m_nValueJ = 1;
    std::unique_ptr<CUChordList> m_pChords;
    std::unique_ptr<CUSpecialList> m_pSpecials;
    std::unique_ptr<CUCmpsGraphList> m_pGraphs;
    std::int16_t m_nLeftX = 0;        // Fixed2Short of the three Fixed fields, set by Load
    std::int16_t m_nRightIndent = 0;
    std::int16_t m_nThirdX = 0;
    std::int16_t m_nMeasures = 0;     // set by the converter
    std::vector<std::int16_t> m_anBarX;  // set by the converter
};

class CUStaffList : public CUBaseList {
public:
    virtual void Load(PageBytes block, std::int16_t revision);
    CUStaff* GetStaff(std::int16_t index) const { return static_cast<CUStaff*>(GetAt(index)); }
};

class CUPage : public CUJoin {
public:
    static constexpr std::int16_t kRevision = 500;  // the revision the converter passes

    CUPage();
    // A copy takes the scalar fields and gets two empty lists of its own.
    CUPage(const CUPage& other);
    CUPage& operator=(const CUPage& other);
    ~CUPage() override;

    // (Re)loads the page from page data of size bytes.
    void SetNewInfos(PageBytes data, std::int16_t revision);
    // The exported form: the extent is taken from the data's own block lengths. Prefer the sized form.
    virtual void SetNewInfos(char* data, short revision);
    // Reads a page header block: clears the kept value and the links, reads values A, B, C and the flag
    // (those the block holds), and frees both lists (the page is left without lists until reloaded).
    void AlterMacCPageData(PageBytes block);
    virtual void AlterMacCPageData(char* block);

    std::int32_t m_nKept = 0;
    std::int16_t m_nValueA = 60;
    std::uint8_t m_byFlag = 1;
    std::int16_t m_nValueB = -1;
    std::int16_t m_nValueC = -1;
    std::unique_ptr<CUStaffList> m_pStaffList;
    std::unique_ptr<CUCmpsGraphList> m_pGraphList;
    std::array<std::int32_t, 10> m_reserved{};
};

// The buffer a converter of one page takes: at offset 0 a 16-bit offset H of the document block; the block's
// first 4 bytes hold its length L1, its bytes 92 and 94 the printable width and height; at H + L1 a 32-bit
// L2, then L2 + 4 unread bytes, then the page data to the end.
struct PageEnvelope {
    std::int16_t width = 0;   // of the printable area
    std::int16_t height = 0;
    PageBytes pageData;
};

// The envelope of buffer, or none when its layout does not hold. Sums are taken in 64 bits; the document
// block must hold the width and height (L1 >= 96 and H + 96 <= size).
std::optional<PageEnvelope> ReadPageEnvelope(PageBytes buffer);
