/*
 * Builds the controls the editing dialogs share, checks what was typed into them and searches
 * their lists. A control's number becomes its object name, which is how it is looked up later. An
 * edit and its arrow buddy are joined by signals both ways, and the buddy's signals are blocked
 * wherever its value has to follow the edit. A DataCheck remembers its first failure, so one
 * object has to serve all the edits of one OK. showBox goes through the installed presenter when
 * there is one and through showMessageText otherwise.
 */
#include "app/editing/dialogs/dialog_support.h"

#include <algorithm>
#include <cstdio>

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_page.h"
#include "platform/core/codepage.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace ui = platform::ui;

// The button gets no parent here, and the group manages it without owning it, so the caller has to
// put it into a layout or under a parent.
QRadioButton* radio(const char* text, int id, QButtonGroup& group, int index) {
    auto* button = new QRadioButton(text);
    setControlId(*button, id);
    group.addButton(button, index);
    return button;
}

CKvBlock* selectedOssia(CKvDoc& doc) { return doc.m_pCurPage ? doc.m_pCurPage->GetSelOssiaBlock() : nullptr; }

void setControlId(QWidget& w, int id) { w.setObjectName(QString::number(id)); }

// A new range can move the buddy's value, and valueChanged would then write that value over the
// typed text. With both at 12, a range of 1..8 moves the buddy to 8 and leaves 12 in the edit.
void SpinEdit::setSpinRange(int low, int high) {
    const QSignalBlocker block(spin);
    spin->setRange(low, high);
}

// The edit takes the value as it is, while the buddy clamps it to its own range. Without the block
// the clamped number would come back into the edit.
void SpinEdit::setValue(int value) {
    edit->setText(QString::number(value));
    const QSignalBlocker block(spin);
    spin->setValue(value);
}

SpinEdit makeSpinEdit(int editId, int spinId, int spinLow, int spinHigh, int value, int maxLength) {
    SpinEdit pair;
    pair.edit = new QLineEdit(QString::number(value));
    setControlId(*pair.edit, editId);
    pair.edit->setMaxLength(maxLength);
    pair.edit->setMaximumWidth(56);
    pair.spin = new QSpinBox;
    setControlId(*pair.spin, spinId);
    pair.spin->setRange(spinLow, spinHigh);
    pair.spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    pair.spin->setFixedWidth(18);  // only the arrows: the edit holds the value
    // Set before the signals are connected, so a start value beyond the arrows' range stays in the
    // edit unchanged.
    pair.spin->setValue(std::clamp(value, spinLow, spinHigh));
    QLineEdit* edit = pair.edit;
    QSpinBox* spin = pair.spin;
    QObject::connect(spin, &QSpinBox::valueChanged, edit, [edit](int v) { edit->setText(QString::number(v)); });
    // The arrows go on from what was typed.
    QObject::connect(edit, &QLineEdit::textEdited, spin, [spin](const QString& text) {
        // textEdited comes from typing and not from setText, so the two connections cannot chase
        // each other. With a range of 1..8, typing 50 sets the buddy to 5 at the first digit and
        // leaves it there at the second; the up arrow then gives 6.
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (ok && v >= spin->minimum() && v <= spin->maximum()) {
            const QSignalBlocker block(spin);
            spin->setValue(v);
        }
    });
    return pair;
}

QHBoxLayout* spinEditRow(const SpinEdit& pair) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(pair.edit);
    row->addWidget(pair.spin);
    row->addStretch();
    return row;
}

std::string integerRangeMessage(int low, int high) {
    char text[96];
    std::snprintf(text, sizeof text, "Please enter an integer between %d and %d.", low, high);
    return text;
}

std::string textLengthMessage(std::size_t maxBytes) {
    char text[96];
    std::snprintf(text, sizeof text, "Please enter no more than %zu characters.", maxBytes);
    return text;
}

