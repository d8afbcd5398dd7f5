/*
 * Reads the fixed records of an Encore file into structs, corrects their byte order and prints
 * them as text. For each fixed record, a fields() overload passes the members in file order to a
 * visitor, and separate visitors add up sizes, read, swap or dump. A caller reads a record first
 * and, only for a big-endian file, swaps it once before using its values. Symbol data and text
 * entries vary in layout, so they bypass the field lists: swapSymbolData patches raw bytes by a
 * rule table, and parseTextEntry decodes and swaps in a single pass.
 */
#include "engine/import/enc_records.h"

#include <algorithm>
#include <concepts>
#include <type_traits>

#include "platform/core/byte_stream.h"

namespace quorbel::enc {

// The shifts work on a promoted int, so the cast is what drops the bits above 16: 0x0102 gives
// 0x010201 before the cast and 0x0201 after it.
std::uint16_t swap16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }

std::uint32_t swap32(std::uint32_t v) {
    // Each term moves one byte to its mirrored place: 0x11223344 yields 0x11, 0x2200, 0x330000 and
    // 0x44000000, which combine to 0x44332211.
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

namespace {

// How a field is held in a big-endian file.
enum class Order : std::uint8_t {
    Stored,     // as stored in both byte orders
    Converted,  // in the file's byte order: swapped for a big-endian file
    Text,       // code-page text, as stored
};

// The field list of each record kind, in file order. A visitor v is called as v(name, field, order), and
// as v.nested(name, index, record) for the records of the title block.
template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, ENC_HEADER>
constexpr void fields(R& r, V& v) {
    // The order of these calls is the file layout. The size checks below compare only totals, so
    // exchanging two fields of equal width would still build but would read both wrongly.
    v("dwMark", r.dwMark, Order::Text);
    v("dwSize", r.dwSize, Order::Converted);
    v("szTittle", r.szTittle, Order::Text);
    v("wVersion", r.wVersion, Order::Converted);
    v("wMemSzK", r.wMemSzK, Order::Converted);
    v("wPakCount", r.wPakCount, Order::Converted);
    v("wSysNumb", r.wSysNumb, Order::Converted);
    v("wPageNumb", r.wPageNumb, Order::Converted);
    v("byInstruPerSys", r.byInstruPerSys, Order::Stored);
    v("byStaffPerSys", r.byStaffPerSys, Order::Stored);
    v("wMeasNumb", r.wMeasNumb, Order::Converted);
    v("byRecStfNo", r.byRecStfNo, Order::Stored);
    v("bySoloTrkNumb", r.bySoloTrkNumb, Order::Stored);
    v("byFirstMeasNumType", r.byFirstMeasNumType, Order::Stored);
    v("byIsMeasNumDispInBox", r.byIsMeasNumDispInBox, Order::Stored);
    v("byMeasNumDispType", r.byMeasNumDispType, Order::Stored);
    v("byMeasIncNumb", r.byMeasIncNumb, Order::Stored);
    v("byMeasNumDispOffset", r.byMeasNumDispOffset, Order::Stored);
    v("byTrkNameAndRuler", r.byTrkNameAndRuler, Order::Stored);
    v("byIsViewChanged", r.byIsViewChanged, Order::Stored);
    v("byRestEditStatus", r.byRestEditStatus, Order::Stored);
    v("byLineRoot", r.byLineRoot, Order::Stored);
    v("byPageRoot", r.byPageRoot, Order::Stored);
    v("byMeasRoot", r.byMeasRoot, Order::Stored);
    v("wMeasInfoEnd", r.wMeasInfoEnd, Order::Converted);
    v("byPrntRoot", r.byPrntRoot, Order::Stored);
}

// The remove_const_t in each constraint lets one list serve both a mutable record, for reading and
// swapping, and a const one, for sizing and dumping.
template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, ENC_TRACK>
constexpr void fields(R& r, V& v) {
    v("dwMark", r.dwMark, Order::Text);
    // dwSize and wPlayF are wider than a byte yet marked Stored, so swapping a track leaves it
    // exactly as it was read.
    v("dwSize", r.dwSize, Order::Stored);
    v("szName", r.szName, Order::Text);
    v("byReserved1", r.byReserved1, Order::Stored);
    v("byStaffNum", r.byStaffNum, Order::Stored);
    v("byBreakBarLine", r.byBreakBarLine, Order::Stored);
    v("wPlayF", r.wPlayF, Order::Stored);
    v("byKey", r.byKey, Order::Stored);
    v("bySolo", r.bySolo, Order::Stored);
    v("byReserved3", r.byReserved3, Order::Stored);
    v("byBracket", r.byBracket, Order::Stored);
    v("byClef", r.byClef, Order::Stored);
    v("bySize", r.bySize, Order::Stored);
    v("byCharnel", r.byCharnel, Order::Stored);
    v("byInstrument", r.byInstrument, Order::Stored);
    v("byVolume", r.byVolume, Order::Stored);
    v("byReserved4", r.byReserved4, Order::Stored);
    v("byDeviceID", r.byDeviceID, Order::Stored);
    v("byBankID", r.byBankID, Order::Stored);
    v("byIsRoland", r.byIsRoland, Order::Stored);
    v("byUnKnown", r.byUnKnown, Order::Stored);
}

template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, ENC_PAGE>
constexpr void fields(R& r, V& v) {
    v("dwMark", r.dwMark, Order::Text);
    v("dwSize", r.dwSize, Order::Converted);
    v("wStartLineNo", r.wStartLineNo, Order::Converted);
    v("wLineNumb", r.wLineNumb, Order::Converted);
    v("wMoreInfFlag", r.wMoreInfFlag, Order::Converted);
    v("wMoreInfSize", r.wMoreInfSize, Order::Converted);
    v("dwReserved", r.dwReserved, Order::Converted);
    v("wStaffNumb", r.wStaffNumb, Order::Converted);
    v("byNone", r.byNone, Order::Stored);
}

template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, ENC_LINE>
constexpr void fields(R& r, V& v) {
    v("dwMark", r.dwMark, Order::Text);
    v("dwSize", r.dwSize, Order::Converted);
    v("wPageNo", r.wPageNo, Order::Converted);
    v("wX", r.wX, Order::Converted);
    v("wY", r.wY, Order::Converted);
    v("wRevX", r.wRevX, Order::Converted);
    v("wActiveX", r.wActiveX, Order::Converted);
    v("wStartMeasNo", r.wStartMeasNo, Order::Converted);
    v("wMeasNumb", r.wMeasNumb, Order::Converted);
    v("wStuffNumb", r.wStuffNumb, Order::Converted);
    v("byPakzaDispNo", r.byPakzaDispNo, Order::Stored);
    v("byEnhaF", r.byEnhaF, Order::Stored);
    v("dwReserved", r.dwReserved, Order::Converted);
    v("dwlpStf", r.dwlpStf, Order::Converted);
}

template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, ENC_STAFF>
constexpr void fields(R& r, V& v) {
    v("byStaffSizeNo", r.byStaffSizeNo, Order::Stored);
    v("byClef", r.byClef, Order::Stored);
    v("byEnha", r.byEnha, Order::Stored);
    v("byStaffNo", r.byStaffNo, Order::Stored);
    v("byChordLabel", r.byChordLabel, Order::Stored);
    v("bySongLabel", r.bySongLabel, Order::Stored);
    v("byState", r.byState, Order::Stored);
    v("byReserved", r.byReserved, Order::Stored);
    v("byTrkNo", r.byTrkNo, Order::Stored);
    v("wLnWd", r.wLnWd, Order::Converted);
    v("wReserved", r.wReserved, Order::Converted);
    v("wDoY", r.wDoY, Order::Converted);
    v("wHt", r.wHt, Order::Converted);
    v("wY", r.wY, Order::Converted);
    v("wY1", r.wY1, Order::Converted);
    v("bySongPos", r.bySongPos, Order::Stored);
}

template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, ENC_MEAS>
constexpr void fields(R& r, V& v) {
    v("dwMark", r.dwMark, Order::Text);
    v("dwNotesSize", r.dwNotesSize, Order::Converted);
    v("wTempo", r.wTempo, Order::Converted);
    v("byChPak", r.byChPak, Order::Stored);
    v("byPad11", r.byPad11, Order::Stored);
    v("wPakLen", r.wPakLen, Order::Converted);
    v("wMeasLen", r.wMeasLen, Order::Converted);
    v("byPak1", r.byPak1, Order::Stored);
    v("byPak2", r.byPak2, Order::Stored);
    v("byReserved0", r.byReserved0, Order::Stored);
    v("byPakArea", r.byPakArea, Order::Stored);
    v("byLeftBar", r.byLeftBar, Order::Stored);
    v("byRightBar", r.byRightBar, Order::Stored);
    v("byBoldaSymbol", r.byBoldaSymbol, Order::Stored);
    v("byBoldaValue", r.byBoldaValue, Order::Stored);
    v("wMeasDistance", r.wMeasDistance, Order::Converted);
    v("byReserved1", r.byReserved1, Order::Stored);
    v("byReserved2", r.byReserved2, Order::Stored);
    v("dwMeasPosX", r.dwMeasPosX, Order::Converted);
    v("wLogWd", r.wLogWd, Order::Converted);
    v("byCodaSymbol", r.byCodaSymbol, Order::Stored);
    v("byCodaPosY", r.byCodaPosY, Order::Stored);
    // This member is 16 bits wide in spite of its prefix, so a swap exchanges only the bytes at 36
    // and 37; the two bytes after it form a separate Stored field and keep their places.
    v("dwCodaPosX", r.dwCodaPosX, Order::Converted);
    v("byCodaPosXHigh", r.byCodaPosXHigh, Order::Stored);
    // Converted because the member is a 16-bit value; here the prefix does not tell the width.
    v("byLineRoot", r.byLineRoot, Order::Converted);
    v("byReserved3", r.byReserved3, Order::Stored);
    v("byRtFixDisp", r.byRtFixDisp, Order::Stored);
    v("byReserved4", r.byReserved4, Order::Stored);
}

// The two line kinds differ only in the length of szText, which the visitors take from the array
// type, so one list covers both: 32 bytes before the text, then 64 or 128.
template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, ENC_SUBTITTLE> || std::same_as<std::remove_const_t<R>, ENC_COPYRIGHT>
constexpr void fields(R& r, V& v) {
    v("byReserved1", r.byReserved1, Order::Stored);
    v("wFontNo", r.wFontNo, Order::Converted);
    v("wFontHt", r.wFontHt, Order::Converted);
    v("wStyle", r.wStyle, Order::Converted);
    v("wAlign", r.wAlign, Order::Converted);
    v("byReserved2", r.byReserved2, Order::Stored);
    v("byAttribute", r.byAttribute, Order::Stored);
    v("wFirstPage", r.wFirstPage, Order::Converted);
    v("wPageStep", r.wPageStep, Order::Converted);
    v("byReserved3", r.byReserved3, Order::Stored);
    v("szText", r.szText, Order::Text);
}

template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, ENC_TITLE>
constexpr void fields(R& r, V& v) {
    for (std::size_t i = 0; i < r.Subtitle.size(); ++i) v.nested("Subtitle", i, r.Subtitle[i]);
    for (std::size_t i = 0; i < r.Copyright.size(); ++i) v.nested("Copyright", i, r.Copyright[i]);
    // Each of the 45 elements is swapped on its own; the array as a whole is not reversed.
    v("wField", r.wField, Order::Converted);
    v("byKept", r.byKept, Order::Stored);
}

// Lets the visitors tell a std::array field, handled element by element, from a single value at
// compile time.
template <class T>
struct IsArray : std::false_type {};
template <class E, std::size_t N>
struct IsArray<std::array<E, N>> : std::true_type {};

// Bytes a record takes in the file.
struct SizeVisitor {
    std::size_t bytes = 0;
    template <class T>
    constexpr void operator()(const char*, const T& field, Order) {
        // Adds up field widths instead of using sizeof on the record, because the struct in memory
        // may hold padding that the file lacks: wPlayF sits at odd offset 43 in a track's file
        // layout.
        if constexpr (IsArray<T>::value) bytes += sizeof(typename T::value_type) * field.size();
        else bytes += sizeof(T);
    }
    // Passes this same visitor on, so the bytes of the inner record add to the one running total.
    template <class R>
    constexpr void nested(const char*, std::size_t, const R& r) { fields(r, *this); }
};

template <class R>
constexpr std::size_t recordBytes() {
    // A value-initialized record is enough, since only field types and array lengths count. It
    // also has to be usable in a constant expression for the checks below.
    const R r{};
    SizeVisitor v;
    fields(r, v);
    return v.bytes;
}

// These checks stop the build when a list loses a field or a width changes, which would otherwise
// shift each later field of the record. For a staff: 10 single bytes, 6 * 2 bytes of words and 8
// bytes of bySongPos make 30.
static_assert(recordBytes<ENC_HEADER>() == kHeaderBytes);
static_assert(recordBytes<ENC_TRACK>() == kTrackBytes);
static_assert(recordBytes<ENC_PAGE>() == kPageBytes);
static_assert(recordBytes<ENC_LINE>() == kLineBytes);
static_assert(recordBytes<ENC_STAFF>() == kStaffBytes);
static_assert(recordBytes<ENC_MEAS>() == kMeasBytes);
static_assert(recordBytes<ENC_SUBTITTLE>() == 96);
static_assert(recordBytes<ENC_COPYRIGHT>() == 160);
static_assert(recordBytes<ENC_TITLE>() == kTitleBytes);

template <class T>
T readValue(platform::ByteReader& in) {
    // The field's declared type alone decides how many bytes are consumed, so changing a member's
    // type in the struct changes the file layout that is read.
    if constexpr (std::is_same_v<T, std::uint8_t>) return in.u8();
    else if constexpr (std::is_same_v<T, std::int8_t>) return in.i8();
    else if constexpr (std::is_same_v<T, std::uint16_t>) return in.u16();
    else {
        // A field of another type stops the build here instead of being read at the wrong width.
        static_assert(std::is_same_v<T, std::uint32_t>);
        return in.u32();
    }
}

// Ignores the Order argument: values go in as the reader delivers them, and byte order is left to
// a later swapRecord.
struct ReadVisitor {
    platform::ByteReader& in;
    template <class T>
    void operator()(const char*, T& field, Order) {
        if constexpr (IsArray<T>::value) {
            // Fills the array in ascending index order, one element-sized read at a time.
            for (auto& e : field) e = readValue<typename T::value_type>(in);
        } else {
            field = readValue<T>(in);
        }
    }
    template <class R>
    void nested(const char*, std::size_t, R& r) { fields(r, *this); }
};

template <class T>
T swapValue(T v) {
    // One-byte types pass through unchanged, so the Converted mark has an effect only on 16- and
    // 32-bit values.
    if constexpr (std::is_same_v<T, std::uint16_t>) return swap16(v);
    else if constexpr (std::is_same_v<T, std::uint32_t>) return swap32(v);
    else return v;
}

// Swapping is its own inverse: a second pass over the same record would restore the stored order,
// so a big-endian record must go through exactly once.
struct SwapVisitor {
    template <class T>
    void operator()(const char*, T& field, Order order) {
        // Stored and Text fields keep their bytes, even where the type is wider than one byte.
        if (order != Order::Converted) return;
        if constexpr (IsArray<T>::value) {
            for (auto& e : field) e = swapValue(e);
        } else {
            field = swapValue(field);
        }
    }
    template <class R>
    void nested(const char*, std::size_t, R& r) { fields(r, *this); }
};

struct DumpVisitor {
    std::string& s;
    // Path put before each field name: empty at the top level, and for example "Subtitle[3]."
    // inside a title line.
    std::string prefix;
    template <class T>
    void operator()(const char* name, const T& field, Order order) {
        s += prefix;
        s += name;
        s += ": ";
        if constexpr (IsArray<T>::value) {
            // The order is a run-time value, so both branches are compiled for each array type;
            // the cast to bytes is there for that. In the lists above, Text marks only arrays of
            // uint8_t, for which the element count equals the byte count.
            if (order == Order::Text) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(field.data());
                dumpText(std::span(bytes, field.size()), s);
            } else {
                for (std::size_t i = 0; i < field.size(); ++i) {
                    if (i) s += ' ';
                    // The cast makes a byte print as a number; int holds each of the 8- and 16-bit
                    // element types used in the lists.
                    s += std::to_string(static_cast<int>(field[i]));
                }
            }
        } else {
            // long long holds the full range of a 32-bit unsigned field as well as negative values
            // such as a track's byKey.
            s += std::to_string(static_cast<long long>(field));
        }
        s += '\n';
    }
    template <class R>
    void nested(const char* name, std::size_t index, const R& r) {
        // The inner visitor appends to the same string but has its own longer prefix, so fields
        // after the nested record print with the outer prefix again, without any reset.
        DumpVisitor inner{s, prefix + name + "[" + std::to_string(index) + "]."};
        fields(r, inner);
    }
};

// The reader's state is tested once, after the last field. On a false return the record may be
// partly filled and its values must not be used.
template <class R>
bool readAny(platform::ByteReader& in, R& r) {
    ReadVisitor v{in};
    fields(r, v);
    return in.ok();
}

template <class R>
void swapAny(R& r) {
    SwapVisitor v;
    fields(r, v);
}

template <class R>
void dumpAny(const R& r, std::string& s) {
    DumpVisitor v{s, {}};
    fields(r, v);
}

// A converted field of a symbol's data part, by offset into the data.
struct DataField {
    // Counted from the start of the data part, or from the start of the entry in a per-entry rule.
    std::uint8_t offset;
    std::uint8_t width;  // 2 or 4
};

constexpr DataField w16(std::uint8_t offset) { return {offset, 2}; }

// The symbols a rule applies to: kind, a byKind range, and the fields it swaps. A kind-4 rule swaps its
// fields in each 16-byte entry, entries starting at data offset 4, byKind entries.
struct SymbolSwapRule {
    std::uint8_t kind;
    std::uint8_t byKindFirst;
    std::uint8_t byKindLast;
    std::span<const DataField> fields;
    // Set only for kind 4, where byKind is a count of entries and not a selector.
    bool perBeamEntry = false;
};

constexpr DataField kXYZ[] = {w16(0), w16(2), w16(4)};
constexpr DataField kKeyChange[] = {w16(2)};
constexpr DataField kTie[] = {w16(0), w16(2), w16(6)};
constexpr DataField kBeamEntry[] = {w16(0), w16(2), w16(6)};
constexpr DataField kSeven[] = {w16(0), w16(2), w16(4), w16(6), w16(8), w16(10), w16(12)};
constexpr DataField kTwelve[] = {w16(0),  w16(2),  w16(4),  w16(6),  w16(8),  w16(10),
                                 w16(12), w16(14), w16(16), w16(18), w16(20), w16(22)};
constexpr DataField kNine[] = {w16(0), w16(2), w16(4), w16(6), w16(8), w16(10), w16(12), w16(14), w16(16)};
// Offset 18 is left out on purpose of the list: bytes 18 and 19 stay as stored, and the words
// resume at 20.
constexpr DataField kMetronome[] = {w16(0),  w16(2),  w16(4),  w16(6),  w16(8),  w16(10), w16(12),
                                    w16(14), w16(16), w16(20), w16(22), w16(24), w16(26)};
// The last two fields are 32 bits wide and must be reversed as four bytes; two 16-bit swaps would
// leave their halves in the wrong order. Bytes 14 to 19 are not touched.
constexpr DataField kMidi[] = {w16(0), w16(2), w16(4), w16(6), w16(8), w16(10), w16(12), {20, 4}, {24, 4}};
constexpr DataField kLyric[] = {w16(0), w16(2), w16(4), w16(6), w16(8)};
constexpr DataField kChord[] = {w16(0), w16(4)};
constexpr DataField kRest[] = {w16(0), w16(6)};
constexpr DataField kNote[] = {w16(0), w16(6), w16(12)};

// Entry e starts at 4 + 16 * e, so the first three lie at 4, 20 and 36.
constexpr std::uint8_t kBeamEntryStart = 4;
constexpr std::uint8_t kBeamEntryBytes = 16;

// First match wins; kinds 0 and 10-15 and unlisted kind-5 values swap nothing.
constexpr SymbolSwapRule kSymbolSwapRules[] = {
    {1, 0, 255, kXYZ},
    {2, 0, 255, kKeyChange},
    {3, 0, 255, kTie},
    {4, 0, 255, kBeamEntry, true},
    {5, 16, 19, kXYZ},
    {5, 31, 31, kXYZ},
    {5, 37, 37, kXYZ},
    {5, 128, 138, kXYZ},
    {5, 162, 163, kXYZ},
    {5, 165, 251, kXYZ},
    {5, 25, 29, kSeven},
    {5, 36, 36, kSeven},
    {5, 44, 44, kSeven},
    {5, 30, 30, kTwelve},
    {5, 33, 34, kNine},
    {5, 48, 48, kNine},
    {5, 53, 55, kNine},
    {5, 50, 50, kMetronome},
    {5, 52, 52, kMidi},
    {6, 0, 255, kLyric},
    {7, 0, 255, kChord},
    {8, 0, 255, kRest},
    {9, 0, 255, kNote},
};

void swapInPlace(std::span<std::uint8_t> data, std::size_t offset, std::size_t width) {
    // The offset is tested first so that the subtraction cannot wrap below zero. With 5 bytes of
    // data, a 2-byte field at offset 4 finds only 1 byte left and stays as it is; half a field is
    // never swapped.
    if (offset > data.size() || width > data.size() - offset) return;
    // Reversing the bytes serves both widths and needs no alignment, which matters because the
    // data is a raw byte range.
    std::reverse(data.begin() + static_cast<std::ptrdiff_t>(offset),
                 data.begin() + static_cast<std::ptrdiff_t>(offset + width));
}

// Each field is checked against the data on its own, so a short data part still gets the fields
// that fit swapped.
void swapFields(std::span<std::uint8_t> data, std::size_t base, std::span<const DataField> list) {
    for (const DataField& f : list) swapInPlace(data, base + f.offset, f.width);
}

}  // namespace

