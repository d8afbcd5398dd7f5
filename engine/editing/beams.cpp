// Beam groups: automatic beaming by the beat groups of the time signature, explicit beaming of an x range,
// splitting and dissolving groups and keeping them clean.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "engine/editing/chords.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/pitch.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"
#include "platform/core/rounding.h"

using namespace quorbel;

namespace {

// The mode picks both the column of kBeatGroups and the length of the unit it counts: half a
// quarter in eighth mode, a quarter of one in sixteenth mode. A group size means nothing without
// the mode it was asked for.
constexpr int kEighthMode = 1;
constexpr int kSixteenthMode = 0;
constexpr std::uint16_t kQuarter = 3;  // note values at or below this cannot be beamed

// Beat-group sizes by denominator and numerator: eighth units, sixteenth units; 0 = the custom rule.
struct BeatGroupRule {
    int denominator;
    int numerator;  // 0 = any other numerator
    int eighths;
    int sixteenths;
};
// The first matching row wins, so the row with numerator 0 must come last within its denominator.
// In 3/4 the row {4, 3, 2, 4} gives two eighths, one beat; 4/4 falls through to {4, 0, 4, 4} and
// gets four eighths, half a measure, but four sixteenths, a single beat.
constexpr BeatGroupRule kBeatGroups[] = {
    {2, 1, 2, 4}, {2, 2, 4, 4}, {2, 0, 0, 4},                                 //
    {4, 3, 2, 4}, {4, 5, 0, 4}, {4, 0, 4, 4},                                 //
    {8, 3, 3, 6}, {8, 6, 3, 6}, {8, 9, 3, 6}, {8, 12, 3, 6}, {8, 0, 0, 0},  //
};

}  // namespace

namespace quorbel {

// A beam counts as grace by its own flag or when all its members are grace, checked by recursion.
// An empty beam is not grace, although all_of would hold for it, hence the separate test.
bool isGraceSym(CKvMsg& m) {
    if (m.m_wFlags & MsgFlag::Grace) return true;
    if (m.m_nKind != MsgKind::Beam) return false;
    const std::vector<CKvMsg*> members = symbolsOf(m);
    return !members.empty() && std::all_of(members.begin(), members.end(), [](CKvMsg* x) { return isGraceSym(*x); });
}

}  // namespace quorbel

namespace {

bool isTremolo(const CKvMsg& m) { return (m.m_wFlags & (MsgFlag::TremoloStart | MsgFlag::TremoloEnd)) != 0; }

void clearInBeam(CKvMsg& m) { m.m_wFlags = static_cast<std::uint16_t>(m.m_wFlags & ~MsgFlag::InBeam); }

// A container whose members went elsewhere.
void freeEmptied(CKvMsg* container) {
    if (!container) return;
    // The handles are dropped before the free, so freeSymbol finds no members listed in the
    // container. They must have been taken over by another parent first.
    container->m_arrHandle.clear();
    freeSymbol(container);
}

// Takes a symbol out of the measure's list without freeing it.
void detach(CKvMeas& meas, CKvMsg& m) {
    const short i = handleIndexOf(meas, m);
    if (i >= 0) meas.RemoveAt(i);
}
void detach(CKvMsg& container, CKvMsg& m) {
    const short i = handleIndexOf(container, m);
    if (i >= 0) container.RemoveAt(i);
}

// Puts a symbol taken out of the measure back. A measure holding a multi-measure rest refuses new notes,
// but one that already held them gets them back: refused, the symbol would be lost with a parent that is
// about to be freed.
void putBack(CKvMeas& meas, CKvMsg& m) {
    // The qualified call goes straight to the base class version and so bypasses the refusal that
    // addToMeasure has just reported.
    if (!addToMeasure(meas, &m, 1)) meas.CKvObject::AddMsg(&m, 1, 1);
}

// Moves a member out of its group back into the measure.
void returnToMeasure(CKvMeas& meas, CKvMsg& group, CKvMsg& member) {
    const short i = handleIndexOf(group, member);
    if (i >= 0) group.RemoveAt(i);
    clearInBeam(member);
    putBack(meas, member);
}

// A tuplet part of a composite time-signature text: three characters at offset.
int compositePart(const char* text, int offset) {
    // Leading blanks are skipped, and after a number the first character that is not a digit ends
    // it: "  3" gives 3, "12 " gives 12. A blank field gives 0, which AutoBindByBeam takes as an
    // absent part. The second loop limit keeps the index below 16 whatever the offset.
    int v = 0;
    for (int i = offset; i < offset + 3 && i < 16; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
        else if (c != ' ' || v != 0) break;
    }
    return v;
}

}  // namespace

