// Ties and slurs: whether two notes may be tied, making ties and slurs, their shape from the notes around
// them, the tie chain and the re-classification of a pair when its notes change pitch.
//
// A tie (kind 9) or slur (kind 10) names its start note by the link id and its end note by m_nStem; it
// hangs under both notes, owned by the start note (handle flag 1) and referenced by the end note (flag 0).
// Shape offsets are in 1/16 of the line spacing.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/editing/deletion.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/pitch.h"
#include "engine/editing/engine_limits.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "platform/core/rounding.h"

using namespace quorbel;

namespace {

constexpr int kStaffTypeClef10 = 6;
// When free memory is below this, TieMsgOrder, DeleteTieMsg and TieSlurMsgDelProc return without
// changing a link, so a caller cannot take it that the links are gone afterwards. The tie tool
// applies the same bound through CheckFreeMemory and answers 0.
constexpr std::int64_t kTieFreeMemoryBytes = 1000000;  // the engine's memory guard  // the staff on clef 10: its ties are laid out by the renderer

bool isTieOrSlur(const CKvMsg& m) { return m.m_nKind == MsgKind::Tie || m.m_nKind == MsgKind::Slur; }

CKvMsg* startOf(const CKvMsg& link) { return resolve(link.m_pSystem, link.m_dwLinkID); }
// On a link m_nStem carries a message id, hence the cast; on a note the same field is the signed
// stem length that stemUp reads. Check the kind before using either meaning.
CKvMsg* endOf(const CKvMsg& link) { return resolve(link.m_pSystem, static_cast<std::uint32_t>(link.m_nStem)); }

int keyOf(const CKvMsg& note) { return note.GetMidiKey(); }

long measIndexOf(const CKvMsg& note) {
    const CKvMeas* meas = measureOfNote(note);
    // A note outside a measure gives -1, which the tie rules test for before they compare indices.
    return meas ? meas->indexInStaff() : -1;
}

// The notes of a measure (chord and beam members included) in x order, equal x keeping list order.
std::vector<CKvMsg*> notesByX(CKvMeas& meas) {
    std::vector<CKvMsg*> out;
    for (CKvMsg* m : symbolsOf(meas)) {
        if (m->m_nKind == MsgKind::Note) {
            out.push_back(m);
        } else if (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam) {
            // A beam may hold chords, so the search goes one level deeper here. A chord directly
            // under the measure has its notes picked up by the first branch of this loop.
            for (CKvMsg* member : symbolsOf(*m)) {
                if (member->m_nKind == MsgKind::Note) out.push_back(member);
                else if (member->m_nKind == MsgKind::Chord)
                    for (CKvMsg* n : symbolsOf(*member))
                        if (n->m_nKind == MsgKind::Note) out.push_back(n);
            }
        }
    }
    // voiceRule and generalRule stop at the first note that lies past the column they look for, so
    // their answers depend on this order.
    std::stable_sort(out.begin(), out.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
    return out;
}

// General means undecided, not refused: IsEnableBindByTie then lets generalRule give the answer.
enum class Verdict { Yes, No, General };

// The semitone rule: keys more than 1 apart refuse; 1 apart refuse without allowSemitone; with it a
// pair already flagged as a tie is made equal (b, and the note b's own tie leads to, take a's key).
bool semitoneRule(CKvMsg& a, CKvMsg& b, int allowSemitone) {
    const int diff = std::abs(keyOf(a) - keyOf(b));
    if (diff > 1) return false;
    if (diff == 0) return true;
    if (!allowSemitone) return false;
    // A question about a pair can write to the score here. With keys 60 and 61, allowSemitone set
    // and both flags present, b becomes 60 and takes a's accidental. Without the flags the pair
    // passes with its keys untouched.
    if ((a.m_wFlags & MsgFlag::TieStart) && (b.m_wFlags & MsgFlag::TieEnd)) {
        b.SetMidiKey(a.GetMidiKey());
        b.m_byAccidental = a.m_byAccidental;
        if (b.m_wFlags & MsgFlag::TieStart) {
            // When b also starts a tie, the note at that tie's far end gets the same key, so that
            // the next link still joins equal pitches. The change reaches one tie beyond b.
            const short i = b.GetTieIndex(1);
            if (CKvMsg* tie = i >= 0 ? b.GetMsg(i) : nullptr) {
                if (CKvMsg* next = endOf(*tie)) {
                    next->SetMidiKey(a.GetMidiKey());
                    next->m_byAccidental = a.m_byAccidental;
                }
            }
        }
    }
    return true;
}

// Step 2 of the tie rule: notes of one voice at one y.
Verdict voiceRule(CKvMsg& a, CKvMsg& b) {
    CKvMeas* ma = measureOfNote(a);
    CKvMeas* mb = measureOfNote(b);
    const long ia = measIndexOf(a), ib = measIndexOf(b);
    if (!ma || !mb) return Verdict::General;
    const std::uint8_t voice = a.m_nVoice;
    if (ma == mb) {
        if (a.m_nX == b.m_nX) return Verdict::General;
        CKvMsg& left = a.m_nX < b.m_nX ? a : b;
        CKvMsg& right = a.m_nX < b.m_nX ? b : a;
        // Only notes of the pair's own voice count, so another voice sounding in between does not
        // block the tie. With left at x 10 and right at x 50, a same-voice note at x 30 gives
        // General, while one at x 50 on another y is passed over until the right note itself is
        // reached.
        for (CKvMsg* n : notesByX(*ma)) {
            if (n == &left || n->m_nVoice != voice || n->m_nX <= left.m_nX) continue;
            if (n->m_nX > right.m_nX) return Verdict::Yes;
            if (n->m_nY == left.m_nY)
                return n->m_nX >= right.m_nX && std::abs(keyOf(*n) - keyOf(left)) < 2 ? Verdict::Yes
                                                                                         : Verdict::General;
            if (n->m_nX < right.m_nX) return Verdict::General;
        }
        return Verdict::General;
    }
    // Across a barline only neighbouring measures qualify: indices 3 and 4 go on, 3 and 5 do not.
    if (ia < 0 || ib < 0 || ia == ib || std::abs(ia - ib) >= 2) return Verdict::General;
    CKvMsg& left = ia < ib ? a : b;
    CKvMsg& right = ia < ib ? b : a;
    // The left note has to stand in the last column of its voice in its measure; a later note of
    // that voice leaves the question to generalRule.
    for (CKvMsg* n : notesByX(*measureOfNote(left)))
        if (n->m_nVoice == voice && n->m_nX > left.m_nX) return Verdict::General;
    for (CKvMsg* n : notesByX(*measureOfNote(right))) {
        if (n->m_nVoice != voice) continue;
        if (n->m_nX > right.m_nX) return Verdict::Yes;
        // Over the barline the keys must be equal, whereas within one measure a difference of 1 is
        // still accepted. A semitone pair therefore passes here only if semitoneRule has already
        // made the keys the same.
        if (n->m_nY == left.m_nY)
            return n->m_nX >= right.m_nX && keyOf(*n) == keyOf(left) ? Verdict::Yes : Verdict::General;
        if (n->m_nX < right.m_nX) return Verdict::General;
    }
    return Verdict::General;
}

// Step 3: any voice.
int generalRule(CKvMsg& a, CKvMsg& b, int allowSemitone) {
    // The voices are not compared, so notes of two different voices can be tied. In return a note
    // of whatever voice with an x strictly between the two refuses the pair, which makes this
    // stricter than voiceRule for notes of one voice.
    if (a.m_nY != b.m_nY) return 0;
    if (!semitoneRule(a, b, allowSemitone)) return 0;
    CKvMeas* ma = measureOfNote(a);
    CKvMeas* mb = measureOfNote(b);
    if (!ma || !mb) return 0;
    if (ma != mb) {
        const long ia = ma->indexInStaff(), ib = mb->indexInStaff();
        if (ia < 0 || ib < 0 || ia == ib || std::abs(ia - ib) >= 2) return 0;
        CKvMsg& left = ia < ib ? a : b;
        CKvMsg& right = ia < ib ? b : a;
        // A note of another voice to the right of the left note is enough to refuse here, where
        // voiceRule would have ignored it.
        for (CKvMsg* n : notesByX(*measureOfNote(left)))
            if (n->m_nX > left.m_nX) return 0;
        for (CKvMsg* n : notesByX(*measureOfNote(right))) {
            if (n->m_nX > right.m_nX) return 1;
            if (n->m_nY == left.m_nY) return n->m_nX >= right.m_nX && keyOf(*n) == keyOf(left) ? 1 : 0;
            if (n->m_nX < right.m_nX) return 0;
        }
        return 0;
    }
    if (a.m_nX == b.m_nX) return 0;
    CKvMsg& left = a.m_nX < b.m_nX ? a : b;
    CKvMsg& right = a.m_nX < b.m_nX ? b : a;
    for (CKvMsg* n : notesByX(*ma)) {
        if (n == &left || n->m_nX <= left.m_nX) continue;
        if (n->m_nX > right.m_nX) return 1;
        if (n->m_nY == left.m_nY) return std::abs(keyOf(*n) - keyOf(left)) < 2 && n->m_nX >= right.m_nX ? 1 : 0;
        if (n->m_nX < right.m_nX) return 0;
    }
    return 0;
}

// Puts a link under both notes: owned by the start note, referenced by the end note (sorted insertion;
// the link's parent stays the start note).
bool attachLink(CKvMsg& link, CKvMsg& left, CKvMsg& right) {
    if (left.AddMsg(&link, 1, 1) != 1) return false;
    if (right.AddMsg(&link, 0, 0) != 1) return false;
    link.m_pParent = &left;
    link.m_nParentType = left.m_nObjType;
    return true;
}

// The two notes in tie order: the earlier measure first, else the smaller x; false for equal x in one
// measure.
bool orderPair(CKvMsg*& a, CKvMsg*& b) {
    // The references are to the caller's own pointers: after a true result, a is the start note
    // and b the end note in the caller too. A note without a measure has index -1 and so sorts
    // before one that has a measure.
    const long ia = measIndexOf(*a), ib = measIndexOf(*b);
    if (ia != ib) {
        if (ia > ib) std::swap(a, b);
        return true;
    }
    if (a->m_nX == b->m_nX) return false;
    if (a->m_nX > b->m_nX) std::swap(a, b);
    return true;
}

const CKvStaff* staffOfNote(const CKvMsg& note) {
    const CKvMeas* meas = measureOfNote(note);
    return meas ? meas->staff() : nullptr;
}

// Tie or slur by pitch: kind and the notes' tie flags.
void classify(CKvDoc* doc, CKvMsg& link, CKvMsg& start, CKvMsg& end) {
    // Passing 0 for allowSemitone keeps this free of pitch changes, because semitoneRule then
    // returns before it reaches its writes. Without a document the pair cannot be judged and the
    // link becomes a slur.
    if (doc && doc->IsEnableBindByTie(&start, &end, 0)) {
        link.m_nKind = MsgKind::Tie;
        start.m_wFlags |= MsgFlag::TieStart;
        end.m_wFlags |= MsgFlag::TieEnd;
    } else {
        link.m_nKind = MsgKind::Slur;
        start.m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::TieStart);
        end.m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::TieEnd);
    }
}

