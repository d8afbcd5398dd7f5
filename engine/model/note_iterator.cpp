/*
 * Collects the ids of a measure's symbols into its list and sorts them into playing or tie order.
 * resetIteration empties the list and runs a Walker over the children, which appends ids,
 * refreshes the beam and chord flags and, without the containers option, also takes nested symbols
 * out of the tree. It then borrows ids from lists of the measures on the adjoining staves, and
 * sorts last. nextIterated and keepNotesAndRests work on whatever list the latest reset left, so a
 * second reset on the same measure replaces a reading in progress.
 */
#include "engine/model/note_iterator.h"

#include <algorithm>
#include <unordered_set>
#include <array>
#include <optional>

#include "engine/model/engine_context.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace quorbel {
namespace {

// Kinds listed by the walk without the containers option.
constexpr std::array<std::uint8_t, 28> kListedKinds = {1,  3,  5,  6,  8,  12, 13, 16, 17, 19, 21, 22, 23, 27,
                                                       31, 33, 35, 45, 48, 53, 55, 56, 57, 58, 66, 67, 69, 82};
constexpr std::uint16_t kCrossStaffFlags = MsgFlag::CrossUp | MsgFlag::CrossDown;

bool isListedKind(std::uint8_t kind) {
    return std::find(kListedKinds.begin(), kListedKinds.end(), kind) != kListedKinds.end();
}

bool isMarkOrSlide(std::uint8_t kind) {
    return kind == MsgKind::Mark || (kind >= MsgKind::Slide1 && kind <= MsgKind::Slide4);
}

bool isNestedTimed(std::uint8_t kind) {
    return kind == MsgKind::Note || kind == MsgKind::Rest || kind == MsgKind::Chord || kind == MsgKind::Beam;
}

class Walker {
public:
    Walker(std::vector<std::uint32_t>& out, const IterOptions& options) : out_(out), options_(options) {}

    // The per-symbol step (CKvMsg::ResetGetNextMsg).
    void visit(CKvMsg& msg) {
        // A symbol has one place in the tree; a damaged file can make a container hold itself or
        // share a child, which must not make the walk endless.
        if (!visited_.insert(msg.m_dwMsgID).second) return;
        const std::uint8_t kind = msg.m_nKind;
        if (kind == MsgKind::Beam) {
            if (options_.containers) out_.push_back(msg.m_dwMsgID);
            forEachChild(msg, [&](CKvMsg& member, short index) {
                member.m_wFlags |= MsgFlag::InBeam;
                // With containers on, a group nested in this one stays in place but is neither
                // listed nor descended into; with it off, the nested group is removed.
                if (member.m_nKind == MsgKind::Beam) {
                    if (!options_.containers) return removeChild(msg, index);
                    return true;
                }
                visit(member);
                return true;
            });
            return;
        }
        if (kind == MsgKind::Chord) {
            // Returns before the members are looked at, so in this mode their flags stay as they
            // were and nothing nested in the chord is removed.
            if (options_.chordsWhole) {
                out_.push_back(msg.m_dwMsgID);
                return;
            }
            if (options_.containers) out_.push_back(msg.m_dwMsgID);
            forEachChild(msg, [&](CKvMsg& member, short index) {
                if (member.m_nKind == MsgKind::Chord || member.m_nKind == MsgKind::Beam) {
                    if (!options_.containers) return removeChild(msg, index);
                }
                visit(member);
                // Set after the visit because visit clears InChord on a note; the other way round
                // the flag would be lost.
                member.m_wFlags |= MsgFlag::InChord;
                return true;
            });
            return;
        }
        if (isListedKind(kind)) {
            bool listed = true;
            if (kind == MsgKind::Note) {
                // A note directly in the measure or in a beam group ends up without the flag; for
                // a chord member the chord branch sets it again.
                msg.m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::InChord);
                if (options_.crossStaff && (msg.m_wFlags & kCrossStaffFlags)) listed = false;
            }
            if (listed) out_.push_back(msg.m_dwMsgID);
            forEachChild(msg, [&](CKvMsg& child, short index) {
                if (!options_.containers && isNestedTimed(child.m_nKind)) return removeChild(msg, index);
                visit(child);
                return true;
            });
            return;
        }
        if (options_.containers) {
            out_.push_back(msg.m_dwMsgID);
            forEachChild(msg, [&](CKvMsg& child, short) {
                visit(child);
                return true;
            });
        }
    }

    // Calls fn(child, index) for each child; fn returns false when it removed the child at index.
    template <typename Fn>
    static void forEachChild(CKvObject& parent, Fn fn) {
        // The count is read anew each round because fn may shorten the list. After a removal the
        // same index is tried again: taking B out of A, B, C leaves C at index 1. A null child is
        // retried too, so the loop counts on GetMsg dropping an entry for which it answers null.
        for (short i = 0; i < parent.GetMsgNum(); ++i) {
            CKvMsg* child = parent.GetMsg(i);
            if (!child) {
                --i;
                continue;
            }
            if (!fn(*child, i)) --i;
        }
    }

