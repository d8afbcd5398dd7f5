// Tuplets: the tuplet word on notes, the tuplet symbols (kind 18) that draw bracket and number, kept in step
// with their notes, beamed and placed, and handed to another note when their holder goes.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/editing/chords.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/pitch.h"
#include "engine/import/enc_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"

using namespace quorbel;

namespace {

// Keeps the measure's iteration list across a call that rebuilds it (beaming re-lays and iterates).
class SavedIterationList {
public:
    explicit SavedIterationList(CKvMeas& meas) : meas_(meas), saved_(meas.m_arrIter) {}
    // The destructor puts the list back on whichever way the scope is left; the saved copy is no
    // longer needed, so it is moved.
    ~SavedIterationList() { meas_.m_arrIter = std::move(saved_); }
    // Not copyable, since two guards would both restore the same list.
    SavedIterationList(const SavedIterationList&) = delete;
    SavedIterationList& operator=(const SavedIterationList&) = delete;

private:
    // Held by reference, so the measure must outlive the guard.
    CKvMeas& meas_;
    std::vector<std::uint32_t> saved_;
};

// The voice's notes, rests and chords in x order, beam groups opened, chords as one symbol; by id, so
// a walk survives the rebuilding of groups.
std::vector<std::uint32_t> voiceSymbols(CKvMeas& meas, std::uint8_t voice) {
    std::vector<std::uint32_t> out;
    for (CKvMsg* m : symbolsOf(meas)) {
        // For a beam group the voice of the group decides; its members are not tested one by one.
        if (m->m_nVoice != voice) continue;
        if (m->m_nKind == MsgKind::Beam) {
            for (CKvMsg* member : symbolsOf(*m))
                if (member->isNoteRestChord()) out.push_back(member->m_dwMsgID);
        } else if (m->isNoteRestChord()) {
            out.push_back(m->m_dwMsgID);
        }
    }
    return out;
}

// Notes and rests of a measure, chord and beam members listed, in x order.
std::vector<CKvMsg*> notesAndRests(CKvMeas& meas) {
    std::vector<CKvMsg*> out;
    // A std::function, because the lambda calls itself to open chords inside beams.
    std::function<void(CKvMsg&)> add = [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Note || m.m_nKind == MsgKind::Rest) out.push_back(&m);
        else if (m.m_nKind == MsgKind::Chord || m.m_nKind == MsgKind::Beam)
            for (CKvMsg* member : symbolsOf(m)) add(*member);
    };
    for (CKvMsg* m : symbolsOf(meas)) add(*m);
    return out;
}

bool holds(const CKvMsg& holder, std::uint32_t tupletId) {
    return std::any_of(holder.m_arrHandle.begin(), holder.m_arrHandle.end(),
                       [&](const tagKvHANDLE& h) { return h.id == tupletId; });
}

// The tuplet symbols a symbol holds.
std::vector<CKvMsg*> tupletsOf(CKvMsg& m) {
    // Returns a separate list, so callers can drop handles from the symbol while they walk it.
    std::vector<CKvMsg*> out;
    for (CKvMsg* child : symbolsOf(m))
        if (child->m_nKind == MsgKind::MeasTuplet) out.push_back(child);
    return out;
}

// Removes the reference only; the tuplet symbol itself stays in the system's map.
void dropHandle(CKvMsg& holder, std::uint32_t id) {
    std::erase_if(holder.m_arrHandle, [&](const tagKvHANDLE& h) { return h.id == id; });
}

// The note that holds a symbol's tuplet mark: a chord's first member (highest for the import's form).
CKvMsg* holderOf(CKvMsg& sym, bool highest) {
    // A note or rest holds its own mark. The import form sorts the chord by y first and takes the
    // last member; the other forms take the first member as it stands. An empty chord has no
    // holder and gives null.
    if (sym.m_nKind != MsgKind::Chord) return &sym;
    if (highest) sym.ChordYOrder();
    std::vector<CKvMsg*> members = symbolsOf(sym);
    if (members.empty()) return nullptr;
    return highest ? members.back() : members.front();
}

int duration(CKvMsg& m) { return m.GetPlayTime(); }

// A tuplet group being built over consecutive holders.
struct TupletGroup {
    // Null while no group is open.
    CKvMsg* symbol = nullptr;
    bool grace = false;
    // The shortest play time met in the group so far, which sets how much total time the group may
    // take.
    int shortest = 0;
};

