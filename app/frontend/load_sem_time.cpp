// The time signatures of a recognised page checked against the measures they govern.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "app/frontend/load_sem.h"
#include "app/frontend/load_sem_codes.h"

namespace {

constexpr std::int64_t kWhole = 3072;          // ticks of a whole note: a dotted 128th is whole
constexpr std::int32_t kBreveRestCode = 5;
constexpr std::int32_t kLastValue = 8;         // a 128th
constexpr std::int32_t kColumnX = 8;        // group x units within which two groups stand in one column
constexpr std::size_t kFewestMeasures = 4;     // measures a signature must govern before it is doubted
constexpr std::int32_t kLargestUnit = 16;
constexpr std::int32_t kQuarterUnit = 4;

// The time a group takes (ticks), 0 for a grace note, -1 for a whole or breve rest (a rest of the whole
// measure, whatever its length) or a code outside the table.
std::int64_t groupTime(const SEM_NOTE& n) {
    if (n.headCount <= 0) return 0;
    const std::int32_t code = n.heads[0].duration;
    if (code < 0 || code > kFirstRestCode + kLastValue) return -1;
    if (code == kGraceCode) return 0;
    if (code == kBreveRestCode || code == kWholeRestCode) return -1;
    std::int32_t value = code <= kLastNoteCode ? code : code - kFirstRestCode;
    if (code == kFilledCode) value = 3 + (n.flagCount > 0 ? n.flagCount : std::max(n.firstBeams, n.secondBeams));
    if (value > kLastValue) return -1;
    const std::int64_t plain = 2 * kWhole >> value;
    std::int64_t time = plain;
    for (std::int32_t d = 1; d <= std::min(n.dots, 3); ++d) time += plain >> d;
    return time;
}

// The time a measure's groups take one after the other; 0 where it cannot tell (no group, a whole-measure
// rest, two groups in one column, as two voices stand).
std::int64_t measureTime(const SEM_MEAS& m) {
    std::int64_t sum = 0;
    std::vector<std::int32_t> xs;
    for (const SEM_ITEM& item : m.items) {
        if (item.kind != kSemNote) continue;
        const std::int64_t t = groupTime(item.note);
        if (t < 0) return 0;
        if (t == 0) continue;
        for (const std::int32_t x : xs)
            if (std::abs(x - item.note.x) <= kColumnX) return 0;
        xs.push_back(item.note.x);
        sum += t;
    }
    return sum;
}

// The time most of the measures take, where at least kFewestMeasures count and three quarters of them take it
// (more than half of them with `half`); 0 when none does.
std::int64_t commonTime(const std::vector<std::int64_t>& times, bool half = false) {
    if (times.size() < kFewestMeasures) return 0;
    std::map<std::int64_t, std::size_t> counts;
    for (const std::int64_t t : times) ++counts[t];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    if (half) return most->second * 2 <= times.size() ? 0 : most->first;
    return most->second * 4 < times.size() * 3 ? 0 : most->first;
}

// A time as beats of the unit where that counts it in whole units, else of the smallest longer unit that does;
// false when none up to kLargestUnit does.
bool inBeats(std::int64_t time, std::int32_t unit, std::int32_t& beats, std::int32_t& beatUnit) {
    while (unit <= kLargestUnit && time * unit % kWhole != 0) unit *= 2;
    if (unit > kLargestUnit || time <= 0) return false;
    beats = static_cast<std::int32_t>(time * unit / kWhole);
    beatUnit = unit;
    return true;
}

// Where no measure fills any of the values read, a note lost or a value misread leaves a measure near its time
// all the same: the value that a measure comes within an eighth of its length of, where only one value is
// that near to any measure; false where none or several are.
bool nearestValue(const std::set<std::pair<std::int32_t, std::int32_t>>& values, const std::vector<std::int64_t>& times,
                  std::pair<std::int32_t, std::int32_t>& taken) {
    std::size_t near = 0;
    for (const auto& v : values) {
        const std::int64_t length = kWhole * v.first / v.second;
        if (std::any_of(times.begin(), times.end(),
                        [&](std::int64_t t) { return t > 0 && std::abs(length - t) * 8 <= length; })) {
            taken = v;
            ++near;
        }
    }
    return near == 1;
}

// The measures of the system's longest staff.
std::size_t columnCount(const SEM_SYSTEM& sys) {
    std::size_t measures = 0;
    for (const SEM_STAFF& st : sys.staves) measures = std::max(measures, st.measures.size());
    return measures;
}

// The staves of a system that have a measure i: those whose signature `find` gives there (with it) and the others.
struct ColumnSigns {
    std::vector<std::pair<std::size_t, SEM_ITEM*>> shown;
    std::vector<std::size_t> bare;
};
template <class Find>
ColumnSigns splitColumn(SEM_SYSTEM& sys, std::size_t i, Find find) {
    ColumnSigns column;
    for (std::size_t j = 0; j < sys.staves.size(); ++j) {
        if (i >= sys.staves[j].measures.size()) continue;
        if (SEM_ITEM* item = find(sys.staves[j].measures[i]))
            column.shown.emplace_back(j, item);
        else
            column.bare.push_back(j);
    }
    return column;
}

// Puts a signature into a measure's items after the clef and key signature that open it, before its notes.
void insertOpening(std::vector<SEM_ITEM>& items, const SEM_ITEM& sign) {
    const auto at = std::find_if(items.begin(), items.end(),
                                 [](const SEM_ITEM& it) { return it.kind != kSemClef && it.kind != kSemKey; });
    items.insert(at, sign);
}

bool sameTime(const SEM_ITEM& a, const SEM_ITEM& b) {
    return a.words[kSemTimeSymbol] == b.words[kSemTimeSymbol] && a.words[kSemTimeBeats] == b.words[kSemTimeBeats] &&
           a.words[kSemTimeUnit] == b.words[kSemTimeUnit];
}

// The staves of a system show one time signature at a place: where they read different ones at the start of
// one measure, the one that a measure there fills (its groups adding up to it) is taken on every staff, where no
// measure there fills another; where none fills any, the one alone that a measure comes near is. The measures
// of every staff there count, those of a staff whose signature was not read too.
void agreeAcrossStaves(SEM_SYSTEM& sys) {
    const std::size_t measures = columnCount(sys);
    for (std::size_t i = 0; i < measures; ++i) {
        std::vector<SEM_ITEM*> items;
        std::vector<std::int64_t> times;
        for (SEM_STAFF& st : sys.staves) {
            if (i >= st.measures.size()) continue;
            times.push_back(measureTime(st.measures[i]));
            for (SEM_ITEM& item : st.measures[i].items)
                if (item.kind == kSemTime && item.words[kSemTimeSymbol] == 0 && item.words[kSemTimeBeats] > 0 &&
                    item.words[kSemTimeUnit] > 0) {
                    items.push_back(&item);
                    break;
                }
        }
        std::set<std::pair<std::int32_t, std::int32_t>> values, filled;
        for (std::size_t k = 0; k < items.size(); ++k) {
            const std::pair<std::int32_t, std::int32_t> v{items[k]->words[kSemTimeBeats], items[k]->words[kSemTimeUnit]};
            values.insert(v);
            for (const std::int64_t t : times)
                if (t > 0 && t * v.second == kWhole * v.first) filled.insert(v);
        }
        std::pair<std::int32_t, std::int32_t> taken;
        if (values.size() < 2 || filled.size() > 1) continue;
        if (filled.size() == 1) taken = *filled.begin();
        else if (!nearestValue(values, times, taken)) continue;
        for (SEM_ITEM* item : items) {
            item->words[kSemTimeBeats] = taken.first;
            item->words[kSemTimeUnit] = taken.second;
        }
    }
}

// The numeric time signature a measure opens with, null where it opens with none.
SEM_ITEM* numericTime(SEM_MEAS& m) {
    for (SEM_ITEM& item : m.items)
        if (item.kind == kSemTime && item.words[kSemTimeSymbol] == 0 && item.words[kSemTimeBeats] > 0 &&
            item.words[kSemTimeUnit] > 0)
            return &item;
    return nullptr;
}

// The time signature (numbers or sign) a measure opens with, before its first note; null where it opens with
// none.
SEM_ITEM* openingTime(SEM_MEAS& m) {
    for (SEM_ITEM& item : m.items) {
        if (item.kind == kSemNote) break;
        if (item.kind == kSemTime && item.words[kSemTimeBeats] > 0 && item.words[kSemTimeUnit] > 0) return &item;
    }
    return nullptr;
}

bool fills(std::int64_t time, const std::pair<std::int32_t, std::int32_t>& value) {
    return time > 0 && time * value.second == kWhole * value.first;
}

// A change of time is printed on every staff of a system. A signature (numbers or sign) that only some staves
// show at the start of a measure (repeat dots or other ink read as digits, a slashed grace note read as the sign
// of cut time), where a staff without one fills the time in force there and no staff's measure fills the
// signature, is no change: it is dropped.
void dropSignaturesTheOtherStavesDeny(SEM_PAGE& page) {
    std::map<std::size_t, std::pair<std::int32_t, std::int32_t>> current;  // staff index -> value in force
    for (SEM_SYSTEM& sys : page.systems) {
        const std::size_t measures = columnCount(sys);
        for (std::size_t i = 0; i < measures; ++i) {
            const auto [shown, bare] = splitColumn(sys, i, openingTime);
            bool deny = false;
            if (!shown.empty() && !bare.empty() && current.count(bare.front()) != 0) {
                // The staves without a signature agree on the time in force, and one of them fills it.
                const std::pair<std::int32_t, std::int32_t> inForce = current[bare.front()];
                bool agree = true;
                for (const std::size_t j : bare) {
                    const auto in = current.find(j);
                    agree = agree && in != current.end() && in->second == inForce;
                    deny = deny || fills(measureTime(sys.staves[j].measures[i]), inForce);
                }
                deny = deny && agree;
            }
            for (const auto& [j, item] : shown) {
                if (!deny) break;
                const std::pair<std::int32_t, std::int32_t> v{item->words[kSemTimeBeats], item->words[kSemTimeUnit]};
                for (const SEM_STAFF& st : sys.staves)
                    if (i < st.measures.size() && fills(measureTime(st.measures[i]), v)) deny = false;
            }
            for (const auto& [j, item] : shown) {
                if (deny) {
                    std::vector<SEM_ITEM>& items = sys.staves[j].measures[i].items;
                    items.erase(items.begin() + (item - items.data()));
                } else {
                    current[j] = {item->words[kSemTimeBeats], item->words[kSemTimeUnit]};
                }
            }
        }
    }
}

// A change of time governs the measures after it: a signature that none of them fills, while at least
// kFewestMeasures of them fill the time in force before it, three quarters of those that show a time, is ink
// read as digits (repeat dots, a bar line's strokes) and no change: it is dropped. Measures are those of its
// staff on the page from the signature to the next; those that show no time of their own do not count.
void dropChangesTheMeasuresDeny(SEM_PAGE& page) {
    struct Sign {
        SEM_MEAS* meas;
        std::pair<std::int32_t, std::int32_t> before, value;
        std::vector<std::int64_t> times;
    };
    std::map<std::size_t, std::pair<std::int32_t, std::int32_t>> current;  // staff index -> value in force
    std::map<std::size_t, Sign> open;                                      // staff index -> change being read
    std::vector<Sign> signs;
    for (SEM_SYSTEM& sys : page.systems)
        for (std::size_t j = 0; j < sys.staves.size(); ++j)
            for (SEM_MEAS& m : sys.staves[j].measures) {
                if (const SEM_ITEM* item = numericTime(m)) {
                    const std::pair<std::int32_t, std::int32_t> v{item->words[kSemTimeBeats],
                                                                  item->words[kSemTimeUnit]};
                    if (const auto o = open.find(j); o != open.end()) {
                        signs.push_back(o->second);
                        open.erase(o);
                    }
                    if (const auto in = current.find(j); in != current.end() && in->second != v)
                        open[j] = Sign{&m, in->second, v, {}};
                    current[j] = v;
                }
                if (const auto o = open.find(j); o != open.end())
                    if (const std::int64_t t = measureTime(m); t > 0) o->second.times.push_back(t);
            }
    for (auto& [j, sign] : open) signs.push_back(sign);
    for (const Sign& sign : signs) {
        std::size_t before = 0;
        bool denied = false;
        for (const std::int64_t t : sign.times) {
            if (fills(t, sign.before)) ++before;
            denied = denied || fills(t, sign.value);
        }
        if (denied || before < kFewestMeasures || before * 4 < sign.times.size() * 3) continue;
        std::vector<SEM_ITEM>& items = sign.meas->items;
        items.erase(items.begin() + (numericTime(*sign.meas) - items.data()));
    }
}

// A page's opening time signature stands on every staff of its first system: a staff that shows none there,
// where every staff that shows one shows the same, takes it (its digits lost on a faint or blurred scan).
void openEveryStaffInOneTime(SEM_PAGE& page) {
    if (page.systems.empty()) return;
    SEM_SYSTEM& sys = page.systems.front();
    const SEM_ITEM* shown = nullptr;
    std::vector<SEM_MEAS*> bare;
    for (SEM_STAFF& st : sys.staves) {
        if (st.measures.empty()) continue;
        SEM_MEAS& m = st.measures.front();
        const auto time = std::find_if(m.items.begin(), m.items.end(), [](const SEM_ITEM& i) { return i.kind == kSemTime; });
        if (time == m.items.end()) {
            bare.push_back(&m);
            continue;
        }
        if (shown != nullptr && !sameTime(*shown, *time)) return;
        shown = &*time;
    }
    if (shown == nullptr) return;
    const SEM_ITEM copy = *shown;
    for (SEM_MEAS* m : bare) insertOpening(m->items, copy);
}

// A change of time is printed on every staff of a system, and on a blurred scan one staff's sign can be lost.
// A signature (numbers or sign) that some staves show at the start of a measure, all alike, is taken by the
// staves without one there, where it changes the time in force on them, a staff's measure under it fills it,
// and no staff without it fills the time in force.
void carryChangesToEveryStaff(SEM_PAGE& page) {
    std::map<std::size_t, std::pair<std::int32_t, std::int32_t>> current;  // staff index -> value in force
    for (SEM_SYSTEM& sys : page.systems) {
        const std::size_t measures = columnCount(sys);
        for (std::size_t i = 0; i < measures; ++i) {
            const auto [shown, bare] = splitColumn(sys, i, openingTime);
            if (!shown.empty() && !bare.empty()) {
                const SEM_ITEM& sign = *shown.front().second;
                const std::pair<std::int32_t, std::int32_t> v{sign.words[kSemTimeBeats], sign.words[kSemTimeUnit]};
                bool take =
                    std::all_of(shown.begin(), shown.end(), [&](const auto& s) { return sameTime(*s.second, sign); });
                bool filled = false;
                for (const SEM_STAFF& st : sys.staves)
                    filled = filled || (i < st.measures.size() && fills(measureTime(st.measures[i]), v));
                take = take && filled;
                for (const std::size_t j : bare) {
                    const auto in = current.find(j);
                    take = take && in != current.end() && in->second != v &&
                           !fills(measureTime(sys.staves[j].measures[i]), in->second);
                }
                if (take) {
                    const SEM_ITEM copy = sign;
                    for (const std::size_t j : bare) insertOpening(sys.staves[j].measures[i].items, copy);
                }
            }
            for (std::size_t j = 0; j < sys.staves.size(); ++j)
                if (i < sys.staves[j].measures.size())
                    if (const SEM_ITEM* item = openingTime(sys.staves[j].measures[i]))
                        current[j] = {item->words[kSemTimeBeats], item->words[kSemTimeUnit]};
        }
    }
}

// A change of time back to the time before (a bar or a few in another time) is lost on every staff where a
// blurred scan loses its signs, and the measures after it are squeezed into the passing time. From the first
// measure after a change where a staff fills the changed time, a later measure on is taken as the change back
// where at least kFewestMeasures of the measures from it to the next signature fill the time before, three
// quarters of those that show a time do, a staff's measure at it does, and none of them fills the changed time.
void restoreLostChangesBack(SEM_PAGE& page) {
    struct Column {
        SEM_SYSTEM* sys;
        std::size_t i;
    };
    std::vector<Column> columns;
    for (SEM_SYSTEM& sys : page.systems) {
        const std::size_t measures = columnCount(sys);
        for (std::size_t i = 0; i < measures; ++i) columns.push_back({&sys, i});
    }
    auto signAt = [&](std::size_t c) -> SEM_ITEM* {
        for (SEM_STAFF& st : columns[c].sys->staves)
            if (columns[c].i < st.measures.size())
                if (SEM_ITEM* item = openingTime(st.measures[columns[c].i])) return item;
        return nullptr;
    };
    auto anyFills = [&](std::size_t c, const std::pair<std::int32_t, std::int32_t>& v) {
        for (const SEM_STAFF& st : columns[c].sys->staves)
            if (columns[c].i < st.measures.size() && fills(measureTime(st.measures[columns[c].i]), v)) return true;
        return false;
    };
    std::vector<std::size_t> signs;
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (signAt(c) != nullptr) signs.push_back(c);
    // A page whose opening signature is lost too opens in the time most of the measures before its first sign
    // take.
    SEM_ITEM opening{};
    bool opened = false;
    if (!signs.empty() && signs.front() > 0) {
        std::vector<std::int64_t> times;
        for (std::size_t c = 0; c < signs.front(); ++c)
            for (const SEM_STAFF& st : columns[c].sys->staves)
                if (columns[c].i < st.measures.size())
                    if (const std::int64_t time = measureTime(st.measures[columns[c].i]); time > 0)
                        times.push_back(time);
        std::int32_t beats = 0, unit = 0;
        if (inBeats(commonTime(times), kQuarterUnit, beats, unit)) {
            opening = *signAt(signs.front());
            opening.words[kSemTimeSymbol] = 0;
            opening.words[kSemTimeBeats] = beats;
            opening.words[kSemTimeUnit] = unit;
            opened = true;
        }
    }
    for (std::size_t k = opened ? 0 : 1; k < signs.size(); ++k) {
        const SEM_ITEM before = k == 0 ? opening : *signAt(signs[k - 1]);
        const SEM_ITEM& changed = *signAt(signs[k]);
        const std::pair<std::int32_t, std::int32_t> p{before.words[kSemTimeBeats], before.words[kSemTimeUnit]};
        const std::pair<std::int32_t, std::int32_t> t{changed.words[kSemTimeBeats], changed.words[kSemTimeUnit]};
        if (p == t) continue;
        const std::size_t end = k + 1 < signs.size() ? signs[k + 1] : columns.size();
        std::size_t start = signs[k];
        while (start < end && !anyFills(start, t)) ++start;
        for (std::size_t b = start + 1; b < end; ++b) {
            if (!anyFills(b, p)) continue;
            std::size_t shown = 0, filled = 0;
            bool denied = false;
            for (std::size_t c = b; c < end; ++c)
                for (const SEM_STAFF& st : columns[c].sys->staves) {
                    if (columns[c].i >= st.measures.size()) continue;
                    const std::int64_t time = measureTime(st.measures[columns[c].i]);
                    if (time <= 0) continue;
                    ++shown;
                    if (fills(time, p)) ++filled;
                    denied = denied || fills(time, t);
                }
            if (denied || filled < kFewestMeasures || filled * 4 < shown * 3) continue;
            for (SEM_STAFF& st : columns[b].sys->staves)
                if (columns[b].i < st.measures.size()) insertOpening(st.measures[columns[b].i].items, before);
            break;
        }
    }
}

}  // namespace

