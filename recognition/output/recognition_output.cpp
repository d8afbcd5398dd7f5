/*
 * Builds the output tree for one page (systems, staves, measures and their items, plus slurs,
 * lyrics, chord names and dynamics) and turns pixel positions into sixteenths of the staff line
 * spacing on the way. StartRecognitionOutput empties the tree and FillRecognizedPage then sizes
 * its systems and staves from the staff table, so both must run before anything is added. Measures
 * are filled one at a time on each staff: AddMeasure opens one, the Append functions put items
 * into the last one, and CloseMeasure sorts it and settles its beams. Slurs, lyrics, chord names
 * and dynamics hang on a system or staff and need no measure. Key changes collect in a separate
 * list, ctx.keyChanges, until TakeKeyChanges hands it over.
 */
#include "recognition/output/recognition_output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/codepage.h"
#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/staff/page_skew.h"
#include "recognition/staff/staff_records.h"
#include "recognition/text/text_lines.h"

namespace recognition {

namespace {

constexpr std::int32_t kLargestDistance = 131070;  // pixels; beyond it the spacing units overflow their field
// Doubled in ToSpacingUnits this is 16 * 1024: sixteenths of a line spacing, with PageSpacing held
// in 1024ths of a pixel.
constexpr std::int32_t kSpacingScale = 8192;
constexpr std::int32_t kTextSizeScale = 16 * 1741;  // 1.7 size values in sixteenths of the line spacing
constexpr std::int32_t kMarkHalfWidth = 16;         // spacing units either side of a dynamic mark's centre
constexpr std::size_t kMeasureGrowth = 100;
constexpr std::size_t kItemGrowth = 2;
constexpr std::size_t kSlurGrowth = 20;
constexpr std::size_t kMaxBeamGroups = 100;
constexpr std::int32_t kStemSortShift = 10;  // a stem up sorts before, a stem down after, its own x

// Reserves in steps of `step` so that the lists grow as their stored form does.
template <typename T>
void appendStepped(RecognitionContext& ctx, std::vector<T>& list, T item, std::size_t step) {
    AppendGrowing(ctx, list, std::move(item), step);
}

RecognizedPage& lastPage(RecognitionContext& ctx) {
    // Both conditions become true together at the end of FillRecognizedPage, so nothing can be
    // added to a page still being built.
    EngineCheck(ctx.output.pageCount > 0 && !ctx.output.pages.empty(), "no recognised page");
    return ctx.output.pages.back();
}

// Needs x as well as y, since the page's slope moves a point by an amount that depends on both. A
// point that deskewing moves off the top of the page is put at 0.
std::int32_t deskewedY(const RecognitionContext& ctx, std::int32_t x, std::int32_t y) {
    return ToSpacingUnits(ctx, std::max(0, DeskewPoint(ctx, x, y).y));
}
std::int32_t deskewedX(const RecognitionContext& ctx, std::int32_t x, std::int32_t y) {
    return ToSpacingUnits(ctx, std::max(0, DeskewPoint(ctx, x, y).x));
}

template <std::size_t N>
void copyText(std::array<char, N>& field, const std::string& text) {
    // The field is zeroed first and at most N - 1 bytes are copied, so the last byte stays zero
    // and the text always ends inside the field. HyphenateLastLyricSyllable relies on that end to
    // find the length.
    field.fill(0);
    std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}

// Turns a staff's place within its system, counted from 0, into its index in the staff table,
// which the position functions take.
std::int32_t staffOf(const RecognitionContext& ctx, std::int32_t system, std::int32_t place) {
    EngineCheck(system >= 0 && place >= 0 && place < SystemStaffCount(ctx, system), "staff place out of range");
    return SystemFirstStaff(ctx, system, place);
}

// The stable sort key of an item inside its measure; bar lines go last.
std::int64_t itemKey(const MeasureItem& item) {
    // Bar lines have no key here: CloseMeasure's comparison places them before it asks for one,
    // and one that got this far would stop the run.
    switch (item.type) {
    case kItemClef: return item.words[kClefX];
    case kItemKeySignature: return item.words[kKeyX];
    case kItemTimeSignature: return item.words[kTimeX];
    case kItemNoteGroup: {
        // The shift puts a stem-up group before a stem-down group at nearly the same place. Stem
        // up at 105 gets key 95 and stem down at 90 gets key 100, so the stem-up group comes first
        // although it lies further right. Stemless groups keep their plain x.
        const std::int32_t x = item.words[kGroupX];
        if (item.words[kGroupStemless] != 0) return x;
        return item.words[kGroupStemUp] != 0 ? x - kStemSortShift : x + kStemSortShift;
    }
    default: InternalFailure("unknown measure item type");
    }
}

}  // namespace

// The kind sits in the first head slot, where a rest is stored like a head. That word means
// something else in other item types, so the type test is what makes the answer valid.
bool IsRestGroup(const MeasureItem& item) {
    const std::int32_t kind = item.words[HeadWord(0, kHeadShape)];
    return item.type == kItemNoteGroup && kind >= kFirstRestKind && kind <= kLastRestKind;
}

// Every head slot starts out marked unused, so a caller fills only the slots it has heads for. The
// member count starts at 1.
MeasureItem NewNoteGroupItem() {
    MeasureItem item;
    item.type = kItemNoteGroup;
    item.words[kGroupWork2] = kGroupWork2Value;
    item.words[kGroupWork3] = -1;
    for (std::size_t slot = 0; slot < kGroupHeadSlots; ++slot) item.words[HeadWord(slot, kHeadPosition)] = kUnusedHeadPosition;
    item.words[kGroupMemberCount] = 1;
    item.words[kGroupWorkTail] = -1;
    return item;
}

std::int32_t ToSpacingUnits(const RecognitionContext& ctx, std::int32_t d) {
    EngineCheck(std::abs(static_cast<std::int64_t>(d)) <= kLargestDistance, "distance too large for spacing units");
    EngineCheck(ctx.PageSpacing > 0, "page spacing not set");
    return 2 * RoundDiv(static_cast<std::int64_t>(kSpacingScale) * d, ctx.PageSpacing);
}

std::int32_t StaffPositionAt(const RecognitionContext& ctx, std::int32_t staff, std::int32_t y, std::int32_t x) {
    const StaffRecord& s = StaffAt(ctx, staff);
    const std::int32_t middle = StaffMiddleAt(ctx, staff, x);  // x clamped into the staff
    // Spacing is in 1024ths of a pixel and is rounded to whole pixels here. A staff with no
    // measured spacing would divide by zero, so every point on it is given the middle line.
    const std::int32_t spacing = (s.Spacing + 512) >> 10;
    if (spacing == 0) return 32;
    return 32 + RoundDiv(16 * static_cast<std::int64_t>(y - middle), spacing);
}

// Points left of the staff's first x count as 0, so the result is never negative for a valid
// spacing.
std::int32_t StaffRelativeX(const RecognitionContext& ctx, std::int32_t staff, std::int32_t x) {
    return ToSpacingUnits(ctx, std::max(0, x - StaffAt(ctx, staff).FirstX));
}

SystemPoint SystemRelativePoint(const RecognitionContext& ctx, std::int32_t x, std::int32_t y, std::int32_t staff,
                                std::int32_t system) {
    const std::int32_t first = SystemFirstStaff(ctx, system, 0);
    const std::int32_t offset = ToSpacingUnits(ctx, StaffLineAt(ctx, staff, x, 0) - StaffLineAt(ctx, first, x, 0));
    return {StaffPositionAt(ctx, staff, y, x) + offset, StaffRelativeX(ctx, staff, x)};
}

// Goes through UTF-8 because the code page conversion takes that as its input. Reader bytes from
// 0xa0 up are taken as the Unicode characters of the same number, while 0x80 to 0x9f, apart from
// the hyphen, become a question mark.
std::string RecognisedTextToCodePage(std::string_view text, std::size_t maxBytes) {
    const std::string cleaned = CleanRecognisedText(text);
    std::string utf8;
    for (char c : cleaned) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80) {
            utf8 += c;
        } else if (b == 152) {
            utf8 += '-';  // the reader's hyphen
        } else if (b >= 0xa0) {
            // Two-byte UTF-8 form: 0xe9 becomes 0xc3 0xa9.
            utf8 += static_cast<char>(0xc0 | (b >> 6));
            utf8 += static_cast<char>(0x80 | (b & 0x3f));
        } else {
            utf8 += '?';
        }
    }
    // The limit counts code page bytes, so the cut has to come after the conversion.
    const std::string bytes = platform::utf8ToCodePage(utf8);
    return std::string(platform::cutCodePage(bytes, maxBytes));
}