// Null when the object belongs to no system. SlurPosOrder then keeps the link's present kind.
CKvDoc* docOf(const CKvObject& o) { return o.m_pSystem ? o.m_pSystem->m_pDoc : nullptr; }

// Y grows downwards, so an upward stem has a negative length and m_nY + m_nStem is the y of its
// tip. A length of zero counts as stem down.
bool stemUp(const CKvMsg& n) { return n.m_nStem < 0; }

int crossState(const CKvMsg& n) { return n.m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown); }

}  // namespace

// ---- may two notes be tied ---------------------------------------------------------------------------------

int CKvDoc::IsEnableBindByTie(CKvMsg* a, CKvMsg* b, int allowSemitone) {
    // First the voice is tried on its own, then all voices together. Two notes of one voice with
    // equal y and key pass although another voice has a note between them, since voiceRule skips
    // that note; two notes of different voices go straight to generalRule, where the same note
    // refuses them.
    if (!a || !b || a == b || a->m_nKind != MsgKind::Note || b->m_nKind != MsgKind::Note) return 0;
    if (a->m_nVoice == b->m_nVoice && a->m_nY == b->m_nY) {
        const int diff = std::abs(keyOf(*a) - keyOf(*b));
        if (diff > 1) return 0;
        if (diff == 0 || allowSemitone) {
            // Called for its effect, as the difference is already known to be acceptable. It has
            // to come before voiceRule, which compares keys exactly across a barline and would
            // otherwise still see the old ones.
            semitoneRule(*a, *b, allowSemitone);
            const Verdict v = voiceRule(*a, *b);
            if (v != Verdict::General) return v == Verdict::Yes ? 1 : 0;
        }
    }
    return generalRule(*a, *b, allowSemitone);
}

// ---- making ties and slurs ---------------------------------------------------------------------------------