// ---- Symbols --------------------------------------------------------------------------------------------

CKvMsg* CKvMsg::CreateBeam() {
    // Wraps a note or chord in a new group with this symbol as its first member; a beam returns
    // itself, and other kinds, rests included, give nullptr. The group is not attached to a
    // measure: callers detach the symbol beforehand, attach the group later, and put the symbol
    // back if nullptr comes out.
    if (m_nKind == MsgKind::Beam) return this;
    if (m_nKind != MsgKind::Note && m_nKind != MsgKind::Chord) return nullptr;
    CKvMsg* group = new (std::nothrow) CKvMsg(this);
    if (!group) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    group->m_nKind = MsgKind::Beam;
    group->m_wStyle = 0;
    group->m_clrColor = m_clrColor;
    // The group takes over the flags of its first member, so a group begun with a grace note is a
    // grace group from the start. AddMsgToBeam compares against this.
    group->m_wFlags = m_wFlags;
    group->ResetBeamOffset();
    MakeSubBeam(0, 0);
    if (addMember(*group, this, 1, 1) < 0) {
        freeEmptied(group);
        return nullptr;
    }
    return group;
}

short CKvMsg::AddMsgToBeam(CKvMsg* note) {
    // Inserts a note by its x position: at a free place it becomes a new member, at the place of a
    // member it joins or forms a chord. The result is that of the insertion, -1 for a refusal, or
    // -2 when the single note already there has the same m_nY.
    if (m_nKind != MsgKind::Beam || !note) return -1;
    if (isGraceSym(*note) != isGraceSym(*this)) return -1;
    auto recompute = [this] { playTimeDouble(*this); };
    CKvMsg* hit = nullptr;
    for (CKvMsg* m : symbolsOf(*this))
        if (hitAlongX(*m, note->m_nX, note->m_nVoice) >= 0) {
            hit = m;
            break;
        }
    if (!hit) {
        // The measure-fits flag is asked just for a note at a free place, which adds a new member.
        // A note that joins a chord at an occupied place passes without this test.
        if (!engineContext().bMeasureFits) return -1;
        note->m_wFlags = m_wFlags;
        const int at = addMember(*this, note, 1, 1);
        recompute();
        return static_cast<short>(at);
    }
    note->m_wFlags = static_cast<std::uint16_t>(m_wFlags & ~0x0003);
    if (hit->m_nKind == MsgKind::Chord) {
        const short r = hit->AddMsgToChord(note);
        engineContext().pInsertedChord = hit;
        recompute();
        return r;
    }
    if (hit->m_nKind != MsgKind::Note) {
        recompute();
        return -1;
    }
    // This test sits after the chord branch, so on staff type 4 an existing chord still accepts
    // the note, while a single note is not turned into a chord.
    if (staffTypeOf(*this) == 4) return -1;
    if (hit->m_nY == note->m_nY) return -2;
    // The slot is looked up while the hit note is still a direct member. CreateChord puts a chord
    // around the note, and the chord then has to take exactly this place in the handle list.
    const short slot = handleIndexOf(*this, *hit);
    CKvMsg* chord = hit->CreateChord();
    if (!chord || slot < 0) {
        if (chord && chord != hit) freeEmptied(chord);
        return -1;
    }
    m_arrHandle[static_cast<std::size_t>(slot)].id = 0;  // the chord takes the note's slot below
    // The chord needs an id from the system's map before the slot can refer to it, since a handle
    // stores the id and not a pointer. Without a system the id stays 0.
    chord->m_pSystem = m_pSystem;
    chord->m_dwMsgID = m_pSystem ? m_pSystem->AddMsgToMap(chord) : 0;
    chord->m_pParent = this;
    chord->m_nParentType = m_nObjType;
    m_arrHandle[static_cast<std::size_t>(slot)] = tagKvHANDLE{chord->m_dwMsgID, 1};
    const short r = chord->AddMsgToChord(note);
    // A refused note undoes the chord: the slot gets the old note's id again, its parent goes back
    // to this group and its InChord flag is cleared. Then the chord is freed with an emptied
    // handle list, so the old note outlives it.
    if (r < 0) {
        m_arrHandle[static_cast<std::size_t>(slot)] = tagKvHANDLE{hit->m_dwMsgID, 1};
        hit->m_pParent = this;
        hit->m_nParentType = m_nObjType;
        hit->m_wFlags = static_cast<std::uint16_t>(hit->m_wFlags & ~MsgFlag::InChord);
        freeEmptied(chord);
        return -1;
    }
    engineContext().pInsertedChord = chord;
    recompute();
    return r;
}