// Opens a group whose left and right ends are both the given holder; joinGroup later moves the
// right end. Returns null, with the error reported, if the symbol cannot be made or the measure
// has no system to give it an id.
CKvMsg* startGroup(CKvMeas& meas, CKvMsg& sym, CKvMsg& holder, std::uint16_t counter, std::uint16_t type) {
    auto* t = new (std::nothrow) CKvMsg(&meas);
    if (!t || !meas.m_pSystem) {
        delete t;
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    t->m_nKind = MsgKind::MeasTuplet;
    t->m_nVoice = sym.m_nVoice;
    t->m_wType = sym.m_wType;
    t->m_wValue = sym.m_wValue;
    // On a tuplet symbol m_wFlags holds the tuplet type, not note flags.
    t->m_wFlags = type;
    // Marks the symbol as waiting to be placed; TupletPosOrder sets it back to 0.
    t->m_byState = 1;
    // The id must exist before the holder's handle can refer to it.
    t->m_dwMsgID = meas.m_pSystem->AddMsgToMap(t);
    t->m_dwLinkID = holder.m_dwMsgID;
    // A tuplet symbol keeps the id of its right end in m_nStem, and that of its left end in
    // m_dwLinkID.
    t->m_nStem = static_cast<std::int32_t>(holder.m_dwMsgID);
    // The running count of the group: rebuildRange counts members here, while MakeTupletMsg adds
    // up play time.
    t->m_wStyle = counter;
    // Handle flag 1 marks the left end; holders that join later get 0.
    holder.m_arrHandle.push_back(tagKvHANDLE{t->m_dwMsgID, 1});
    return t;
}

// The newest holder becomes the right end and earlier ones keep their handles. Holders 11, 12 and
// 13 end up with m_dwLinkID 11, m_nStem 13 and flags 1, 0, 0.
void joinGroup(CKvMsg& tuplet, CKvMsg& holder) {
    tuplet.m_nStem = static_cast<std::int32_t>(holder.m_dwMsgID);
    holder.m_arrHandle.push_back(tagKvHANDLE{tuplet.m_dwMsgID, 0});
}

void beamGroup(CKvMeas& meas, CKvMsg& tuplet, std::uint8_t voice, int direction) {
    CKvMsg* left = resolve(meas.m_pSystem, tuplet.m_dwLinkID);
    CKvMsg* right = resolve(meas.m_pSystem, static_cast<std::uint32_t>(tuplet.m_nStem));
    // Without both ends there is no x span to beam.
    if (!left || !right) return;
    const SavedIterationList keep(meas);
    meas.BindGroupByBeam(voice, left->m_nX, right->m_nX, direction);
}

// Counted starts a new group once the ratio's number of members is reached. Menu and Import let a
// group run on while the ratio stays the same. Import also takes the last chord member as holder
// and leaves beaming out.
enum class RangeForm { Counted, Menu, Import };

// Rebuilds the tuplet symbols of one voice between x1 and x2, both included. A first walk deletes
// the old symbols, a second reads the ratio stored on each note and opens, extends and closes
// groups. The ratios must therefore be written beforehand.
void rebuildRange(CKvMeas& meas, std::uint8_t voice, short x1, short x2, RangeForm form) {
    const auto& context = engineContext();
    CKvSystem* system = meas.m_pSystem;
    // Reset here because DeleteTuplet sets it when it meets a tuplet that it may not replace.
    engineContext().bTupletFound = false;
    for (std::uint32_t id : voiceSymbols(meas, voice)) {
        CKvMsg* m = resolve(system, id);
        if (!m || m->m_nX < x1 || m->m_nX > x2) continue;
        m->DeleteTuplet();
        // Without permission to replace, the first tuplet found ends the whole rebuild before any
        // new symbol is made.
        if (!context.bTupletReplace && context.bTupletFound) return;
    }
    const bool importing = context.bEncConverting;
    CKvMsg* tuplet = nullptr;
    bool graceStarted = false;
    auto close = [&](bool beam) {
        if (tuplet && beam && form != RangeForm::Import) beamGroup(meas, *tuplet, voice, 3);
        tuplet = nullptr;
    };
    // The ids are collected afresh for the second walk; leaving at x2 relies on their x order.
    for (std::uint32_t id : voiceSymbols(meas, voice)) {
        CKvMsg* m = resolve(system, id);
        if (!m || m->m_nX < x1) continue;
        if (m->m_nX > x2) break;
        if (m->m_wValue == 0) continue;
        // A grace note that opened a group stays alone in it: the next symbol with a ratio ends
        // the walk.
        if (graceStarted) break;
        CKvMsg* holder = holderOf(*m, form == RangeForm::Import);
        if (!holder) continue;
        // Two tries at most: the first may close the open group, and the second then opens a new
        // one with the same note.
        for (int again = 0; again < 2; ++again) {
            if (!tuplet) {
                // The type sits in the upper 16 bits of m_dwLinkID: 0x00020000 gives 2. An import
                // uses a single type from the context for all groups.
                const std::uint16_t type =
                    importing ? context.importTupletType : static_cast<std::uint16_t>(m->m_dwLinkID >> 16);
                tuplet = startGroup(meas, *m, *holder, 1, type);
                if (!tuplet) return;
                graceStarted = (m->m_wFlags & MsgFlag::Grace) != 0;
                break;
            }
            if (m->m_wValue != tuplet->m_wValue) {
                close(true);
                continue;
            }
            // The low byte of the ratio is the member limit. With 3, the count goes 1, 2, 3 and
            // the fourth note starts a new group, so seven notes make groups of 3, 3 and 1.
            const bool join = importing || form != RangeForm::Counted || tuplet->m_wStyle < (tuplet->m_wValue & 0xFF);
            if (join) {
                tuplet->m_wStyle = static_cast<std::uint16_t>(tuplet->m_wStyle + 1);
                joinGroup(*tuplet, *holder);
                break;
            }
            close(true);
        }
    }
    // The last group has no following note to close it.
    close(true);
}

}  // namespace