int CKvDoc::BindNoteByTie(CKvMsg* a, CKvMsg* b, int height, int inset, int gap, int keepShape, int toggle, int side) {
    if (!a || !b || a == b) return 0;
    bool deleted = false;
    // The ids are walked and each is looked up afresh, since deleting a link changes the handles
    // of the note being searched. With toggle set, finding the tie means the call removes it and
    // reports success; without toggle the old tie goes and the code below carries on.
    for (std::uint32_t id : idsOf(*a)) {
        CKvMsg* link = childById(*a, id);
        if (link && link->m_nKind == MsgKind::Tie && link->m_dwLinkID == a->m_dwMsgID &&
            static_cast<std::uint32_t>(link->m_nStem) == b->m_dwMsgID)
            deleted = docDeleteMsg(*this, *link) || deleted;
    }
    if (toggle && deleted) return 1;
    if (a->m_nY != b->m_nY) return 0;
    // Compat: a b higher by any amount passes, 2 or more lower refuses (a signed 16-bit difference of the
    // keys), as scores made with it expect (pinned by Ties.BindRefusesOnlyLowerKeys).
    const auto keyDiff = static_cast<std::int16_t>(keyOf(*a) - keyOf(*b));
    // With a at 60, a b at 58 gives 2 and is refused, 59 gives 1 and passes, and 65 gives -5 and
    // passes as well. In both passing cases b is then set to 60.
    if (keyDiff >= 2) return 0;
    if (keyDiff != 0) {
        // This runs before orderPair, so the key of the first argument wins even if that note
        // turns out to be the later of the two.
        b->SetMidiKey(a->GetMidiKey());
        b->m_byAccidental = a->m_byAccidental;
        if (CKvMeas* meas = measureOfNote(*a)) measUpdateNoteKeySignature(*meas, 0, 0, 1, 0);
    }
    if (!orderPair(a, b)) return 0;
    // The pair counts as already tied by its flags alone: success is reported and no new link is
    // made.
    if ((a->m_wFlags & MsgFlag::TieStart) && (b->m_wFlags & MsgFlag::TieEnd)) {
        m_bChanged = 1;
        return 1;
    }
    // A tie that gives way may end in another measure: that measure is snapshotted first, so that undo
    // gives its handle back. A snapshot replaces a measure: the two notes are looked up again.
    if ((a->GetTieIndex(1) >= 0 || b->GetTieIndex(0) >= 0) && a->m_pSystem && IsReqBackup()) {
        const std::uint32_t ida = a->m_dwMsgID, idb = b->m_dwMsgID;
        CKvSystem& system = *a->m_pSystem;
        snapshotLinkedMeasures(*this, *a);
        if (CKvMsg* again = system.GetMsgFromMap(idb)) snapshotLinkedMeasures(*this, *again);
        a = system.GetMsgFromMap(ida);
        b = system.GetMsgFromMap(idb);
        if (!a || !b) return 0;
    }
    CKvMsg& left = *a;
    CKvMsg& right = *b;
    // The tie either note already has gives way, cut at both of its notes: removing only one note's
    // handle would leave the other end owning or listing a tie that does not join them.
    CKvMsg* old = nullptr;
    if (const short i = left.GetTieIndex(1); i >= 0) old = left.GetMsg(i);
    else if (const short j = right.GetTieIndex(0); j >= 0) old = right.GetMsg(j);
    if (old) docDeleteMsg(*this, *old);
    if (staffOfNote(left) != staffOfNote(right)) return 0;
    CKvMsg* tie = nullptr;
    try {
        tie = new CKvMsg(&left);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    // The link knows its notes by id and not by pointer, so it still finds them through the
    // system's map after a snapshot has replaced their measure. startOf and endOf read these two
    // fields, so they must be filled in before SlurPosOrder runs.
    tie->m_dwLinkID = left.m_dwMsgID;
    tie->m_nStem = static_cast<std::int32_t>(right.m_dwMsgID);
    tie->m_nVoice = left.m_nVoice;
    tie->m_nKind = MsgKind::Tie;
    tie->SetHead(0, nullptr);
    if (!attachLink(*tie, left, right)) {
        freeSymbol(tie);
        return 0;
    }
    // The document keeps no drawing colour of its own: a new tie takes its start note's.
    tie->m_clrColor = left.m_clrColor;
    // The pair is judged again in there, with no semitone allowed, so a link made as a tie can
    // come out as a slur when other notes lie in between. This call also sets TieStart and TieEnd
    // on the notes if the link stays a tie; nothing else in this function does.
    tie->SlurPosOrder(static_cast<short>(inset), static_cast<short>(gap), static_cast<short>(height), 1, 1, 1, 0,
                      side);
    // Without keepShape the computed shape is replaced by the plain arguments, and the side no
    // longer matters. With inset 2, SlurPosOrder leaves x offsets of 18 and -2, and these lines
    // make them 2 and 14; gap and height go in with the sign the caller gave them.
    if (!keepShape) {
        tie->m_nX = static_cast<std::int16_t>(inset);
        tie->m_nX2 = static_cast<std::int16_t>(16 - inset);
        tie->m_nY = tie->m_nY2 = static_cast<std::int16_t>(gap);
        tie->m_wLayoutA = tie->m_wLayoutB = static_cast<std::uint16_t>(height);
    }
    if (accidentalCode(right) != Accidental::None)
        if (CKvMeas* meas = measureOfNote(right)) measUpdateNoteKeySignature(*meas, 0, 0, 1, 0);
    m_bChanged = 1;
    return 1;
}

// Pitch is no condition here and no key is changed: two different notes on one staff, not at the
// same x of one measure, are enough. SlurPosOrder still decides the kind, so neighbouring notes
// with equal y and key end up joined by a tie.
int CKvDoc::BindNoteBySlur(CKvMsg* a, CKvMsg* b, int height, int inset, int gap, int side) {
    if (!a || !b || a == b) return 0;
    if (staffOfNote(*a) != staffOfNote(*b)) return 0;
    if (!orderPair(a, b)) return 0;
    CKvMsg& left = *a;
    CKvMsg& right = *b;
    CKvMsg* slur = nullptr;
    try {
        slur = new CKvMsg();
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    slur->m_nKind = MsgKind::Slur;
    slur->m_dwLinkID = left.m_dwMsgID;
    slur->m_nStem = static_cast<std::int32_t>(right.m_dwMsgID);
    slur->m_nVoice = left.m_nVoice;
    // An old slur over the same two notes gives way.
    for (std::uint32_t id : idsOf(left)) {
        CKvMsg* old = childById(left, id);
        if (!old || old->m_nKind != MsgKind::Slur || old->m_dwLinkID != left.m_dwMsgID ||
            static_cast<std::uint32_t>(old->m_nStem) != right.m_dwMsgID)
            continue;
        // The end note's reference goes first and the start note's owning handle last, because the
        // second lookup still needs the old slur to exist.
        if (const short j = handleIndexOf(right, *old); j >= 0) right.RemoveAt(j);
        if (const short i = handleIndexOf(left, *old); i >= 0) left.RemoveMsgAt(i);
    }
    if (!attachLink(*slur, left, right)) {
        freeSymbol(slur);
        return 0;
    }
    // Must follow attachLink: nothing in this function gives the slur its system, and SlurPosOrder
    // returns without shaping anything when the two notes do not resolve.
    slur->SlurPosOrder(static_cast<short>(inset), static_cast<short>(gap), static_cast<short>(height), 1, 1, 1, 0,
                       side);
    slur->m_clrColor = left.m_clrColor;
    m_bChanged = 1;
    return 1;
}

// ---- shape -------------------------------------------------------------------------------------------------

void CKvMsg::SlurPosOrder(short inset, short gap, short height, int resetX, int applyY, int applyHeight, int keepWords,
                          int side) {
    // Works out the whole shape first and puts back what the caller did not want changed near the
    // end. Offsets are signed sixteenths of a line spacing: a negative y or curve lies above the
    // notes, a positive one below. If a note does not resolve or there is no line spacing, the
    // link keeps its old shape.
    if (!isTieOrSlur(*this)) return;
    CKvMsg* left = startOf(*this);
    CKvMsg* right = endOf(*this);
    if (!left || !right) return;
    const int sp = lineSpaceOf(*this);
    if (sp <= 0) return;  // no geometry to shape by
    CKvDoc* doc = docOf(*this);
    // The old values serve twice: applyY and applyHeight restore from them, and the control points
    // are moved by the difference between old and new.
    const std::int16_t oldX = m_nX, oldY = m_nY, oldX2 = m_nX2, oldY2 = m_nY2;
    const std::uint16_t oldA = m_wLayoutA, oldB = m_wLayoutB;

    if (doc) m_nKind = doc->IsEnableBindByTie(left, right, 0) ? MsgKind::Tie : MsgKind::Slur;
    // 1 puts the link above and 2 below. The link's own setting comes first, then the option of
    // the left note's voice; with any other value the direction is automatic and follows the
    // stems.
    int d = tieSlurDirection();
    if (d != 1 && d != 2) d = voiceStemOption(left->m_nVoice);
    if (resetX) {
        // An inset of 2 gives 18 for the left end and -2 for the right end.
        m_nX = static_cast<std::int16_t>(inset + 16);
        m_nX2 = static_cast<std::int16_t>(-inset);
    }
    const bool automatic = d != 1 && d != 2;
    if (m_nKind == MsgKind::Slur) {
        // An automatic slur goes below only when the left stem points up and both notes have the
        // same cross-staff flags; otherwise it goes above.
        const bool below = d == 2 || (automatic && crossState(*left) == crossState(*right) && stemUp(*left));
        // The voice's vertical extent from the left note to the right note (heads and stem ends).
        int top = 0, bottom = 0;
        bool any = false;
        auto widen = [&](const CKvMsg& n) {
            const int y1 = n.m_nY, y2 = n.m_nY + n.m_nStem;
            const int lo = std::min(y1, y2), hi = std::max(y1, y2);
            top = any ? std::min(top, lo) : lo;
            bottom = any ? std::max(bottom, hi) : hi;
            any = true;
        };
        CKvMeas* ml = measureOfNote(*left);
        CKvMeas* mr = measureOfNote(*right);
        CKvStaff* staff = ml ? ml->staff() : nullptr;
        const long il = ml ? ml->indexInStaff() : -1, ir = mr ? mr->indexInStaff() : -1;
        // In the first measure notes before the left note are skipped, in the last one notes after
        // the right note, and in between the whole voice counts. If the left note has no measure,
        // the loop does not run.
        for (long i = il; staff && i >= 0 && i <= ir; ++i) {
            CKvMeas* m = staff->GetMeas(i);
            if (!m) continue;
            for (CKvMsg* n : notesByX(*m)) {
                if (n->m_nVoice != left->m_nVoice) continue;
                if (i == il && n->m_nX < left->m_nX) continue;
                if (i == ir && n->m_nX > right->m_nX) continue;
                widen(*n);
            }
        }
        // The two end notes are added separately, as the loop may have missed them: it takes only
        // the left note's voice, and the right note can belong to another.
        widen(*left);
        widen(*right);
        // With a fixed side the end sits at the stem tip if the stem points towards the slur, and
        // otherwise at the head. An automatic slur starts and ends at the heads.
        auto endPoint = [&](const CKvMsg& n) {
            if (automatic) return static_cast<int>(n.m_nY);
            const bool toward = below ? !stemUp(n) : stemUp(n);
            return toward ? n.m_nY + n.m_nStem : static_cast<int>(n.m_nY);
        };
        const int pl = endPoint(*left), pr = endPoint(*right);
        int extreme = below ? bottom : top;
        // If an end note is itself the outermost point, the limit moves out by half a line spacing
        // so that the slur still gets some height. With spacing 16 and both ends at a top of 0,
        // the limit becomes -8, both distances are 8 and h is 8 sixteenths.
        if (pl == extreme || pr == extreme) extreme += below ? sp / 2 : -(sp / 2);
        const int dl = std::abs(extreme - pl), dr = std::abs(extreme - pr);
        const int h = ((dl + dr) / 2) * 16 / sp;
        auto stemSixteenths = [&](const CKvMsg& n) { return n.m_nStem * 16 / sp; };
        if (below) {
            // These offsets replace the inset for a note whose stem points towards the slur, while
            // the other end keeps its inset.
            if (resetX) {
                if (!stemUp(*left)) m_nX = 0;
                if (!stemUp(*right)) m_nX2 = 0;
            }
            // At a stem that points down the slur clears the tip by half the gap; at an upward
            // stem it clears the head by the full gap. With spacing 8 and a stem of 28, the tip is
            // at 56 sixteenths, so a gap of 4 gives 58.
            m_nY = static_cast<std::int16_t>(stemUp(*left) ? gap : stemSixteenths(*left) + gap / 2);
            m_nY2 = static_cast<std::int16_t>(stemUp(*right) ? gap : stemSixteenths(*right) + gap / 2);
            const int curve = h < height ? height : h + 4;
            m_wLayoutA = m_wLayoutB = static_cast<std::uint16_t>(curve);
        } else {
            if (resetX) {
                if (stemUp(*left)) m_nX = 16;
                if (stemUp(*right)) m_nX2 = 16;
            }
            m_nY = static_cast<std::int16_t>(stemUp(*left) ? stemSixteenths(*left) - gap / 2 : -gap);
            m_nY2 = static_cast<std::int16_t>(stemUp(*right) ? stemSixteenths(*right) - gap / 2 : -gap);
            // The given height is a minimum. With h 8, a height of 10 gives -10, while a height of
            // 6 gives -12 for an automatic slur and -16 for one fixed above. The below branch adds
            // 4 in both cases.
            const int curve = h < height ? -height : (automatic ? -4 - h : -8 - h);
            m_wLayoutA = m_wLayoutB = static_cast<std::uint16_t>(curve);
        }
        // An automatic slur drops the stem-based y values and keeps the plain gap at both ends;
        // the x offsets and the curve worked out above remain.
        if (automatic) m_nY = m_nY2 = static_cast<std::int16_t>(below ? gap : -gap);
    } else {
        // Without a side the left note's height decides: at spacing 16, a y of -32 puts the tie
        // above and -31 puts it below. A direction of 1 or 2 in d overrides both this and side, so
        // side matters only for an automatic tie.
        bool above = side == 1 ? true : side == 2 ? false : left->m_nY <= -2 * sp;
        if (d == 1) above = true;
        if (d == 2) above = false;
        m_nY = m_nY2 = static_cast<std::int16_t>(above ? -gap : gap);
        m_wLayoutA = m_wLayoutB = static_cast<std::uint16_t>(above ? -height : height);
    }
    if (!keepWords) {
        // On a link this word is handled as a signed number, not as note flags: 0xFFFF reads as
        // -1, and leftShift further down adds to it.
        m_wFlags = 0xFFFF;
        m_wValue = 0xFFFF;
    }
    if (m_nKind == MsgKind::Slur && automatic) {
        auto conv = [&](int v) { return MulDiv(InvertYbyZoom(static_cast<short>(v)), 16, sp); };
        const int ld = static_cast<std::int16_t>(left->m_wLayoutA);
        const int rd = static_cast<std::int16_t>(right->m_wLayoutA);
        // Moves the right end only and takes half of the move out of the curve: a converted value
        // of 6 adds 6 to m_nY2 and lowers both curve words by 3.
        auto rightFix = [&](int v) {
            const int c = conv(v);
            m_nY2 = static_cast<std::int16_t>(m_nY2 + c);
            m_wLayoutA = static_cast<std::uint16_t>(static_cast<std::int16_t>(m_wLayoutA) - c / 2);
            m_wLayoutB = static_cast<std::uint16_t>(static_cast<std::int16_t>(m_wLayoutB) - c / 2);
        };
        // Moves both ends by the left note's value, so a case that wants the right end elsewhere
        // has to follow up with rightFix.
        auto leftShift = [&]() {
            const int k = conv(ld);
            m_nY = static_cast<std::int16_t>(m_nY + k);
            m_nY2 = static_cast<std::int16_t>(m_nY2 + k);
            m_wFlags = static_cast<std::uint16_t>(static_cast<std::int16_t>(m_wFlags) + k);
        };
        const bool lUp = stemUp(*left), rUp = stemUp(*right);
        // With different cross-staff flags, each end is shifted by its own note's value only if
        // that note's stem points up. Left up and right down shifts both ends and then takes the
        // right one back with -ld; both up leaves the left end at about ld and the right at about
        // rd, up to rounding. With equal flags only the right end moves, and only if the stems
        // differ.
        if (crossState(*left) == crossState(*right)) {
            if (lUp != rUp) rightFix(rd);
        } else if (!lUp && rUp) {
            rightFix(rd);
        } else if (lUp && !rUp) {
            leftShift();
            rightFix(-ld);
        } else if (lUp && rUp) {
            leftShift();
            rightFix(rd - ld);
        }
    }
    if (m_nKind == MsgKind::Tie) {
        left->m_wFlags |= MsgFlag::TieStart;
        right->m_wFlags |= MsgFlag::TieEnd;
    }
    // The steps above write y and curve without asking, so the old values can only be put back
    // here, after the last correction. The kind and the notes' tie flags are not put back.
    if (!applyY) {
        m_nY = oldY;
        m_nY2 = oldY2;
    }
    if (!applyHeight) {
        m_wLayoutA = oldA;
        m_wLayoutB = oldB;
    }
    // Leaves before the control points are moved, so on such a staff they stay where they were.
    if (staffTypeOf(*left) == kStaffTypeClef10) {
        m_byState = 1;
        return;
    }
    // The points are shifted by the change in the offsets, not placed anew. An x offset going from
    // 2 to 18 moves the first point by 16 * 7 / 16 = 7; at spacing 8, a y offset going from 4 to 8
    // moves it by 2. The middle point takes the mean of both x moves and follows the change in
    // mean curve.
    if (m_arrCtrlPoint.size() > 2) {
        const int dx = (m_nX - oldX) * 7 / 16, dx2 = (m_nX2 - oldX2) * 7 / 16;
        const int dy = (m_nY - oldY) * sp / 16, dy2 = (m_nY2 - oldY2) * sp / 16;
        const int oldMean = (static_cast<std::int16_t>(oldA) + static_cast<std::int16_t>(oldB)) / 2;
        const int newMean = (static_cast<std::int16_t>(m_wLayoutA) + static_cast<std::int16_t>(m_wLayoutB)) / 2;
        m_arrCtrlPoint[0]->OffsetRect(dx, dy);
        m_arrCtrlPoint[1]->OffsetRect((dx + dx2) / 2, (newMean - oldMean) * sp / 16);
        m_arrCtrlPoint[2]->OffsetRect(dx2, dy2);
    }
}

void CKvMsg::TupletSlurPosOrder(short a, short b, short c) {
    if (m_nKind != MsgKind::Note && m_nKind != MsgKind::Rest) return;
    for (std::uint32_t id : idsOf(*this)) {
        CKvMsg* child = childById(*this, id);
        if (!child) continue;
        // Reshapes the links that end at this note as well as those that start here, with a, b and
        // c as inset, gap and height and the side left automatic.
        if (isTieOrSlur(*child)) child->SlurPosOrder(a, b, c, 1, 1, 1, 0, 0);
        else if (child->m_nKind == MsgKind::MeasTuplet) child->TupletPosOrder();
    }
}

// ---- lookups -----------------------------------------------------------------------------------------------

short CKvMsg::GetTieIndex(int flag) {
    // A flag of 1 finds a tie that starts at this note, 0 one that ends here. The index is valid
    // only until a handle is removed, and GetMsg itself can drop one.
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* m = GetMsg(i);
        if (!m) {
            // GetMsg has dropped the stale handle and the next one has moved into its place, so
            // the step back makes the loop read the same index again.
            --i;
            continue;
        }
        if (m->m_nKind == MsgKind::Tie && m_arrHandle[static_cast<std::size_t>(i)].flag == flag) return i;
    }
    return -1;
}

short CKvMsg::GetSlurIndex(std::uint32_t id, int flag) {
    for (short i = 0; i < GetMsgNum(); ++i) {
        const tagKvHANDLE& h = m_arrHandle[static_cast<std::size_t>(i)];
        if (h.id != id || h.flag != flag) continue;
        // Matching the id is not enough: a link that has since been reclassified as a tie is not
        // reported.
        if (CKvMsg* m = GetMsg(i); m && m->m_nKind == MsgKind::Slur) return i;
    }
    return -1;
}

CKvMsg* CKvMsg::GetAnotherTieMsg(int fromEnd) {
    if (!isTieOrSlur(*this) || !m_pSystem) return nullptr;
    // Searches the end note if fromEnd is set, otherwise the start note, for a link joining the
    // same two ids. The result may be this very link; null tells the caller that the chosen note
    // does not list it, which is how SwitchTieSlur uses it.
    CKvMsg* note = fromEnd ? endOf(*this) : startOf(*this);
    if (!note) return nullptr;
    for (CKvMsg* child : symbolsOf(*note))
        if (isTieOrSlur(*child) && child->m_dwLinkID == m_dwLinkID && child->m_nStem == m_nStem) return child;
    return nullptr;
}

void CKvMsg::GetMsgBindedByTie(std::vector<CKvMsg*>& list) {
    // An explicit stack instead of recursion: a chain may run through a whole score.
    std::vector<CKvMsg*> pending{this};
    // The list doubles as the record of visited notes, so a closed loop of ties ends, and a note
    // the caller put in beforehand is not walked from. For a chain A, B, C started at B, both ties
    // are followed and A and C are then visited in turn. The order is that of discovery, and a
    // note without ties adds nothing, not even itself.
    while (!pending.empty()) {
        CKvMsg* note = pending.back();
        pending.pop_back();
        for (CKvMsg* tie : symbolsOf(*note)) {
            if (tie->m_nKind != MsgKind::Tie) continue;
            CKvMsg* start = startOf(*tie);
            CKvMsg* end = endOf(*tie);
            if (!start || !end) continue;
            const bool startNew = std::find(list.begin(), list.end(), start) == list.end();
            if (startNew) list.push_back(start);
            const bool endNew = std::find(list.begin(), list.end(), end) == list.end();
            if (endNew) list.push_back(end);
            if (note == start && endNew) pending.push_back(end);
            if (note == end && startNew) pending.push_back(start);
        }
    }
}

// ---- upkeep ------------------------------------------------------------------------------------------------

void CKvMeas::SwitchTieSlur() {
    CKvDoc* doc = docOf(*this);
    resetIteration(*this, 0, 0, 0, 1);
    std::vector<CKvMsg*> notes;
    short index = 0;
    while (index < static_cast<short>(m_arrIter.size())) {
        CKvMsg* m = nextIterated(*this, index);
        if (m && m->m_nKind == MsgKind::Note) notes.push_back(m);
    }
    for (CKvMsg* note : notes) {
        // Each note's owned and referenced links are both looked at, so ties that cross into a
        // neighbouring measure are judged again too.
        for (std::size_t i = 0; i < note->m_arrHandle.size(); ++i) {
            const tagKvHANDLE h = note->m_arrHandle[i];
            CKvMsg* link = resolve(m_pSystem, h.id);
            if (!link || !isTieOrSlur(*link)) continue;
            CKvMsg* partner = h.flag ? endOf(*link) : startOf(*link);
            // A link is reclassified only if its other note lists it as well; one that hangs under
            // a single note is left alone.
            if (!partner || !link->GetAnotherTieMsg(h.flag ? 1 : 0)) continue;
            if (h.flag) classify(doc, *link, *note, *partner);
            else classify(doc, *link, *partner, *note);
        }
    }
}

void CKvMsg::TieMsgOrder(int, CKvMsg*) {
    if (m_arrHandle.empty() || freeMemoryBytes() < kTieFreeMemoryBytes) return;
    CKvDoc* doc = docOf(*this);
    for (CKvMsg* child : symbolsOf(*this)) {
        if (!isTieOrSlur(*child)) continue;
        CKvMsg* start = startOf(*child);
        CKvMsg* end = endOf(*child);
        if (!start || !end) continue;
        CKvMsg* other = start == this ? end : start;
        // Walks the links of the note at the other end, not just the shared one. If A in a chain
        // A, B, C has changed, B is reached through the first tie, and both A to B and B to C are
        // judged again.
        for (CKvMsg* link : symbolsOf(*other)) {
            if (!isTieOrSlur(*link)) continue;
            CKvMsg* s = startOf(*link);
            CKvMsg* e = endOf(*link);
            if (s && e) classify(doc, *link, *s, *e);
        }
    }
}

void CKvMsg::DeleteTieMsg() {
    if (m_arrHandle.empty() || freeMemoryBytes() < kTieFreeMemoryBytes) return;
    for (std::uint32_t id : idsOf(*this)) {
        CKvMsg* tie = childById(*this, id);
        if (!tie || tie->m_nKind != MsgKind::Tie) continue;
        CKvMsg* start = startOf(*tie);
        CKvMsg* end = endOf(*tie);
        // The end note comes first because it only refers to the tie; the start note owns it and
        // lets go last.
        for (CKvMsg* note : {end, start}) {
            if (!note) continue;
            CKvMsg* live = note;
            // The other note's measure is backed up before its handle is removed, and since a
            // backup can replace the measure, the live copy of the note is fetched afterwards.
            // This note's own measure is not backed up by this call.
            if (note != this)
                if (CKvMeas* meas = measureOfNote(*note)) {
                    measObjectBackup(*meas, 1, 0);
                    live = CKvMeas::GetNewPtr2(note);
                }
            if (const short i = handleIndexOf(*live, *tie); i >= 0) {
                // The flag chooses the call: RemoveMsgAt for the owning handle, RemoveAt for a
                // mere reference.
                if (live->m_arrHandle[static_cast<std::size_t>(i)].flag) live->RemoveMsgAt(i);
                else live->RemoveAt(i);
            }
        }
    }
}

// ---- cutting links before a deletion -------------------------------------------------------------------------

namespace {

// A slur-link record of a cut link: side is the flag of the handle found in the other note.
void recordCut(CKvDoc& doc, const CKvMsg& link, std::uint8_t side, CKvMsg* endNote) {
    if (!doc.IsReqBackup()) return;
    auto record = std::make_unique<SLUR_ITEM>();
    record->nSide = side;
    const std::uint32_t start = link.m_dwLinkID, end = static_cast<std::uint32_t>(link.m_nStem);
    // Searched from the newest record back, so that a link whose ids were already changed in an
    // earlier record gets the ids from before that change rather than its present ones.
    for (auto it = doc.m_arrSlurItem.rbegin(); it != doc.m_arrSlurItem.rend(); ++it)
        if ((*it)->nStartAfter == start && (*it)->nEndAfter == end) {
            record->nStartBefore = (*it)->nStartBefore;
            record->nEndBefore = (*it)->nEndBefore;
            break;
        }
    record->nHandleBefore = link.m_dwMsgID;
    CKvMeas* meas = endNote ? measureOfNote(*endNote) : nullptr;
    record->pMeas = meas ? static_cast<CKvMultiBackup*>(meas) : nullptr;
    try {
        doc.m_arrSlurItem.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        // Running out of memory here is reported but does not stop the caller, which goes on to
        // cut the link without a record.
        ReportEngineError(kEngineErrorOutOfMemory);
    }
}

void clearTieFlags(CKvMsg* start, CKvMsg* end) {
    if (start) start->m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::TieStart);
    if (end) end->m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::TieEnd);
}

}  // namespace