// Refuses to run over an existing page table; FreeRecognitionOutput must have emptied it. Key
// changes are not touched here.
void StartRecognitionOutput(RecognitionContext& ctx) {
    EngineCheck(ctx.output.pages.empty(), "page table still allocated");
    ctx.output = RecognitionOutput{};
    ctx.output.header = {kOutputHeader1, kOutputHeader2, kOutputHeader3};
    ctx.output.pages.reserve(1);
}

// Creates the single page of the output, with one entry for every system and staff, and must run
// after the staff table and page spacing are final. The page is built locally and moved into the
// output only when it is complete.
void FillRecognizedPage(RecognitionContext& ctx) {
    EngineCheck(ctx.output.pageCount == 0 && ctx.output.pages.empty(), "page already added");
    RecognizedPage page;
    const std::int32_t w = ctx.page.width, h = ctx.page.height;
    // The deskewed bottom right corner of the image gives the page size.
    page.width = deskewedX(ctx, w, h);
    page.height = deskewedY(ctx, w, h);
    page.imageWidth = w;
    page.imageHeight = h;
    page.slope = ctx.PageSlope;
    // At most one of the two offsets is nonzero: a slope of 1 or more shifts x by slope times
    // width, and any other slope shifts y by its negative times the height.
    page.xOffset = ctx.PageSlope >= 1 ? ctx.PageSlope * w : 0;
    page.yOffset = ctx.PageSlope < 1 ? -ctx.PageSlope * h : 0;
    page.spacing = ctx.PageSpacing;
    std::int32_t systems = 0;
    for (const StaffRecord& s : ctx.StaffTable) systems = std::max(systems, s.SystemNumber + 1);
    page.systems.resize(at(systems));
    for (std::int32_t sys = 0; sys < systems; ++sys) {
        bool present = false;
        for (const StaffRecord& s : ctx.StaffTable) present = present || s.SystemNumber == sys;
        // A system number that no staff carries keeps its default, empty entry, so that an index
        // into page.systems is always the system number itself.
        if (!present) continue;
        RecognizedSystem& rs = page.systems[at(sys)];
        const SystemCornerPoints c = SystemCorners(ctx, sys);
        rs.top = deskewedY(ctx, c.topLeftX, c.topLeftY);
        rs.left = deskewedX(ctx, c.topLeftX, c.topLeftY);
        rs.width = deskewedX(ctx, c.topRightX, c.topRightY) - rs.left;
        rs.height = deskewedY(ctx, c.bottomLeftX, c.bottomLeftY) - rs.top;
        rs.slurs.reserve(kSlurGrowth);
        const std::int32_t count = SystemStaffCount(ctx, sys);
        rs.staves.resize(at(count));
        for (std::int32_t place = 0; place < count; ++place) {
            const std::int32_t staff = SystemFirstStaff(ctx, sys, place);
            const StaffRecord& s = StaffAt(ctx, staff);
            RecognizedStaff& st = rs.staves[at(place)];
            st.top = deskewedY(ctx, s.FirstX, StaffLineAt(ctx, staff, s.FirstX, 0));
            // Staves take the left edge and width of their system, not their own, so all staves of
            // a system line up in the output.
            st.left = rs.left;
            st.width = rs.width;
            // Four of this staff's spacings measured in the page's spacing. Both values are in
            // 1024ths of a pixel, so a staff whose spacing equals the page's gives 2 * 32 = 64,
            // and a smaller staff gives less.
            st.staffHeight = 2 * RoundDiv(static_cast<std::int64_t>(kSpacingScale) * 4 * s.Spacing,
                                          static_cast<std::int64_t>(ctx.PageSpacing) * 1024);
            st.measures.reserve(kMeasureGrowth);
        }
    }
    ctx.output.pages.push_back(std::move(page));
    ctx.output.pageCount = 1;
}

