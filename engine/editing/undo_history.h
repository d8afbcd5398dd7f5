// Records of the undo history of the engine document (CKvDoc, kv_doc.h) and the engine-wide switch
// that turns recording off while a MIDI file is read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Record kinds of BACKUP_ITEM::nKind.
namespace BackupKind {
inline constexpr short Measure = 2;
inline constexpr short Staff = 3;
inline constexpr short Block = 6;
inline constexpr short Page = 7;
inline constexpr short FileInfo = 9;  // page geometry with the document-level settings
inline constexpr short PtrArray = 10;
inline constexpr short Document = 11;
inline constexpr short AddedOrRemoved = 256;  // added to a kind: the step added or removed that object
inline constexpr short MeasureAddRemove = Measure + AddedOrRemoved;
inline constexpr short StaffAddRemove = Staff + AddedOrRemoved;
inline constexpr short BlockAddRemove = Block + AddedOrRemoved;
inline constexpr short PageAddRemove = Page + AddedOrRemoved;
}  // namespace BackupKind

// One record of an undo step. For a snapshot (kinds 2 to 10) pBefore is the object as it was before the
// step and pAfter its copy that is live after it; for kind 11 both are the document; for kind + 256
// pBefore is the removed object or pAfter the added one. The four cursor words are the caret an undo or
// redo jumps to; each replay exchanges them with the document's.
struct BACKUP_ITEM {
    std::int16_t nKind = 0;
    void* pBefore = nullptr;
    void* pAfter = nullptr;
    std::uint32_t dwReserved = 0;
    std::uint16_t nPage = 0;
    std::uint16_t nBlock = 0;
    std::uint16_t nStaff = 0;
    std::uint16_t nMeas = 0;
};

// A tie or slur re-pointed while notes were copied for a snapshot: side 0 when the handle of the end
// note outside the copy was moved to the copied tie, side 1 when a tie owned outside the copy got the
// copied note as its end. pMeas is the object whose snapshot made the record (a measure, or a staff);
// its replay applies the record.
struct SLUR_ITEM {
    std::uint32_t nSide = 0;
    std::uint32_t nStartBefore = 0;
    std::uint32_t nEndBefore = 0;
    std::uint32_t nStartAfter = 0;
    std::uint32_t nEndAfter = 0;
    std::uint32_t nHandleBefore = 0;
    std::uint32_t nHandleAfter = 0;
    void* pMeas = nullptr;
};

// One closed undo step: its records in the order they were made, its slur-link records, and the ids of the
// symbols taken out of the tree while it was open (freed when the step leaves the history).
struct UndoStep {
    std::vector<std::unique_ptr<BACKUP_ITEM>> items;
    std::vector<std::unique_ptr<SLUR_ITEM>> slurs;
    std::vector<std::uint32_t> deleted;
};

namespace quorbel {
inline constexpr int kMaxUndoSteps = 1000;
}  // namespace quorbel

// The engine-wide MIDI-file-read switch: while it is set no document records snapshots and no feedback
// swaps anything.
int GetMidiFileRead();
void SetMidiFileRead(int bRead);
