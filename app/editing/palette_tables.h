// The symbol palette's buttons as data: per button its control id, bitmap id, what a click does and from
// which rule its state comes, and the time-signature and key-signature tables of the third panel. The
// panels (palette_panels.h) run these rows through one click routine and one state update.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "app/shell/frame_services.h"
#include "platform/core/rect.h"

class CDC;

namespace partivona {

// What a click runs.
enum class PaletteCall : std::uint8_t {
    NoteTool,        // CMainFrame::OnNoteTool(arg)
    NoteActionTool,  // CMainFrame::SelectNoteActionTool(arg)
    NoteMarkTool,    // CMainFrame::OnNoteMarkTool(arg)
    ClefTool,        // CMainFrame::OnClefTool(arg)
    DynamicsTool,    // CMainFrame::OnDynamicsTool(arg)
    PostCommand,     // CMainFrame::PostCommandIfScore(arg)
    EditLyrics,      // CMainFrame::OnEditLyrics()
    Direct,          // the panel sets the tool itself (the row's DirectTool)
    ChordTool,       // edit mode 2, group 6, button 20, the chord-symbol picker toggled
    LyricTool,       // edit mode 2, group 6, button 23
};

// Where a button's (enabled, checked) pair comes from.
enum class PaletteState : std::uint8_t {
    NoteTool,        // GetNoteToolState(arg)
    NoteActionTool,  // GetNoteActionToolState(arg)
    PaletteTool,     // GetPaletteToolState(arg, group)
    Inline,          // a child frame whose document has pages; checked in mode 2 with (group, button)
    Tool6Button12,
    Tool6Button23,
    Tool6Button30,
    Tool7Button8,
    ChordPicker,      // enabled with a child frame; checked while the chord-symbol picker shows
    ChildNotPlaying,  // enabled with a child frame while neither playback nor recording runs; no check
    CanEditScore,
};

// The steps of a direct action.
struct DirectTool {
    std::uint16_t group = 0;
    std::uint16_t button = 0;
    bool lastUsed = false;  // the button becomes the last-used of its group
    bool caret = false;     // control points repainted when the mode changes to placing
    std::uint32_t prompt = 0;
    std::optional<DragTemplate> which;  // the template primed; none for no template
    std::uint8_t kind = 0;
    std::int16_t index = 0;
};

struct PaletteRow {
    int control = 0;
    std::uint32_t bitmap = 0;
    PaletteCall call = PaletteCall::Direct;
    std::int32_t arg = 0;
    DirectTool direct;
    PaletteState state = PaletteState::Inline;
    std::int32_t stateArg = 0;
    std::uint16_t group = 0;   // Inline and PaletteTool: the group
    std::uint16_t button = 0;  // Inline: the button
    bool stays = true;         // false: the checked flag is cleared again after the call
    bool focusBack = false;    // the focus goes back to the main frame after the click
};

// The prompt of group 6's buttons: 62007 for buttons 2 to 7, 62011 for any other.
constexpr std::uint32_t Group6Prompt(std::uint16_t button) { return button >= 2 && button <= 7 ? 62007u : 62011u; }

inline constexpr std::uint8_t kBelongNoteKind = 134;
inline constexpr std::uint8_t kBarLineKind = 132;
inline constexpr std::uint16_t kChordGroup = 6;
inline constexpr std::uint16_t kChordButton = 20;
inline constexpr std::uint16_t kLyricButton = 23;
inline constexpr std::uint32_t kLyricPrompt = 62007;
inline constexpr std::uint16_t kGroupWithPlacement = 8;  // tools below this group end their placement first

std::span<const PaletteRow> NotePanelRows();
std::span<const PaletteRow> ClefPanelRows();
// Bitmaps loaded with a panel's bitmaps but given to no button.
inline constexpr std::array<std::uint32_t, 1> kNotePanelSpareBitmaps = {20315};
inline constexpr std::array<std::uint32_t, 2> kClefPanelSpareBitmaps = {20338, 20347};

// The time-signature panel's presets.
struct TimeSigPreset {
    int control;
    std::uint32_t bitmap;
    std::uint8_t numerator;
    std::uint8_t denominator;  // bit 7: the symbol form
    std::uint16_t button;
};
std::span<const TimeSigPreset> TimeSigPresets();
constexpr std::int16_t TimeSigValue(int numerator, int denominatorByte) {
    return static_cast<std::int16_t>(numerator * 256 + denominatorByte);
}
// The custom value: numerator x 256 + 2 to the power of the denominator box's index (0..4).
std::int16_t CustomTimeSigValue(int numerator, int denominatorIndex);
inline constexpr std::uint16_t kCustomTimeSigButton = 8;

// The key list: item size, the staff bitmap, the music font and its size, and the accidental places.
inline constexpr int kKeyItemWidth = 120;
inline constexpr int kKeyItemHeight = 80;
inline constexpr int kKeyCount = 15;
inline constexpr int kNoKeyTop = 7;
inline constexpr std::uint32_t kKeyStaffBitmap = 20392;
inline constexpr std::uint32_t kKeyNameFirst = 42762;
inline constexpr std::uint8_t kKeySharpGlyph = 169;
inline constexpr std::uint8_t kKeyFlatGlyph = 170;
inline constexpr double kKeyFontPoints = 19.5;
// Sharp place i (0..6) and flat place i (8..14).
CPoint SharpPlace(int i);
CPoint FlatPlace(int i);
// One accidental of the key list's picture for top index t: the glyph and its top-left point.
struct KeyGlyph {
    std::uint8_t glyph;
    CPoint at;
    bool operator==(const KeyGlyph&) const = default;
};
// In drawing order: for t < 7 the sharps of places 6 down to t, for t > 7 the flats of places 8 up to t.
std::vector<KeyGlyph> KeyGlyphs(int top);
// Draws the accidentals of top index t at the item's origin (x0, y0) on dc in the music font.
void DrawKeyAccidentals(CDC& dc, int top, CPoint origin);

}  // namespace partivona
