/*
 * Implements the in-memory tree of an Encore score: a document with tracks, texts, font names,
 * measures and pages, pages with systems, and systems with staves. Symbols sit in their measure's
 * lists and reach the document through the measure's back pointer, which must be set before a
 * staff index is asked for. Page and staff getters throw on a bad index, while reads of a symbol's
 * data answer with an empty optional when the bytes run out. The dump methods append text to the
 * caller's string and go down the tree, and the Test methods assert that the owned pointers are
 * set.
 */
#include "engine/import/enc_doc.h"

#include <algorithm>
#include <cassert>

#include "engine/import/import_support.h"
#include "engine/model/engine_error.h"
#include "platform/core/rounding.h"

namespace {

constexpr std::array<std::uint8_t, 4> kMagicBigEndian = {'S', 'C', 'O', '5'};
constexpr std::array<std::uint8_t, 4> kMagicLittleEndian = {'S', 'C', 'O', 'W'};

constexpr std::uint32_t kRgbMask = 0xFFFFFF;
constexpr std::uint8_t kSuffixKindBits = 0x70;  // byType_Voice bits that make byKind a suffix code
constexpr int kMeasXScale = 256;               // measure x in 1/256 of the usable width

// Indexed directly by a symbol's byKind, so the order is part of the file format: 12 is "maj7", 24
// is "7" and 55 is "m7". Inserting or moving an entry would rename the chords after it.
constexpr std::array<const char*, 64> kChordSuffixes = {
    "",          "m",          "+",         "dim",        "dim7",      "5",          "6",
    "6/9",       "(add2)",     "(add9)",    "omit3",      "omit5",     "maj7",       "maj7(b5)",
    "maj7(6/9)", "maj7(+5)",   "maj7(#11)", "maj9",       "maj9(b5)",  "maj9(+5)",   "maj9(#11)",
    "maj13",     "maj13(b5)",  "maj13(#11)", "7",         "7(b5)",     "7(b9)",      "7(#9)",
    "7(#11)",    "7(b5,b9)",   "7(b5,#9)",  "7(b9,#9)",   "9",         "9(b5)",      "9(#11)",
    "11",        "13",         "13(b5)",    "13(b9)",     "13(#9)",    "13(#11)",    "+7",
    "+7(b9)",    "+7(#9)",     "+9",        "sus2",       "sus2,sus4", "sus4",       "7sus4",
    "9sus4",     "13sus4",     "m(add2)",   "m(add9)",    "m6",        "m6/9",       "m7",
    "m(maj7)",   "m7(b5)",     "m7(add4)",  "m7(add11)",  "m9",        "m9(maj7)",   "m11",
    "m13",
};

void line(std::string& s, const char* name, long long value) {
    s += name;
    s += ": ";
    s += std::to_string(value);
    s += '\n';
}

void section(std::string& s, const char* name, std::size_t index) {
    s += '[';
    s += name;
    s += ' ';
    s += std::to_string(index);
    s += "]\n";
}

// Checks by assert alone, so it does nothing in a build with NDEBUG; the cast to void keeps the
// loop variable from being reported as unused there.
template <class List>
void walk(const List& list) {
    for (const auto& item : list) {
        assert(item);
        (void)item;
    }
}

}  // namespace

// Drops the top byte of the entry: 0x12345678 gives 0x345678.
std::uint32_t EncColorToRGB(std::uint32_t entry) { return entry & kRgbMask; }

// ---------------------------------------------------------------------------------------------------
// CEncTrack, CEncStaff, CEncSystem, CEncPage

void CEncTrack::PrintOutOfStatus(std::string& s) const {
    quorbel::enc::dumpRecord(m_Track, s);
    s += "m_wStaffIndex:";
    // Writes out the whole index array, including slots beyond the track's byStaffNum.
    for (const std::uint16_t n : m_wStaffIndex) s += ' ' + std::to_string(n);
    s += '\n';
}

void CEncStaff::PrintOutOfStatus(std::string& s) const { quorbel::enc::dumpRecord(m_Staff, s); }

// The system keeps ownership of the staff; the pointer is valid as long as the system holds it.
CEncStaff* CEncSystem::GetStaff(int i) const {
    if (i < 0 || i >= GetStaffNum()) throw quorbel::InvalidArgument("CEncSystem::GetStaff: index out of range");
    return m_arrStaff[static_cast<std::size_t>(i)].get();
}

void CEncSystem::PrintOutOfStatus(std::string& s) const {
    quorbel::enc::dumpRecord(m_Line, s);
    for (std::size_t i = 0; i < m_arrStaff.size(); ++i) {
        section(s, "Staff", i);
        m_arrStaff[i]->PrintOutOfStatus(s);
    }
}

void CEncPage::PrintOutOfStatus(std::string& s) const {
    quorbel::enc::dumpRecord(m_Page, s);
    for (std::size_t i = 0; i < m_arrSystem.size(); ++i) {
        section(s, "System", i);
        m_arrSystem[i]->PrintOutOfStatus(s);
    }
}

void CEncPage::Test() const {
    // The systems are checked before the loop below dereferences them.
    walk(m_arrSystem);
    for (const auto& system : m_arrSystem) walk(system->m_arrStaff);
}