// The templates above are local to this source file; these overloads are how other code reaches
// them, one for each record type.
bool readRecord(platform::ByteReader& in, ENC_HEADER& r) { return readAny(in, r); }
bool readRecord(platform::ByteReader& in, ENC_TRACK& r) { return readAny(in, r); }
bool readRecord(platform::ByteReader& in, ENC_PAGE& r) { return readAny(in, r); }
bool readRecord(platform::ByteReader& in, ENC_LINE& r) { return readAny(in, r); }
bool readRecord(platform::ByteReader& in, ENC_STAFF& r) { return readAny(in, r); }
bool readRecord(platform::ByteReader& in, ENC_MEAS& r) { return readAny(in, r); }
bool readRecord(platform::ByteReader& in, ENC_TITLE& r) { return readAny(in, r); }

void swapRecord(ENC_HEADER& r) { swapAny(r); }
// Walks the track's list without changing anything, which lets a caller treat all record kinds
// alike.
void swapRecord(ENC_TRACK& r) { swapAny(r); }
void swapRecord(ENC_PAGE& r) { swapAny(r); }
void swapRecord(ENC_LINE& r) { swapAny(r); }
void swapRecord(ENC_STAFF& r) { swapAny(r); }
void swapRecord(ENC_MEAS& r) { swapAny(r); }
void swapRecord(ENC_TITLE& r) { swapAny(r); }

