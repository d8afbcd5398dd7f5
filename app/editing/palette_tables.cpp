/*
 * Builds the constant tables behind the palette's buttons and computes the time-signature values
 * and key-signature pictures. Small constexpr builders turn a few numbers into full rows, so
 * buttons of one kind share the same call, state rule and flags, and the tables are handed out as
 * spans. For a key picture, KeyGlyphs turns a top index into placed glyphs by way of SharpPlace
 * and FlatPlace, and DrawKeyAccidentals paints them. Nothing here is mutable, so the functions can
 * be called in any order.
 */
#include "app/editing/palette_tables.h"

#include <string>

#include "engine/model/text_helpers.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/qt_font_engine.h"

namespace partivona {

namespace {

using C = PaletteCall;
using S = PaletteState;

// The id serves twice, as the argument of the click and as that of the state query.
constexpr PaletteRow note(int control, std::uint32_t bitmap, std::int32_t id) {
    return {control, bitmap, C::NoteTool, id, {}, S::NoteTool, id};
}
// The state rule is a parameter because actions 1, 2, 3 and 5 use the note-tool rule while 9 and
// 10 use the note-action rule, each with n as its argument.
constexpr PaletteRow action(int control, std::uint32_t bitmap, int n, PaletteState state) {
    return {control, bitmap, C::NoteActionTool, n, {}, state, n};
}
// The click needs only the id; group and button are there for the Inline rule, which compares them
// with the current tool and must therefore match what that id selects.
constexpr PaletteRow mark(int control, std::uint32_t bitmap, std::int32_t id, std::uint16_t group, std::uint16_t button) {
    return {control, bitmap, C::NoteMarkTool, id, {}, S::Inline, 0, group, button};
}
// The button number is also the template index, so button 2 primes index 2 and gets prompt 62007.
constexpr PaletteRow group6(int control, std::uint32_t bitmap, std::uint16_t button) {
    return {control, bitmap, C::Direct, 0,
            DirectTool{6, button, true, true, Group6Prompt(button), DragTemplate::BelongNote, kBelongNoteKind,
                       static_cast<std::int16_t>(button)},
            S::Inline, 0, 6, button};
}
constexpr PaletteRow clef(int control, std::uint32_t bitmap, std::int32_t id) {
    return {control, bitmap, C::ClefTool, id, {}, S::PaletteTool, id, 1};
}
constexpr PaletteRow dynamic(int control, std::uint32_t bitmap, std::int32_t id) {
    return {control, bitmap, C::DynamicsTool, id, {}, S::PaletteTool, id, 5};
}
// Button and template index are passed separately because they differ: button 1 uses index 0, but
// button 6 uses index 7.
constexpr PaletteRow barLine(int control, std::uint32_t bitmap, std::uint16_t button, std::int16_t index) {
    return {control, bitmap, C::Direct, 0, DirectTool{8, button, false, false, 62012, DragTemplate::AlongMeas, kBarLineKind, index},
            S::Inline, 0, 8, button};
}
// A posted command selects no tool, so the checked flag is cleared after the call and the focus
// returns to the main frame.
constexpr PaletteRow post(int control, std::uint32_t bitmap, std::int32_t id) {
    PaletteRow row{control, bitmap, C::PostCommand, id, {}, S::ChildNotPlaying};
    row.stays = false;
    row.focusBack = true;
    return row;
}

// The array size must match the number of rows: a shorter list would compile and leave zeroed rows
// with control id 0 at the end.
constexpr std::array<PaletteRow, 33> kNoteRows = {{
    note(1450, 20293, 25222),
    note(1408, 20294, 25223),
    note(1404, 20295, 25224),
    note(1406, 20296, 25225),
    note(1410, 20297, 25226),
    note(1414, 20298, 25227),
    note(1411, 20299, 25231),
    note(1413, 20300, 25232),
    note(1416, 20301, 25233),
    note(1425, 20302, 25234),
    note(1421, 20303, 25235),
    note(1423, 20304, 25236),
    note(1427, 20305, 25245),
    note(1433, 20306, 25239),
    note(1429, 20307, 25240),
    note(1431, 20308, 25241),
    note(1435, 20309, 25247),
    action(1441, 20310, 1, S::NoteTool),
    note(1437, 20311, 26327),
    note(1439, 20312, 26328),
    action(1443, 20313, 2, S::NoteTool),
    action(1449, 20314, 3, S::NoteTool),
    action(1447, 20316, 5, S::NoteTool),
    mark(1328, 20391, 25162, 3, 12),
    mark(1329, 20393, 25163, 3, 13),
    mark(1330, 20394, 25165, 3, 15),
    mark(1331, 20395, 25178, 4, 4),
    group6(1332, 20396, 2),
    group6(1333, 20397, 3),
    mark(1334, 20398, 25174, 4, 0),
    {1335, 20399, C::Direct, 0, DirectTool{7, 8, true, true, 62010, std::nullopt, 0, 0}, S::Tool7Button8},
    action(1336, 20401, 9, S::NoteActionTool),
    action(1337, 20400, 10, S::NoteActionTool),
}};

// Rows written out in full end with stays and focusBack: 3235 keeps its check and returns the
// focus, while 3241 drops the check as well.
constexpr std::array<PaletteRow, 23> kClefRows = {{
    clef(3232, 20317, 25125),
    clef(1451, 20318, 25126),
    dynamic(1453, 20319, 25300),
    dynamic(1454, 20320, 25301),
    dynamic(3216, 20321, 25302),
    dynamic(3217, 20322, 25303),
    dynamic(3218, 20323, 25304),
    dynamic(3219, 20324, 25305),
    dynamic(1455, 20325, 25306),
    dynamic(3221, 20326, 25307),
    {3222, 20327, C::Direct, 0, DirectTool{7, 4, true, true, 62010, std::nullopt, 0, 0}, S::PaletteTool, 26104, 7},
    barLine(3223, 20328, 1, 0),
    barLine(3224, 20329, 3, 2),
    barLine(3226, 20330, 6, 7),
    barLine(3225, 20331, 7, 8),
    {3234, 20339, C::Direct, 0, DirectTool{6, 30, false, false, 62023, std::nullopt, 0, 0}, S::Tool6Button30},
    {3235, 20340, C::Direct, 0, DirectTool{6, 12, true, true, 62002, DragTemplate::BelongNote, kBelongNoteKind, 12},
     S::Tool6Button12, 0, 0, 0, true, true},
    {3236, 20341, C::ChordTool, 0, {}, S::ChordPicker},
    post(3237, 20342, 26263),
    post(3239, 20343, 25085),
    post(3240, 20344, 25070),
    {3241, 20345, C::EditLyrics, 0, {}, S::CanEditScore, 0, 0, 0, false, true},
    {3242, 20346, C::LyricTool, 0, {}, S::Tool6Button23},
}};

// With bit 7 set, 4 over 0x84 packs to 4 x 256 + 132 = 1156, distinct from the plain 4/4 of 1028.
// Buttons 0 to 7 leave 8 for the custom signature.
constexpr std::array<TimeSigPreset, 8> kPresets = {{
    {3256, 20356, 2, 0x82, 0},
    {3257, 20357, 4, 0x84, 1},
    {3258, 20358, 2, 2, 2},
    {3259, 20359, 2, 4, 3},
    {3260, 20360, 3, 4, 4},
    {3261, 20361, 4, 4, 5},
    {3262, 20362, 6, 8, 6},
    {3263, 20363, 12, 8, 7},
}};

// Index 6 is the leftmost sharp and index 0 the rightmost, the reverse of the flats below.
constexpr std::array<CPoint, 7> kSharpPlaces = {{{76, 35}, {68, 25}, {60, 37}, {52, 28}, {44, 19}, {36, 31}, {28, 22}}};
constexpr std::array<CPoint, 7> kFlatPlaces = {{{28, 31}, {35, 22}, {42, 34}, {49, 25}, {56, 37}, {63, 28}, {70, 40}}};
constexpr int kKeyFontHeight = -26;  // 19.5 points at 96 dpi

}  // namespace

// The spans view static arrays, so they stay valid for the whole run and callers may keep pointers
// to rows.
std::span<const PaletteRow> NotePanelRows() { return kNoteRows; }
std::span<const PaletteRow> ClefPanelRows() { return kClefRows; }
std::span<const TimeSigPreset> TimeSigPresets() { return kPresets; }

std::int16_t CustomTimeSigValue(int numerator, int denominatorIndex) {
    // Clamping keeps the shift within 0 to 4, that is denominators 1 to 16, even for an index of
    // -1. Numerator 3 with index 2 gives 3 x 256 + 4 = 772.
    const int index = denominatorIndex < 0 ? 0 : denominatorIndex > 4 ? 4 : denominatorIndex;
    return TimeSigValue(numerator, 1 << index);
}

CPoint SharpPlace(int i) { return kSharpPlaces[static_cast<std::size_t>(i < 0 ? 0 : i > 6 ? 6 : i)]; }
// Flats are numbered by top index, 8 to 14, hence the shift by 8; values outside that range take
// the nearest end.
CPoint FlatPlace(int i) { return kFlatPlaces[static_cast<std::size_t>(i < 8 ? 0 : i > 14 ? 6 : i - 8)]; }

std::vector<KeyGlyph> KeyGlyphs(int top) {
    std::vector<KeyGlyph> out;
    if (top < kNoKeyTop) {
        // Counting down draws from left to right. Top 5 yields places 6 and 5, at (8, -8) and (16,
        // 1) after the offset; the i >= 0 test stops a negative top at seven sharps.
        for (int i = 6; i >= top && i >= 0; --i) {
            const CPoint p = SharpPlace(i);
            out.push_back({kKeySharpGlyph, CPoint(p.x - 20, p.y - 30)});
        }
    } else if (top > kNoKeyTop) {
        // Top 9 yields places 8 and 9, two flats at (8, 5) and (15, -4). The kKeyCount bound stops
        // at seven flats, since FlatPlace would otherwise repeat its last place.
        for (int i = 8; i <= top && i < kKeyCount; ++i) {
            const CPoint p = FlatPlace(i);
            out.push_back({kKeyFlatGlyph, CPoint(p.x - 20, p.y - 26)});
        }
    }
    // Empty for top 7, the key without accidentals.
    return out;
}

void DrawKeyAccidentals(CDC& dc, int top, CPoint origin) {
    const LOGFONTA lf = platform::gdi::MusicLogFont(kKeyFontHeight);
    CFont font;
    font.CreateFontIndirect(&lf);
    const HFONT oldFont = dc.SelectObject(&font);
    // Transparent mode keeps each glyph's background box from covering the staff and the
    // neighbouring accidentals.
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    for (const KeyGlyph& g : KeyGlyphs(top))
        dc.TextOutW(origin.x + g.at.x, origin.y + g.at.y, std::u16string(1, musicGlyphChar(g.glyph)));
    dc.SetBkMode(oldMode);
    // The old font must be back in dc before the local CFont is destroyed on return, or dc would
    // still hold a font that is being deleted.
    dc.SelectObject(oldFont);
}

}  // namespace partivona