// Staves are sized once in FillRecognizedPage and not resized here afterwards, so the reference
// outlasts later additions. A reference to a measure or item may not, because those lists grow.
RecognizedStaff& OutputStaff(RecognitionContext& ctx, std::int32_t system, std::int32_t place) {
    RecognizedPage& page = lastPage(ctx);
    EngineCheck(system >= 0 && at(system) < page.systems.size(), "system index out of range");
    RecognizedSystem& rs = page.systems[at(system)];
    EngineCheck(place >= 0 && at(place) < rs.staves.size(), "staff place out of range");
    return rs.staves[at(place)];
}

// Opens an empty measure that becomes the target of every later AppendItem on this staff, so the
// one before must already be complete.
void AddMeasure(RecognitionContext& ctx, std::int32_t system, std::int32_t place) {
    RecognizedStaff& staff = OutputStaff(ctx, system, place);
    RecognizedMeasure m;
    m.items.reserve(kItemGrowth);
    appendStepped(ctx, staff.measures, std::move(m), kMeasureGrowth);
}

// Items may arrive in any order, as CloseMeasure sorts them; the order of arrival decides only
// between items with equal keys. The type check depends on kItemBarLine being the highest item
// type.
void AppendItem(RecognitionContext& ctx, std::int32_t system, std::int32_t place, const MeasureItem& item) {
    EngineCheck(item.type <= kItemBarLine, "unknown measure item type");
    RecognizedStaff& staff = OutputStaff(ctx, system, place);
    EngineCheck(!staff.measures.empty(), "item without a measure");
    appendStepped(ctx, staff.measures.back().items, item, kItemGrowth);
}