// ---------------------------------------------------------------------------------------------------
// CEncSymbol

int CEncSymbol::GetStaffIndex() const {
    const CEncDoc* doc = m_pMeas ? m_pMeas->m_pDoc : nullptr;
    if (!doc) throw quorbel::InvalidArgument("CEncSymbol::GetStaffIndex: symbol without a document");
    // byStaff packs two numbers: the low bits select the track, the bits above them the staff
    // within that track. An unknown track throws, since there is no record to take a staff from.
    const std::size_t track = static_cast<std::size_t>(byStaff & kTrackBits);
    if (track >= doc->m_arrTrack.size())
        throw quorbel::InvalidArgument("CEncSymbol::GetStaffIndex: track " + std::to_string(track) + " out of range");
    const CEncTrack& t = *doc->m_arrTrack[track];
    const std::size_t staff = static_cast<std::size_t>(byStaff >> kStaffShift);
    // A staff number at or above the track's count falls back to the track's first slot instead of
    // failing.
    return t.m_wStaffIndex[staff < t.m_Track.byStaffNum ? staff : 0];
}

// Answers 1 without touching s when no suffix bit is set, so the caller must give s its starting
// value. A code of 64 or more answers 0, also leaving s alone. With a suffix bit set, byKind 55
// stores "m7".
int CEncSymbol::GetSufix(std::string& s) const {
    if ((byType_Voice & kSuffixKindBits) == 0) return 1;
    if (byKind >= kChordSuffixes.size()) return 0;
    s = kChordSuffixes[byKind];
    return 1;
}

std::optional<std::uint8_t> CEncSymbol::dataU8(std::size_t offset) const {
    if (offset >= m_pData.size()) return std::nullopt;
    return m_pData[offset];
}

// Reads the same byte as two's complement: 0xFF gives -1.
std::optional<std::int8_t> CEncSymbol::dataI8(std::size_t offset) const {
    const auto v = dataU8(offset);
    if (!v) return std::nullopt;
    return static_cast<std::int8_t>(*v);
}

std::optional<std::uint16_t> CEncSymbol::dataU16(std::size_t offset) const {
    // The first test keeps the unsigned subtraction from wrapping; subtracting, rather than adding
    // 2 to the offset, keeps a very large offset from overflowing. With 5 bytes, offset 3 is the
    // last that works.
    if (offset >= m_pData.size() || m_pData.size() - offset < 2) return std::nullopt;
    // Low byte first, whatever the host's byte order: the bytes 34 12 (hex) give 0x1234.
    return static_cast<std::uint16_t>(m_pData[offset] | (m_pData[offset + 1] << 8));
}

std::optional<std::int16_t> CEncSymbol::dataI16(std::size_t offset) const {
    const auto v = dataU16(offset);
    if (!v) return std::nullopt;
    return static_cast<std::int16_t>(*v);
}

std::optional<std::uint32_t> CEncSymbol::dataU32(std::size_t offset) const {
    if (offset >= m_pData.size() || m_pData.size() - offset < 4) return std::nullopt;
    std::uint32_t v = 0;
    // Runs from the highest byte down, shifting the earlier ones up: 78 56 34 12 (hex) gives
    // 0x12345678.
    for (std::size_t i = 4; i-- > 0;) v = (v << 8) | m_pData[offset + i];
    return v;
}

// A view into the symbol's data, not a copy: it becomes invalid when m_pData is reallocated or the
// symbol goes. An offset at or past the end gives an empty span.
std::span<const std::uint8_t> CEncSymbol::dataFrom(std::size_t offset) const {
    if (offset >= m_pData.size()) return {};
    return std::span(m_pData).subspan(offset);
}