// ---- Symbols --------------------------------------------------------------------------------------------

void CKvMsg::SetTuplet(unsigned short ratio, unsigned short type) {
    if (m_nKind == MsgKind::Note || m_nKind == MsgKind::Rest) {
        // The ratio and type go in before the play time is worked out again.
        m_wValue = ratio;
        SetTupletType(type);
        SetPlayTime();
        CalcPlayTime();
    } else if (m_nKind == MsgKind::Chord) {
        m_wValue = ratio;
        // A chord keeps the type in the upper half of m_dwLinkID; the lower half must survive the
        // write.
        m_dwLinkID = (static_cast<std::uint32_t>(type) << 16) | (m_dwLinkID & 0xFFFF);
        for (CKvMsg* member : symbolsOf(*this)) {
            member->m_wValue = ratio;
            member->SetTupletType(type);
        }
        SetPlayTime();
        CalcPlayTime();
    }
}

// Works out the bracket ends and number offset from the line space and the two holders' stem
// values. The results are offsets: no note's own x or y enters them. If an end cannot be resolved,
// the symbol keeps its old values and its waiting state.
void CKvMsg::TupletPosOrder() {
    if (m_nKind != MsgKind::MeasTuplet) return;
    CKvMsg* left = resolve(m_pSystem, m_dwLinkID);
    CKvMsg* right = resolve(m_pSystem, static_cast<std::uint32_t>(m_nStem));
    if (!left || !right) return;
    const int s = lineSpaceOf(*this);
    const int typeLow = m_wFlags & 0x0F;
    // The value is signed but stored in an unsigned word; the cast brings the sign back before the
    // comparisons.
    const int stemL = static_cast<std::int16_t>(left->m_wLayoutA);
    const int stemR = static_cast<std::int16_t>(right->m_wLayoutA);
    int x = 0, x2 = 0, y = 0, y2 = 0, side = -s;
    // For m_wType below 2 the stem values are ignored: a line space of 10 gives x 10 and y -20 at
    // both ends.
    if (left->m_wType < 2) {
        x = x2 = s;
        y = y2 = -2 * s;
    } else if (stemL < 0) {
        x = x2 = s;
        // The ends differ when the stems do: with line space 10 and stemR 35, y is -5 and y2 is
        // -45.
        if (stemR >= 0) {
            y = -s / 2;
            y2 = -(s + stemR);
        } else {
            y = y2 = -s / 2;
        }
    } else if (stemR < 1) {
        x = 0;
        x2 = s;
        // With line space 10 and stemL 35 the ends are -45 and -5; type 4 moves them to -65 and
        // -30.
        if (typeLow != 4) {
            y = -(stemL + s);
            y2 = -s / 2;
        } else {
            y = -3 * s - stemL;
            y2 = -3 * s;
        }
    } else {
        // Both stem values positive is the one case that puts the bracket on the other side, so
        // side changes sign here.
        y = y2 = s / 2;
        side = s;
    }
    // Compares the whole type word, whereas the test for 4 looks at its low four bits.
    const bool shortNumber = m_wFlags == 2 || m_wFlags == 3;
    // Integer division drops the fraction toward zero: with line space 10 the offsets are -3 or
    // -13 on the negative side and 17 or 27 on the positive one.
    int number = side <= 0 ? (shortNumber ? -s / 3 : -4 * s / 3) : (shortNumber ? 7 * s / 4 : 11 * s / 4);
    // Type 4 overrides that and follows the left stem: 12 or -12 for a line space of 10.
    if (typeLow == 4) number = stemL >= 0 ? 5 * s / 4 : -5 * s / 4;
    m_nX = static_cast<std::int16_t>(x);
    m_nX2 = static_cast<std::int16_t>(x2);
    m_nY = static_cast<std::int16_t>(y);
    m_nY2 = static_cast<std::int16_t>(y2);
    m_wLayoutB = static_cast<std::uint16_t>(side);
    m_wLayoutA = static_cast<std::uint16_t>(number);
    m_wLayoutD = 0;
    m_byState = 0;
}