int CKvMsg::BeamOrder() {
    // Cleans a group: rests at both ends go back to the measure, and a single remaining member
    // follows them. Returns how many members stay, so rest, note, note, rest gives 2 and rest,
    // note gives 0. The group must already be attached to a measure, otherwise the result is -1.
    // It is not freed here: a caller that gets less than 2 must detach and free it.
    if (m_nKind != MsgKind::Beam || m_nParentType != ObjType::Measure || !m_pParent) return -1;
    auto& meas = static_cast<CKvMeas&>(*m_pParent);
    std::vector<CKvMsg*> members = symbolsOf(*this);
    while (!members.empty() && members.back()->m_nKind == MsgKind::Rest) {
        returnToMeasure(meas, *this, *members.back());
        members.pop_back();
    }
    while (!members.empty() && members.front()->m_nKind == MsgKind::Rest) {
        returnToMeasure(meas, *this, *members.front());
        members.erase(members.begin());
    }
    if (members.size() == 1) {
        CKvMsg* last = members.front();
        returnToMeasure(meas, *this, *last);
        // A note that leaves the beam loses the stem direction shared by the group, so it gets the
        // default one of its voice.
        last->ChangeNoteDirection(voiceStemOption(last->m_nVoice), 0);
        members.clear();
    }
    if (members.size() >= 2) beamXsort(*this, 0);
    SetSubBeamDirAsDefault();
    return static_cast<int>(members.size());
}

// ---- Beat groups ----------------------------------------------------------------------------------------

int CKvMeas::AutoBeamGetNotesNumInCustomMeas(int mode, int position) {
    // Group size for meters without a fixed entry. Numerators divisible by 3 give 3 eighths or 6
    // sixteenths, those divisible by 4 give 4. Otherwise the measure is filled with fours and the
    // remainder comes last.
    const int n = m_nBeats;
    if (n % 3 == 0) return mode == kEighthMode ? 3 : 6;
    if (n % 4 == 0) return 4;
    const std::int64_t u = mode == kEighthMode ? 2 * n : 4 * n;
    const std::int64_t r = ((u % 4) + 4) % 4;
    if (r == 0) return 4;
    // The test compares position / whole with (u - r) / u, multiplied out to stay in integers. In
    // 5/4 eighth mode u is 10 and r is 2: groups of 4 are used up to 8/10 of the measure and a
    // group of 2 after that, giving 4 + 4 + 2.
    return u * position < (u - r) * m_nWholeCount ? 4 : static_cast<int>(r);
}

int CKvMeas::AutoBeamGetNotesNum(int mode, int position) {
    // A size of 0 in the matching row sends the question to the custom rule, and so does a
    // denominator that has no row, such as 16.
    for (const BeatGroupRule& rule : kBeatGroups) {
        if (rule.denominator != m_nBeatUnit) continue;
        if (rule.numerator != 0 && rule.numerator != m_nBeats) continue;
        const int size = mode == kEighthMode ? rule.eighths : rule.sixteenths;
        return size != 0 ? size : AutoBeamGetNotesNumInCustomMeas(mode, position);
    }
    return AutoBeamGetNotesNumInCustomMeas(mode, position);
}

