// Engine tables and internal failures of the recognition engine.
//
// Every table of a page is held in a slot (`EngineTable`) of the recognition context. A slot is either
// empty or holds exactly one allocation; allocating into a filled slot is an internal failure. An internal
// failure (an impossible index, a missing table, a failed allocation) throws `RecognitionFailure`, which
// `RecognizeImage` catches: the page fails, the program keeps running.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace recognition {

class RecognitionFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ends the current page as failed.
[[noreturn]] inline void InternalFailure(const char* what) { throw RecognitionFailure(what); }

// Checks an invariant of the engine; a violation ends the page as failed.
inline void EngineCheck(bool ok, const char* what) {
    if (!ok) InternalFailure(what);
}

// One table slot: an array of trivially copyable records, zeroed when allocated. Owns its storage.
template <typename T>
class EngineTable {
    static_assert(std::is_trivially_copyable_v<T>, "engine tables hold plain records");

public:
    EngineTable() = default;
    EngineTable(EngineTable&&) noexcept = default;
    EngineTable& operator=(EngineTable&&) noexcept = default;

    bool allocated() const { return data_ != nullptr; }
    std::size_t size() const { return count_; }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    T* begin() { return data_.get(); }
    T* end() { return data_.get() + count_; }
    const T* begin() const { return data_.get(); }
    const T* end() const { return data_.get() + count_; }

    // Checked access: an index outside the table is an internal failure.
    T& at(std::size_t i) {
        EngineCheck(i < count_, "engine table index out of range");
        return data_[i];
    }
    const T& at(std::size_t i) const {
        EngineCheck(i < count_, "engine table index out of range");
        return data_[i];
    }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

    // Frees the table; freeing an empty slot is harmless.
    void free() {
        data_.reset();
        count_ = 0;
    }

    // Low-level: zeroed storage for count records, nullptr when the allocation fails. Use AllocEngineTable.
    static std::unique_ptr<T[]> allocateZeroed(std::size_t count) {
        if (count == 0) count = 1;  // a table always has storage, so that "allocated" means "filled slot"
        return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
    }
    void adopt(std::unique_ptr<T[]> data, std::size_t count) {
        data_ = std::move(data);
        count_ = count;
    }

private:
    std::unique_ptr<T[]> data_;
    std::size_t count_ = 0;
};

}  // namespace recognition
