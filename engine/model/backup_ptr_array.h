#pragma once

#include <cstddef>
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

private:
    std::vector<T*> items_;
};
