// What the editing dialogs share: controls found by their ids, an edit with an up-down buddy, the dialog
// data check with the framework's messages, boxes by string id, the OK/Cancel/Help row, and the list
// searches of the dialog helpers.
//
// A control's id is its object name in decimal, so that tests and callers find it as the dialog
// template names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QString>
#include <QWidget>

#include "platform/core/rect.h"

class CKvBlock;
class CKvDoc;
class QBoxLayout;
class QButtonGroup;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

namespace partivona {

inline constexpr int IDHELP = 9;  // the Help button's id

// Names w by its control id.
void setControlId(QWidget& w, int id);

// A radio button with the control id, in group under index.
QRadioButton* radio(const char* text, int id, QButtonGroup& group, int index);

// The selected ossia block of the current page; null without one.
CKvBlock* selectedOssia(CKvDoc& doc);

// The largest count a two-digit count box takes.
inline constexpr int kCountCeiling = 99;
// The child of dialog with the control id; null when there is none or it is not a T.
template <class T>
T* controlById(const QWidget& dialog, int id) {
    return dialog.findChild<T*>(QString::number(id));
}

// An edit with an up-down buddy. The edit's range (checked on OK) and the buddy's range (what the arrows
// reach) are separate, as the templates give them; the edit takes at most maxLength characters.
struct SpinEdit {
    QLineEdit* edit = nullptr;
    QSpinBox* spin = nullptr;

    // The buddy's range; the edit keeps its text.
    void setSpinRange(int low, int high);
    void setValue(int value);
};
SpinEdit makeSpinEdit(int editId, int spinId, int spinLow, int spinHigh, int value, int maxLength);
// The edit and its arrows side by side.
QHBoxLayout* spinEditRow(const SpinEdit& pair);

// The framework's data check of a dialog, in control order: the first failure shows its message, puts the
// focus on the offending edit (its text selected) and fails every later check, so that OK returns with
// the dialog left open.
class DataCheck {
public:
    // An integer in [low, high]; nullopt after "Please enter an integer." or the range message.
    std::optional<int> integer(QLineEdit& edit, int low, int high);
    // A text of at most maxBytes in the system code page (as it is stored); nullopt after the length
    // message. Texts are counted, never cut.
    std::optional<std::string> text(QLineEdit& edit, std::size_t maxBytes);
    bool ok() const { return ok_; }

private:
    void fail(QLineEdit& edit, const std::string& message);
    bool ok_ = true;
};

// The framework's messages.
std::string integerRangeMessage(int low, int high);
std::string textLengthMessage(std::size_t maxBytes);
inline constexpr const char* kIntegerMessage = "Please enter an integer.";

// A box with the text of textId, the caption of captionId (0: the program's title) and style (buttons and
// icon); the button chosen.
int showBox(std::uint32_t textId, std::uint32_t captionId, std::uint32_t style);

// OK, Cancel and (when help is given) Help below a dialog's controls; Help has the id IDHELP.
QDialogButtonBox* addDialogButtons(QDialog& dialog, QBoxLayout& layout, std::function<void()> help = {});

// List searches. Start is the item after which the search begins.
// Case-sensitive exact search from start + 1 (0 when start is negative) to the end; the index or -1.
int FindStringWithCase(const QListWidget& list, int start, const QString& text);
int FindStringWithCase(const QComboBox& list, int start, const QString& text);
// FindStringWithCase, then selects the found item; the index or -1 (the selection kept).
int SelectStringWithCase(QListWidget& list, int start, const QString& text);
// Case-blind exact search after start, wrapping back to it (every item when start is -1 or beyond the
// list), then selects the found item; the index or -1.
int SelectStringExact(QListWidget& list, int start, const QString& text);
// With point in parent's client coordinates: 1 and the point in control's client coordinates when it lies
// inside control's screen rectangle; 0 otherwise or without a parent (point unchanged).
int IsPtInControl(const QWidget* parent, const QWidget& control, CPoint* point);

}  // namespace partivona
