// Chord suffixes: the quality part of a chord symbol (the m7 of Am7, the 7(9,13) of G7(9,13)).
//
// A suffix's full name carries a small mark-up: '~' switches the following text to the raised position,
// '_' back to the base line ("7~(9,13)", "m~7"). The short name is the full name without the marks; the
// raised part, the base-line part and the bracketed tension group are derived from the full name whenever
// it is set. The chord's intervals are stacked semitone steps: byte i is the distance from chord tone i to
// chord tone i + 1 (a major triad 4, 3).
//
// Names are code-page bytes like the model's other texts; they are converted only for display.
//
// The engine keeps two tables (engine_globals.h): procChordSurfix completes chord symbols when documents
// are loaded or converted, procCustomSurfix is filled by the chord picker and searched by the chord naming.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ByteReader;
class ByteWriter;
}  // namespace platform
namespace quorbel {
class ChordListBox;
}

inline constexpr std::uint8_t kNoStepValue = 255;      // a step character that was not a digit or letter
inline constexpr std::size_t kMaxSurfixSteps = 255;    // the record's step count is one byte
inline constexpr std::size_t kMaxTensions = 3;
inline constexpr char kRaiseMark = '~';
inline constexpr char kBaseLineMark = '_';
inline constexpr const char* kMajorSurfixName = "(major)";

// The interval steps of a suffix.
class CChordSurfixInfo {
public:
    CChordSurfixInfo() = default;
    CChordSurfixInfo(const CChordSurfixInfo&) = default;
    CChordSurfixInfo& operator=(const CChordSurfixInfo&) = default;
    virtual ~CChordSurfixInfo() = default;

    int GetSize() const { return static_cast<int>(steps_.size()); }
    bool IsEmpty() const { return steps_.empty(); }
    void Reset() { steps_.clear(); }
    void AddInfo(std::uint8_t step) { steps_.push_back(step); }
    void InsertHead(std::uint8_t step) { steps_.insert(steps_.begin(), step); }
    // The step at i; 255 outside the steps.
    std::uint8_t GetAt(int i) const;

    const std::vector<std::uint8_t>& steps() const { return steps_; }
    bool operator==(const CChordSurfixInfo& other) const { return steps_ == other.steps_; }

private:
    std::vector<std::uint8_t> steps_;
};

// One tension of a tension group: its one or two digit characters.
struct ChordTensionDigits {
    char first = 0;
    char second = 0;
    std::uint8_t count = 0;  // 1 or 2
};

class CChordSurfix {
public:
    CChordSurfix() = default;
    // Copies every field as it stands.
    CChordSurfix(const CChordSurfix&) = default;
    // Copies the full name (deriving the short name and display parts again), the steps and the fixed flag.
    CChordSurfix& operator=(const CChordSurfix& src);
    virtual ~CChordSurfix() = default;

    // The record: 16-bit name length, the name, one byte step count, the steps. Reading sets the full name
    // (deriving the rest; names are kept whole, up to 32767 bytes) and appends the steps to those held.
    // 1, or 0 when the record does not fit.
    virtual int ReadFromMem(platform::ByteReader& in);
    // At most 255 steps are written (the count is one byte). Returns 1.
    virtual int WriteToMem(platform::ByteWriter& out) const;

    void SetRealName(const std::string& name);
    const std::string& GetRealName() const { return m_strRealName; }
    const std::string& GetShortName() const { return m_strShortName; }
    void RealToShortName();
    void AnalyzeName();
    void ResetNames();
    // TRUE for a bracketed list of tensions: "(9,13)", "(b9,#11)"; not "(b)", "()", "(9,)".
    int IsTension(const std::string& text) const;

    CChordSurfixInfo GetInfo() const { return m_Info; }
    void SetInfo(const CChordSurfixInfo& info) { m_Info = info; }
    void ResetInfo() { m_Info.Reset(); }
    // One step per character ('0'..'9' 0..9, letters 10..35, others 255); at most 255 steps are kept.
    void InfoFromString(std::string_view text);
    std::string StringFromInfo() const;

