// The builder's copy of the engine's result: one table maps the builder's fields to the engine's, then the
// system flags, the measure merge rules, moved note groups, spans, rolls and regions.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "app/frontend/load_sem.h"
#include "app/frontend/load_sem_codes.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/output/ending_brackets.h"
#include "recognition/output/output_texts.h"
#include "recognition/output/recognition_output.h"
#include "recognition/output/tuplet_brackets.h"
#include "recognition/output/tuplet_figures.h"

namespace {

using recognition::HeadWord;
using recognition::MeasureItem;
using recognition::RecognizedMeasure;
using recognition::RecognizedStaff;

// Duration codes the system flags look at.
constexpr std::int32_t kWholeNoteCode = 1;
constexpr std::int32_t kQuarterRestCode = 8;
constexpr std::int32_t kRepeatRightBar = 3;  // bar kind with dots on the right: the system-start repeat

// Group x adjustments (spacing units): the engine's x is the group's centre, the builder's the head's.
constexpr std::int32_t kWholeNoteShift = 12;
constexpr std::int32_t kStemUpNoteShift = 18;
constexpr std::int32_t kQuarterRestShift = 8;
constexpr std::int32_t kStemUpRestShift = 6;

// Left-most note x: start values and the merged measure's lead.
constexpr std::int32_t kLeftMostPlain = 10000;
constexpr std::int32_t kLeftMostMerged = 1000;
constexpr std::int32_t kMergedLead = 20;

// Staff symbols: engine kinds 2..9 (dynamics) become 3..10 with x moved left by half their width; 10 and 11
// (octave lines) become 11 and 12.
constexpr std::int32_t kLastEngineDynamicKind = 9;
constexpr std::int32_t kEngineOctaveUpKind = 10;
constexpr std::int32_t kEngineOctaveDownKind = 11;
constexpr std::int32_t kDynamicHalfWidth = 16;

// Groups whose head x lie closer than this (spacing units, one staff space) stand in one column.
constexpr std::int32_t kColumnWidth = 16;

constexpr std::size_t kSyllableBytes = 31;
constexpr std::size_t kTextBytes = 103;

// Engine clef kind (0 treble, 1 bass, 2 alto) through the engine's clef code to the builder's clef code.
std::int32_t clefCodeOf(std::int32_t engineCode) {
    switch (engineCode) {
    case 1: return 3;
    case 2: return 4;
    case 3: return 1;
    case 4: return 2;
    default: return 0;
    }
}

std::string cText(const char* bytes, std::size_t size, std::size_t limit) {
    const std::size_t n = std::min(::strnlen(bytes, size), limit);
    return std::string(bytes, n);
}

std::int32_t word(const MeasureItem& item, std::size_t i) { return item.words[i]; }

// "builder field <- engine field" for a note group (NoteGroupRecord).
SEM_NOTE convertNote(const MeasureItem& item) {
    using namespace recognition;
    SEM_NOTE n;
    n.copied = {word(item, kGroupWork0), word(item, kGroupWork1)};
    const auto pair = static_cast<std::uint32_t>(word(item, kGroupWork2));
    n.word1 = static_cast<std::int16_t>(pair & 0xFFFF);
    n.word2 = static_cast<std::int16_t>(pair >> 16);
    n.value = word(item, kGroupWork3);
    const auto marks = static_cast<std::uint32_t>(word(item, kGroupHeadMarks));
    for (std::size_t b = 0; b < n.marks.size(); ++b) n.marks[b] = static_cast<std::uint8_t>(marks >> (8 * b));
    n.dots = word(item, kGroupDotCount);
    n.headCount = std::clamp<std::int32_t>(word(item, kGroupHeadCount), 0, static_cast<std::int32_t>(kSemHeadSlots));
    for (std::size_t h = 0; h < kSemHeadSlots; ++h) {
        SEM_HEAD& head = n.heads[h];
        head.staffOffset = word(item, HeadWord(h, kHeadStaffOffset));
        head.position = word(item, HeadWord(h, kHeadPosition));
        head.accidental = word(item, HeadWord(h, kHeadAccidental));
        head.accidentalOffset = word(item, HeadWord(h, kHeadAccidentalOffset));
        head.restBars = word(item, HeadWord(h, kHeadRestBars));
        head.duration = word(item, HeadWord(h, kHeadShape));
        head.stemSide = word(item, HeadWord(h, kHeadStemSide));
    }
    n.flagCount = word(item, kGroupFlagCount);
    n.beamGroup = word(item, kGroupBeamGroup);
    n.beamSize = word(item, kGroupMemberCount);
    n.firstBeams = word(item, kGroupLeftBeams);
    n.secondBeams = word(item, kGroupRightBeams);
    n.x = word(item, kGroupX);
    n.stemEnd = word(item, kGroupStemEnd);
    n.extremeHead = word(item, kGroupExtremeHead);
    n.autoStem = word(item, kGroupStemless);
    n.stemSide = word(item, kGroupStemUp);
    n.voice = 0;

    const std::int32_t code = n.heads[0].duration;
    if (code == kWholeNoteCode) n.x -= kWholeNoteShift;
    else if (n.stemSide != 0 && code < kFirstRestCode) n.x -= kStemUpNoteShift;
    else if (code == kQuarterRestCode) n.x -= kQuarterRestShift;
    else if (n.stemSide != 0 && code > 4) n.x -= kStemUpRestShift;
    return n;
}

SEM_ITEM convertItem(const MeasureItem& item) {
    using namespace recognition;
    SEM_ITEM out;
    out.kind = static_cast<std::int32_t>(item.type);
    switch (item.type) {
    case kItemNoteGroup: out.note = convertNote(item); break;
    case kItemClef:
        out.words = {clefCodeOf(word(item, kClefKind)), word(item, kClefX), word(item, kClefPosition),
                     word(item, kClefReferenceLine), 0, 0};
        break;
    case kItemKeySignature: out.words = {word(item, kKeyCount), word(item, kKeyX), word(item, kKeyPosition), 0, 0, 0}; break;
    case kItemTimeSignature:
        out.words = {word(item, kTimeSymbol), word(item, kTimeBeats), word(item, kTimeUnit), word(item, kTimeX),
                     word(item, kTimePosition), 0};
        break;
    case kItemBarLine:
        out.words = {word(item, kBarKind), word(item, kBarMiddleY), word(item, kBarX), word(item, kBarLeft),
                     word(item, kBarRight), word(item, kBarEnd)};
        break;
    default: out.kind = -1; break;  // the engine never writes another type
    }
    return out;
}

bool isNoteGroup(const MeasureItem& item) { return item.type == recognition::kItemNoteGroup; }
std::int32_t firstHeadOffset(const MeasureItem& item) { return item.words[HeadWord(0, recognition::kHeadStaffOffset)]; }
std::int32_t firstHeadCode(const MeasureItem& item) { return item.words[HeadWord(0, recognition::kHeadShape)]; }
bool ownNoteGroup(const MeasureItem& item) { return isNoteGroup(item) && firstHeadOffset(item) == 0; }
std::int32_t headCountOf(const MeasureItem& item) {
    return std::clamp<std::int32_t>(item.words[recognition::kGroupHeadCount], 0,
                                    static_cast<std::int32_t>(recognition::kGroupHeadSlots));
}
// The staff offsets of the heads of a note group that stand on other staves than the first head's, each once.
std::vector<std::int32_t> otherHeadOffsets(const MeasureItem& item) {
    std::vector<std::int32_t> out;
    if (!isNoteGroup(item)) return out;
    for (std::int32_t h = 1; h < headCountOf(item); ++h) {
        const std::int32_t offset = item.words[HeadWord(static_cast<std::size_t>(h), recognition::kHeadStaffOffset)];
        if (offset != firstHeadOffset(item) && std::find(out.begin(), out.end(), offset) == out.end())
            out.push_back(offset);
    }
    return out;
}
// The part of a note group made of its heads on the staff at `offset`, in their order: the group's stem, beams
// and flags with those heads alone.
MeasureItem headsAt(const MeasureItem& item, std::int32_t offset) {
    using namespace recognition;
    MeasureItem part = item;
    std::size_t kept = 0;
    for (std::size_t h = 0; h < static_cast<std::size_t>(headCountOf(item)); ++h) {
        if (item.words[HeadWord(h, kHeadStaffOffset)] != offset) continue;
        for (std::size_t w = 0; w < kHeadEntryWords; ++w) part.words[HeadWord(kept, w)] = item.words[HeadWord(h, w)];
        ++kept;
    }
    for (std::size_t h = kept; h < kGroupHeadSlots; ++h) {
        for (std::size_t w = 0; w < kHeadEntryWords; ++w) part.words[HeadWord(h, w)] = 0;
        part.words[HeadWord(h, kHeadPosition)] = kUnusedHeadPosition;
    }
    part.words[kGroupHeadCount] = static_cast<std::int32_t>(kept);
    return part;
}
// A whole note or breve: a note group without a stem.
bool stemlessNote(const MeasureItem& item) {
    return item.words[recognition::kGroupStemless] != 0 && firstHeadCode(item) < kFirstRestCode;
}
bool isSignature(const MeasureItem& item) {
    return item.type == recognition::kItemClef || item.type == recognition::kItemKeySignature ||
           item.type == recognition::kItemTimeSignature;
}

// Leading flag A (which = first) or trailing flag B (which = last) of a system: no staff's first (last) measure
// holds a note (a whole rest counts as one), and some staff's shows a start repeat (a key or time signature). A
// pickup before a start repeat may be a rest on one staff and a note on another: the note keeps it a measure.
bool systemFlag(const std::vector<RecognizedStaff>& staves, bool leading) {
    bool mark = false;
    for (const RecognizedStaff& staff : staves) {
        if (staff.measures.empty()) break;
        const RecognizedMeasure& m = leading ? staff.measures.front() : staff.measures.back();
        for (const MeasureItem& item : m.items) {
            if (ownNoteGroup(item)) {
                const std::int32_t code = firstHeadCode(item);
                if (code < kFirstRestCode || code == kWholeRestCode) return false;
            }
            if (leading && item.type == recognition::kItemBarLine && item.words[recognition::kBarKind] == kRepeatRightBar)
                mark = true;
            if (!leading && (item.type == recognition::kItemKeySignature || item.type == recognition::kItemTimeSignature))
                mark = true;
        }
    }
    return mark;
}

void leftMostUpdate(const SEM_NOTE& note, std::int32_t& smallest, bool& wholeRest) {
    if (note.x < smallest) {
        smallest = note.x;
        wholeRest = note.heads[0].duration == kWholeRestCode;
    }
}

}  // namespace

