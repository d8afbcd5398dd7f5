#pragma once

#include <array>

#include "engine/model/engine_error.h"
#include "engine/model/kv_ctrl_point.h"

// A container of at most ten control-point pointers, part of the exported interface (the engine's own
// objects keep their points in m_arrCtrlPoint). It does not own the points. Add on a full container and
// an index outside the filled slots throw quorbel::InvalidArgument.
class CCtrlRectArray {
public:
    static constexpr int kCapacity = 10;

    CCtrlRectArray() = default;
    CCtrlRectArray(const CCtrlRectArray&) = default;
    CCtrlRectArray& operator=(const CCtrlRectArray&) = default;
    ~CCtrlRectArray() = default;

    // Appends p and returns the new count (not the index).
    int Add(CKvCtrlPoint* p) {
        if (count_ >= kCapacity) throw quorbel::InvalidArgument("CCtrlRectArray::Add: the container is full");
        slots_[static_cast<std::size_t>(count_)] = p;
        return ++count_;
    }
    CKvCtrlPoint* GetAt(int i) const { return slots_[checked(i)]; }
    CKvCtrlPoint* operator[](int i) const { return GetAt(i); }
    void SetAt(int i, CKvCtrlPoint* p) { slots_[checked(i)] = p; }
    // Slots i + n .. count - 1 move down by n; the points are not freed.
    void RemoveAt(int i, int n = 1) {
        if (n < 0 || i < 0 || n > count_ - i) throw quorbel::InvalidArgument("CCtrlRectArray::RemoveAt: range outside");
        for (int k = i; k + n < count_; ++k)
            slots_[static_cast<std::size_t>(k)] = slots_[static_cast<std::size_t>(k + n)];
        count_ -= n;
    }
    // A size beyond the capacity throws; new slots are null.
    void SetSize(int n) {
        if (n < 0 || n > kCapacity) throw quorbel::InvalidArgument("CCtrlRectArray::SetSize: size outside 0..10");
        for (int k = count_; k < n; ++k) slots_[static_cast<std::size_t>(k)] = nullptr;
        count_ = n;
    }
    void RemoveAll() { SetSize(0); }
    int GetSize() const { return count_; }
    int GetUpperBound() const { return count_ - 1; }
    CKvCtrlPoint** GetData() { return slots_.data(); }

private:
    std::size_t checked(int i) const {
        if (i < 0 || i >= count_) throw quorbel::InvalidArgument("CCtrlRectArray: index outside the filled slots");
        return static_cast<std::size_t>(i);
    }

    std::array<CKvCtrlPoint*, kCapacity> slots_{};
    int count_ = 0;
};