    std::string m_strRealName;   // full name with the mark-up
    std::string m_strShortName;  // full name without '~' and '_'
    CChordSurfixInfo m_Info;
    std::string m_strUpper;      // raised part, tension group excluded
    std::string m_strLower;      // base-line part
    std::string m_strTension;    // tension group with its brackets, e.g. "(9,13)"
    std::int16_t m_nTensionNum = 0;                  // 0..3; valid while m_strTension is not empty
    std::array<std::uint8_t, kMaxTensions> m_byTensionAcci{};  // 0, or the music-font accidental glyph
    std::array<ChordTensionDigits, kMaxTensions> m_TensionDigits{};
    std::int32_t m_bFixed = 0;   // a suffix the definition file marks as fixed ("C")
};

// A table of suffixes in file order, and its current suffix (the one the list operations select).
class CChordSurfixProc {
public:
    using SurfixList = std::list<std::unique_ptr<CChordSurfix>>;
    // A place in the list; none past the end or when nothing was found. Stays valid until its suffix
    // is deleted.
    using SurfixPos = std::optional<SurfixList::iterator>;

    CChordSurfixProc() = default;
    CChordSurfixProc(const CChordSurfixProc& src) { *this = src; }
    CChordSurfixProc(CChordSurfixProc&&) noexcept = default;
    // Copies every suffix; the copy of the other's current suffix (by full name) becomes current.
    CChordSurfixProc& operator=(const CChordSurfixProc& src);
    CChordSurfixProc& operator=(CChordSurfixProc&&) noexcept = default;
    virtual ~CChordSurfixProc() = default;

    void AddSurfix(std::unique_ptr<CChordSurfix> surfix);
    SurfixPos GetFirstSurfixPos();
    // The suffix at pos; pos moves on (none after the last).
    CChordSurfix* GetNextSurfix(SurfixPos& pos);
    CChordSurfix* GetAt(const SurfixPos& pos) const { return pos ? (*pos)->get() : nullptr; }
    std::size_t GetCount() const { return surfixes_.size(); }
    void DeleteAt(SurfixPos pos);
    void DeleteAllSurfixes();

    // The first suffix whose short (full) name equals name, blanks removed on both sides; case counts.
    SurfixPos FindSurfixShortName(const std::string& name);
    // An empty table first loads the default definition file (string resources 130 and 152).
    SurfixPos FindSurfixRealName(const std::string& name);
    CChordSurfix* FindShortAndSetCurSurfix(const std::string& name);
    CChordSurfix* FindRealAndSetCurSurfix(const std::string& name);

    CChordSurfix* GetCurSurfix() const { return current_; }

    // List boxes hold the short names in table order.
    int SetSurfixNamesToList(quorbel::ChordListBox& box) const;
    int GetCurSurfixFromListSel(const quorbel::ChordListBox& box);
    int SetCurSurfixSelInList(quorbel::ChordListBox& box);

    // The definition file: folder below the engine's current folder, and its file. 1, or 0 (no current
    // folder, no folder (which is then created), no file, or a file too large).
    int ReadSurfixInfos(const std::string& folder, const std::string& fileName);
    int WriteSurfixInfos(const std::string& folder, const std::string& fileName) const;
    // As WriteSurfixInfos, with every line marked fixed.
    int WriteConstSurfixInfos(const std::string& folder, const std::string& fileName) const;

    // The definition text: one line per suffix, "full name=", an optional flag ('C' fixed, 'R' user), one
    // character per step, CR LF. Reading appends to the table.
    void readDefinitionText(std::string_view text);
    std::string definitionText(bool allFixed) const;

private:
    int writeFile(const std::string& folder, const std::string& fileName, bool allFixed) const;

    SurfixList surfixes_;
    CChordSurfix* current_ = nullptr;  // one of surfixes_, or none
};