// Places nothing itself: it marks the tuplets held by this symbol or its members, through beams
// and chords, as waiting for TupletPosOrder.
void CKvMsg::TupletPosOrderOfNote() {
    if (isNoteRestChord()) {
        for (CKvMsg* t : tupletsOf(*this)) t->m_byState = 1;
        if (m_nKind == MsgKind::Chord)
            for (CKvMsg* member : symbolsOf(*this)) member->TupletPosOrderOfNote();
    } else if (m_nKind == MsgKind::Beam) {
        for (CKvMsg* member : symbolsOf(*this)) member->TupletPosOrderOfNote();
    }
}

// Detaches this symbol and its members from their tuplets, members first. When replacing is not
// allowed it changes nothing and just records in the context that a tuplet was found.
void CKvMsg::DeleteTuplet() {
    if (m_nKind == MsgKind::Beam || m_nKind == MsgKind::Chord)
        for (CKvMsg* member : symbolsOf(*this)) member->DeleteTuplet();
    for (CKvMsg* t : tupletsOf(*this)) {
        if (!engineContext().bTupletReplace) {
            engineContext().bTupletFound = true;
            return;
        }
        const std::uint32_t id = t->m_dwMsgID;
        // A result of 1 means another holder took over the end, so only this handle goes. With 0
        // the symbol is taken out of the map as well.
        if (t->DeleteTupletProc(this)) {
            dropHandle(*this, id);
        } else {
            dropHandle(*this, id);
            if (m_pSystem) m_pSystem->RemoveMsgFromMap(id);
        }
    }
}

