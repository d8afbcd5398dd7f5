// The main frame's status panes: what each pane shows of the active score view, its document and the tool,
// and the names of MIDI keys.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CKvDoc;

namespace partivona {

class CDravelView;

// The status panes: octave of typed notes, staff, measure : beat : tick, two spare panes, page.
inline constexpr std::uint32_t ID_PANE_OCTAVE = 59135;
inline constexpr std::uint32_t ID_PANE_STAFF = 61927;
inline constexpr std::uint32_t ID_PANE_POSITION = 61928;
inline constexpr std::uint32_t ID_PANE_SPARE = 61930;
inline constexpr std::uint32_t ID_PANE_FLAG = 61931;
inline constexpr std::uint32_t ID_PANE_PAGE = 62348;
inline constexpr std::array<std::uint32_t, 6> kStatusPanes = {ID_PANE_OCTAVE, ID_PANE_STAFF, ID_PANE_POSITION,
                                                               ID_PANE_SPARE,  ID_PANE_FLAG,  ID_PANE_PAGE};

// "C", "C#" ... "B" and the octave k div 12 - 1: 60 is "C4", 0 "C-1", 127 "G9". Empty outside 0..127.
std::string MidiKeyName(int key);

// A measure position: the measure's index in its staff + 1, beat and tick.
struct MeasPosition {
    int measure = 0;
    int beat = 0;
    int tick = 0;
};

// What the panes read, taken from the active score view and its document.
struct StatusValues {
    bool childFrame = false;  // an active child frame with a score view and document
    bool bound = true;        // the view's editor works on the view's own document
    int octave = 4;           // of notes typed as letters
    bool hasBlocks = false;   // the current page has blocks
    std::optional<int> staffPlace;       // place in its system + 1 of the pointer's or the caret's staff
    bool playing = false;
    std::optional<MeasPosition> caret;    // none without a current measure
    std::optional<MeasPosition> pointer;  // none when the pointer is over no measure
    int keyAtPointer = -1;  // the key at the pointer's height while the note tool places notes; -1 otherwise
    int statusPage = 1;
    int pageCount = 0;
};

// The text argument of a pane (empty where the pane shows nothing).
std::string StatusPaneValue(std::uint32_t pane, const StatusValues& values);
// The pane's text: its resource string used as a format ("%s" takes the value; none: the value itself).
std::string StatusPaneText(std::uint32_t pane, const StatusValues& values);

// Reads the values of the active view (null: no child frame).
StatusValues ReadStatusValues(CDravelView* view, int statusPage);

}  // namespace partivona