void dumpRecord(const ENC_HEADER& r, std::string& s) { dumpAny(r, s); }
void dumpRecord(const ENC_TRACK& r, std::string& s) { dumpAny(r, s); }
void dumpRecord(const ENC_PAGE& r, std::string& s) { dumpAny(r, s); }
void dumpRecord(const ENC_LINE& r, std::string& s) { dumpAny(r, s); }
void dumpRecord(const ENC_STAFF& r, std::string& s) { dumpAny(r, s); }
void dumpRecord(const ENC_MEAS& r, std::string& s) { dumpAny(r, s); }
void dumpRecord(const ENC_TITLE& r, std::string& s) { dumpAny(r, s); }

// Ends at the first NUL or at the end of the span, whichever comes first, so a fixed field filled
// to its last byte needs no terminator.
void dumpText(std::span<const std::uint8_t> text, std::string& s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    s += '"';
    for (const std::uint8_t b : text) {
        if (b == 0) break;
        // The quote and the backslash are escaped along with control bytes, so neither can be
        // mistaken for the end of the value or the start of an escape. A line feed becomes \x0A,
        // which keeps each field on one line; bytes from 0x80 up are copied.
        if (b < 0x20 || b == 0x7F || b == '"' || b == '\\') {
            s += "\\x";
            s += kHex[b >> 4];
            s += kHex[b & 15];
        } else {
            s += static_cast<char>(b);
        }
    }
    s += '"';
}