// Hands the end held by this holder to a neighbouring holder and returns 1. Returns 0 if the
// holder is at neither end or no other holder is left, which tells DeleteTuplet to remove the
// symbol.
int CKvMsg::DeleteTupletProc(CKvMsg* holder) {
    if (m_nKind != MsgKind::MeasTuplet || !holder) return 0;
    // The holder's measure: a snapshot copy of the symbol may still name the measure it was copied from.
    CKvMeas* found = measureOfNote(*holder);
    if (!found) return 0;
    CKvMeas& meas = *found;
    // Both can be true at once, when a group has a single holder.
    const bool leftEnd = holder->m_dwMsgID == m_dwLinkID;
    const bool rightEnd = holder->m_dwMsgID == static_cast<std::uint32_t>(m_nStem);
    if (!leftEnd && !rightEnd) return 0;
    const int s = lineSpaceOf(*this);
    // The other holders in the order of the walk the deletion is running (the measure's current iteration
    // list); a measure that is not being walked is searched in x order.
    std::vector<CKvMsg*> candidates;
    for (std::uint32_t id : meas.m_arrIter)
        if (CKvMsg* n = resolve(meas.m_pSystem, id); n && (n->m_nKind == MsgKind::Note || n->m_nKind == MsgKind::Rest))
            candidates.push_back(n);
    if (candidates.empty()) candidates = notesAndRests(meas);
    std::vector<CKvMsg*> others;
    for (CKvMsg* n : candidates)
        if (n != holder && holds(*n, m_dwMsgID)) others.push_back(n);
    if (others.empty()) return 0;
    if (leftEnd) {
        // The next holder becomes the left end and takes over flag 1: after 11 leaves 11, 12, 13,
        // the tuplet starts at 12.
        CKvMsg* next = others.front();
        for (tagKvHANDLE& h : next->m_arrHandle)
            if (h.id == m_dwMsgID) h.flag = 1;
        m_dwLinkID = next->m_dwMsgID;
        // The bracket end sits one line space beyond a stem of zero or less: stem -30 and line
        // space 10 give -40. A positive stem gives -10.
        m_nY = static_cast<std::int16_t>(next->m_nStem < 1 ? next->m_nStem - s : -s);
    }
    if (rightEnd) {
        CKvMsg* prev = others.back();
        m_nStem = static_cast<std::int32_t>(prev->m_dwMsgID);
        m_nY2 = static_cast<std::int16_t>(prev->m_nStem < 1 ? prev->m_nStem - s : -s);
    }
    return 1;
}

// Frees one holder per call: the first one found loses its handle and its ratio, and the search
// stops with 1. Returns 0 when neither this symbol nor its members hold the tuplet.
int CKvMsg::RemoveTuplet(CKvMsg* tuplet) {
    if (!tuplet) return 0;
    if (holds(*this, tuplet->m_dwMsgID)) {
        dropHandle(*this, tuplet->m_dwMsgID);
        m_wValue = 0;
        SetPlayTime();
        CalcPlayTime();
        return 1;
    }
    for (CKvMsg* member : symbolsOf(*this)) {
        if (!member->isNoteRestChord() && member->m_nKind != MsgKind::Beam) continue;
        if (member->RemoveTuplet(tuplet)) {
            // A chord carries the same ratio as its members, so it is reset along with the member;
            // a beam just passes the result up.
            if (m_nKind == MsgKind::Chord) {
                m_wValue = 0;
                SetPlayTime();
                CalcPlayTime();
            }
            return 1;
        }
    }
    return 0;
}

// ---- Measures -------------------------------------------------------------------------------------------

namespace {

void setRange(CKvMeas& meas, short x1, short x2, std::uint8_t voice, unsigned short ratio, unsigned short type) {
    for (CKvMsg* m : symbolsOf(meas)) {
        if (m->m_nVoice != voice) continue;
        if (m->m_nKind == MsgKind::Beam) {
            // Members are tested singly, so a beam lying partly in the range is changed only
            // there.
            for (CKvMsg* member : symbolsOf(*m))
                if (member->isNoteRestChord() && member->m_nX >= x1 && member->m_nX <= x2)
                    member->SetTuplet(ratio, type);
        } else if (m->isNoteRestChord() && m->m_nX >= x1 && m->m_nX <= x2) {
            m->SetTuplet(ratio, type);
        }
    }
    // New ratios change play times, so the voice's start times are worked out again once all
    // symbols are done.
    updateStartTime(meas, voice, false);
}

}  // namespace

// setRange must come first, as the rebuild reads the ratio and type it leaves on the notes. Equal
// x1 and x2 are allowed; a reversed range does nothing.
void CKvMeas::SetTuplet(short x1, short x2, unsigned char voice, unsigned short ratio, unsigned short type, int) {
    if (x2 < x1) return;
    setRange(*this, x1, x2, voice, ratio, type);
    MakeRangeTupletMsg(voice, x1, x2);
}

// Differs from SetTuplet in grouping: six notes whose ratio has low byte 3 become one group here
// and two groups there.
void CKvMeas::SetTupletByMenu(short x1, short x2, unsigned char voice, unsigned short ratio, unsigned short type,
                              int) {
    if (x2 < x1) return;
    setRange(*this, x1, x2, voice, ratio, type);
    MakeRangeTupletMsgByMenu(voice, x1, x2);
}