// A time signature misread (a 3 taken for a 9, say) makes every measure it governs shorter than it: a
// signature that none of its measures fills, while more than half of them add up to one shorter time, is taken
// as that time (the others may hold a figure whose tuplet is not printed, or a value misread), in its own unit
// where that counts it in whole units, else in the smallest unit that does. Measures are those of the page from
// the signature to the next on their staff; those that show no time of their own (whole-measure rests, two
// voices) do not count.
void FitTimeSignaturesToMeasures(SEM_PAGE& page) {
    for (SEM_SYSTEM& sys : page.systems) agreeAcrossStaves(sys);
    openEveryStaffInOneTime(page);
    dropSignaturesTheOtherStavesDeny(page);
    dropChangesTheMeasuresDeny(page);
    carryChangesToEveryStaff(page);
    restoreLostChangesBack(page);
    struct Governed {
        std::vector<std::int32_t*> beats, units;  // the words of the signatures of this value
        std::vector<std::int64_t> times;          // of the measures they govern
    };
    std::map<std::pair<std::int32_t, std::int32_t>, Governed> byValue;
    std::map<std::size_t, std::pair<std::int32_t, std::int32_t>> current;  // staff index -> value in force
    for (SEM_SYSTEM& sys : page.systems)
        for (std::size_t j = 0; j < sys.staves.size(); ++j)
            for (SEM_MEAS& m : sys.staves[j].measures) {
                for (SEM_ITEM& item : m.items) {
                    if (item.kind != kSemTime || item.words[kSemTimeSymbol] != 0) continue;
                    const std::int32_t beats = item.words[kSemTimeBeats], unit = item.words[kSemTimeUnit];
                    if (beats <= 0 || unit <= 0) continue;
                    current[j] = {beats, unit};
                    Governed& g = byValue[{beats, unit}];
                    g.beats.push_back(&item.words[kSemTimeBeats]);
                    g.units.push_back(&item.words[kSemTimeUnit]);
                }
                const auto in = current.find(j);
                if (in == current.end()) continue;
                if (const std::int64_t t = measureTime(m); t > 0) byValue[in->second].times.push_back(t);
            }
    for (auto& [value, g] : byValue) {
        if (g.beats.empty() || g.times.size() < kFewestMeasures) continue;
        const std::int64_t length = kWhole * value.first / value.second;
        if (*std::max_element(g.times.begin(), g.times.end()) >= length) continue;
        std::int32_t beats = 0, unit = 0;
        if (!inBeats(commonTime(g.times, true), value.second, beats, unit)) continue;
        for (std::int32_t* b : g.beats) *b = beats;
        for (std::int32_t* u : g.units) *u = unit;
    }
    // A signature its measures corrected may be the one that the other staves' readings there disagree with.
    for (SEM_SYSTEM& sys : page.systems) agreeAcrossStaves(sys);
    openEveryStaffInOneTime(page);
}