// Written out by hand because the two vectors vary in length and so have no fixed field list. Each
// array element gets its own line.
void dumpRecord(const ENC_TEXTDATA& r, std::string& s) {
    s += "wTextSize: " + std::to_string(r.wTextSize) + '\n';
    s += "wReserved1: " + std::to_string(r.wReserved1) + '\n';
    s += "wReserved2: " + std::to_string(r.wReserved2) + '\n';
    for (std::size_t i = 0; i < r.pPos.size(); ++i)
        s += "pPos[" + std::to_string(i) + "]: wPos " + std::to_string(r.pPos[i].wPos) + ", wProperty " +
             std::to_string(r.pPos[i].wProperty) + '\n';
    for (std::size_t i = 0; i < r.pSubText.size(); ++i)
        s += "pSubText[" + std::to_string(i) + "]: wFontNo " + std::to_string(r.pSubText[i].wFontNo) +
             ", wFontHt " + std::to_string(r.pSubText[i].wFontHt) + ", wReserved3 " +
             std::to_string(r.pSubText[i].wReserved3) + '\n';
    s += "szString: ";
    // Prints the string without its dropped end mark, so the nStringLen below can be one more than
    // the bytes held.
    dumpText(std::span(reinterpret_cast<const std::uint8_t*>(r.szString.data()), r.szString.size()), s);
    s += '\n';
    s += "nStringLen: " + std::to_string(r.nStringLen) + '\n';
}