    static bool removeChild(CKvObject& parent, short index) {
        parent.RemoveMsgAt(index);
        return false;
    }

private:
    std::unordered_set<std::uint32_t> visited_;
    std::vector<std::uint32_t>& out_;
    const IterOptions& options_;
};

// Appends the ids of a neighbour's list that still resolve; stale ids leave that list.
void takeNeighbourList(CKvSystem& system, std::vector<std::uint32_t>& list, std::vector<std::uint32_t>& out) {
    // One pass does both jobs: the predicate copies a live id to out and reports a dead one for
    // erasure. out must be a different vector, because it grows while list is being scanned.
    std::erase_if(list, [&](std::uint32_t id) {
        if (!system.GetMsgFromMap(id)) return true;
        out.push_back(id);
        return false;
    });
}

struct OrderKey {
    std::int16_t x = 0;
    std::int16_t start = 0;
    int rank = 0;            // 0 marks and slides, 1 the others
    std::uint8_t kind = 0;
    int voiceOrder = 0;      // notes and rests: higher voice first
    std::int16_t y = 0;      // larger y first
};

// x and y come from the carrying symbol, the other fields from the symbol itself. Notes of one
// chord therefore share x and y, and with equal start and voice they tie, so the stable sort
// leaves them in list order. An id that does not resolve, or a symbol without a parent, gets no
// key.
std::optional<OrderKey> orderKey(CKvSystem& system, std::uint32_t id) {
    CKvMsg* msg = system.GetMsgFromMap(id);
    if (!msg || !msg->m_pParent) return std::nullopt;
    // A symbol sorts at the place of the symbol that carries it: a chord member at its chord, a mark at
    // its note; a symbol directly in a measure at its own.
    const CKvMsg* place = msg;
    for (int depth = 0; depth < 4 && place->m_pParent && place->m_pParent->m_nObjType == ObjType::Symbol; ++depth) {
        const auto* parent = dynamic_cast<const CKvMsg*>(place->m_pParent);
        if (!parent) break;
        place = parent;
    }
    OrderKey key;
    key.x = place->m_nX;
    key.y = place->m_nY;
    key.start = msg->m_wStartTime;
    key.kind = msg->m_nKind;
    key.rank = isMarkOrSlide(msg->m_nKind) ? 0 : 1;
    // Negated so that ascending order puts the higher voice first: voices 1 and 2 give -1 and -2,
    // and -2 sorts ahead. Kind is compared earlier, so this decides between two notes or two
    // rests.
    if (msg->m_nKind == MsgKind::Note || msg->m_nKind == MsgKind::Rest) key.voiceOrder = -msg->m_nVoice;
    return key;
}

bool keyLess(const OrderKey& a, const OrderKey& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.start != b.start) return a.start < b.start;
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.voiceOrder != b.voiceOrder) return a.voiceOrder < b.voiceOrder;
    return a.y > b.y;
}

// Finds the measure at the same index in the staff step places away (-1 above, +1 below). The
// answer is null for an ossia staff, when either staff is missing, or when the other staff has
// fewer measures.
CKvMeas* neighbour(const CKvMeas& meas, int step) {
    CKvStaff* staff = meas.staff();
    CKvSystem* system = meas.m_pSystem;
    if (!staff || !system || staff->m_nObjType == ObjType::OssiaStaff) return nullptr;
    const short staffIndex = meas.GetStaffIndex();
    if (staffIndex < 0) return nullptr;
    CKvStaff* other = system->GetStaff(static_cast<short>(staffIndex + step));
    if (!other) return nullptr;
    // Scanned without GetMeas's checks: every note of a long score looks its neighbours up.
    const auto& list = staff->measures();
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.get() == &meas; });
    if (it == list.end()) return nullptr;
    const long i = static_cast<long>(it - list.begin());
    return i < other->GetMeasNum() ? other->GetMeas(i) : nullptr;
}

}  // namespace
}  // namespace quorbel

CKvMeas* CKvMeas::GetUpMeas() const { return quorbel::neighbour(*this, -1); }
CKvMeas* CKvMeas::GetDownMeas() const { return quorbel::neighbour(*this, +1); }

namespace quorbel {

bool playingOrderLess(CKvSystem& system, std::uint32_t a, std::uint32_t b) {
    const auto ka = orderKey(system, a);
    const auto kb = orderKey(system, b);
    // An id with a key precedes one without, and two without compare as equal. sortPlayingOrder
    // applies the same rule to its stored keys, so the two must change together.
    if (!ka || !kb) return ka.has_value() && !kb.has_value();
    return keyLess(*ka, *kb);
}

void sortPlayingOrder(CKvSystem& system, std::vector<std::uint32_t>& ids) {
    // Keys are computed once; the sort itself is stable so that equal symbols keep the list order.
    std::vector<std::pair<std::optional<OrderKey>, std::uint32_t>> keyed;
    keyed.reserve(ids.size());
    for (std::uint32_t id : ids) keyed.emplace_back(orderKey(system, id), id);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (!a.first || !b.first) return a.first.has_value() && !b.first.has_value();
        return keyLess(*a.first, *b.first);
    });
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = keyed[i].second;
}