// Before the first time signature of a page that opens a score without one, the time in force was printed
// nowhere, and a bar may run longer than it (a recitative's long bar): where every staff's measure adds up to
// one same time longer than the time in force, the bar is that long. The staves must be two or more: one staff
// alone that runs over (a value misread) is no evidence. Measures that show no time of their own (two voices, a
// whole-measure rest) leave their bar as it is.
std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> LongUnprintedBars(const SEM_PAGE& page,
                                                                                  std::int32_t beats,
                                                                                  std::int32_t unit) {
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> bars;
    if (beats <= 0 || unit <= 0) return bars;
    const std::int64_t inForce = kWhole * beats / unit;
    for (const SEM_SYSTEM& sys : page.systems) {
        bars.emplace_back(columnCount(sys), std::pair<std::int32_t, std::int32_t>{0, 0});
        for (std::size_t i = 0; i < bars.back().size(); ++i) {
            std::int64_t common = 0;
            bool agree = true;
            for (const SEM_STAFF& st : sys.staves) {
                if (i >= st.measures.size()) {
                    agree = false;
                    continue;
                }
                const SEM_MEAS& m = st.measures[i];
                for (const SEM_ITEM& item : m.items)
                    if (item.kind == kSemTime) return bars;
                const std::int64_t t = measureTime(m);
                if (t <= 0 || (common != 0 && t != common)) agree = false;
                common = t;
            }
            std::int32_t b = 0, u = 0;
            if (agree && sys.staves.size() >= 2 && common > inForce && inBeats(common, kQuarterUnit, b, u))
                bars.back()[i] = {b, u};
        }
    }
    return bars;
}

// A page that opens a score without a time signature is in the time most of its measures take, none taking
// more; measures that show no time of their own do not count.
bool TimeOfUnsignedPage(const SEM_PAGE& page, std::int32_t& beats, std::int32_t& unit) {
    std::vector<std::int64_t> times;
    for (const SEM_SYSTEM& sys : page.systems)
        for (const SEM_STAFF& st : sys.staves)
            for (const SEM_MEAS& m : st.measures) {
                for (const SEM_ITEM& item : m.items)
                    if (item.kind == kSemTime) return false;
                if (const std::int64_t t = measureTime(m); t > 0) times.push_back(t);
            }
    const std::int64_t time = commonTime(times);
    if (time == 0 || *std::max_element(times.begin(), times.end()) > time) return false;
    return inBeats(time, kQuarterUnit, beats, unit);
}