void CLoadSem::freeCopy() {
    m_Output = SemOutputHeader{};
    m_arrChangedMsgs.clear();
}

namespace {

// The copy of one staff's measures; the builder's position indexes are updated as it goes.
class StaffCopier {
public:
    StaffCopier(CLoadSem& sem, std::int32_t staffCount, const RecognizedStaff* below)
        : sem_(sem), staffCount_(staffCount), below_(below) {}

    STAVE_CHANGED_MSGS* carried(std::int32_t staff, std::int32_t measure) {
        for (auto& r : sem_.m_arrChangedMsgs)
            if (r->system == sem_.m_nCurSystem && r->staff == staff && r->measure == measure) return r.get();
        return nullptr;
    }

    // A note group whose first head belongs to another staff goes to that staff's record of this position.
    void move(const MeasureItem& item, std::int32_t movedInMeasure) {
        const std::int32_t target = sem_.m_nCurStaff + firstHeadOffset(item);
        // Staves already copied (and staves beyond the system) never read their records: the group is lost.
        if (target <= sem_.m_nCurStaff || target >= staffCount_) return;
        STAVE_CHANGED_MSGS* r = carriedOrMade(target, movedInMeasure);
        if (static_cast<std::int32_t>(r->items.size()) >= r->capacity) return;
        SEM_ITEM converted = convertItem(item);
        converted.note.beamGroup = ~converted.note.beamGroup;
        r->items.push_back(std::move(converted));
    }

