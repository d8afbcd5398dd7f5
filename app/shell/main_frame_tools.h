// The main frame's tool commands as data: one row per id range with its tool group, button rule, the drag
// template it primes and its update rule, run by one selection procedure (CMainFrame::SelectTool).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "app/shell/command_target.h"
#include "app/shell/frame_services.h"

class CKvDoc;

namespace partivona {

class CDravelView;

// The engine document of a score view; null without a view.
CKvDoc* EngineOf(CDravelView* view);

// How a row runs.
enum class ToolProc : std::uint8_t {
    Common,     // the selection procedure, all steps
    NoRepaint,  // without the repaint of control points
    GroupOnly,  // refusal, edit mode and group/button only
    Direct,     // the score view's edit mode field set to 2 directly, group and button set in any case
};

// How a row's commands show.
enum class ToolUpdate : std::uint8_t {
    Standard,  // enabled with a block on the current page; check in mode 2 with the row's group and button
    Group7,    // enabled with a child frame; the check only with a block
    RichText,  // enabled with a child frame and a rich-edit level other than 1; usual check
    Direct,    // enabled with a current score view while not playing or recording; no check
    Picker,    // check while the row's picker is visible; disabled without a block
    Enabled,   // enabled with a block; no check
};

// Marks added to the selected notes before the tool is chosen.
enum class ToolMark : std::uint8_t {
    None,
    Articulation,  // kind 8, code id - 25150 + 1
    Fingering,     // kind 55 + (id - 25264), code 0
};

inline constexpr std::int32_t kFromId = 0x10000;  // a value of id - base: kFromId + base

struct TemplateRule {
    DragTemplate which;
    std::optional<std::uint8_t> kind;
    std::optional<std::int32_t> value;   // >= kFromId: id - (value - kFromId)
    std::optional<std::int32_t> second;  // likewise
};

struct ToolRow {
    CommandId first;
    CommandId last;
    std::uint16_t group;
    std::uint16_t button;  // of the first id; the next ids count up
    ToolProc proc = ToolProc::Common;
    ToolUpdate update = ToolUpdate::Standard;
    std::optional<TemplateRule> prime;
    std::optional<TemplateRule> alsoPrime;
    ToolMark mark = ToolMark::None;
};

// The rows of the common procedure (not the note, numbered-note and note-action tools).
std::span<const ToolRow> ToolRows();
// The row of id; null when none.
const ToolRow* FindToolRow(CommandId id);
// The priming a rule gives for id.
TemplatePrime PrimeFor(const TemplateRule& rule, CommandId id);

// Command ids of the edit modes, note tool and numbered-note tool.
inline constexpr CommandId ID_EDIT_MODE_SELECT = 25034;  // mode 0
inline constexpr CommandId ID_EDIT_MODE_1 = 25036;
inline constexpr CommandId ID_EDIT_MODE_PLACE = 25033;  // mode 2
// The engine's edit mode of placing symbols with a tool.
inline constexpr int kPlaceMode = 2;
inline constexpr CommandId ID_EDIT_MODE_3 = 30816;
inline constexpr CommandId ID_EDIT_MODE_4 = 30814;
inline constexpr CommandId ID_NOTE_FIRST = 25221;
inline constexpr CommandId ID_NOTE_LAST = 25248;
inline constexpr CommandId ID_NOTE_28 = 26327;
inline constexpr CommandId ID_NOTE_29 = 26328;
inline constexpr CommandId ID_NOTE_ALT_FIRST = 30852;
inline constexpr CommandId ID_NOTE_ALT_LAST = 30877;
inline constexpr CommandId ID_NUMBERED_FIRST = 62298;
inline constexpr CommandId ID_NUMBERED_LAST = 62320;
inline constexpr CommandId ID_EDIT_SOUND = 26040;
inline constexpr CommandId ID_CHORD_TOOL = 25210;
inline constexpr CommandId ID_RHYTHM_TOOL = 25211;
inline constexpr CommandId ID_TOOLBAR_FIRST = 25200;
inline constexpr CommandId ID_TOOLBAR_LAST = 25215;

}  // namespace partivona
