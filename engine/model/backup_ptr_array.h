#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "engine/model/kv_multi_backup.h"

class CKvDoc;

// The undo-aware pointer array: the elements, a snapshot link, the owning document and the owner's member
// that holds the pointer to this array (the undo feedback swaps the whole list by storing the other copy
// there). It never owns its elements: the object that owns the array says who owns them.
// Its snapshot and feedback operations come with the undo history.
template <typename T>
class CBackupPtrArray : public CKvMultiBackup {
public:
    CBackupPtrArray() = default;
    CBackupPtrArray(const CBackupPtrArray&) = default;
    CBackupPtrArray& operator=(const CBackupPtrArray&) = default;

    int GetSize() const { return static_cast<int>(items_.size()); }
    int GetUpperBound() const { return GetSize() - 1; }
    // Null for an index outside the array.
    T* GetAt(int i) const { return i >= 0 && i < GetSize() ? items_[static_cast<std::size_t>(i)] : nullptr; }
    T* operator[](int i) const { return GetAt(i); }
    void SetAt(int i, T* p) { items_.at(static_cast<std::size_t>(i)) = p; }
    int Add(T* p) { items_.push_back(p); return GetUpperBound(); }
    // Inserts at i; an index beyond the end appends.
    void InsertAt(int i, T* p) {
        if (i < 0) i = 0;
        if (i > GetSize()) i = GetSize();
        items_.insert(items_.begin() + i, p);
    }
    // Removes n elements from i (clipped to the array); the elements are not deleted.
    void RemoveAt(int i, int n = 1) {
        if (i < 0 || n <= 0 || i >= GetSize()) return;
        const int end = i + n > GetSize() ? GetSize() : i + n;
        items_.erase(items_.begin() + i, items_.begin() + end);
    }
    void RemoveAll() { items_.clear(); }
    std::vector<T*>& items() { return items_; }
    const std::vector<T*>& items() const { return items_; }

    CKvDoc* m_pDoc = nullptr;
    CBackupPtrArray** m_ppOwner = nullptr;

    // A new array with the same elements, document and owner slot, linked both ways to this one;
    // recorded as kind 10 when bRecord (the copy then sits in the owner slot). Null when recording is off
    // or the copy cannot be made.
    CBackupPtrArray* ObjectBackup(int bRecord) {
        m_pCurBackup = this;
        if (!quorbel::docIsReqBackup(m_pDoc)) return nullptr;
        CBackupPtrArray* copy = new (std::nothrow) CBackupPtrArray(*this);
        if (!copy) return nullptr;
        copy->m_pCurBackup = this;
        m_pCurBackup = copy;
        if (bRecord) quorbel::docAddBackup(m_pDoc, 10, this);
        return copy;
    }
    bool ownerHolds() const override { return m_ppOwner && *m_ppOwner == this; }
    // Writes the other copy's address into the owner slot.
    void ObjectFeedback() override {
        auto* other = static_cast<CBackupPtrArray*>(m_pCurBackup);
        if (!other || other == this || !m_ppOwner) return;
        *m_ppOwner = other;
        SetCurrentFlag2BackupObj();
        other->m_pCurBackup = other;
    }

private:
    std::vector<T*> items_;
};