    // The record of groups carried to staff `target` at this position, made (for `capacity` groups) if none.
    STAVE_CHANGED_MSGS* carriedOrMade(std::int32_t target, std::int32_t capacity) {
        if (STAVE_CHANGED_MSGS* r = carried(target, sem_.m_nCurMeas)) return r;
        auto made = std::make_unique<STAVE_CHANGED_MSGS>();
        made->system = sem_.m_nCurSystem;
        made->staff = target;
        made->measure = sem_.m_nCurMeas;
        made->capacity = capacity;
        STAVE_CHANGED_MSGS* r = made.get();
        sem_.m_arrChangedMsgs.push_back(std::move(made));
        return r;
    }

    // The groups of measure m that go to other staves: groups drawn on another staff, and the parts of a group
    // whose heads stand on two staves that are not this staff's.
    static std::int32_t movedCount(const RecognizedMeasure& m) {
        std::int32_t count = 0;
        for (const MeasureItem& item : m.items) {
            if (!isNoteGroup(item)) continue;
            const std::vector<std::int32_t> others = otherHeadOffsets(item);
            count += (firstHeadOffset(item) != 0 ? 1 : 0) +
                     static_cast<std::int32_t>(
                         std::count_if(others.begin(), others.end(), [](std::int32_t o) { return o != 0; }));
        }
        return count;
    }

    void appendCarried(SEM_MEAS& record, bool resetOffset) {
        if (STAVE_CHANGED_MSGS* r = carried(sem_.m_nCurStaff, sem_.m_nCurMeas))
            for (SEM_ITEM item : r->items) {
                if (resetOffset) item.note.heads[0].staffOffset = 0;
                record.items.push_back(std::move(item));
            }
    }

    // A group of a beam whose heads stand on the staff above or below (a staff of the system).
    bool crossing(const MeasureItem& item) const {
        using namespace recognition;
        const std::int32_t offset = firstHeadOffset(item);
        const std::int32_t target = sem_.m_nCurStaff + offset;
        return isNoteGroup(item) && (offset == 1 || offset == -1) && item.words[kGroupMemberCount] > 1 && target >= 0 &&
               target < staffCount_;
    }

    // The beam sets of measure m that join groups on this staff to groups on the staff above or below: beams
    // between the two staves, which stay beams of this staff, in the voice of their groups on this staff.
    // Where one of a beam's other-staff groups stands in the column of a group of this staff outside the
    // beam with its stem the way the beam's stems on this staff point (the same voice), the two cannot be
    // one voice: that beam's other-staff groups go to their own staff. A note without a stem (a whole note)
    // points no way and shows no voice: it keeps no beam from this staff.
    std::set<std::int32_t> crossSets(const RecognizedMeasure& m) const {
        using namespace recognition;
        std::map<std::int32_t, bool> ownStemUp;  // beam set: the stem of its first group on this staff
        std::vector<std::int32_t> x(m.items.size());
        for (std::size_t i = 0; i < m.items.size(); ++i) {
            const MeasureItem& item = m.items[i];
            if (!isNoteGroup(item)) continue;
            x[i] = convertNote(item).x;
            if (ownNoteGroup(item)) ownStemUp.emplace(item.words[kGroupBeamGroup], item.words[kGroupStemUp] != 0);
        }
        std::set<std::int32_t> kept, refused;
        for (std::size_t i = 0; i < m.items.size(); ++i) {
            const MeasureItem& member = m.items[i];
            if (!crossing(member)) continue;
            const std::int32_t set = member.words[kGroupBeamGroup];
            const auto own = ownStemUp.find(set);
            if (own == ownStemUp.end()) continue;
            bool clash = false;
            for (std::size_t j = 0; j < m.items.size() && !clash; ++j) {
                const MeasureItem& other = m.items[j];
                clash = ownNoteGroup(other) && !stemlessNote(other) && other.words[kGroupBeamGroup] != set &&
                        (other.words[kGroupStemUp] != 0) == own->second &&
                        std::abs(std::int64_t{x[i]} - x[j]) < kColumnWidth;
            }
            (clash ? refused : kept).insert(set);
        }
        for (const std::int32_t set : refused) kept.erase(set);
        return kept;
    }