void quorbel::recordLinkCut(CKvDoc& doc, const CKvMsg& link, std::uint8_t side, CKvMsg* endNote) {
    recordCut(doc, link, side, endNote);
}

void CKvDoc::TieSlurMsgDelProc(CKvMsg* note) {
    if (!note || freeMemoryBytes() < kTieFreeMemoryBytes) return;
    // Every link of the note is cut and recorded, outgoing ones included; a link whose other end no longer
    // resolves only loses its handle here.
    short i = 0;
    while (i < note->GetMsgNum()) {
        CKvMsg* link = note->GetMsg(i);
        if (!link) continue;  // the stale handle was dropped; the same index holds the next one
        if (!isTieOrSlur(*link)) {
            ++i;
            continue;
        }
        const bool owner = note->m_arrHandle[static_cast<std::size_t>(i)].flag != 0;
        CKvMsg* other = owner ? endOf(*link) : startOf(*link);
        // The tie flags are cleared according to which end this note is; a slur leaves them alone.
        if (link->m_nKind == MsgKind::Tie) owner ? clearTieFlags(note, other) : clearTieFlags(other, note);
        // Looked up before any handle goes, as removing the owning one may end the link's life. A
        // result of -1 means the other note is gone or does not list the link, and then no record
        // is made.
        const short j = other ? handleIndexOf(*other, *link) : -1;
        if (owner) {
            if (j >= 0) {
                // The record reads the handle's flag and the link's ids, so it has to be written
                // before the handles are taken out.
                recordCut(*this, *link, other->m_arrHandle[static_cast<std::size_t>(j)].flag, other);
                other->RemoveAt(j);
            }
            note->RemoveMsgAt(i);
        } else {
            // Here the other note is the owner, so this note's reference goes first and the owning
            // handle last. The index i is not advanced after either kind of removal, because the
            // next handle has moved into its place.
            note->RemoveAt(i);
            if (j >= 0) {
                recordCut(*this, *link, other->m_arrHandle[static_cast<std::size_t>(j)].flag, note);
                other->RemoveMsgAt(j);
            }
        }
    }
}

