/*
 * Tests the helpers the editing dialogs are built from: paired edit and spin controls, lookup by
 * control id, the check run on OK, message boxes, list searches, point conversion and the layout
 * check. A small dialog with three fields serves the first tests, which fill it and call accept()
 * directly. The fixture's presenter records the boxes and gives their answers, so a test queues an
 * answer before the call and reads what was shown after it.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include "app/editing/dialogs/dialog_support.h"
#include "app/editing/tests/dialog_look.h"

namespace partivona {
namespace {

using testing_dialogs::DialogTest;

// A dialog with two integer edits and a text edit, checked in that order.
class TwoEdits : public QDialog {
public:
    // The ids run in pairs, 100 and 101 for the first edit and its spin box, 102 and 103 for the
    // second, and 104 for the text. The spin boxes stop at 99 while accept() allows 100, so the
    // two limits can be told apart.
    TwoEdits() {
        auto* layout = new QVBoxLayout(this);
        first = makeSpinEdit(100, 101, 0, 99, 5, 3);
        second = makeSpinEdit(102, 103, 0, 99, 7, 3);
        text = new QLineEdit;
        setControlId(*text, 104);
        layout->addLayout(spinEditRow(first));
        layout->addLayout(spinEditRow(second));
        layout->addWidget(text);
        addDialogButtons(*this, *layout, [this] { ++helpCalls; });
    }
    // All three fields are checked before the result is looked at, and the check shows one box
    // however many of them fail. The two numbers are dereferenced only after ok(), and leaving
    // before QDialog::accept() keeps the dialog open with its values untouched.
    void accept() override {
        DataCheck check;
        const auto a = check.integer(*first.edit, 0, 100);
        const auto b = check.integer(*second.edit, 0, 100);
        const auto t = check.text(*text, 4);
        if (!check.ok()) return;
        values = {*a, *b};
        QDialog::accept();
    }
    SpinEdit first, second;
    QLineEdit* text;
    std::pair<int, int> values{-1, -1};
    int helpCalls = 0;
};

using DialogSupport = DialogTest;

TEST_F(DialogSupport, ControlsAreFoundByTheirIds) {
    TwoEdits dialog;
    EXPECT_EQ(controlById<QLineEdit>(dialog, 100), dialog.first.edit);
    EXPECT_EQ(controlById<QSpinBox>(dialog, 103), dialog.second.spin);
    EXPECT_EQ(controlById<QSpinBox>(dialog, 100), nullptr);  // not a spin box
    EXPECT_EQ(controlById<QLineEdit>(dialog, 999), nullptr);
    auto* helpButton = controlById<QPushButton>(dialog, IDHELP);
    ASSERT_NE(helpButton, nullptr);
    helpButton->click();
    EXPECT_EQ(dialog.helpCalls, 1);
}

TEST_F(DialogSupport, TheBuddyHasItsOwnRangeAndTheEditItsMaxLength) {
    TwoEdits dialog;
    dialog.show();
    // The arrows stop at 99 while the edit accepts 100 on OK.
    dialog.first.setValue(99);
    dialog.first.spin->stepUp();
    EXPECT_EQ(dialog.first.edit->text(), "99");
    dialog.first.edit->setText("100");
    dialog.accept();
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_EQ(dialog.values.first, 100);
    // Typing is cut at the maximum length; the arrows go on from what was typed.
    dialog.first.edit->clear();
    QTest::keyClicks(dialog.first.edit, "12345");
    EXPECT_EQ(dialog.first.edit->text(), "123");
    dialog.second.edit->clear();
    QTest::keyClicks(dialog.second.edit, "40");
    dialog.second.spin->stepDown();
    EXPECT_EQ(dialog.second.edit->text(), "39");
}

TEST_F(DialogSupport, TheFirstFailingControlInOrderGetsTheMessageAndTheFocus) {
    struct Case {
        const char* first;
        const char* second;
        const char* text;
        std::string message;
        int focusId;
    };
    // In the first row the second field is out of range too, and in the second row the text is too
    // long too, so a check that reported the last fault would show another message. A focusId of
    // -1 marks the row that must be accepted.
    const Case cases[] = {
        {"x", "200", "", kIntegerMessage, 100},
        {"5", "200", "abcdef", integerRangeMessage(0, 100), 102},
        {"5", "6", "abcde", textLengthMessage(4), 104},
        {"5", "6", "日本", textLengthMessage(4), -1},  // 4 code-page bytes: passes
    };
    for (const Case& c : cases) {
        TwoEdits dialog;
        dialog.show();
        // QApplication::focusWidget() reports a widget only while its window is active, so the
        // dialog is activated before the focus is compared.
        QApplication::setActiveWindow(&dialog);
        // The presenter outlives the dialogs of the loop, so the boxes of the row before are
        // dropped here; otherwise the count of one would fail from the second row on.
        presenter.shown.clear();
        dialog.first.edit->setText(c.first);
        dialog.second.edit->setText(c.second);
        dialog.text->setText(QString::fromUtf8(c.text));
        dialog.accept();
        if (c.focusId < 0) {
            EXPECT_TRUE(presenter.shown.empty()) << c.text;
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            continue;
        }
        ASSERT_EQ(presenter.shown.size(), 1u) << c.first << c.second << c.text;  // one box, not one per field
        EXPECT_EQ(presenter.shown[0].text, c.message);
        EXPECT_EQ(presenter.shown[0].style, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
        EXPECT_TRUE(dialog.isVisible());  // left open
        EXPECT_EQ(QApplication::focusWidget(), controlById<QWidget>(dialog, c.focusId));
    }
}

TEST_F(DialogSupport, BoxesComeByStringIdWithCaptionAndIcon) {
    platform::ui::uiContext().strings = [](std::uint32_t id) -> std::optional<std::string> {
        if (id == 62001) return "text";
        if (id == 62002) return "caption";
        return std::nullopt;
    };
    presenter.answers = {platform::ui::IDNO};
    EXPECT_EQ(showBox(62001, 62002, platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION), platform::ui::IDNO);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].stringId, 62001u);
    EXPECT_EQ(presenter.shown[0].text, "text");
    EXPECT_EQ(presenter.shown[0].caption, "caption");
    EXPECT_EQ(presenter.shown[0].style, platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION);
    showBox(62001, 0, platform::ui::MB_OK);
    EXPECT_EQ(presenter.shown[1].caption, "Partivona");
}

TEST_F(DialogSupport, ListSearches) {
    QListWidget list;
    list.addItems({"Alto", "alto", "Bass", "ALTO", "Tenor"});
    struct Case {
        const char* name;
        std::function<int()> run;
        int expected;
        int selected;  // current row afterwards
    };
    // The search begins after the start row. FindStringWithCase stops at the end: from 1 it passes
    // rows 2 to 4 and finds nothing, though row 1 itself matches. SelectStringExact ignores case
    // and wraps: from 3 it tries row 4, then row 0, and takes "Alto". The cases run in order on
    // one list, so the two misses expect row 2 because the case before each selected it.
    const Case cases[] = {
        {"with case from the start", [&] { return FindStringWithCase(list, -5, "alto"); }, 1, -1},
        {"with case after start", [&] { return FindStringWithCase(list, 1, "alto"); }, -1, -1},
        {"with case selects", [&] { return SelectStringWithCase(list, -1, "Bass"); }, 2, 2},
        {"with case not found keeps the selection", [&] { return SelectStringWithCase(list, -1, "bass"); }, -1, 2},
        {"exact after start, case-blind", [&] { return SelectStringExact(list, 1, "alto"); }, 3, 3},
        {"exact wraps back to the start", [&] { return SelectStringExact(list, 3, "ALTO"); }, 0, 0},
        {"exact finds the start item last", [&] { return SelectStringExact(list, 4, "tenor"); }, 4, 4},
        {"exact over every item", [&] { return SelectStringExact(list, -1, "BASS"); }, 2, 2},
        {"exact needs the whole text", [&] { return SelectStringExact(list, -1, "Alt"); }, -1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.expected) << c.name;
        if (c.selected >= 0) {
            EXPECT_EQ(list.currentRow(), c.selected) << c.name;
        }
    }
    QComboBox combo;
    combo.addItems({"a", "A", "a"});
    EXPECT_EQ(FindStringWithCase(combo, 0, "a"), 2);
    QListWidget empty;
    EXPECT_EQ(SelectStringExact(empty, -1, "a"), -1);
}

TEST_F(DialogSupport, PointInControlIsConvertedToTheControlsCoordinates) {
    QWidget parent;
    parent.resize(200, 100);
    auto* child = new QWidget(&parent);
    // The child covers x 50 to 79 and y 20 to 29 of the parent, so (55, 25) less its corner (50,
    // 20) is (5, 5).
    child->setGeometry(50, 20, 30, 10);
    parent.show();
    CPoint inside(55, 25);
    EXPECT_EQ(IsPtInControl(&parent, *child, &inside), 1);
    EXPECT_EQ(inside, CPoint(5, 5));
    // Each point is one step past an edge: 80 is the first column right of the child, 49 the last
    // one left of it, 30 the first row below. A miss must leave the caller's point as it was.
    for (CPoint outside : {CPoint(80, 25), CPoint(49, 25), CPoint(55, 30)}) {
        const CPoint before = outside;
        EXPECT_EQ(IsPtInControl(&parent, *child, &outside), 0);
        EXPECT_EQ(outside, before);
    }
    CPoint any(55, 25);
    EXPECT_EQ(IsPtInControl(nullptr, *child, &any), 0);
}

// The layout check of the dialog tests reports each fault a person would see, and nothing on a tidy dialog.
TEST_F(DialogSupport, TheLayoutCheckReportsWhatAPersonWouldSee) {
    struct Case {
        const char* report;  // words of the report; "" for a tidy dialog
        std::function<void(QDialog&)> build;
    };
    // Each faulty row breaks one rule in a dialog of 200 by 100. In the overlap row A covers x 10
    // to 69 while B begins at 40; in the last row the button would end at 150 + 80 = 230, past the
    // right edge.
    const Case cases[] = {
        {"",
         [](QDialog& d) {
             (new QLabel("Staves", &d))->setGeometry(10, 10, 100, 20);
             (new QPushButton("OK", &d))->setGeometry(10, 40, 80, 30);
         }},
        {"is cut", [](QDialog& d) { (new QLabel("Measures per system", &d))->setGeometry(10, 10, 30, 20); }},
        {"is cut at the bottom",
         [](QDialog& d) {
             auto* label = new QLabel("The staves joined by a brace are played by one hand each", &d);
             label->setWordWrap(true);
             label->setGeometry(10, 10, 60, 20);
         }},
        {"is cut", [](QDialog& d) { (new QPushButton("Connect the staves", &d))->setGeometry(10, 10, 40, 30); }},
        {"is cut", [](QDialog& d) { (new QCheckBox("Show the staff name", &d))->setGeometry(10, 10, 50, 20); }},
        {"is cut", [](QDialog& d) { (new QGroupBox("Staff appearance", &d))->setGeometry(10, 10, 40, 60); }},
        {"overlaps",
         [](QDialog& d) {
             (new QCheckBox("A", &d))->setGeometry(10, 10, 60, 20);
             (new QCheckBox("B", &d))->setGeometry(40, 15, 60, 20);
         }},
        {"reaches outside", [](QDialog& d) { (new QPushButton("OK", &d))->setGeometry(150, 10, 80, 30); }},
    };
    for (const Case& c : cases) {
        QDialog dialog;
        dialog.setFixedSize(200, 100);
        c.build(dialog);
        dialog.show();
        // Pending show and layout events are handled first, so the check sees the widgets in their
        // final state.
        QApplication::processEvents();
        // An empty report marks the tidy dialog. The gtest macro demands exactly one non-fatal
        // failure containing the words, so a row that set off two faults would fail as well.
        if (*c.report)
            EXPECT_NONFATAL_FAILURE(testing_dialogs::expectTidyLayout(dialog, "broken"), c.report);
        else
            testing_dialogs::expectTidyLayout(dialog, "tidy");
    }
}

}  // namespace
}  // namespace partivona