    // The staff below's measure in the column of this staff's measure m (the staves hold as many), or none.
    const RecognizedMeasure* belowOf(const RecognizedMeasure& m) const {
        if (!below_ || !engine_ || below_->measures.size() != engine_->measures.size() || engine_->measures.empty())
            return nullptr;
        const std::ptrdiff_t index = &m - engine_->measures.data();
        if (index < 0 || index >= static_cast<std::ptrdiff_t>(engine_->measures.size())) return nullptr;
        return &below_->measures[static_cast<std::size_t>(index)];
    }

    // The beam sets between this staff and the staff below that belong to the staff below: the beam starts
    // with a group drawn on the staff below, and this staff's voice is taken while it sounds. It is taken
    // where one of this staff's own rests stands between the beam's first group and its last group on this
    // staff; or where one of its own notes outside the beam stands there while the staff below plays only
    // after the beam (its measure's start is left empty for the beam to fill). Where the staff below holds
    // nothing of its own among the columns of the beams reaching down to it, every such beam is its, wherever
    // the beam starts, once a note or rest of this staff's own stands among the beams' columns.
    std::set<std::int32_t> lowerSets(const RecognizedMeasure& m) const {
        using namespace recognition;
        std::set<std::int32_t> lower, joined;
        if (sem_.m_nCurStaff + 1 >= staffCount_) return lower;
        for (const MeasureItem& item : m.items)
            if (crossing(item)) joined.insert(item.words[kGroupBeamGroup]);
        // Where the staff below has no group of its own among the columns of the beams reaching down to it, while
        // a note or rest of this staff's own stands among those columns (past their first one), this staff's voice
        // sounds through the beams: they carry the lower hand's figure rising into this staff, alone or in turn
        // with its groups drawn below, and are all the staff below's.
        std::set<std::int32_t> down;
        for (const MeasureItem& item : m.items)
            if (crossing(item) && firstHeadOffset(item) == 1) down.insert(item.words[kGroupBeamGroup]);
        if (belowApart(m, down)) {
            const auto inBeams = [&](const MeasureItem& item) {
                return isNoteGroup(item) && item.words[kGroupMemberCount] > 1 &&
                       down.count(item.words[kGroupBeamGroup]) > 0;
            };
            std::int32_t firstX = 0, lastX = 0;
            bool any = false;
            for (const MeasureItem& item : m.items) {
                if (!inBeams(item)) continue;
                const std::int32_t x = convertNote(item).x;
                firstX = any ? std::min(firstX, x) : x;
                lastX = any ? std::max(lastX, x) : x;
                any = true;
            }
            const bool ownAmong = std::any_of(m.items.begin(), m.items.end(), [&](const MeasureItem& item) {
                if (!ownNoteGroup(item) || inBeams(item)) return false;
                const std::int32_t x = convertNote(item).x;
                return x >= firstX + kColumnWidth && x <= lastX;
            });
            if (any && ownAmong) return down;
        }
        for (const std::int32_t set : joined) {
            std::int32_t firstX = 0, lastOwnX = 0, lastX = 0;
            bool any = false, own = false, startsBelow = false;
            for (const MeasureItem& item : m.items) {
                if (!isNoteGroup(item) || item.words[kGroupBeamGroup] != set) continue;
                if (firstHeadOffset(item) != 0 && !crossing(item)) continue;
                const std::int32_t x = convertNote(item).x;
                if (!any || x < firstX) {
                    firstX = x;
                    startsBelow = firstHeadOffset(item) == 1;
                }
                lastX = any ? std::max(lastX, x) : x;
                any = true;
                if (firstHeadOffset(item) == 0) {
                    lastOwnX = own ? std::max(lastOwnX, x) : x;
                    own = true;
                }
            }
            if (!any || !own || !startsBelow) continue;
            const auto takenBy = [&](bool rest) {
                return std::any_of(m.items.begin(), m.items.end(), [&](const MeasureItem& item) {
                    if (!ownNoteGroup(item) || item.words[kGroupBeamGroup] == set ||
                        (firstHeadCode(item) >= kFirstRestCode) != rest)
                        return false;
                    const std::int32_t x = convertNote(item).x;
                    return x >= firstX - kColumnWidth && x <= lastOwnX;
                });
            };
            if (takenBy(true) || (takenBy(false) && belowStartsAfter(m, lastX))) lower.insert(set);
        }
        return lower;
    }

    // Whether `under`, a group of the staff below's own, is a held note drawn along the stem of a beamed group of
    // m whose heads stand on the staff below: without flag or beam, in that group's column, its stem the same way
    // and its heads beyond the group's (under them for stems up, over them for stems down). Such a note is of
    // another voice than the run that starts from its stem, and does not keep the run from the staff below.
    static bool heldAlongMember(const MeasureItem& under, const RecognizedMeasure& m) {
        using namespace recognition;
        const SEM_NOTE held = convertNote(under);
        if (held.flagCount != 0 || held.beamSize > 1 || held.autoStem != 0 || held.headCount == 0) return false;
        const std::pair<std::int32_t, std::int32_t> heldSpan = headSpan(held);
        return std::any_of(m.items.begin(), m.items.end(), [&](const MeasureItem& item) {
            if (!isNoteGroup(item) || firstHeadOffset(item) != 1 || item.words[kGroupMemberCount] <= 1) return false;
            const SEM_NOTE member = convertNote(item);
            if (member.headCount == 0 || (member.stemSide != 0) != (held.stemSide != 0) ||
                std::abs(std::int64_t{member.x} - held.x) >= kColumnWidth)
                return false;
            const auto [memberTop, memberBottom] = headSpan(member);
            return held.stemSide != 0 ? heldSpan.first > memberBottom : heldSpan.second < memberTop;
        });
    }