int CKvMeas::AutoBeamGetDur(int mode, int position) {
    // Returns the ticks from position to the next beat-group border, found by adding groups from
    // tick 0. With 240 ticks per quarter in 3/4, eighth mode has borders at 240, 480 and 720, so
    // position 300 gives 180. A position exactly on a border gives the whole next group, 240 gives
    // 240. A negative position gives the distance up to tick 0.
    if (position < 0) return -position;
    // A loaded file may give a tiny ticks-per-quarter value: the unit stays at least one tick and every
    // beat group at least one unit, so the scan always advances.
    const int unit = std::max(1, ticksPerQuarter(*this) / (mode == kEighthMode ? 2 : 4));
    std::int64_t t = 0;
    while (t <= position) t += std::max(1, AutoBeamGetNotesNum(mode, static_cast<int>(t))) * static_cast<std::int64_t>(unit);
    return static_cast<int>(t - position);
}

int CKvMeas::GetNoteKind(unsigned char voice, int start, int length) {
    // Finds the value of the first note or chord of the voice that starts in the half-open range
    // [start, start + length), looking inside beams as well. Rests, grace notes and symbols
    // without play time are passed over; -1 means that nothing was found.
    const std::int64_t end = static_cast<std::int64_t>(start) + length;
    int found = -1;
    // Returning true ends the whole search, through nested beams too. The lambda is held in a
    // std::function because it has to call itself.
    std::function<bool(CKvMsg&)> visit = [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Beam) {
            for (CKvMsg* member : symbolsOf(m))
                if (visit(*member)) return true;
            return false;
        }
        if (m.m_nVoice != voice || isGraceSym(m)) return false;
        if (m.m_nKind != MsgKind::Note && m.m_nKind != MsgKind::Chord) return false;
        if (m.GetPlayTime() == 0 || m.m_wStartTime < start || m.m_wStartTime >= end) return false;
        found = m.m_wType;
        return true;
    };
    for (CKvMsg* m : symbolsOf(*this))
        if (visit(*m)) break;
    return found;
}

// ---- Automatic beaming ----------------------------------------------------------------------------------

void CKvMeas::AutoBindByBeam(unsigned char voice, int autoPos) {
    // Beams a whole measure for one voice. A composite time signature gives one span per part; any
    // other meter is cut into beat groups, and each span goes to BindByBeam.
    const int tpq = ticksPerQuarter(*this);
    // Composite time signature: one span per part when the parts add up to the measure.
    std::int64_t sum = 0;
    int parts = 0;
    int num[3] = {}, den[3] = {};
    for (int i = 0; i < 3; ++i) {
        // The parts are three fields of three characters, at offsets 6, 9 and 12 of both texts.
        num[i] = compositePart(m_szBeatsText, 6 + 3 * i);
        den[i] = compositePart(m_szUnitText, 6 + 3 * i);
        if (den[i] == 0) continue;  // a part without denominator counts for nothing
        sum += MulDiv(tpq * num[i], 4, den[i]);
        if (num[i] != 0) ++parts;
    }
    // The parts are used when their ticks add up exactly to the measure. With 240 ticks per
    // quarter, 3/8 + 2/8 gives 360 + 240, which needs a measure of 600; on any other sum the
    // normal beat groups below apply.
    if (parts > 0 && sum == m_nWholeCount) {
        int start = 0;
        for (int i = 0; i < 3; ++i) {
            if (den[i] == 0) continue;
            const int length = static_cast<int>(static_cast<unsigned>(num[i] * tpq * 4) / static_cast<unsigned>(den[i]));
            if (length <= 0) continue;
            BindByBeam(voice, start, length, autoPos);
            start += length;
        }
        return;
    }
    for (int p = 0; p < m_nWholeCount;) {
        int d = AutoBeamGetDur(kEighthMode, p);
        const int kind = GetNoteKind(voice, p, d);
        if (kind != -1) {
            // A first value above 4 measures the group again in sixteenth units. In 4/4 with 240
            // ticks per quarter the span shrinks from 480 to 240, so short notes are beamed by the
            // beat. The scan then advances by the shorter length.
            if (kind > 4) d = AutoBeamGetDur(kSixteenthMode, p);
            BindByBeam(voice, p, d, autoPos);
        }
        p += std::max(d, 1);
    }
}