// ---- repair of the whole score -----------------------------------------------------------------------------

namespace {

// A symbol of the score as it stands: its measure and staff are the live copies, not the ones an undo
// step keeps (those share the map).
bool inLiveScore(const CKvMsg& msg) {
    const CKvObject* at = msg.m_pParent;
    // The walk is bounded at eight parents; a note in a chord in a beam needs three steps to its
    // measure. A symbol that reaches no measure counts as not live.
    for (int depth = 0; at && depth < 8; ++depth, at = at->m_pParent) {
        if (at->m_nObjType == ObjType::Measure) {
            const auto* meas = static_cast<const CKvMeas*>(at);
            const CKvStaff* staff = meas->staff();
            return meas->IsCurrentObj() && (!staff || staff->IsCurrentObj());
        }
    }
    return false;
}

}  // namespace

// Goes through the whole map once: notes lose references that do not belong there, links without
// two notes are removed, and the rest are classified again by pitch. The set arguments choose
// which parts of the shape are overwritten as well.
void CKvDoc::UpdateTieSlurType(int setX, int x, int setY, int y, int setCurve, int curve, int) {
    CKvSystem* system = mainSystem();
    if (!system) return;
    // Replaces the size and keeps the direction: a stored -8 with magnitude 10 becomes -10, and a
    // stored 0 becomes 10.
    auto withSign = [](std::uint16_t word, int magnitude) {
        const int m = std::abs(magnitude);
        return static_cast<std::uint16_t>(static_cast<std::int16_t>(word) < 0 ? -m : m);
    };
    // Slot by slot; a removal clears slots, so each slot is read again when reached.
    for (std::uint32_t id = 1; id < system->GetMapSize(); ++id) {
        CKvMsg* msg = system->GetMsgFromMap(id);
        if (!msg) continue;
        if (msg->m_nKind == MsgKind::Note) {
            if (!inLiveScore(*msg)) continue;
            for (short i = 0; i < msg->GetMsgNum();) {
                const tagKvHANDLE h = msg->m_arrHandle[static_cast<std::size_t>(i)];
                CKvMsg* child = msg->GetMsg(i);
                if (!child) continue;
                // A note may refer without owning only to ties, slurs and measure tuplets; other
                // references are dropped. The index stays put after a removal so that the next
                // handle is not skipped.
                if (h.flag == 0 && !isTieOrSlur(*child) && child->m_nKind != MsgKind::MeasTuplet) {
                    msg->RemoveAt(i);
                    continue;
                }
                ++i;
            }
            continue;
        }
        if (!isTieOrSlur(*msg)) continue;
        CKvMsg* start = startOf(*msg);
        CKvMsg* end = endOf(*msg);
        // Judged by its notes: the parent of a link whose start note went is not to be followed.
        if ((start && !inLiveScore(*start)) || (end && !inLiveScore(*end))) continue;
        const bool startNote = start && start->m_nKind == MsgKind::Note;
        const bool endNote = end && end->m_nKind == MsgKind::Note;
        if (!startNote || !endNote) {
            // The surviving note loses its handle before the link leaves the map, so no note is
            // left listing a removed id.
            for (CKvMsg* n : {start, end})
                if (n)
                    if (const short j = handleIndexOf(*n, *msg); j >= 0) n->RemoveAt(j);
            system->RemoveMsgFromMap(id);
            continue;
        }
        start->m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::TieStart);
        end->m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::TieEnd);
        classify(this, *msg, *start, *end);
        if (setX) {
            msg->m_nX = static_cast<std::int16_t>(x + 16);
            msg->m_nX2 = static_cast<std::int16_t>(-x);
        }
        if (setY) {
            // As with the curve, the sign is kept so that links stay on their side: with y 8, a
            // stored -5 becomes -8 and a stored 3 becomes 8.
            msg->m_nY = static_cast<std::int16_t>(msg->m_nY < 0 ? -std::abs(y) : std::abs(y));
            msg->m_nY2 = static_cast<std::int16_t>(msg->m_nY2 < 0 ? -std::abs(y) : std::abs(y));
        }
        if (setCurve) {
            msg->m_wLayoutA = withSign(msg->m_wLayoutA, curve);
            msg->m_wLayoutB = withSign(msg->m_wLayoutB, curve);
        }
    }
    m_bChanged = 1;
}