    // Whether the staff below's measure under m holds no group of its own in the columns of the beam sets
    // `beams` of m (from a column before each beam's first to a column past its last); a held note along a
    // member's stem does not count.
    bool belowApart(const RecognizedMeasure& m, const std::set<std::int32_t>& beams) const {
        const RecognizedMeasure* under = belowOf(m);
        if (!under) return false;
        std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> spans;  // beam set: first, last x
        for (const MeasureItem& item : m.items) {
            if (!isNoteGroup(item) || item.words[recognition::kGroupMemberCount] <= 1 ||
                beams.count(item.words[recognition::kGroupBeamGroup]) == 0)
                continue;
            const std::int32_t x = convertNote(item).x;
            const auto [it, added] = spans.try_emplace(item.words[recognition::kGroupBeamGroup], x, x);
            it->second = {std::min(it->second.first, x), std::max(it->second.second, x)};
        }
        return std::none_of(under->items.begin(), under->items.end(), [&](const MeasureItem& item) {
            if (!ownNoteGroup(item) || heldAlongMember(item, m)) return false;
            const std::int32_t x = convertNote(item).x;
            return std::any_of(spans.begin(), spans.end(), [&](const auto& span) {
                return x > span.second.first - kColumnWidth && x < span.second.second + kColumnWidth;
            });
        });
    }

    // Whether the staff below's measure under m has groups of its own, all of them right of x; a held note along
    // the stem of a group of m drawn there does not count.
    bool belowStartsAfter(const RecognizedMeasure& m, std::int32_t x) const {
        const RecognizedMeasure* under = belowOf(m);
        if (!under) return false;
        bool any = false;
        for (const MeasureItem& item : under->items) {
            if (!ownNoteGroup(item) || heldAlongMember(item, m)) continue;
            if (convertNote(item).x <= x) return false;
            any = true;
        }
        return any;
    }

    // How many groups of the beam sets `lower` stand on this staff: they go to the staff below as well.
    static std::int32_t lowerCount(const RecognizedMeasure& m, const std::set<std::int32_t>& lower) {
        return static_cast<std::int32_t>(std::count_if(m.items.begin(), m.items.end(), [&](const MeasureItem& i) {
            return ownNoteGroup(i) && lower.count(i.words[recognition::kGroupBeamGroup]) > 0;
        }));
    }

    // A group of a beam set of `lower` goes to the staff below's record: its groups drawn there become that
    // staff's own, its groups on this staff are drawn on the staff above it.
    void lend(const MeasureItem& item, std::int32_t movedInMeasure) {
        STAVE_CHANGED_MSGS* r = carriedOrMade(sem_.m_nCurStaff + 1, movedInMeasure);
        if (static_cast<std::int32_t>(r->items.size()) >= r->capacity) return;
        SEM_ITEM converted = convertItem(item);
        for (SEM_HEAD& head : converted.note.heads) head.staffOffset -= 1;
        converted.note.crossStaff = firstHeadOffset(item) == 0 ? -1 : 0;
        converted.note.beamGroup = ~converted.note.beamGroup;
        r->items.push_back(std::move(converted));
    }

    // Converts one engine item into record (moved groups go elsewhere, the groups of the beam sets `lower` to
    // the staff below; groups of the beam sets `cross` stay, marked cross-staff); the group x of own groups
    // feeds the left-most search.
    void take(SEM_MEAS& record, const std::set<std::int32_t>& cross, const std::set<std::int32_t>& lower,
              const MeasureItem& item, std::int32_t moved, std::int32_t* smallest, bool* wholeRest) {
        if (isNoteGroup(item) && lower.count(item.words[recognition::kGroupBeamGroup]) > 0 &&
            (firstHeadOffset(item) == 0 || crossing(item))) {
            lend(item, moved);
            return;
        }
        const bool kept = crossing(item) && cross.count(item.words[recognition::kGroupBeamGroup]) > 0;
        if (!kept && !otherHeadOffsets(item).empty()) {
            // A stem through two staves joins a chord of each: the heads on another staff go to that staff, to
            // be read under its clef at their own places, and this staff keeps its own heads.
            std::vector<std::int32_t> offsets = otherHeadOffsets(item);
            offsets.push_back(firstHeadOffset(item));
            for (const std::int32_t offset : offsets)
                if (offset != 0) move(headsAt(item, offset), moved);
            if (std::find(offsets.begin(), offsets.end(), 0) != offsets.end())
                take(record, cross, lower, headsAt(item, 0), moved, smallest, wholeRest);
            return;
        }
        if (isNoteGroup(item) && firstHeadOffset(item) != 0 && !kept) {
            move(item, moved);
            return;
        }
        SEM_ITEM converted = convertItem(item);
        if (converted.kind < 0) return;
        if (kept) converted.note.crossStaff = firstHeadOffset(item);
        if (smallest && converted.kind == kSemNote) leftMostUpdate(converted.note, *smallest, *wholeRest);
        record.items.push_back(std::move(converted));
    }

    static void values(SEM_MEAS& record, const RecognizedMeasure& m) {
        record.values = {m.reserved[0], 0, m.reserved[2]};
    }

    SEM_MEAS copy(const RecognizedMeasure& m, bool first) {
        SEM_MEAS record;
        if (m.items.empty()) return record;
        values(record, m);
        const std::set<std::int32_t> cross = crossSets(m);
        const std::set<std::int32_t> lower = lowerSets(m);
        const std::int32_t moved = movedCount(m) + lowerCount(m, lower);
        std::int32_t smallest = kLeftMostPlain;
        bool wholeRest = false;
        for (const MeasureItem& item : m.items) take(record, cross, lower, item, moved, &smallest, &wholeRest);
        appendCarried(record, true);
        if (first) record.leftMostX = wholeRest ? -smallest : smallest;
        return record;
    }