void AppendClef(RecognitionContext& ctx, std::int32_t system, std::int32_t place, std::int32_t code, std::int32_t centreX,
                std::int32_t centreY, std::int32_t referenceLine, bool octaveBelow) {
    const std::int32_t staff = staffOf(ctx, system, place);
    MeasureItem item;
    item.type = kItemClef;
    switch (code) {
    // Only code 58 takes notice of octaveBelow; for 59 and 60 the flag has no effect.
    case 58: item.words[kClefKind] = octaveBelow ? 4 : 0; break;
    case 59: item.words[kClefKind] = 2; break;
    case 60: item.words[kClefKind] = 1; break;
    default: InternalFailure("not a clef code");
    }
    item.words[kClefX] = StaffRelativeX(ctx, staff, centreX);
    item.words[kClefPosition] = StaffPositionAt(ctx, staff, centreY, centreX);
    item.words[kClefReferenceLine] = referenceLine;
    AppendItem(ctx, system, place, item);
}

void AppendKeySignature(RecognitionContext& ctx, std::int32_t system, std::int32_t place, std::int32_t code,
                        std::int32_t centreX, std::int32_t centreY) {
    const std::int32_t staff = staffOf(ctx, system, place);
    MeasureItem item;
    item.type = kItemKeySignature;
    // The count is signed by the code's range: 503 gives 3 and 512 gives -2. Code 47 is accepted
    // too and leaves the count as a new item has it.
    if (code >= 500 && code <= 507)
        item.words[kKeyCount] = code - 500;
    else if (code >= 510 && code <= 517)
        item.words[kKeyCount] = -(code - 510);
    else
        EngineCheck(code == 47, "not a key-signature code");
    item.words[kKeyX] = StaffRelativeX(ctx, staff, centreX);
    item.words[kKeyPosition] = StaffPositionAt(ctx, staff, centreY, centreX);
    AppendItem(ctx, system, place, item);
}

void AppendTimeSignature(RecognitionContext& ctx, std::int32_t system, std::int32_t place, std::int32_t code,
                         std::int32_t centreX, std::int32_t centreY) {
    const std::int32_t staff = staffOf(ctx, system, place);
    MeasureItem item;
    item.type = kItemTimeSignature;
    if (code == 490) {
        item.words[kTimeSymbol] = 1;
        item.words[kTimeBeats] = 4;
        item.words[kTimeUnit] = 4;
    } else if (code == 491) {
        item.words[kTimeSymbol] = 1;
        item.words[kTimeBeats] = 2;
        item.words[kTimeUnit] = 2;
    } else {
        // The code packs both numbers: tens and above hold the beats, the last digit the power of
        // two of the unit. 1032 gives 3 and 1 << 2, so 3/4; 1123 gives 12/8.
        EngineCheck(code >= 1001 && code <= 1999, "not a time-signature code");
        item.words[kTimeBeats] = (code - 1000) / 10;
        item.words[kTimeUnit] = 1 << ((code - 1000) % 10);
    }
    item.words[kTimeX] = StaffRelativeX(ctx, staff, centreX);
    item.words[kTimePosition] = StaffPositionAt(ctx, staff, centreY, centreX);
    AppendItem(ctx, system, place, item);
}