void swapSymbolData(std::uint8_t kind, std::uint8_t byKind, std::span<std::uint8_t> data) {
    for (const SymbolSwapRule& rule : kSymbolSwapRules) {
        // The kind-5 ranges in the table do not overlap, so their order has no effect at present.
        // Kind 5 with byKind 164 falls between 162-163 and 165-251, matches no rule, and the data
        // is left alone.
        if (rule.kind != kind || byKind < rule.byKindFirst || byKind > rule.byKindLast) continue;
        if (!rule.perBeamEntry) {
            swapFields(data, 0, rule.fields);
            return;
        }
        // byKind comes from the file and may promise more entries than the data holds; 0 swaps
        // nothing.
        for (std::size_t e = 0; e < byKind; ++e) {
            const std::size_t base = kBeamEntryStart + e * kBeamEntryBytes;
            // With 30 data bytes and byKind 3, the entries at 4 and 20 are swapped and the one at
            // 36 ends the loop. An entry cut short by the end of the data still has its complete
            // fields swapped.
            if (base >= data.size()) break;
            swapFields(data, base, rule.fields);
        }
        return;
    }
}

// Only the first two bytes can change; a copy shorter than that is left as it is.
void swapColorBlock(std::span<std::uint8_t> copied) { swapInPlace(copied, 0, 2); }