// The counterpart of dataU16, with the same byte order and limit. It overwrites existing bytes and
// does not extend the data; when both bytes do not fit it changes nothing and answers false.
bool CEncSymbol::setDataU16(std::size_t offset, std::uint16_t value) {
    if (offset >= m_pData.size() || m_pData.size() - offset < 2) return false;
    m_pData[offset] = static_cast<std::uint8_t>(value & 0xFF);
    m_pData[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    return true;
}

void CEncSymbol::PrintOutOfStatus(std::string& s) const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    line(s, "wTime", wTime);
    line(s, "byType_Voice", byType_Voice);
    line(s, "byLength", byLength);
    line(s, "byStaff", byStaff);
    line(s, "byKind", byKind);
    line(s, "byParam1", byParam1);
    line(s, "byParam2", byParam2);
    line(s, "wColor", wColor);
    // The stored length is written apart from the bytes below, whose number comes from the vector
    // itself, so a dump shows when the two differ.
    line(s, "m_nDataLen", m_nDataLen);
    s += "m_pData:";
    for (const std::uint8_t b : m_pData) {
        s += ' ';
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    s += '\n';
}

// ---------------------------------------------------------------------------------------------------
// CEncMeas

short CEncMeas::AbsXToMeasX(short x) const {
    // The width is byLineRoot when that is set, else the measure distance less byPakArea. With
    // byLineRoot 128, x 32 becomes 32 * 256 / 128 = 64; with byLineRoot 0, distance 300 and
    // byPakArea 44 the width is 256 and x stays as it is.
    const std::int32_t width = m_Meas.byLineRoot != 0 ? std::int32_t{m_Meas.byLineRoot}
                                                      : std::int32_t{m_Meas.wMeasDistance} - m_Meas.byPakArea;
    // MulDiv keeps the product in a wider type and rounds the quotient; the result is then brought
    // back to 16 bits.
    return platform::wrap16(MulDiv(x, kMeasXScale, width));
}

void CEncMeas::PrintOutOfStatus(std::string& s) const {
    quorbel::enc::dumpRecord(m_Meas, s);
    // Pointers to the lists, because vectors of unique_ptr cannot be copied. A symbol list added
    // to the measure needs an entry here and a call in Test.
    const std::pair<const char*, const std::vector<std::unique_ptr<CEncSymbol>>*> lists[] = {
        {"m_arrSymKind1", &m_arrSymKind1}, {"m_arrSymKind2", &m_arrSymKind2},
        {"m_arrSymNote", &m_arrSymNote},   {"m_arrSymKind4", &m_arrSymKind4},
        {"m_arrSymKind3", &m_arrSymKind3}, {"m_arrSymKind5Low", &m_arrSymKind5Low},
        {"m_arrSymOther", &m_arrSymOther},
    };
    for (const auto& [name, list] : lists) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            section(s, name, i);
            (*list)[i]->PrintOutOfStatus(s);
        }
    }
}

void CEncMeas::Test() const {
    walk(m_arrSymKind1);
    walk(m_arrSymKind2);
    walk(m_arrSymNote);
    walk(m_arrSymKind4);
    walk(m_arrSymKind3);
    walk(m_arrSymKind5Low);
    walk(m_arrSymOther);
}

// ---------------------------------------------------------------------------------------------------
// CEncDoc

CEncDoc::CEncDoc() = default;
CEncDoc::~CEncDoc() = default;

// Tells the byte order from the first four bytes: 1 for big-endian, 0 for little-endian, -1 for an
// unknown mark. Since -1 counts as true in a condition, callers have to compare the value.
int CEncDoc::byteOrderFromMagic(std::span<const std::uint8_t> start) {
    // Must come before first(), which requires that many elements; a shorter start is treated like
    // an unknown mark.
    if (start.size() < kMagicBigEndian.size()) return -1;
    const auto magic = start.first(kMagicBigEndian.size());
    if (std::equal(magic.begin(), magic.end(), kMagicBigEndian.begin())) return 1;
    if (std::equal(magic.begin(), magic.end(), kMagicLittleEndian.begin())) return 0;
    return -1;
}

CEncPage* CEncDoc::GetPage(int i) const {
    if (i < 0 || i >= GetPageNum()) throw quorbel::InvalidArgument("CEncDoc::GetPage: index out of range");
    return m_arrPage[static_cast<std::size_t>(i)].get();
}

// Leaves out the text entries and font names, which PrintOutText writes.
void CEncDoc::PrintOutOfStatus(std::string& s) const {
    s += "[Header]\n";
    quorbel::enc::dumpRecord(m_Header, s);
    line(s, "m_bSwapBytes", m_bSwapBytes);
    for (std::size_t i = 0; i < m_arrTrack.size(); ++i) {
        section(s, "Track", i);
        m_arrTrack[i]->PrintOutOfStatus(s);
    }
    for (std::size_t i = 0; i < m_arrPage.size(); ++i) {
        section(s, "Page", i);
        m_arrPage[i]->PrintOutOfStatus(s);
    }
    for (std::size_t i = 0; i < m_arrMeas.size(); ++i) {
        section(s, "Measure", i);
        m_arrMeas[i]->PrintOutOfStatus(s);
    }
    s += "[Title]\n";
    quorbel::enc::dumpRecord(m_Title, s);
    s += "[Colour]\nm_byColor:";
    for (const std::uint8_t b : m_byColor) s += ' ' + std::to_string(b);
    s += '\n';
    line(s, "m_dwPrecSize", m_dwPrecSize);
}

void CEncDoc::PrintOutText(std::string& s) const {
    for (std::size_t i = 0; i < m_arrText.size(); ++i) {
        section(s, "Text", i);
        quorbel::enc::dumpRecord(*m_arrText[i], s);
    }
    for (std::size_t i = 0; i < m_saFontName.size(); ++i) {
        s += "m_saFontName[" + std::to_string(i) + "]: ";
        const std::string& name = m_saFontName[i];
        // dumpText takes unsigned bytes, so the name's characters are viewed as such without a
        // copy.
        quorbel::enc::dumpText(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()), s);
        s += '\n';
    }
}

void CEncDoc::Test() const {
    walk(m_arrTrack);
    walk(m_arrText);
    // Null pages are caught here, before the next loop calls Test on them; the measures follow the
    // same order.
    walk(m_arrPage);
    for (const auto& page : m_arrPage) page->Test();
    walk(m_arrMeas);
    for (const auto& meas : m_arrMeas) meas->Test();
}
