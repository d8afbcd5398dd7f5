/*
 * Maps command ids to tools through one table and works out what a drag template is primed with.
 * Each row covers a closed range of ids and gives the tool's group, its first button, the way it
 * is selected and updated, and the rules for up to two templates. Callers find a row with
 * FindToolRow or walk ToolRows, then pass one of its rules with the command id to PrimeFor. The
 * table is built once and is not changed afterwards, so pointers and references to its rows stay
 * valid.
 */
#include "app/shell/main_frame_tools.h"

#include <vector>

namespace partivona {

namespace {

using D = DragTemplate;
using P = ToolProc;
using U = ToolUpdate;

// Marks a value as relative to the command id by adding kFromId to the base. PrimeFor tells it
// from a plain value by its size, so plain values in the table must stay below kFromId.
constexpr std::int32_t fromId(CommandId base) { return kFromId + static_cast<std::int32_t>(base); }

constexpr std::uint8_t kAlongMeasClef = 131;
constexpr std::uint8_t kAlongMeasMark = 132;
constexpr std::uint8_t kBelongNoteMark = 133;
constexpr std::uint8_t kBelongNoteOther = 134;
constexpr std::uint8_t kBelongNoteSecond = 137;

// An empty value leaves the template's value unset, as the clef row for 25134 does.
TemplateRule along(std::uint8_t kind, std::optional<std::int32_t> value) { return {D::AlongMeas, kind, value, {}}; }
TemplateRule belong(std::uint8_t kind, std::int32_t value) { return {D::BelongNote, kind, value, {}}; }

// A function-local static is built at the first call, so code that runs during start-up can
// already use it.
const std::vector<ToolRow>& rows() {
    // A command's button is the row's first button plus its distance from the first id. One group
    // may be split over several rows whose buttons run on: in group 4, ids 25174 to 25184 take
    // buttons 0 to 10, 25185 takes 11 and 25186 starts at 12. The template base may differ from
    // the row's first id, so these rows still count their values from 25150 and 25174 gives 24.
    static const std::vector<ToolRow> table = {
        // Clefs.
        {25125, 25133, 1, 0, P::Common, U::Standard, along(kAlongMeasClef, fromId(25125)), {}, ToolMark::None},
        {25134, 25134, 1, 9, P::Common, U::Standard, along(kAlongMeasClef, {}), {}, ToolMark::None},
        // Note marks: added to selected notes first.
        {25150, 25173, 3, 0, P::Common, U::Standard, belong(kBelongNoteMark, fromId(25150)), {}, ToolMark::Articulation},
        {25174, 25184, 4, 0, P::Common, U::Standard, belong(kBelongNoteMark, fromId(25150)), {}, ToolMark::Articulation},
        {25185, 25185, 4, 11, P::Common, U::Standard, {}, {}, ToolMark::Articulation},
        {25186, 25197, 4, 12, P::Common, U::Standard, belong(kBelongNoteMark, fromId(25150)), {}, ToolMark::Articulation},
        // Dynamics: the second value counts from 1; the colour is set by the procedure.
        {25300, 25313, 5, 0, P::Common, U::Standard, TemplateRule{D::Dynamic, {}, {}, fromId(25299)}, {}, ToolMark::None},
        // Chord symbols, rhythm patterns, texts and other marks.
        {25260, 25261, 6, 0, P::Common, U::Standard, {}, {}, ToolMark::None},
        {25262, 25263, 6, 2, P::Common, U::Standard, belong(kBelongNoteOther, fromId(25260)), {}, ToolMark::None},
        {25264, 25267, 6, 4, P::Common, U::Standard, belong(kBelongNoteOther, fromId(25260)), {}, ToolMark::Fingering},
        {25268, 25272, 6, 8, P::Common, U::Standard, belong(kBelongNoteOther, fromId(25260)), {}, ToolMark::None},
        {25273, 25273, 6, 13, P::Common, U::Standard, belong(kBelongNoteOther, fromId(25260)), along(kAlongMeasMark, 6), ToolMark::None},
        {25274, 25274, 6, 14, P::Common, U::Standard, belong(kBelongNoteOther, fromId(25260)), {}, ToolMark::None},
        {25275, 25279, 6, 15, P::Common, U::Standard, {}, {}, ToolMark::None},
        {26262, 26262, 6, 25, P::Common, U::Standard, {}, {}, ToolMark::None},
        {26282, 26282, 6, 26, P::Common, U::Standard, along(kAlongMeasMark, 5), {}, ToolMark::None},
        {25210, 25211, 6, 20, P::Common, U::Picker, {}, {}, ToolMark::None},
        {25212, 25212, 6, 22, P::Common, U::Standard, {}, {}, ToolMark::None},
        // Tools > Text Tool: places score texts as the score-text tool does (TextTool::Text).
        {26250, 26250, 6, 24, P::Common, U::Standard, {}, {}, ToolMark::None},
        {25213, 25213, 6, 23, P::Common, U::Enabled, {}, {}, ToolMark::None},
        {26286, 26286, 6, 30, P::NoRepaint, U::RichText, {}, {}, ToolMark::None},
        {30812, 30812, 6, 25, P::Direct, U::Direct, {}, {}, ToolMark::None},
        // Further symbols.
        {25120, 25120, 7, 14, P::Common, U::Group7, {}, {}, ToolMark::None},
        {25137, 25137, 7, 13, P::Common, U::Group7, {}, {}, ToolMark::None},
        {26310, 26310, 7, 12, P::Common, U::Group7, {}, {}, ToolMark::None},
        {30819, 30819, 7, 15, P::Common, U::Group7, {}, {}, ToolMark::None},
        {30822, 30822, 7, 16, P::Common, U::Group7, {}, {}, ToolMark::None},
        {62287, 62287, 7, 17, P::Common, U::Group7, {}, {}, ToolMark::None},
        {26100, 26111, 7, 0, P::Common, U::Group7, {}, {}, ToolMark::None},
        // Symbols placed along a measure.
        {26304, 26304, 8, 1, P::NoRepaint, U::Standard, along(kAlongMeasMark, 0), {}, ToolMark::None},
        {26296, 26296, 8, 2, P::NoRepaint, U::Standard, along(kAlongMeasMark, 1), {}, ToolMark::None},
        {26301, 26301, 8, 3, P::NoRepaint, U::Standard, along(kAlongMeasMark, 2), {}, ToolMark::None},
        {26294, 26294, 8, 4, P::NoRepaint, U::Standard, along(kAlongMeasMark, 3), {}, ToolMark::None},
        {26302, 26302, 8, 5, P::NoRepaint, U::Standard, along(kAlongMeasMark, 4), {}, ToolMark::None},
        {26299, 26299, 8, 6, P::NoRepaint, U::Standard, along(kAlongMeasMark, 7), {}, ToolMark::None},
        {26300, 26300, 8, 7, P::NoRepaint, U::Standard, along(kAlongMeasMark, 8), {}, ToolMark::None},
        {26292, 26292, 8, 8, P::NoRepaint, U::Standard, {}, {}, ToolMark::None},
        {26303, 26303, 8, 9, P::NoRepaint, U::Standard, {}, {}, ToolMark::None},
        // The one single tool.
        {26309, 26309, 9, 1, P::GroupOnly, U::Standard, {}, {}, ToolMark::None},
        // The second note-mark set.
        {26050, 26065, 100, 0, P::Common, U::Standard, TemplateRule{D::BelongNote, kBelongNoteSecond, fromId(26050), {}}, {}, ToolMark::None},
    };
    return table;
}

}  // namespace

// The span refers to the static table itself, so handlers may keep references to its rows.
std::span<const ToolRow> ToolRows() {
    return rows();
}

const ToolRow* FindToolRow(CommandId id) {
    // Both ends belong to the range and the first matching row wins, so a new row must not overlap
    // an earlier one. Id 25190 finds the row 25186 to 25197. An id outside every row gives null.
    for (const ToolRow& row : ToolRows())
        if (id >= row.first && id <= row.last) return &row;
    return nullptr;
}

TemplatePrime PrimeFor(const TemplateRule& rule, CommandId id) {
    // An unset value stays unset and a plain one is passed through, such as 6 for the second
    // template of 25273. A relative one becomes the distance from its base: clef 25130 gives 25130
    // - 25125 = 5, and dynamic 25300 gives 25300 - 25299 = 1.
    auto resolve = [id](std::optional<std::int32_t> v) -> std::optional<std::int16_t> {
        if (!v) return std::nullopt;
        if (*v >= kFromId) return static_cast<std::int16_t>(static_cast<std::int32_t>(id) - (*v - kFromId));
        return static_cast<std::int16_t>(*v);
    };
    // The colour is not filled in here; CMainFrame::prime adds it for dynamics. Which template to
    // prime stays in the rule, so the caller must pass it along.
    TemplatePrime prime;
    prime.kind = rule.kind;
    prime.value = resolve(rule.value);
    prime.second = resolve(rule.second);
    return prime;
}

}  // namespace partivona
