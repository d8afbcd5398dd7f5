// Shared pieces of the dialog tests: the message and help recorders, the layout checks of a shown dialog,
// and the pictures for a person to look at (PARTIVONA_LOOK_DIR=folder keeps them there).
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include "app/shell/help_opener.h"
#include "platform/ui/message_box.h"

namespace partivona::testing_dialogs {

namespace layout_detail {

// How a control is named in a failure: its object name, else its class, and its text.
inline std::string describe(const QWidget& w) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&w))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(&w))
        text = button->text();
    else if (const auto* box = qobject_cast<const QGroupBox*>(&w))
        text = box->title();
    const QString id = w.objectName().isEmpty() ? QString(w.metaObject()->className()) : w.objectName();
    return (text.isEmpty() ? id : id + " \"" + text + "\"").toStdString();
}

// The width a text takes on one line (or its longest line), the mnemonic marks taken out.
inline int textWidth(const QFontMetrics& metrics, const QString& text) {
    return metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextShowMnemonic, text).width();
}

// Whether a text is cut: a label's text wider or taller than the label's room (a wrapping label: more
// lines than its height holds), a button's text wider than the button's text area, a group box's title
// wider than the box.
inline void expectTextFits(const QWidget& w, const char* name) {
    const QFontMetrics metrics(w.font());
    if (const auto* label = qobject_cast<const QLabel*>(&w)) {
        if (label->text().isEmpty()) return;
        const QRect room =
            label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << name << ": the wrapped text of " << describe(w) << " is cut at the bottom";
            return;
        }
        QSize needed;
        if (label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
            QTextDocument document;
            document.setDefaultFont(label->font());
            document.setDocumentMargin(0);
            document.setHtml(label->text());
            needed = document.size().toSize();
        } else {
            needed = metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextShowMnemonic, label->text()).size();
        }
        EXPECT_LE(needed.width(), room.width()) << name << ": the text of " << describe(w) << " is cut";
        EXPECT_LE(needed.height(), room.height()) << name << ": the text of " << describe(w) << " is cut";
        return;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&w)) {
        if (button->text().isEmpty() || qobject_cast<const QToolButton*>(button)) return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QStyle::SubElement area = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QCheckBox*>(button)) area = QStyle::SE_CheckBoxContents;
        if (qobject_cast<const QRadioButton*>(button)) area = QStyle::SE_RadioButtonContents;
        int room = button->style()->subElementRect(area, &option, button).width();
        if (area == QStyle::SE_PushButtonContents && !button->icon().isNull()) room -= button->iconSize().width() + 4;
        EXPECT_LE(textWidth(metrics, button->text()), room) << name << ": the text of " << describe(w) << " is cut";
        return;
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(&w)) {
        if (box->title().isEmpty()) return;
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        if (box->isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        EXPECT_LE(title.left() + textWidth(metrics, box->title()), box->width())
            << name << ": the title of " << describe(w) << " is cut";
    }
}

// Controls whose children are their own parts (scroll bars, editors, tabs) are checked as a whole.
inline bool isComposite(const QWidget& w) {
    return qobject_cast<const QAbstractScrollArea*>(&w) || qobject_cast<const QComboBox*>(&w) ||
           qobject_cast<const QAbstractSpinBox*>(&w) || qobject_cast<const QAbstractSlider*>(&w) ||
           qobject_cast<const QTabBar*>(&w) || qobject_cast<const QLineEdit*>(&w) ||
           qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QTabWidget*>(&w);
}

// The visible widgets that w lays out (a tab widget: its current page).
inline std::vector<QWidget*> shownChildren(QWidget& w) {
    std::vector<QWidget*> shown;
    if (auto* tabs = qobject_cast<QTabWidget*>(&w)) {
        if (tabs->currentWidget()) shown.push_back(tabs->currentWidget());
        return shown;
    }
    for (QWidget* child : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !child->isWindow()) shown.push_back(child);
    return shown;
}

inline void expectLaidOut(QWidget& dialog, QWidget& parent, const char* name) {
    const std::vector<QWidget*> children = shownChildren(parent);
    for (std::size_t i = 0; i < children.size(); ++i) {
        QWidget& child = *children[i];
        const QRect inDialog(child.mapTo(&dialog, QPoint(0, 0)), child.size());
        EXPECT_TRUE(dialog.rect().contains(inDialog))
            << name << ": " << describe(child) << " reaches outside the dialog";
        if (!qobject_cast<QTabWidget*>(&parent)) {
            for (std::size_t j = i + 1; j < children.size(); ++j) {
                EXPECT_FALSE(child.geometry().intersects(children[j]->geometry()))
                    << name << ": " << describe(child) << " overlaps " << describe(*children[j]);
            }
        }
        expectTextFits(child, name);
        if (qobject_cast<QTabWidget*>(&child) || !isComposite(child)) expectLaidOut(dialog, child, name);
    }
}

}  // namespace layout_detail

// What a person sees of a shown dialog: every visible control lies inside the dialog, no two controls
// side by side overlap, and no label, button or group title is cut.
inline void expectTidyLayout(QWidget& dialog, const char* name) {
    layout_detail::expectLaidOut(dialog, dialog, name);
}

inline void look(QWidget& dialog, const char* name) {
    dialog.show();
    QApplication::processEvents();
    expectTidyLayout(dialog, name);
    const QImage picture = dialog.grab().toImage();
    EXPECT_FALSE(picture.isNull());
    if (const char* dir = std::getenv("PARTIVONA_LOOK_DIR")) picture.save(QString(dir) + "/" + name + ".png");
}

// A mouse event of the given type at a point of the widget (its own pixels), sent straight to it.
inline void sendMouse(QWidget& w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(local), w.mapToGlobal(QPointF(local)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

class DialogTest : public ::testing::Test {
public:
    void SetUp() override { platform::ui::uiContext().presenter = &presenter; }
    void TearDown() override { platform::ui::uiContext().reset(); }

    // The texts of the boxes shown so far.
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : presenter.shown) texts.push_back(m.text);
        return texts;
    }

    platform::ui::RecordingMessagePresenter presenter;
    RecordingHelpOpener help;
};

}  // namespace partivona::testing_dialogs