void sortTieOrder(CKvSystem& system, std::vector<std::uint32_t>& ids) {
    struct TieKey {
        bool resolved = false;
        int meas = 0;
        std::int16_t x = 0;
        std::int16_t y = 0;
    };
    std::vector<std::pair<TieKey, std::uint32_t>> keyed;
    keyed.reserve(ids.size());
    CKvStaff* staff = nullptr;  // measures are looked up in the staff of the first resolved symbol
    for (std::uint32_t id : ids) {
        TieKey key;
        if (CKvMsg* msg = system.GetMsgFromMap(id)) {
            key.resolved = true;
            key.x = msg->m_nX;
            key.y = msg->m_nY;
            auto* meas = dynamic_cast<CKvMeas*>(msg->m_pParent);
            if (meas && !staff) staff = meas->staff();
            // -1 stays when the parent is not a measure, as for a chord member, or when the
            // measure is not in that staff. Higher indexes sort first, so such a symbol follows
            // those whose measure was found.
            key.meas = -1;
            if (meas && staff) {
                for (LONG i = 0; i < staff->GetMeasNum(); ++i)
                    if (staff->GetMeas(i) == meas) key.meas = static_cast<std::int16_t>(i);
            }
        }
        keyed.emplace_back(key, id);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& pa, const auto& pb) {
        const TieKey& a = pa.first;
        const TieKey& b = pb.first;
        if (a.resolved != b.resolved) return !a.resolved;
        if (!a.resolved) return false;
        if (a.meas != b.meas) return a.meas > b.meas;
        if (a.x != b.x) return a.x < b.x;
        return a.y > b.y;
    });
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = keyed[i].second;
}

int resetIteration(CKvMeas& meas, int chordsWhole, int sort, int crossStaff, int containers) {
    // The fields are filled by position, so this order must follow the declaration of IterOptions.
    return resetIteration(meas, IterOptions{chordsWhole != 0, sort != 0, crossStaff != 0, containers != 0});
}

int resetIteration(CKvMeas& meas, const IterOptions& options) {
    std::vector<std::uint32_t>& list = meas.m_arrIter;
    list.clear();
    engineContext().sortSystem = meas.m_pSystem;
    Walker walker(list, options);
    Walker::forEachChild(meas, [&](CKvMsg& msg, short index) {
        if (msg.m_nKind == MsgKind::Beam && !options.containers && msg.GetMsgNum() == 0)
            return Walker::removeChild(meas, index);
        // Cleared before the visit: a symbol directly under the measure is in no beam group, while
        // the members of a group get the flag set by visit.
        if (msg.m_nKind == MsgKind::Note || msg.m_nKind == MsgKind::Chord)
            msg.m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::InBeam);
        walker.visit(msg);
        return true;
    });
    // Runs before the sort so that borrowed ids are ordered together with the measure's own; with
    // sort off they stay at the end, those from above before those from below.
    if (options.crossStaff && meas.m_pSystem) {
        if (CKvMeas* above = meas.GetUpMeas()) takeNeighbourList(*meas.m_pSystem, above->m_arrDownList, list);
        if (CKvMeas* below = meas.GetDownMeas()) takeNeighbourList(*meas.m_pSystem, below->m_arrUpList, list);
    }
    if (options.sort && meas.m_pSystem) sortPlayingOrder(*meas.m_pSystem, list);
    return static_cast<int>(list.size());
}

// Null has two meanings: at the end index stays put, while for an id that no longer resolves it
// has already moved on. A loop that stops at the first null also stops at a stale id.
CKvMsg* nextIterated(CKvMeas& meas, short& index) {
    if (index < 0 || static_cast<std::size_t>(index) >= meas.m_arrIter.size() || !meas.m_pSystem) return nullptr;
    const std::uint32_t id = meas.m_arrIter[static_cast<std::size_t>(index)];
    ++index;
    return meas.m_pSystem->GetMsgFromMap(id);
}

// Erasing moves later entries forward, so an index used with nextIterated before this call may
// name a different entry afterwards.
void keepNotesAndRests(CKvMeas& meas) {
    if (!meas.m_pSystem) return;
    std::erase_if(meas.m_arrIter, [&](std::uint32_t id) {
        const CKvMsg* msg = meas.m_pSystem->GetMsgFromMap(id);
        return !msg || !msg->isNoteRestChord();
    });
}

}  // namespace quorbel