// The message comes before the focus change, so that the edit has the focus once the box is
// closed.
void DataCheck::fail(QLineEdit& edit, const std::string& message) {
    ok_ = false;
    ui::showMessageText(message, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    edit.setFocus();
    edit.selectAll();
}

// An empty text, stray letters or a number too large for int fail the conversion and get the
// integer message. With 1..16, a typed 17 gets the range message.
std::optional<int> DataCheck::integer(QLineEdit& edit, int low, int high) {
    if (!ok_) return std::nullopt;
    bool parsed = false;
    const int value = edit.text().trimmed().toInt(&parsed);
    if (!parsed) {
        fail(edit, kIntegerMessage);
        return std::nullopt;
    }
    if (value < low || value > high) {
        fail(edit, integerRangeMessage(low, high));
        return std::nullopt;
    }
    return value;
}

// The length is measured in code page bytes, but the text returned is still UTF-8, so the caller
// converts it when storing.
std::optional<std::string> DataCheck::text(QLineEdit& edit, std::size_t maxBytes) {
    if (!ok_) return std::nullopt;
    std::string utf8 = edit.text().toStdString();
    if (platform::utf8ToCodePage(utf8).size() > maxBytes) {
        fail(edit, textLengthMessage(maxBytes));
        return std::nullopt;
    }
    return utf8;
}

int showBox(std::uint32_t textId, std::uint32_t captionId, std::uint32_t style) {
    const std::string caption = captionId != 0 ? ui::loadString(captionId) : std::string{};
    ui::UiContext& context = ui::uiContext();
    if (context.presenter == nullptr) return ui::showMessageText(ui::loadString(textId), style, caption);
    ui::Message message;
    message.stringId = textId;
    message.text = ui::loadString(textId);
    message.caption = caption.empty() ? context.applicationTitle : caption;
    message.style = style;
    return context.presenter->present(message);
}

// An empty help function leaves the Help button out. It is moved into the connection last, after
// both tests of it.
QDialogButtonBox* addDialogButtons(QDialog& dialog, QBoxLayout& layout, std::function<void()> help) {
    auto buttons = QDialogButtonBox::Ok | QDialogButtonBox::Cancel;
    if (help) buttons |= QDialogButtonBox::Help;
    auto* box = new QDialogButtonBox(buttons);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (help) {
        setControlId(*box->button(QDialogButtonBox::Help), IDHELP);
        QObject::connect(box, &QDialogButtonBox::helpRequested, &dialog, std::move(help));
    }
    layout.addWidget(box);
    return box;
}

namespace {

// Starting at start + 1 lets a caller pass the last hit to find the next one. The range ends at
// count, without wrapping.
template <class TextAt>
int findWithCase(int count, int start, const QString& text, TextAt textAt) {
    for (int i = std::max(start + 1, 0); i < count; ++i)
        if (textAt(i) == text) return i;
    return -1;
}

}  // namespace

int FindStringWithCase(const QListWidget& list, int start, const QString& text) {
    return findWithCase(list.count(), start, text, [&](int i) { return list.item(i)->text(); });
}

int FindStringWithCase(const QComboBox& list, int start, const QString& text) {
    return findWithCase(list.count(), start, text, [&](int i) { return list.itemText(i); });
}

int SelectStringWithCase(QListWidget& list, int start, const QString& text) {
    const int found = FindStringWithCase(list, start, text);
    if (found >= 0) list.setCurrentRow(found);
    return found;
}

// With 4 items and start 2 the order is 3, 0, 1, 2, so the start item itself is tried last.
int SelectStringExact(QListWidget& list, int start, const QString& text) {
    const int count = list.count();
    if (count == 0) return -1;
    const int first = (start < 0 || start >= count) ? 0 : start + 1;
    for (int n = 0; n < count; ++n) {
        const int i = (first + n) % count;
        if (list.item(i)->text().compare(text, Qt::CaseInsensitive) == 0) {
            list.setCurrentRow(i);
            return i;
        }
    }
    return -1;
}

// The point goes through screen coordinates, so control need not be a direct child of parent.
int IsPtInControl(const QWidget* parent, const QWidget& control, CPoint* point) {
    if (parent == nullptr || point == nullptr) return 0;
    const QPoint screen = parent->mapToGlobal(QPoint(point->x, point->y));
    const QRect controlRect(control.mapToGlobal(QPoint(0, 0)), control.size());
    if (!controlRect.contains(screen)) return 0;
    const QPoint local = control.mapFromGlobal(screen);
    point->x = local.x();
    point->y = local.y();
    return 1;
}

}  // namespace partivona