    SEM_MEAS mergeFirst(const RecognizedMeasure& m0, const RecognizedMeasure& m1) {
        SEM_MEAS record;
        values(record, m0);
        record.merged = 1;
        for (const MeasureItem& item : m0.items)
            if (isSignature(item)) record.items.push_back(convertItem(item));
        const std::set<std::int32_t> cross = crossSets(m1);
        const std::set<std::int32_t> lower = lowerSets(m1);
        const std::int32_t moved = movedCount(m1) + lowerCount(m1, lower);
        std::int32_t smallest = kLeftMostMerged;
        bool wholeRest = false;
        for (const MeasureItem& item : m1.items) take(record, cross, lower, item, moved, &smallest, &wholeRest);
        appendCarried(record, false);
        record.leftMostX = wholeRest ? -smallest : smallest - kMergedLead;
        return record;
    }

    SEM_MEAS mergeLast(const RecognizedMeasure& mA, const RecognizedMeasure& mB, bool first) {
        SEM_MEAS record;
        values(record, mA);
        const std::set<std::int32_t> cross = crossSets(mA);
        const std::set<std::int32_t> lower = lowerSets(mA);
        const std::int32_t moved = movedCount(mA) + lowerCount(mA, lower);
        std::int32_t barType = 0;
        std::int32_t smallest = kLeftMostPlain;
        bool wholeRest = false;
        for (const MeasureItem& item : mA.items) {
            if (item.type == recognition::kItemBarLine) {
                barType = item.words[recognition::kBarKind];
                continue;
            }
            take(record, cross, lower, item, moved, &smallest, &wholeRest);
        }
        for (const MeasureItem& item : mB.items) {
            if (item.type != recognition::kItemBarLine) continue;  // courtesy signatures go
            SEM_ITEM bar = convertItem(item);
            bar.words[kSemBarType] = barType;
            record.items.push_back(std::move(bar));
        }
        appendCarried(record, false);
        if (first) record.leftMostX = wholeRest ? -smallest : smallest;
        return record;
    }