void CKvMeas::MakeRangeTupletMsg(unsigned char voice, short x1, short x2) {
    rebuildRange(*this, voice, x1, x2, RangeForm::Counted);
}
void CKvMeas::MakeRangeTupletMsgByMenu(unsigned char voice, short x1, short x2) {
    rebuildRange(*this, voice, x1, x2, RangeForm::Menu);
}
void CKvMeas::EncMakeRangeTupletMsg(unsigned char voice, short x1, short x2) {
    rebuildRange(*this, voice, x1, x2, RangeForm::Import);
}

// Rebuilds the tuplets of a whole voice from the stored ratios. Unlike rebuildRange it measures
// groups by play time, so a group of mixed note lengths closes at the right total.
void CKvMeas::MakeTupletMsg(unsigned char voice, int direction, int autoBeam) {
    CKvSystem* system = m_pSystem;
    for (std::uint32_t id : voiceSymbols(*this, voice))
        if (CKvMsg* m = resolve(system, id)) m->DeleteTuplet();
    TupletGroup group;
    auto close = [&](bool beam) {
        if (group.symbol && beam && autoBeam) beamGroup(*this, *group.symbol, voice, direction);
        group.symbol = nullptr;
    };
    for (std::uint32_t id : voiceSymbols(*this, voice)) {
        CKvMsg* m = resolve(system, id);
        if (!m || m->m_wValue == 0) continue;
        CKvMsg* holder = holderOf(*m, false);
        if (!holder) continue;
        const bool grace = (m->m_wFlags & MsgFlag::Grace) != 0;
        const int d = duration(*m);
        for (int again = 0; again < 2; ++again) {
            if (!group.symbol) {
                // The count starts with the first note's play time.
                group.symbol = startGroup(*this, *m, *holder, static_cast<std::uint16_t>(d),
                                          static_cast<std::uint16_t>(m->m_dwLinkID >> 16));
                if (!group.symbol) return;
                group.grace = grace;
                group.shortest = d;
                break;
            }
            if (grace != group.grace) {
                close(false);
                break;
            }
            // Beaming the closed group can replace the note's holder: both are looked up again.
            const auto reresolve = [&] {
                m = resolve(system, id);
                holder = m ? holderOf(*m, false) : nullptr;
                return holder != nullptr;
            };
            if (m->m_wValue != group.symbol->m_wValue) {
                close(true);
                if (!reresolve()) break;
                continue;
            }
            // The current note counts toward the shortest time before the limit is tested.
            group.shortest = std::min(group.shortest, d);
            // The limit is the ratio's low byte times the shortest time. With 3 and notes of 160,
            // the total reaches 480 after three notes and the fourth opens a new group; 320 and
            // 160 also fill 480, with two notes.
            if (group.symbol->m_wStyle >= (group.symbol->m_wValue & 0xFF) * group.shortest) {
                close(true);
                if (!reresolve()) break;
                continue;
            }
            group.symbol->m_wStyle = static_cast<std::uint16_t>(group.symbol->m_wStyle + d);
            joinGroup(*group.symbol, *holder);
            break;
        }
    }
    // Closes the final group even if it has not reached its limit.
    close(true);
}

// ---- Document -------------------------------------------------------------------------------------------

void CKvDoc::SetTuplet(unsigned char voice, unsigned short ratio, unsigned short type, int flag) {
    // A run is a stretch of selected symbols in one measure; null means none is open, and lo and
    // hi are its smallest and largest x.
    CKvMeas* runMeas = nullptr;
    short lo = 0, hi = 0;
    auto flush = [&] {
        if (runMeas) runMeas->SetTupletByMenu(lo, hi, voice, ratio, type, flag);
        runMeas = nullptr;
    };
    // One pass per selection rectangle: a run never joins notes of two rectangles.
    auto pass = [&](int count) {
        for (int i = 0; i < count; ++i) {
            CKvMsg* m = GetSelNote(i, 0);
            if (!m || !m->isNoteRestChord() || (voice != 0 && m->m_nVoice != voice)) continue;
            CKvMeas* meas = measureOfNote(*m);
            if (!meas) continue;
            // A tuplet cannot cross a bar line: selected x 10 and 40 in one measure and 5 in the
            // next make two runs.
            if (meas != runMeas) {
                flush();
                runMeas = meas;
                lo = hi = m->m_nX;
                continue;
            }
            lo = std::min(lo, m->m_nX);
            hi = std::max(hi, m->m_nX);
        }
        // The last run has no change of measure after it to flush it.
        flush();
    };
    if (m_bAllSelected) {
        pass(GetSelMsgCount());
    } else {
        const int records = m_pSelRectArray ? m_pSelRectArray->GetSize() : 0;
        for (int r = 0; r < records; ++r) pass(GetSelMsgCount(static_cast<short>(r)));
    }
    m_bChanged = 1;
}