void AppendBarLine(RecognitionContext& ctx, std::int32_t system, std::int32_t place, const SystemBar& bar) {
    const std::int32_t staff = staffOf(ctx, system, place);
    EngineCheck(bar.kind >= kBarSingle && bar.kind <= kBarFinal, "unknown bar kind");
    MeasureItem item;
    item.type = kItemBarLine;
    item.words[kBarKind] = bar.kind;
    // Scales differ within this item: middle y and x stay in pixels, while left and right are in
    // spacing units from the page's left edge, not from the staff's as for the other items.
    item.words[kBarMiddleY] = StaffMiddleAt(ctx, staff, bar.x);
    item.words[kBarX] = bar.x;
    item.words[kBarLeft] = ToSpacingUnits(ctx, std::max(0, bar.left));
    item.words[kBarRight] = ToSpacingUnits(ctx, std::max(0, bar.right));
    item.words[kBarEnd] = bar.end;
    AppendItem(ctx, system, place, item);
}

// Finishes the last measure of a staff in a fixed order: drop key signatures, sort, renumber beam
// groups, then set the beams at their ends. The last two steps read the sorted order. Close
// measures from left to right, since each looks at the one before.
void CloseMeasure(RecognitionContext& ctx, std::int32_t system, std::int32_t place) {
    RecognizedStaff& staff = OutputStaff(ctx, system, place);
    EngineCheck(!staff.measures.empty(), "no measure to close");
    std::vector<MeasureItem>& items = staff.measures.back().items;
    bool plainBefore = false;
    if (staff.measures.size() > 1) {
        const std::vector<MeasureItem>& earlier = staff.measures[staff.measures.size() - 2].items;
        // Sorting put the earlier measure's bar line at its end, which is why looking at the last
        // item is enough. An earlier measure that was given no bar line stops the run here.
        EngineCheck(!earlier.empty() && earlier.back().type == kItemBarLine, "measure without its bar line");
        plainBefore = earlier.back().words[kBarKind] == kBarSingle;
    }
    // After a single bar line a key signature is kept only if the measure also has a clef or has
    // no note groups. The first measure of a staff, and one after any other kind of bar, keeps its
    // key signatures in every case.
    if (plainBefore) {
        bool groups = false, clef = false;
        for (const MeasureItem& it : items) {
            groups = groups || it.type == kItemNoteGroup;
            clef = clef || it.type == kItemClef;
        }
        if (groups && !clef)
            std::erase_if(items, [](const MeasureItem& it) { return it.type == kItemKeySignature; });
    }
    // Stable: equal keys keep their item order.
    std::stable_sort(items.begin(), items.end(), [](const MeasureItem& a, const MeasureItem& b) {
        const bool barA = a.type == kItemBarLine, barB = b.type == kItemBarLine;
        // Two bar lines compare as equal, which keeps the ordering strict as the sort requires.
        if (barA || barB) return !barA && barB;
        return itemKey(a) < itemKey(b);
    });
    // Beam groups are renumbered from 0 in the order they first appear from left to right: 7, 3, 7
    // becomes 0, 1, 0. Note groups sharing a number are one beam group, so an unbeamed one needs a
    // number of its own.
    std::vector<std::int32_t> numbers;
    for (const MeasureItem& it : items) {
        if (it.type != kItemNoteGroup) continue;
        const std::int32_t n = it.words[kGroupBeamGroup];
        if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) {
            EngineCheck(numbers.size() < kMaxBeamGroups, "too many beam groups in a measure");
            numbers.push_back(n);
        }
    }
    for (MeasureItem& it : items)
        if (it.type == kItemNoteGroup)
            it.words[kGroupBeamGroup] = static_cast<std::int32_t>(
                std::find(numbers.begin(), numbers.end(), it.words[kGroupBeamGroup]) - numbers.begin());
    // Inside a beam group each member has at least one beam on both sides, and nothing sticks out
    // at the ends. Left/right counts of 0/2, 0/1 and 1/0 become 0/2, 1/1 and 1/0. A group of one
    // member is both first and last and ends with 0/0.
    for (std::size_t n = 0; n < numbers.size(); ++n) {
        MeasureItem* first = nullptr;
        MeasureItem* last = nullptr;
        for (MeasureItem& it : items) {
            if (it.type != kItemNoteGroup || it.words[kGroupBeamGroup] != static_cast<std::int32_t>(n)) continue;
            it.words[kGroupLeftBeams] = std::max(it.words[kGroupLeftBeams], 1);
            it.words[kGroupRightBeams] = std::max(it.words[kGroupRightBeams], 1);
            if (!first) first = &it;
            last = &it;
        }
        EngineCheck(first != nullptr, "beam group without members");
        first->words[kGroupLeftBeams] = 0;
        last->words[kGroupRightBeams] = 0;
    }
}