    void measures(const RecognizedStaff& engine, SEM_STAFF& staff, bool a, bool b) {
        engine_ = &engine;
        const auto& m = engine.measures;
        const auto c = static_cast<std::int32_t>(m.size());
        // Merges need measures on both sides: with too few the staff is copied without merges.
        if (a && b && c < 4) a = b = false;
        if (a && !b && c < 2) a = false;
        if (b && c < 2) b = false;
        const auto at = [&](std::int32_t i) -> const RecognizedMeasure& { return m[static_cast<std::size_t>(i)]; };
        const auto next = [&](std::int32_t index) {
            sem_.m_nCurMeas = index;
            return index;
        };
        if (a) {
            next(0);
            staff.measures.push_back(mergeFirst(at(0), at(1)));
            const std::int32_t lastPlain = b ? c - 3 : c - 1;
            for (std::int32_t i = 2; i <= lastPlain; ++i) {
                next(i - 1);
                staff.measures.push_back(copy(at(i), false));
            }
            if (b) {
                next(c - 2 - 1);
                staff.measures.push_back(mergeLast(at(c - 2), at(c - 1), false));
            }
        } else if (b) {
            for (std::int32_t i = 0; i <= c - 3; ++i) {
                next(i);
                staff.measures.push_back(copy(at(i), i == 0));
            }
            next(c - 2);
            staff.measures.push_back(mergeLast(at(c - 2), at(c - 1), c == 2));
        } else {
            for (std::int32_t i = 0; i < c; ++i) {
                next(i);
                staff.measures.push_back(copy(at(i), i == 0));
            }
        }
    }

private:
    CLoadSem& sem_;
    std::int32_t staffCount_;
    const RecognizedStaff* below_;  // the next staff of the system, or none
    const RecognizedStaff* engine_ = nullptr;
};

SEM_STAFF copyStaff(CLoadSem& sem, const RecognizedStaff& engine, const RecognizedStaff* below, std::int32_t staffCount,
                    bool a, bool b, const recognition::RecognitionExtras* extras) {
    SEM_STAFF staff;
    if (engine.measures.empty()) return staff;
    staff.pos = {engine.fixed[0], engine.fixed[1], engine.fixed[2], engine.fixed[3],
                 engine.top,      engine.left,     engine.width,    engine.staffHeight};
    staff.further = 0;
    for (const recognition::RecognizedDynamic& d : engine.dynamics) {
        SEM_STAFF_SYMBOL s{d.kind, d.position, d.x, d.startX, d.endX};
        if (s.kind == kEngineOctaveUpKind || s.kind == kEngineOctaveDownKind) {
            s.kind = s.kind == kEngineOctaveUpKind ? kOctaveUpKind : kOctaveDownKind;
        } else if (s.kind > kLastEngineDynamicKind || s.kind < 0) {
            s.kind = 0;
        } else if (s.kind > kLastHairpinKind) {
            s.kind += 1;
            s.x -= kDynamicHalfWidth;
            s.startX -= kDynamicHalfWidth;
            s.endX -= kDynamicHalfWidth;
        }
        staff.staffSymbols.push_back(s);
    }
    for (const recognition::LyricLine& line : engine.lyricLines) {
        SEM_LYRIC_LINE l{line.position, line.textSize, line.styleClass, {}};
        for (const recognition::LyricSyllable& syl : line.syllables)
            l.syllables.push_back(
                SEM_SYLLABLE{syl.reserved, syl.x, syl.x2, cText(syl.text.data(), syl.text.size(), kSyllableBytes), syl.x3, {}});
        staff.lyricLines.push_back(std::move(l));
    }
    for (const recognition::ChordNameText& t : engine.chordNames)
        staff.texts.push_back(SEM_TEXT{t.position, t.x, {t.reserved, t.textSize, t.value, 0, 0},
                                       cText(t.text.data(), t.text.size(), kTextBytes)});
    StaffCopier(sem, staffCount, below).measures(engine, staff, a, b);
    if (extras)
        for (const recognition::StaffStartBand& band : extras->bands)
            if (band.system == sem.m_nCurSystem && band.place == sem.m_nCurStaff) {
                staff.percussionMark = 1;
                staff.percussionValue = band.left;
                break;
            }
    return staff;
}

void copySpans(const recognition::RecognitionExtras& extras, SEM_PAGE& page) {
    for (const recognition::StaffConnection& c : extras.connections) {
        if (c.system < 0) break;  // the closing entry
        if (c.kind <= 0) {
            const bool known = std::any_of(page.barSpans.begin(), page.barSpans.end(), [&](const SEM_BAR_SPAN& s) {
                return s.first == c.firstStaff && s.last == c.lastStaff;
            });
            if (!known) page.barSpans.push_back({c.firstStaff, c.lastStaff});
        }
        if (c.barLine <= 0) {
            auto it = std::find_if(page.bracketSpans.begin(), page.bracketSpans.end(), [&](const SEM_BRACKET_SPAN& s) {
                return s.style == c.kind && s.first == c.firstStaff;
            });
            if (it == page.bracketSpans.end()) page.bracketSpans.push_back({c.kind, c.firstStaff, c.lastStaff});
            else it->last = std::max(it->last, c.lastStaff);
        }
    }
}

// The note groups of the staff beside each tuplet bracket take the bracket's number: those whose x lies
// between its hooks, less than a staff space beyond them (a hook stands at a head's edge or at a stem).
void markTupletBrackets(const CLoadSem& sem, const std::vector<recognition::TupletBracket>& brackets, SEM_PAGE& page) {
    constexpr std::int32_t kReach = 12;  // spacing units (16 a staff space)
    std::int32_t number = 0;
    for (const recognition::TupletBracket& b : brackets) {
        ++number;
        if (b.system < 0 || static_cast<std::size_t>(b.system) >= page.systems.size()) continue;
        SEM_SYSTEM& system = page.systems[static_cast<std::size_t>(b.system)];
        if (b.staff < 0 || static_cast<std::size_t>(b.staff) >= system.staves.size()) continue;
        const std::int32_t left = sem.DeskewPoint(b.left, b.y).x - system.left - kReach;
        const std::int32_t right = sem.DeskewPoint(b.right, b.y).x - system.left + kReach;
        for (SEM_MEAS& meas : system.staves[static_cast<std::size_t>(b.staff)].measures)
            for (SEM_ITEM& item : meas.items)
                if (item.kind == kSemNote && item.note.x >= left && item.note.x <= right)
                    item.note.tupletBracket = number;
    }
}

// The columns of the measure's beams of `fewestStems` stems or more, by beam group: the first and the last note's x.
std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> beamSpans(const SEM_MEAS& meas,
                                                                        std::int32_t fewestStems) {
    std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> spans;
    for (const SEM_ITEM& item : meas.items) {
        if (item.kind != kSemNote || item.note.beamSize < fewestStems) continue;
        const auto [it, added] = spans.try_emplace(item.note.beamGroup, item.note.x, item.note.x);
        it->second = {std::min(it->second.first, item.note.x), std::max(it->second.second, item.note.x)};
    }
    return spans;
}

// The notes of each beam of three stems or more with a tuplet number printed at it take a mark of their own,
// numbered on from `first`: the beam of the number's staff whose stems span the number's centre, less than a
// staff space beyond them. A beam beside a bracket keeps the bracket's mark.
void markTupletNumbers(const CLoadSem& sem, const std::vector<recognition::TupletNumber>& numbers, std::int32_t first,
                       SEM_PAGE& page) {
    constexpr std::int32_t kReach = 12;  // spacing units (16 a staff space)
    constexpr std::int32_t kFewestStems = 3;
    std::int32_t mark = first;
    for (const recognition::TupletNumber& n : numbers) {
        if (n.system < 0 || static_cast<std::size_t>(n.system) >= page.systems.size()) continue;
        SEM_SYSTEM& system = page.systems[static_cast<std::size_t>(n.system)];
        if (n.staff < 0 || static_cast<std::size_t>(n.staff) >= system.staves.size()) continue;
        const std::int32_t x = sem.DeskewPoint(n.x, n.y).x - system.left;
        ++mark;
        for (SEM_MEAS& meas : system.staves[static_cast<std::size_t>(n.staff)].measures) {
            for (const auto& [group, span] : beamSpans(meas, kFewestStems)) {
                if (x < span.first - kReach || x > span.second + kReach) continue;
                const auto members = [&, group = group](const SEM_ITEM& item) {
                    return item.kind == kSemNote && item.note.beamSize >= kFewestStems && item.note.beamGroup == group;
                };
                const bool bracketed = std::any_of(meas.items.begin(), meas.items.end(), [&](const SEM_ITEM& item) {
                    return members(item) && item.note.tupletBracket > 0;
                });
                if (bracketed) continue;
                for (SEM_ITEM& item : meas.items)
                    if (members(item)) item.note.tupletNumber = mark;
            }
        }
    }
}

// The notes of the beam of two stems or more of each figure's staff whose stems span the figure's centre, less than
// a staff space beyond them, are marked as a beam with a figure printed at it.
void markTupletFigures(const CLoadSem& sem, const std::vector<recognition::TupletFigure>& figures, SEM_PAGE& page) {
    constexpr std::int32_t kReach = 12;  // spacing units (16 a staff space)
    for (const recognition::TupletFigure& f : figures) {
        if (f.system < 0 || static_cast<std::size_t>(f.system) >= page.systems.size()) continue;
        SEM_SYSTEM& system = page.systems[static_cast<std::size_t>(f.system)];
        if (f.staff < 0 || static_cast<std::size_t>(f.staff) >= system.staves.size()) continue;
        const std::int32_t x = sem.DeskewPoint(f.x, f.y).x - system.left;
        for (SEM_MEAS& meas : system.staves[static_cast<std::size_t>(f.staff)].measures) {
            for (const auto& [group, span] : beamSpans(meas, 2)) {
                if (x < span.first - kReach || x > span.second + kReach) continue;
                for (SEM_ITEM& item : meas.items)
                    if (item.kind == kSemNote && item.note.beamSize >= 2 && item.note.beamGroup == group)
                        item.note.tupletFigure = true;
            }
        }
    }
}

}  // namespace

