// The list and combo boxes that the chord tables fill and read (root, bass and suffix lists). The engine
// knows them only through this interface; the chord picker of the program adapts its Qt widgets to it.
// Item texts are code-page bytes, as the tables hold them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quorbel {

class ChordListBox {
public:
    virtual ~ChordListBox() = default;

    // Removes every item and the selection.
    virtual void reset() = 0;
    // Appends an item; returns its index.
    virtual int add(const std::string& text) = 0;
    virtual int count() const = 0;
    // The text of item index; empty outside the list.
    virtual std::string itemText(int index) const = 0;
    // The selected index, or -1.
    virtual int selection() const = 0;
    // Selects index (-1 clears the selection); returns the new selection, -1 for an index outside the list.
    virtual int select(int index) = 0;
};

// A list box held in memory (tests, and callers without a window).
class MemoryListBox : public ChordListBox {
public:
    void reset() override {
        items_.clear();
        selection_ = -1;
    }
    int add(const std::string& text) override {
        items_.push_back(text);
        return static_cast<int>(items_.size()) - 1;
    }
    int count() const override { return static_cast<int>(items_.size()); }
    std::string itemText(int index) const override {
        return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : std::string{};
    }
    int selection() const override { return selection_; }
    int select(int index) override {
        selection_ = index >= 0 && index < count() ? index : -1;
        return selection_;
    }

    const std::vector<std::string>& items() const { return items_; }

private:
    std::vector<std::string> items_;
    int selection_ = -1;
};

}  // namespace quorbel