// Changes the type of the selected tuplet symbols and notes; 0xFFFF stands for no new type.
void CKvDoc::UpdateTupletType(unsigned short type) {
    const int count = GetSelMsgCount();
    for (int i = 0; i < count; ++i) {
        CKvMsg* m = GetSelNote(i, 0);
        if (!m) continue;
        if (m->m_nKind == MsgKind::MeasTuplet) {
            if (type != 0xFFFF) m->m_wFlags = type;
            // Placed after the type is stored, since the number offset and some bracket ends
            // depend on it.
            m->TupletPosOrder();
        } else if (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Rest) {
            // A note without a ratio, or any selected note or rest when type is 0xFFFF, has its
            // two marks cleared instead.
            if (m->m_wValue != 0 && type != 0xFFFF) {
                m->SetTupletType(type);
            } else {
                m->m_byMark1 = 0;
                m->m_byMark2 = 0;
            }
        }
    }
    m_bChanged = 1;
}

namespace {

// Moves one end of a tuplet symbol from `from` to `to`; the owning flag goes with the left end.
void moveEnd(CKvMsg& tuplet, CKvMsg& from, CKvMsg& to, bool left) {
    const std::uint32_t id = tuplet.m_dwMsgID;
    if (left) {
        tuplet.m_dwLinkID = to.m_dwMsgID;
        bool listed = false;
        // The receiver may already hold the tuplet as a middle member; then its flag is raised
        // rather than a second handle added.
        for (tagKvHANDLE& h : to.m_arrHandle)
            if (h.id == id) {
                h.flag = 1;
                listed = true;
            }
        if (!listed) to.m_arrHandle.push_back(tagKvHANDLE{id, 1});
        // The old holder keeps a handle with flag 0; dropping it is left to the caller.
        for (tagKvHANDLE& h : from.m_arrHandle)
            if (h.id == id) h.flag = 0;
    } else {
        tuplet.m_nStem = static_cast<std::int32_t>(to.m_dwMsgID);
        if (!holds(to, id)) to.m_arrHandle.push_back(tagKvHANDLE{id, 0});
    }
}

}  // namespace