void CLoadSem::CopyRecognitionOutput() {
    freeCopy();
    m_nCurSystem = m_nCurStaff = m_nCurMeas = -1;
    if (!m_pEngine) return;
    const recognition::RecognitionOutput& out = m_pEngine->output;
    if (out.pages.empty()) return;
    m_Output.pageCount = static_cast<std::int32_t>(out.pages.size());
    m_Output.values = {out.header[0], out.header[1], out.header[2], out.zeros[0], out.zeros[1]};
    m_Output.title = cText(out.title.data(), out.title.size(), out.title.size());
    const recognition::RecognitionExtras* extras = m_pEngine->extras.get();
    for (const recognition::RecognizedPage& p : out.pages) {
        SEM_PAGE& page = m_Output.pages.emplace_back();
        if (p.systems.empty()) continue;
        page.width = p.width;
        page.height = p.height;
        page.imageWidth = p.imageWidth;
        page.imageHeight = p.imageHeight;
        page.slope = p.slope;
        page.xOffset = p.xOffset;
        page.yOffset = p.yOffset;
        page.divisor = p.spacing;
        page.name = cText(p.name.data(), p.name.size(), p.name.size());
        for (std::size_t si = 0; si < p.systems.size(); ++si) {
            const recognition::RecognizedSystem& es = p.systems[si];
            m_nCurSystem = static_cast<std::int32_t>(si);
            SEM_SYSTEM& system = page.systems.emplace_back();
            system.top = es.top;
            system.left = es.left;
            system.width = es.width;
            system.height = es.height;
            system.fifth = 0;
            if (es.staves.empty()) continue;
            for (const recognition::RecognizedSlur& s : es.slurs)
                system.curves.push_back({s.startX, s.startPosition, s.endX, s.endPosition, s.radius});
            const bool a = systemFlag(es.staves, true);
            const bool b = systemFlag(es.staves, false);
            const auto staffCount = static_cast<std::int32_t>(es.staves.size());
            for (std::int32_t k = 0; k < staffCount; ++k) {
                m_nCurStaff = k;
                const RecognizedStaff* below =
                    k + 1 < staffCount ? &es.staves[static_cast<std::size_t>(k + 1)] : nullptr;
                system.staves.push_back(
                    copyStaff(*this, es.staves[static_cast<std::size_t>(k)], below, staffCount, a, b, extras));
            }
            // A key change read in a courtesy measure that went into the system's last measure is recorded at
            // that last measure: the change takes effect where the next system opens, not inside it.
            if (b && &p == &out.pages.front())
                for (recognition::KeyChangeNode& n : m_pEngine->keyChanges) {
                    if (n.system != m_nCurSystem || n.place < 0 || n.place >= staffCount) continue;
                    const auto copied =
                        static_cast<std::int32_t>(system.staves[static_cast<std::size_t>(n.place)].measures.size());
                    if (copied > 0 && n.measure >= copied) n.measure = copied - 1;
                }
        }
        if (&p == &out.pages.front())
            for (const recognition::EndingBracket& b : recognition::FindEndingBrackets(*m_pEngine))
                page.endings.push_back({b.system, b.left, b.right, b.y, b.closed});
        if (&p == &out.pages.front()) {
            const std::vector<recognition::TupletBracket> brackets = recognition::FindTupletBrackets(*m_pEngine);
            markTupletBrackets(*this, brackets, page);
            markTupletFigures(*this, recognition::FindTupletFigures(*m_pEngine), page);
            markTupletNumbers(*this, recognition::FindTupletNumbers(*m_pEngine),
                              static_cast<std::int32_t>(brackets.size()), page);
        }
        if (!extras) continue;
        copySpans(*extras, page);
        for (const recognition::ThinStroke& s : extras->strokes) page.rolls.push_back({s.left, s.top, s.height});
        for (const recognition::LeftoverRegion& r : extras->regions) {
            SEM_REGION region{r.left, r.top, {}};
            region.bitmap.create(r.bitmap.width, r.bitmap.height);
            if (region.bitmap.bytes.size() == r.bitmap.bytes.size()) region.bitmap.bytes = r.bitmap.bytes;
            page.regions.push_back(std::move(region));
        }
    }
}