ENC_TEXTDATA parseTextEntry(std::span<const std::uint8_t> rest, bool swapped) {
    constexpr std::size_t kHeadBytes = 6;  // wTextSize, wReserved1, wReserved2
    constexpr std::size_t kPosBytes = 4;
    constexpr std::size_t kSubTextBytes = 6;
    constexpr std::uint8_t kEndMark = 4;  // a final character 4 is not part of the text

    // Missing bytes of a cut entry read as 0.
    const auto u16At = [&](std::span<const std::uint8_t> bytes, std::size_t at) -> std::uint16_t {
        // Builds the value as little-endian first and then swaps it if asked: bytes 00 10 give
        // 0x1000, or 0x0010 when swapped.
        const std::uint8_t lo = at < bytes.size() ? bytes[at] : 0;
        const std::uint8_t hi = at + 1 < bytes.size() ? bytes[at + 1] : 0;
        const auto v = static_cast<std::uint16_t>(lo | (hi << 8));
        return swapped ? swap16(v) : v;
    };

    ENC_TEXTDATA t;
    // The size has to be decoded, swap included, before anything else, because it sets the bounds
    // for all later reads.
    t.wTextSize = u16At(rest, 0);
    // The sum is made in size_t, so a size of 65535 gives 65537 and does not wrap. Reading on from
    // entry instead of rest keeps a short entry from taking bytes of the next one: with size 0,
    // both counts read as 0.
    const auto entry = rest.first(std::min(rest.size(), std::size_t{2} + t.wTextSize));
    t.wReserved1 = u16At(entry, 2);
    t.wReserved2 = u16At(entry, 4);

    // For an entry shorter than its head this stops at the entry's end, so the subtractions below
    // cannot go negative and wrap.
    std::size_t at = std::min(kHeadBytes, entry.size());
    // Caps the stored count at what fits before any memory is reserved. An entry of 22 bytes has
    // 16 after the head, so a count of 9 becomes 4, and nothing remains for sub-texts or string.
    const std::size_t pairs = std::min<std::size_t>(t.wReserved1, (entry.size() - at) / kPosBytes);
    t.pPos.resize(pairs);
    for (ENC_TEXTPOS& p : t.pPos) {
        p.wPos = u16At(entry, at);
        p.wProperty = u16At(entry, at + 2);
        at += kPosBytes;
    }
    // Measured from where the pairs ended, so the pairs must be consumed first. In the same 22
    // bytes, 1 pair moves the position to 10, leaving 12 bytes, room for at most 2 sub-texts.
    const std::size_t subTexts = std::min<std::size_t>(t.wReserved2, (entry.size() - at) / kSubTextBytes);
    t.pSubText.resize(subTexts);
    for (ENC_SUBTEXT& st : t.pSubText) {
        st.wFontNo = u16At(entry, at);
        st.wFontHt = u16At(entry, at + 2);
        st.wReserved3 = u16At(entry, at + 4);
        at += kSubTextBytes;
    }
    // Replaces the stored counts with those of the arrays held. wTextSize keeps its decoded value,
    // since the distance to the next entry is computed from it.
    t.wReserved1 = static_cast<std::uint16_t>(pairs);
    t.wReserved2 = static_cast<std::uint16_t>(subTexts);

    // Both counts were capped by the remaining bytes, so the position is at most the entry's size
    // and the subspan is valid, possibly empty.
    const auto text = entry.subspan(at);
    const auto nul = std::find(text.begin(), text.end(), std::uint8_t{0});
    t.szString.assign(text.begin(), nul);
    // Taken before the end mark is removed. The cast loses nothing: an entry is at most 65537
    // bytes, and a non-empty string follows at least 6 of them.
    t.nStringLen = static_cast<std::uint16_t>(t.szString.size());
    // The empty test must come first, because back() needs a character. Only one mark is removed:
    // the stored bytes 41 42 04 give the string "AB" and an nStringLen of 3.
    if (!t.szString.empty() && static_cast<std::uint8_t>(t.szString.back()) == kEndMark) t.szString.pop_back();
    return t;
}

}  // namespace quorbel::enc