void CKvMeas::AutoBindByBeam(unsigned char voice, short x1, short x2, int, int autoPos) {
    // The x range is turned into ticks: the start time of the first symbol inside it and the sum
    // of the durations up to x2. The loop below then works as for the whole measure.
    int start = -1;
    int total = 0;
    for (CKvMsg* m : symbolsOf(*this)) {
        if (m->m_nVoice != voice || !(m->isNoteRestChord() || m->m_nKind == MsgKind::Beam)) continue;
        // Leaving at the first symbol beyond x2 relies on the measure's symbols of a voice being
        // in x order.
        if (m->m_nX > x2) break;
        const int d = m->GetPlayTime();
        if (m->m_nX < x1 || d == 0) continue;
        if (start < 0) start = startTimeOf(*m);
        total += d;
    }
    if (start < 0) return;
    for (int p = start; p < start + total;) {
        // A start in the middle of a group first gets the rest of that group, which keeps later
        // borders on the measure's grid. In 4/4 with 240 ticks per quarter, starting at 360 gives
        // 120 and then 480.
        int d = AutoBeamGetDur(kEighthMode, p);
        const int kind = GetNoteKind(voice, p, d);
        if (kind != -1) {
            if (kind > 4) d = AutoBeamGetDur(kSixteenthMode, p);
            BindByBeam(voice, p, d, autoPos);
        }
        p += std::max(d, 1);
    }
}

void CKvMeas::BindByBeam(unsigned char voice, short x1, short x2, int autoPos, int) {
    // Old beams in the range go first, so their notes can be grouped afresh; the 1 keeps grace
    // groups.
    DisAssembleBeam(voice, x1, x2, 1);
    AutoBindByBeam(voice, x1, x2, 0, autoPos);
}