// ---- the tie tool ------------------------------------------------------------------------------------------

namespace {

// The measure's notes in playing order (iteration 0, 1, 0, 0).
std::vector<CKvMsg*> playingNotes(CKvMeas& meas) {
    resetIteration(meas, 0, 1, 0, 0);
    std::vector<CKvMsg*> out;
    short index = 0;
    while (index < static_cast<short>(meas.m_arrIter.size()))
        if (CKvMsg* m = nextIterated(meas, index); m && m->m_nKind == MsgKind::Note) out.push_back(m);
    return out;
}

// The partner of the tie tool's note: the next note at its place (steps 1 to 4).
CKvMsg* tiePartner(CKvMsg& note) {
    // Looks for a note at the same y only; whether the keys allow a tie is left to
    // IsEnableBindByTie. The note's own voice has precedence, and the next measure is tried only
    // when nothing suitable stands to the right.
    CKvMeas* meas = measureOfNote(note);
    CKvStaff* staff = meas ? meas->staff() : nullptr;
    if (!meas || !staff) return nullptr;
    const long index = meas->indexInStaff();
    CKvMeas* next = index + 1 < staff->GetMeasNum() ? staff->GetMeas(index + 1) : nullptr;
    const std::vector<CKvMsg*> own = playingNotes(*meas);
    int column = -1;
    bool voiceRight = false;
    // 1. Same voice, same measure.
    for (CKvMsg* n : own) {
        if (n == &note || n->m_nVoice != note.m_nVoice || n->m_nX <= note.m_nX) continue;
        voiceRight = true;
        // The first later note of the voice fixes the column, and all of its chord notes at that x
        // are tried before the search moves on.
        if (column < 0) column = n->m_nX;
        if (n->m_nX > column) break;
        if (n->m_nY == note.m_nY) return n;
    }
    // 2. Same voice, next measure.
    if (!voiceRight) {
        if (!next) return nullptr;
        int nextColumn = -1;
        for (CKvMsg* n : playingNotes(*next)) {
            if (n->m_nVoice != note.m_nVoice) continue;
            if (nextColumn < 0) nextColumn = n->m_nX;
            if (n->m_nX == nextColumn && n->m_nY == note.m_nY) return n;
            if (n->m_nX > nextColumn || n->m_nY == note.m_nY) break;
        }
    }
    // 3. Any voice, same measure.
    bool anyRight = false;
    // A column found in step 1 still holds, so this step accepts notes of any voice up to that x.
    // With the note at x 10 and its voice's next column at 50, another voice's note at x 30 on the
    // same y is taken.
    for (CKvMsg* n : own) {
        if (n == &note || n->m_nX <= note.m_nX) continue;
        anyRight = true;
        if (column < 0) column = n->m_nX;
        if (n->m_nX > column) return nullptr;
        if (n->m_nY == note.m_nY) return n;
    }
    // 4. Any voice, next measure.
    if (anyRight || !next) return nullptr;
    int nextColumn = -1;
    for (CKvMsg* n : playingNotes(*next)) {
        if (nextColumn < 0) nextColumn = n->m_nX;
        if (n->m_nX == nextColumn && n->m_nY == note.m_nY) return n;
        if (n->m_nX > nextColumn) return nullptr;
    }
    return nullptr;
}

}  // namespace

