#pragma once

#include <cstdint>
#include <vector>

class CKvMeas;
class CKvMsg;
class CKvSystem;

// The measure iterator: the list of a measure's symbols in playing order (CKvMeas::ResetGetNextMsg,
// CKvMeas::GetNextMsg). The list (CKvMeas::m_arrIter) holds message ids, resolved on every read.
//
// Options of a walk:
//   chordsWhole  a chord is listed once instead of member by member;
//   sort         the list is sorted (playingOrderLess);
//   crossStaff   notes drawn on a neighbouring staff are listed with that staff's measure;
//   containers   beam groups, chords and symbols of other kinds are listed themselves, and nested
//                notes, rests, chords and beam groups are left where they are (without it they are
//                removed from their container).
namespace quorbel {

struct IterOptions {
    bool chordsWhole = false;
    bool sort = true;
    bool crossStaff = false;
    bool containers = false;
};

// CKvMeas::ResetGetNextMsg(a, b, c, d): builds the list and returns its length. Also records the
// measure's system as the one the comparator resolves ids in.
int resetIteration(CKvMeas& meas, int chordsWhole, int sort, int crossStaff, int containers);
int resetIteration(CKvMeas& meas, const IterOptions& options);
// CKvMeas::GetNextMsg: the symbol of entry index (null when stale), then index + 1; null at the end.
CKvMsg* nextIterated(CKvMeas& meas, short& index);
// CKvMeas::RemainNoteRest: keeps only the notes, rests and chords of the list.
void keepNotesAndRests(CKvMeas& meas);

// The playing order of two listed symbols, resolved in `system`: x, then start time, then marks and
// slides before other kinds, then kind, then (notes and rests) the higher voice first, then the lower
// position (larger y) first. A strict weak order; ids that do not resolve, or whose symbol has no
// position of its own, come last in their original order (the list is sorted stably).
bool playingOrderLess(CKvSystem& system, std::uint32_t a, std::uint32_t b);
void sortPlayingOrder(CKvSystem& system, std::vector<std::uint32_t>& ids);

// The order of notes for the tie and slur commands: later measure first, then smaller x, then larger y.
// Ids that do not resolve come first.
void sortTieOrder(CKvSystem& system, std::vector<std::uint32_t>& ids);

}  // namespace quorbel