// A scan that stops at a long note restarts right after it, one that stops at a tuplet border at the refused
// symbol; either way the span's end stays and the start moves forward, so the scan always ends.
CKvMsg* CKvMeas::BindByBeam(unsigned char voice, int start, int length, int autoPos) {
    // Gathers the voice's symbols in [start, start + length) into a group and repeats for what
    // remains of the span. Groups stay in the measure; the result is nullptr on every path.
    const int option = voiceStemOption(voice);
    auto candidate = [&](CKvMsg& m) {
        if (m.m_nVoice != voice || isGraceSym(m) || isTremolo(m)) return false;
        if (!m.isNoteRestChord() && m.m_nKind != MsgKind::Beam) return false;
        return startTimeOf(m) >= start && m.GetPlayTime() != 0;
    };
    auto longValue = [](CKvMsg& m) { return m.isNoteRestChord() && m.m_wType <= kQuarter; };
    while (length > 0) {
        const std::int64_t end = static_cast<std::int64_t>(start) + length;
        CKvMsg* group = nullptr;
        std::uint16_t tuplet = 0;
        double firstDur = 0;
        int groupStart = 0;
        double acc = 0;
        int members = 0;
        int nextStart = -1;  // where the scan restarts; -1: the span is done
        // The loop walks a list of pointers fetched once, so detach and putBack can change the
        // measure's handles meanwhile.
        for (CKvMsg* c : symbolsOf(*this)) {
            if (!candidate(*c)) continue;
            const int cStart = startTimeOf(*c);
            if (cStart >= end) continue;
            const double exact = playTimeDouble(*c);
            if (!group) {
                // A rest cannot open a group but may stand inside one; a rest left at the end is
                // removed by BeamOrder.
                if (c->m_nKind == MsgKind::Rest) continue;
                if (longValue(*c)) {
                    nextStart = cStart + std::max<int>(1, c->GetPlayTime());
                    break;
                }
            } else {
                CKvMsg* first = c->m_nKind == MsgKind::Beam ? symbolsOf(*c).front() : c;
                if (longValue(*c)) {
                    nextStart = cStart + std::max<int>(1, c->GetPlayTime());
                    break;
                }
                const int count = tuplet & 0xFF;
                // The low byte of the tuplet value is the number of notes that fill the tuplet.
                // With count 3, a first duration of 80 and a group start of 480, a symbol at 720
                // or later belongs to the next tuplet and ends this group.
                const bool fullTuplet = count != 0 && c->m_wOrgStartTime >= groupStart + firstDur * count;
                const bool fullGroup = c->m_nKind == MsgKind::Beam && count != 0 && members >= count;
                if (first->m_wValue != tuplet || fullTuplet || fullGroup) {
                    nextStart = cStart;
                    break;
                }
            }
            // The sum is cut to whole ticks at each step: two lengths of 68.57 give 68 and then
            // 136. Tuplet fractions can thus make the sum smaller but not push it past the span.
            const double next = static_cast<double>(static_cast<std::int64_t>(acc + exact));
            if (next > length) break;
            acc = next;
            // From here on the symbol has no place in the measure, so each path that does not put
            // it in a group has to call putBack.
            detach(*this, *c);
            if (!group) {
                CKvMsg* first = c;
                if (c->m_nKind == MsgKind::Beam) {
                    // An existing beam becomes the group itself, and later symbols join it. A beam
                    // met once a group is open is emptied into that group and freed instead.
                    group = c;
                    first = symbolsOf(*c).front();
                } else {
                    group = c->CreateBeam();
                    if (!group) {
                        putBack(*this, *c);
                        return nullptr;
                    }
                }
                tuplet = first->m_wValue;
                firstDur = playTimeDouble(*first);
                groupStart = cStart;
                members = group->GetMsgNum();
                continue;
            }
            if (c->m_nKind == MsgKind::Beam) {
                // A member the group refuses (a note at the place of one already in it) goes back to the
                // measure: left in the emptied beam it would point at a freed parent.
                for (CKvMsg* m : symbolsOf(*c)) {
                    m->MakeSubBeam(0, 0);
                    if (addMember(*group, m, 1, 1) < 0) {
                        clearInBeam(*m);
                        putBack(*this, *m);
                    }
                }
                freeEmptied(c);
            } else {
                c->MakeSubBeam(0, 0);
                if (addMember(*group, c, 1, 1) < 0) putBack(*this, *c);
            }
            members = group->GetMsgNum();
        }
        if (group) {
            std::vector<CKvMsg*> inGroup = symbolsOf(*group);
            if (inGroup.size() == 1) {
                detach(*group, *inGroup.front());
                group->m_arrHandle.clear();
                clearInBeam(*inGroup.front());
                putBack(*this, *inGroup.front());
                freeEmptied(group);
            } else if (inGroup.empty()) {
                freeEmptied(group);
            } else {
                // The group has to be in the measure before BeamOrder runs, because BeamOrder
                // returns members to its parent and gives -1 without one.
                putBack(*this, *group);
                beamXsort(*group, 0);
                group->TupletPosOrderOfNote();
                group->UpdatePos(autoPos);
                if (group->BeamOrder() >= 2) {
                    group->ChangeNoteDirection(option, 0);
                } else {
                    // No beam for these values: the members go back to the measure before the group goes.
                    detach(*this, *group);
                    for (CKvMsg* m : symbolsOf(*group)) returnToMeasure(*this, *group, *m);
                    freeEmptied(group);
                }
            }
        }
        if (nextStart < 0 || nextStart <= start) break;
        // The end stays fixed: a quarter of 240 ticks at the start of the span 0 to 480 leaves
        // start 240 and length 240.
        length = static_cast<int>(end - nextStart);
        start = nextStart;
    }
    return nullptr;
}