// Hands the tuplets of a symbol over to other holders. A note joining the chord in pInsertedChord
// passes them to that chord's second member, a single note or rest to its neighbours in the
// tuplet, and a chord to holders at another x.
void CKvDoc::TupletMsgDelProc(CKvMsg* note) {
    if (!note || !note->m_pSystem) return;
    CKvSystem* system = note->m_pSystem;
    CKvMeas* meas = measureOfNote(*note);
    if (!meas) return;
    const std::vector<CKvMsg*> listed = notesAndRests(*meas);
    if (CKvMsg* chord = engineContext().pInsertedChord) {
        const std::vector<CKvMsg*> members = symbolsOf(*chord);
        // Only the first member's marks are passed on here, and a second member must exist to
        // receive them.
        if (members.size() < 2 || members.front() != note) return;
        CKvMsg* second = members[1];
        for (CKvMsg* t : tupletsOf(*note)) {
            // Remembered before the ids change, because the flag of the new handle depends on it.
            const bool left = t->m_dwLinkID == note->m_dwMsgID;
            if (left) t->m_dwLinkID = second->m_dwMsgID;
            if (static_cast<std::uint32_t>(t->m_nStem) == note->m_dwMsgID)
                t->m_nStem = static_cast<std::int32_t>(second->m_dwMsgID);
            if (!holds(*second, t->m_dwMsgID)) second->m_arrHandle.push_back(tagKvHANDLE{t->m_dwMsgID, static_cast<std::uint8_t>(left ? 1 : 0)});
            dropHandle(*note, t->m_dwMsgID);
            t->TupletPosOrder();
        }
        return;
    }
    if (note->m_nKind == MsgKind::Note || note->m_nKind == MsgKind::Rest) {
        for (CKvMsg* t : tupletsOf(*note)) {
            const std::uint32_t id = t->m_dwMsgID;
            CKvMsg* leftEnd = resolve(system, t->m_dwLinkID);
            const std::uint8_t voice = leftEnd ? leftEnd->m_nVoice : note->m_nVoice;
            std::vector<CKvMsg*> others;
            // Candidates share the voice of the left end and still hold this tuplet; the note
            // itself is excluded.
            for (CKvMsg* n : listed)
                if (n != note && n->m_nVoice == voice && holds(*n, id)) others.push_back(n);
            if (t->m_dwLinkID == note->m_dwMsgID) {
                // No one is left to take the tuplet, so its handles and its map entry go together.
                if (others.empty()) {
                    dropHandle(*note, id);
                    if (CKvMsg* right = resolve(system, static_cast<std::uint32_t>(t->m_nStem))) dropHandle(*right, id);
                    system->RemoveMsgFromMap(id);
                    continue;
                }
                // In a tuplet held by 11, 12 and 13, losing 11 makes 12 the left end; losing 13
                // makes 12 the right end below.
                moveEnd(*t, *note, *others.front(), true);
            }
            if (static_cast<std::uint32_t>(t->m_nStem) == note->m_dwMsgID) {
                // With no other candidate the left end takes the right end too, leaving both on
                // one holder.
                CKvMsg* to = others.empty() ? leftEnd : others.back();
                if (to) moveEnd(*t, *note, *to, false);
                t->TupletPosOrder();
            }
            dropHandle(*note, id);
        }
        return;
    }
    if (note->m_nKind != MsgKind::Chord) return;
    for (CKvMsg* member : symbolsOf(*note)) {
        for (CKvMsg* t : tupletsOf(*member)) {
            const std::uint32_t id = t->m_dwMsgID;
            const bool left = t->m_dwLinkID == member->m_dwMsgID;
            const bool right = static_cast<std::uint32_t>(t->m_nStem) == member->m_dwMsgID;
            // A middle member can go without either end of the bracket moving.
            if (!left && !right) continue;
            CKvMsg* to = nullptr;
            for (CKvMsg* n : listed)
                if (n->m_nX != note->m_nX && holds(*n, id)) {
                    to = n;
                    // The left end takes the first match; for the right end the loop runs on, so
                    // the last match stays.
                    if (left) break;
                }
            if (!to) continue;
            if (left) moveEnd(*t, *member, *to, true);
            if (right) moveEnd(*t, *member, *to, false);
            t->TupletPosOrder();
        }
    }
}

// Turns absolute x positions into measure positions in place. Nothing marks a symbol as converted,
// so a second run would convert the result again.
void CKvDoc::UpdateMsgXPos(CEncDoc* encDoc) {
    CKvSystem* system = mainSystem();
    if (!system) return;
    // Free slurs are converted only for this variant; without an encDoc they are left alone.
    const bool variant = encDoc && encDoc->m_bSwapBytes == 1;
    for (std::uint32_t i = 1; i < system->GetMapSize(); ++i) {
        CKvMsg* m = system->GetMsgFromMap(i);
        // The parent type test is what makes the cast to CKvMeas below valid.
        if (!m || m->m_nParentType != ObjType::Measure || !m->m_pParent) continue;
        // Here break leads on to the conversion after the switch, while continue skips to the next
        // symbol.
        switch (m->m_nKind) {
        case MsgKind::Metronome:
        case MsgKind::MultiLineText:
        case MsgKind::RolledChord:
        case MsgKind::Hairpin:
        case MsgKind::Line:
        case MsgKind::Dynamic:
        case MsgKind::Ellipse:
        case MsgKind::Rectangle:
        case MsgKind::RoundRect:
        case MsgKind::CustomSymbol: break;
        case MsgKind::FreeSlur:
            if (variant) break;
            continue;
        default: continue;
        }
        auto& meas = static_cast<CKvMeas&>(*m->m_pParent);
        m->m_nX = meas.AbsXToMeasX(m->m_nX, m->m_nKind);
    }
}