// Both ends are measured from the same staff, even if the slur ends nearer another one. The sign
// of radius carries the direction of the arc and is put back after the size has been worked out.
void AddSlur(RecognitionContext& ctx, std::int32_t staff, std::int32_t startX, std::int32_t startY, std::int32_t endX,
             std::int32_t endY, std::int32_t radius) {
    const std::int32_t system = StaffSystemOf(ctx, staff);
    RecognizedPage& page = lastPage(ctx);
    EngineCheck(system >= 0 && at(system) < page.systems.size(), "system index out of range");
    const SystemPoint a = SystemRelativePoint(ctx, startX, startY, staff, system);
    const SystemPoint b = SystemRelativePoint(ctx, endX, endY, staff, system);
    RecognizedSlur slur;
    slur.startPosition = a.position;
    slur.startX = a.x;
    slur.endPosition = b.position;
    slur.endX = b.x;
    const std::int32_t magnitude = ToSpacingUnits(ctx, std::abs(radius));
    // An arc through both ends needs a radius of at least half their straight distance. Half the
    // sum of the two differences, rounded up, is never below that: differences of 30 and 40 give
    // 35, where half the distance is 25.
    const std::int32_t least = (std::abs(b.position - a.position) + std::abs(b.x - a.x) + 1) / 2;
    slur.radius = std::max(magnitude, least) * (radius < 0 ? -1 : 1);
    appendStepped(ctx, page.systems[at(system)].slurs, slur, kSlurGrowth);
}

// Returns the line's index on this staff, which AddLyricSyllable and HyphenateLastLyricSyllable
// need together with the same staff.
std::int32_t AddLyricLine(RecognitionContext& ctx, std::int32_t staff, std::int32_t centreX, std::int32_t centreY,
                          std::int32_t sizeValue, std::int32_t styleClass) {
    RecognizedStaff& st = OutputStaff(ctx, StaffSystemOf(ctx, staff), StaffIndexInSystem(ctx, staff));
    LyricLine line;
    line.position = StaffPositionAt(ctx, staff, centreY, centreX);
    // With PageSpacing 20480, a size value of 20 gives 27856 * 20 / 20480 = 27.2, stored as 27.
    line.textSize = RoundDiv(static_cast<std::int64_t>(kTextSizeScale) * sizeValue, ctx.PageSpacing);
    line.styleClass = styleClass;
    appendStepped(ctx, st.lyricLines, std::move(line), 1);
    return static_cast<std::int32_t>(st.lyricLines.size() - 1);
}

void AddLyricSyllable(RecognitionContext& ctx, std::int32_t line, std::int32_t staff, std::int32_t x,
                      std::string_view text, bool hyphenated) {
    RecognizedStaff& st = OutputStaff(ctx, StaffSystemOf(ctx, staff), StaffIndexInSystem(ctx, staff));
    EngineCheck(line >= 0 && at(line) < st.lyricLines.size(), "lyric line out of range");
    LyricSyllable s;
    s.x = s.x2 = s.x3 = StaffRelativeX(ctx, staff, x);
    std::string t = RecognisedTextToCodePage(text, kSyllableTextBytes - 1);
    // The hyphen is added only where it still leaves room for the closing zero; a text that fills
    // the field goes without.
    if (hyphenated && t.size() <= kSyllableTextBytes - 2) t += '-';
    copyText(s.text, t);
    appendStepped(ctx, st.lyricLines[at(line)].syllables, s, 1);
}