int CKvDoc::BindByTieInTool(CKvMsg* note, int options, int xOff, int y, int curve, int check) {
    if (!note || note->m_nKind != MsgKind::Note || CheckFreeMemory(static_cast<int>(kTieFreeMemoryBytes)) == 0) return 0;
    CKvMsg* partner = tiePartner(*note);
    if (!partner) return 0;
    if (IsReqBackup()) {
        // The partner is found first so that its measure can be backed up as well, and the backup
        // comes before IsEnableBindByTie, which may change keys when check is set. Both notes are
        // then replaced by their live copies, as the old pointers may belong to the backed-up
        // measure.
        ResetBackup();
        CKvMeas* ma = measureOfNote(*note);
        CKvMeas* mb = measureOfNote(*partner);
        if (ma) measObjectBackup(*ma, 1, 0);
        if (mb && mb != ma) measObjectBackup(*mb, 1, 0);
        note = CKvMeas::GetNewPtr2(note);
        partner = CKvMeas::GetNewPtr2(partner);
    }
    if (!IsEnableBindByTie(note, partner, check)) return 0;
    CKvMeas* meas = measureOfNote(*note);
    const int sp = lineSpaceOf(*note);
    if (check && meas && meas == measureOfNote(*partner) && sp > 0) {
        const int d = meas->GetRealPosX(partner) - meas->GetRealPosX(note);
        const int room = (5 * sp) >> 1;
        // Widens a short tie within one measure. At spacing 8 the room is 20: with d 6 and xOff 2
        // the sum is 18, so xOff becomes (6 - 20 + 16) >> 1 = 1 and the sum exactly 20. With d 0
        // it becomes -2, so the offset can turn negative.
        if (d + 2 * (8 - xOff) < room) xOff = (d - room + 16) >> 1;
    }
    // The tool's (options, xOff, y, curve) go in as (height, inset, gap, keepShape), in that order.
    if (!BindNoteByTie(note, partner, options, xOff, y, curve, 1, 0)) return 0;
    m_bChanged = 1;
    return 1;
}