// ---- Explicit beaming -----------------------------------------------------------------------------------

namespace quorbel {

CKvMsg* beamRange(CKvMeas& meas, std::uint8_t voice, short x1, short x2, int direction, bool grace,
                  bool skipTremolo) {
    // Beams the loose symbols of a voice between x1 and x2, with a new group after each quarter or
    // longer value. Existing beams are not touched, so the caller dissolves them first. Returns
    // the last group that kept at least two members, or nullptr.
    CKvMsg* group = nullptr;
    CKvMsg* made = nullptr;
    bool changed = false;
    // Finishes the open group, if there is one. A single member goes back to the measure alone; a
    // larger group is attached, sorted and cleaned, and dissolved again if BeamOrder leaves fewer
    // than two.
    auto close = [&](bool atEnd) {
        if (!group) return;
        std::vector<CKvMsg*> inGroup = symbolsOf(*group);
        if (inGroup.size() <= 1) {
            for (CKvMsg* m : inGroup) {
                group->m_arrHandle.clear();
                clearInBeam(*m);
                putBack(meas, *m);
            }
            freeEmptied(group);
        } else {
            putBack(meas, *group);
            beamXsort(*group, 0);
            if (atEnd) group->UpdatePos(0);
            if (changed) group->ChangeNoteDirection(direction, 1);
            const int left = group->BeamOrder();
            if (left > 1) {
                if (!atEnd) group->UpdatePos(0);
                group->TupletPosOrderOfNote();
                made = group;
            } else {
                detach(meas, *group);
                for (CKvMsg* m : symbolsOf(*group)) returnToMeasure(meas, *group, *m);
                freeEmptied(group);
            }
        }
        group = nullptr;
        changed = false;
    };
    for (CKvMsg* m : symbolsOf(meas)) {
        if (!m->isNoteRestChord() || m->m_nVoice != voice) continue;
        if (m->m_nX > x2) break;
        if (m->m_nX < x1) continue;
        if (isGraceSym(*m) != grace) continue;
        if (skipTremolo && isTremolo(*m)) continue;
        if (m->m_wType <= kQuarter) {
            close(false);
            continue;
        }
        if (!group && m->m_nKind == MsgKind::Rest) continue;
        detach(meas, *m);
        if (!group) {
            group = m->CreateBeam();
            if (!group) {
                putBack(meas, *m);
                return made;
            }
            changed = true;
            continue;
        }
        m->MakeSubBeam(0, 0);
        if (addMember(*group, m, 1, 1) < 0) putBack(meas, *m);  // a second note at one place stays unbeamed
        changed = true;
    }
    close(true);
    return made;
}

}  // namespace quorbel

CKvMsg* CKvMeas::BindGroupByBeam(unsigned char voice, short x1, short x2, int direction) {
    // The 0 dissolves grace groups too, since both kinds are rebuilt here. They take two passes
    // because a group does not mix grace and ordinary notes; the grace group is returned just when
    // no ordinary one was made.
    DisAssembleBeam(voice, x1, x2, 0);
    CKvMsg* ordinary = beamRange(*this, voice, x1, x2, direction, false, true);
    CKvMsg* grace = beamRange(*this, voice, x1, x2, direction, true, false);
    return ordinary ? ordinary : grace;
}

// ---- Dissolving -----------------------------------------------------------------------------------------

void CKvMeas::DisAssembleBeam(CKvMsg* group) {
    if (!group || group->m_nKind != MsgKind::Beam) return;
    const short i = handleIndexOf(*this, *group);
    if (i >= 0) disAssembleBeam(*this, i);
}

void CKvMeas::DisAssembleBeam(unsigned char voice) {
    // Ids are collected first and each is looked up again, because dissolving a group changes the
    // measure's list. Voice 0 stands for all voices.
    for (std::uint32_t id : idsOf(*this)) {
        CKvMsg* m = childById(*this, id);
        if (m && m->m_nKind == MsgKind::Beam && (voice == 0 || m->m_nVoice == voice)) DisAssembleBeam(m);
    }
}