// For a hyphen that becomes known only after the syllable was stored. Nothing changes if the line
// has no syllables, or if the last text is empty, already ends in a hyphen or has no room for one
// more byte and its closing zero.
void HyphenateLastLyricSyllable(RecognitionContext& ctx, std::int32_t line, std::int32_t staff) {
    RecognizedStaff& st = OutputStaff(ctx, StaffSystemOf(ctx, staff), StaffIndexInSystem(ctx, staff));
    EngineCheck(line >= 0 && at(line) < st.lyricLines.size(), "lyric line out of range");
    std::vector<LyricSyllable>& syllables = st.lyricLines[at(line)].syllables;
    if (syllables.empty()) return;
    auto& text = syllables.back().text;
    const std::size_t n = std::string_view(text.data()).size();
    if (n == 0 || text[n - 1] == '-' || n > kSyllableTextBytes - 2) return;
    text[n] = '-';
    text[n + 1] = '\0';
}

void AddChordNameText(RecognitionContext& ctx, std::int32_t size, std::int32_t staff, std::int32_t y, std::int32_t x,
                      std::int32_t value, std::string_view text) {
    RecognizedStaff& st = OutputStaff(ctx, StaffSystemOf(ctx, staff), StaffIndexInSystem(ctx, staff));
    ChordNameText c;
    c.position = StaffPositionAt(ctx, staff, y, x);
    c.x = StaffRelativeX(ctx, staff, x);
    // The size already contains the factor 1741, so only the 16 is applied here, unlike in
    // AddLyricLine.
    c.textSize = RoundDiv(16 * static_cast<std::int64_t>(size), ctx.PageSpacing);
    c.value = value;
    copyText(c.text, RecognisedTextToCodePage(text, kChordTextBytes));
    appendStepped(ctx, st.chordNames, c, 1);
}

// Marks from kDynamicPPP to kDynamicFFF get a fixed width of 32 units, two line spacings, around
// their centre, and their own startX and endX are ignored. Hairpins and the other kinds keep the
// ends they were found with.
void AddDynamic(RecognitionContext& ctx, std::int32_t staff, const DynamicMark& mark) {
    EngineCheck(mark.kind >= kDynamicHairpinClosing && mark.kind <= kOctaveLineDown, "unknown dynamic kind");
    RecognizedStaff& st = OutputStaff(ctx, StaffSystemOf(ctx, staff), StaffIndexInSystem(ctx, staff));
    RecognizedDynamic d;
    d.kind = mark.kind;
    d.position = StaffPositionAt(ctx, staff, mark.y, mark.x);
    d.x = StaffRelativeX(ctx, staff, mark.x);
    if (mark.kind >= kDynamicPPP && mark.kind <= kDynamicFFF) {
        d.startX = d.x - kMarkHalfWidth;
        d.endX = d.x + kMarkHalfWidth;
    } else {
        d.startX = StaffRelativeX(ctx, staff, mark.startX);
        d.endX = StaffRelativeX(ctx, staff, mark.endX);
    }
    appendStepped(ctx, st.dynamics, d, 1);
}

// The sign of count picks the kind and the node stores only its size. The page index comes from
// pageCount, so the page must have been added first.
void AddKeyChange(RecognitionContext& ctx, std::int32_t count, std::int32_t system, std::int32_t place,
                  std::int32_t measure) {
    KeyChangeNode node;
    node.kind = count > 0 ? kKeyChangeSharps : count < 0 ? kKeyChangeFlats : kKeyChangeNaturals;
    node.count = std::abs(count);
    node.page = ctx.output.pageCount - 1;
    node.system = system;
    node.place = place;
    node.measure = measure;
    std::vector<KeyChangeNode>& list = ctx.keyChanges;
    // The nodes are linked by index, not by pointer, so the links hold when the list grows or is
    // moved. The first node has previous -1; adding a third sets its previous to 1 and the second
    // node's next to 2.
    node.previous = static_cast<std::int32_t>(list.size()) - 1;
    if (!list.empty()) list.back().next = static_cast<std::int32_t>(list.size());
    AppendGrowing(ctx, list, node, 1);
}

// Hands the list to the caller and leaves an empty one, so the next key change starts a new chain.
// The explicit reset is needed because a moved-from vector is not guaranteed to be empty.
std::vector<KeyChangeNode> TakeKeyChanges(RecognitionContext& ctx) {
    std::vector<KeyChangeNode> list = std::move(ctx.keyChanges);
    ctx.keyChanges = {};
    return list;
}

// Also drops key changes that were not taken, so call TakeKeyChanges first if they are still
// wanted. Afterwards StartRecognitionOutput can run again.
void FreeRecognitionOutput(RecognitionContext& ctx) {
    ctx.output = RecognitionOutput{};
    ctx.keyChanges = {};
}

}  // namespace recognition