int CKvMeas::DisAssembleBeam(unsigned char voice, short x1, short x2, int keepGrace) {
    // Dissolves the groups of the voice that overlap the range, accepts the ends in either order,
    // and returns 1 if at least one was dissolved.
    if (x1 > x2) std::swap(x1, x2);
    int broke = 0;
    // Re-beaming the outside parts may dissolve other groups: each one is looked up again.
    for (std::uint32_t id : idsOf(*this)) {
        CKvMsg* m = childById(*this, id);
        if (!m || m->m_nKind != MsgKind::Beam || m->m_nVoice != voice) continue;
        if (m->m_nX > x2 || m->m_nX2 < x1) continue;
        if (keepGrace && isGraceSym(*m)) continue;
        // Extent and stem direction are read while the group still exists; both are needed to beam
        // again what lies outside the range. A group from 100 to 200 with the range 140 to 160 is
        // rebuilt as 100 to 139 and 161 to 200.
        const short gx = m->m_nX, gx2 = m->m_nX2;
        const int direction = m->m_nStem >= 1 ? 2 : 1;
        DisAssembleBeam(m);
        broke = 1;
        if (gx <= x1 - 1) BindGroupByBeam(voice, gx, static_cast<short>(x1 - 1), direction);
        if (x2 + 1 <= gx2) BindGroupByBeam(voice, static_cast<short>(x2 + 1), gx2, direction);
    }
    return broke;
}

namespace {

// Splits the group at index: members for which `toNew` holds go to a new group, the others back into the
// measure. The returned symbol is not attached to the measure.
template <typename Pred>
CKvMsg* splitGroup(CKvMeas& meas, short index, Pred toNew) {
    // The caller takes over the result, which may be a group, a single symbol without a beam, or
    // nullptr when no member qualifies. The old group is freed in each case where it was a beam.
    CKvMsg* old = meas.GetMsg(index);
    if (!old || old->m_nKind != MsgKind::Beam) return nullptr;
    std::vector<CKvMsg*> keep;
    for (CKvMsg* m : symbolsOf(*old)) {
        if (toNew(*m)) {
            keep.push_back(m);
        } else {
            detach(*old, *m);
            clearInBeam(*m);
            putBack(meas, *m);
        }
    }
    for (CKvMsg* m : keep) detach(*old, *m);
    detach(meas, *old);
    freeEmptied(old);
    if (keep.empty()) return nullptr;
    if (keep.size() == 1) {
        clearInBeam(*keep.front());
        return keep.front();
    }
    CKvMsg* group = keep.front()->CreateBeam();
    if (!group) return nullptr;
    for (std::size_t i = 1; i < keep.size(); ++i)
        if (addMember(*group, keep[i], 1, 1) < 0) putBack(meas, *keep[i]);
    // Ordered and timed inside the measure, then handed out unattached.
    putBack(meas, *group);
    // BeamOrder can drop rests at the ends and a last single member, so the members are counted
    // anew afterwards instead of trusting keep.size().
    group->BeamOrder();
    detach(meas, *group);
    const std::vector<CKvMsg*> left = symbolsOf(*group);
    if (left.size() < 2) {
        freeEmptied(group);
        return nullptr;  // what BeamOrder moved out went back into the measure
    }
    beamXsort(*group, 0);
    group->UpdatePos(0);
    return group;
}

}  // namespace

CKvMsg* CKvMeas::DisAssembleBeamLeft(short index, short x) {
    // The border lies one line space left of x, but not below 0: with x 120 and a line space of 8,
    // members up to 112 form the new group. The right-hand variant takes members strictly beyond
    // x, without that margin.
    const int limit = std::max(0, x - lineSpaceOf(*this));
    return splitGroup(*this, index, [&](const CKvMsg& m) { return m.m_nX <= limit; });
}

CKvMsg* CKvMeas::DisAssembleBeamRight(short index, short x) {
    return splitGroup(*this, index, [&](const CKvMsg& m) { return m.m_nX > x; });
}
