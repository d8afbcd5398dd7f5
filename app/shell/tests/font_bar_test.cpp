// The font bar on a fake font list: faces listed once, size texts in twips, typed sizes and gaps with
// their refusals, the idle update from a fake receiver that records every notification, and the size
// lists of scalable and raster faces.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <climits>

#include "app/shell/font_bar.h"
#include "app/shell/font_combos.h"
#include "platform/core/codepage.h"
#include "platform/ui/message_box.h"

namespace partivona::testing {
namespace {

// Builds one enumerated face. Pitch and family is fixed at 2, the value FacesTypedAndPicked
// expects back in the format the bar sends. A height matters for the raster faces alone, so the
// others leave it at 0.
EnumeratedFont face(const char* name, std::uint8_t charSet, bool trueType, bool raster, int height = 0) {
    EnumeratedFont f;
    f.faceName = name;
    f.charSet = charSet;
    f.trueType = trueType;
    f.raster = raster;
    f.height = height;
    f.pitchAndFamily = 2;
    return f;
}

class FakeFonts : public FontEnumerator {
public:
    // The order is deliberately unsorted, and "A" comes twice, first with character set 0 and then
    // with 128. A list test can thus tell sorting, merging of repeated faces and the choice of the
    // kept record apart.
    std::vector<EnumeratedFont> Families() const override {
        return {face("A Black", 0, true, false), face("Scalable", 0, false, false), face("A", 0, true, false),
                face("A", 128, true, false), face("Raster", 0, false, true), face("Mac Face", 77, true, false),
                face("JRaster", 128, false, true)};
    }
    std::vector<EnumeratedFont> FontsOf(const std::string& name) const override {
        // Heights are in pixels and out of order, with 16 given twice, so the ascending list
        // without repeats has to come from FillSizeList. The last entry leaves character set 128
        // for 0.
        if (name == "JRaster")
            return {face("JRaster", 128, false, true, 16), face("JRaster", 128, false, true, 12),
                    face("JRaster", 128, false, true, 24), face("JRaster", 128, false, true, 16),
                    face("JRaster", 0, false, true, 40)};
        if (name == "Raster")
            return {face("Raster", 0, false, true, 16), face("Raster", 0, false, true, 20), face("Raster", 0, false, true, 13)};
        // Any other name, the empty one included, yields one TrueType face. An empty size list for
        // "" is therefore the work of FillSizeList, not of a missing font.
        return {face(name.c_str(), 0, true, false)};
    }
};

// Reads the texts in row order, so comparing the result checks contents, order and count together.
std::vector<std::string> items(const QComboBox& box) {
    std::vector<std::string> out;
    for (int i = 0; i < box.count(); ++i) out.push_back(box.itemText(i).toStdString());
    return out;
}

TEST(FontCombos, SizeTexts) {
    // A point is 20 twips, so "11.5" gives 11.5 * 20 = 230 and "2e1" gives 20 * 20 = 400. White
    // space around the number is ignored, but text after it makes the whole entry not a number. A
    // negative size becomes 0, and one too large for an int stops at INT_MAX instead of wrapping.
    const std::pair<const char*, int> toTwips[] = {
        {"11.5", 230}, {"11.25", 225}, {"0.5", 10}, {"12abc", kSizeNotNumber}, {" 12 ", 240}, {"\t7", 140},
        {"", kSizeEmpty}, {"  ", kSizeEmpty}, {"-3", 0}, {"abc", kSizeNotNumber}, {".", kSizeNotNumber},
        {"1e30", INT_MAX}, {"9999999999", INT_MAX}, {"2e1", 400}, {"12 pt", kSizeNotNumber},
    };
    for (const auto& [text, twips] : toTwips) EXPECT_EQ(SizeTextToTwips(text), twips) << text;
    // The way back rounds to whole points with halves going up: 250 / 20 = 12.5 shows "13", while
    // 225 / 20 = 11.25 shows "11". The text therefore cannot give back the exact twips, and a
    // negative size shows nothing.
    const std::pair<int, const char*> toText[] = {{230, "12"}, {225, "11"}, {240, "12"}, {10, "1"}, {0, "0"}, {-5, ""}, {250, "13"}};
    for (const auto& [twips, text] : toText) EXPECT_EQ(TwipsToSizeText(twips), text) << twips;
}

TEST(FontCombos, FaceListsEachFaceOnceInCollationOrder) {
    FakeFonts fonts;
    // A null device in FillFontList means the screen fonts, so they have to be set before the
    // first fill.
    SetScreenFonts(&fonts);
    CFontComboBox box;
    CFontComboBox::FillFontList(nullptr, box, kDefaultCharSet);
    EXPECT_EQ(items(box), (std::vector<std::string>{"A", "A Black", "Scalable"})) << "raster and Mac faces left out";
    EXPECT_EQ(box.record(0)->type, kFontTrueType);
    EXPECT_EQ(box.record(0)->charSet, 0) << "the first record of a face";
    // This face is neither TrueType nor raster. It is listed all the same, with no type bit set.
    EXPECT_EQ(box.record(2)->type, 0u);
    // A device's list takes its raster faces, marked as enumerated on it.
    box.setEditText(QStringLiteral("Ras"));
    CFontComboBox::FillFontList(&fonts, box, kDefaultCharSet);
    EXPECT_EQ(items(box), (std::vector<std::string>{"A", "A Black", "JRaster", "Raster", "Scalable"}));
    EXPECT_EQ(box.currentText(), QStringLiteral("Raster")) << "the kept text by prefix";
    EXPECT_EQ(box.record(box.FindExact(QStringLiteral("A")))->type, kFontOnDevice | kFontTrueType);
    // One character set only.
    CFontComboBox::FillFontList(&fonts, box, kShiftJisCharSet);
    // "A" qualifies through its second entry, the one with character set 128, although the entry
    // with 0 comes first. The character set has to be tested before repeated names are dropped, or
    // "A" would be missing here.
    EXPECT_EQ(items(box), (std::vector<std::string>{"A", "JRaster"}));
    // The screen fonts are held by pointer and this object ends with the test, so the pointer is
    // cleared first.
    SetScreenFonts(nullptr);
}

TEST(FontCombos, SizeListsOfScalableAndRasterFaces) {
    FakeFonts fonts;
    CSizeComboBox box;
    CSizeComboBox::FillSizeList(fonts, box, "A");
    EXPECT_EQ(items(box), (std::vector<std::string>{"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26",
                                                    "28", "36", "48", "72"}));
    // The item data holds the size in twips: row 5 is "14", and 14 * 20 = 280.
    EXPECT_EQ(box.itemData(5).toUInt(), 280u);
    // 16, 12, 24 pixels at 96 dpi: 12, 9, 18 points, ascending, the repeated 16 once; the ANSI size after
    // the Shift-JIS ones ends the list.
    CSizeComboBox::FillSizeList(fonts, box, "JRaster");
    EXPECT_EQ(items(box), (std::vector<std::string>{"9", "12", "18"}));
    EXPECT_EQ(box.m_bSJisRaster, 1);
    CSizeComboBox::FillSizeList(fonts, box, "Raster");
    // The 13 pixel face is 13 * 72 / 96 = 9.75 points and is listed as 10. The other two are
    // exact: 16 pixels give 12 and 20 give 15.
    EXPECT_EQ(items(box), (std::vector<std::string>{"10", "12", "15"}));
    CSizeComboBox::FillSizeList(fonts, box, "");
    EXPECT_EQ(box.count(), 0);
}

TEST(FontCombos, SetSizeInTwipsShowsHalvesUp) {
    CSizeComboBox box;
    // The font list is a temporary that ends with this statement, so the calls below work from the
    // box alone.
    CSizeComboBox::FillSizeList(FakeFonts(), box, "A");
    const std::pair<int, const char*> cases[] = {{230, "12"}, {225, "11"}, {-1, ""}, {240, "12"}, {290, "15"}};
    for (const auto& [twips, text] : cases) {
        // A text that no size produces is put in first, so a call that left the box alone would be
        // noticed.
        box.setEditText(QStringLiteral("x"));
        CLocalComboBox::SetSizeInTwips(box, twips);
        EXPECT_EQ(box.currentText().toStdString(), text) << twips;
        // The exact twips are kept beside the rounded text. After 230 the box shows "12", which on
        // its own would read as 240.
        EXPECT_EQ(box.m_nTwipsLast, twips);
    }
    box.setCurrentIndex(box.findText(QStringLiteral("14")));
    // The last value set in the loop was 290, so this is a new size, but its text, 280 / 20 = 14,
    // is what the box already shows.
    CLocalComboBox::SetSizeInTwips(box, 280);
    EXPECT_EQ(box.currentText(), QStringLiteral("14")) << "the same size leaves the box";
}

TEST(FontCombos, FaceNamesAreCutOnACharacterBoundary) {
    FontBarFormat format;
    // Fifteen two-byte characters and a three more: the cut falls inside the sixteenth.
    format.faceName = "A" + std::string("ゴシック体ゴシック体ゴシック体あいう");
    const FormatRecord record = format.toRecord();
    // The face name starts at byte 26 of the record and takes 32 bytes, so its last byte is at 26
    // + 31 = 57.
    EXPECT_EQ(record[26 + 31], 0) << "the terminator";
    const FontBarFormat back = FontBarFormat::fromRecord(record);
    EXPECT_EQ(format.faceName.rfind(back.faceName, 0), 0u) << "a prefix of whole characters";
    // The limit counts code page bytes. In UTF-8 the same sixteen characters are longer, at three
    // bytes for each Japanese one.
    EXPECT_EQ(platform::utf8ToCodePage(back.faceName).size(), 31u);
    // CutFaceName and the record have to cut alike, or a name compared before and after sending
    // would differ.
    EXPECT_EQ(CutFaceName(format.faceName), back.faceName);
}

// A receiver that records what the bar sends and answers with a format and a gap value.
struct FakeReceiver {
    // Codes sent to the owner and to the main frame go into this one list, so a test can check
    // their order across both.
    std::vector<std::int32_t> codes;
    std::vector<FormatRecord> formats;
    std::vector<std::int32_t> gaps;
    FontBarFormat answer;
    std::int32_t gapAnswer = 0;
    bool child = true;
    int editorState = 2;
    int spaceAfter = 60;

    // The functions capture this receiver by address, so it has to outlive the bar that gets the
    // host.
    FontBarHost host() {
        FontBarHost h;
        h.notifyOwner = [this](std::int32_t code, FormatRecord* format) {
            codes.push_back(code);
            // The code is noted even when no record comes with it. The record belongs to the
            // caller: a request is answered in place, and a sent one is copied.
            if (code == FBN_GETFORMAT && format) *format = answer.toRecord();
            if (code == FBN_SETFORMAT && format) formats.push_back(*format);
        };
        h.notifyMain = [this](std::int32_t code, std::int32_t& value) {
            codes.push_back(code);
            // The value goes both ways: a request overwrites it and a setting is read from it.
            if (code == FBN_GETGAPS) value = gapAnswer;
            if (code == FBN_SETGAPS) gaps.push_back(value);
        };
        h.hasActiveChild = [this] { return child; };
        h.textEditor = [this](int& twips) {
            // The spacing is written whatever state is returned, so a test of a closed editor
            // still offers 60 twips that the bar has to ignore.
            twips = spaceAfter;
            return editorState;
        };
        h.richEditLevel = [] { return 2; };
        return h;
    }
};

class FontBarTest : public ::testing::Test {
protected:
    // The fonts and the presenter are reached through global pointers and are in place before the
    // bar is made, since its boxes list those fonts.
    void SetUp() override {
        SetScreenFonts(&fonts);
        platform::ui::uiContext().presenter = &presenter;
        bar = std::make_unique<CFontBar>(receiver.host());
        bar->PositionCombos();
    }
    // The bar goes first, while what it uses still exists. The global pointers are then cleared,
    // as they lead to members of this fixture.
    void TearDown() override {
        bar.reset();
        platform::ui::uiContext().presenter = nullptr;
        SetScreenFonts(nullptr);
    }
    // sendEvent delivers at once and does not take the event over, so it can live on the stack and
    // its effects can be checked on the next line.
    void key(QWidget& box, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&box, &press);
    }
    // The box needs no real focus for this: the event alone makes it act as if Tab had left it.
    void leave(QWidget& box) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(&box, &out);
    }
    std::vector<std::uint32_t> messages() {
        std::vector<std::uint32_t> ids;
        for (const auto& m : presenter.shown) ids.push_back(m.stringId);
        return ids;
    }

    FakeFonts fonts;
    FakeReceiver receiver;
    platform::ui::RecordingMessagePresenter presenter;
    std::unique_ptr<CFontBar> bar;
};

TEST_F(FontBarTest, TypedSizes) {
    struct Case {
        const char* typed;
        int how;  // 0: leave the box (Tab), 1: Enter
        int sent;  // twips sent, 0 none
        bool message;
    };
    // Enter and leaving the box treat the same text differently. "7" with Enter is refused with
    // message 61216, but leaving the box sends 7 * 20 = 140. "0.5" would be 10 twips and "1e30"
    // stops at INT_MAX; on leaving, neither is sent and no message appears.
    const Case cases[] = {
        {"11.5", 0, 230, false}, {"11.25", 0, 225, false}, {"7", 1, 0, true}, {"73", 1, 0, true},
        {"7", 0, 140, false}, {"0.5", 0, 0, false}, {"12abc", 0, 0, false}, {"12abc", 1, 0, false},
        {" 12 ", 0, 240, false}, {"12", 1, 240, false}, {"", 0, 0, false}, {"1e30", 0, 0, false},
    };
    for (const Case& c : cases) {
        receiver.formats.clear();
        presenter.shown.clear();
        bar->sizeBox().setEditText(QString::fromUtf8(c.typed));
        if (c.how == 0) leave(bar->sizeBox());
        else key(bar->sizeBox(), Qt::Key_Return);
        if (c.sent) {
            ASSERT_EQ(receiver.formats.size(), 1u) << c.typed;
            const FontBarFormat sent = FontBarFormat::fromRecord(receiver.formats[0]);
            // Only the size bit may be set, so that the receiver leaves the face and character set
            // alone.
            EXPECT_EQ(sent.mask, kFormatMaskSize) << c.typed;
            EXPECT_EQ(sent.height, c.sent) << c.typed;
            EXPECT_EQ(receiver.formats[0][0], 60) << "the record's size";
        } else {
            EXPECT_TRUE(receiver.formats.empty()) << c.typed;
        }
        // True only for exactly one message with this number, so a second box or a different one
        // fails the case too.
        EXPECT_EQ(messages() == std::vector<std::uint32_t>{61216}, c.message) << c.typed;
    }
}

TEST_F(FontBarTest, Gaps) {
    struct Case {
        const char* text;
        bool enter;
        int sent;  // -1 none
        std::uint32_t message;
        const char* shown;
    };
    // Choosing and Enter differ. A chosen "100" or "-1" is refused with message 61217 and stays in
    // the box, while Enter moves the number into range and rewrites the text: 0 becomes 1 and 75
    // becomes 50. A chosen 0 is valid, which is why -1 stands for nothing sent.
    const Case cases[] = {
        {"0 pt", false, 0, 0, "0 pt"}, {"0", false, 0, 0, "0"}, {"5 pt", false, 5, 0, "5 pt"},
        {"abc", false, -1, 61217, "abc"}, {"100", false, -1, 61217, "100"}, {"-1", false, -1, 61217, "-1"},
        {"0", true, 1, 0, "1"}, {"75", true, 50, 0, "50"}, {"12", true, 12, 0, "12"},
    };
    for (const Case& c : cases) {
        receiver.gaps.clear();
        presenter.shown.clear();
        // A listed text is picked by its row, as a user would do, and any other text is typed.
        const int item = bar->gapsBox().findText(QString::fromUtf8(c.text), Qt::MatchExactly);
        if (item >= 0) bar->gapsBox().setCurrentIndex(item);
        else bar->gapsBox().setEditText(QString::fromUtf8(c.text));
        if (c.enter) key(bar->gapsBox(), Qt::Key_Return);
        else bar->OnGapsSelect();
        if (c.sent >= 0) EXPECT_EQ(receiver.gaps, std::vector<std::int32_t>{c.sent}) << c.text;
        else EXPECT_TRUE(receiver.gaps.empty()) << c.text;
        EXPECT_EQ(messages(), c.message ? std::vector<std::uint32_t>{c.message} : std::vector<std::uint32_t>{}) << c.text;
        EXPECT_EQ(bar->gapsBox().currentText().toStdString(), c.shown) << c.text;
    }
}

TEST_F(FontBarTest, FacesTypedAndPicked) {
    ASSERT_EQ(items(bar->fontBox()), (std::vector<std::string>{"A", "A Black", "Scalable"}));
    // Typing completes to the first face that begins with the text.
    bar->fontBox().setEditText(QStringLiteral("A B"));
    // Cleared so that the first code below is the first one of this change.
    receiver.codes.clear();
    bar->OnFontNameChange();
    ASSERT_EQ(receiver.formats.size(), 1u);
    FontBarFormat sent = FontBarFormat::fromRecord(receiver.formats.back());
    EXPECT_EQ(sent.mask, kFormatMaskFace | kFormatMaskCharSet);
    EXPECT_EQ(sent.faceName, "A Black");
    EXPECT_EQ(sent.pitchAndFamily, 2);
    // The owner hears of the lost focus before the new format arrives.
    EXPECT_EQ(receiver.codes.front(), NM_KILLFOCUS);
    // An unknown face goes as typed, with the default character set.
    bar->fontBox().setEditText(QStringLiteral("Zed"));
    bar->OnFontNameChange();
    sent = FontBarFormat::fromRecord(receiver.formats.back());
    EXPECT_EQ(sent.faceName, "Zed");
    EXPECT_EQ(sent.charSet, kDefaultCharSet);
    // Picking a face fills its sizes and keeps the size shown.
    bar->sizeBox().setEditText(QStringLiteral("14"));
    bar->fontBox().setCurrentIndex(2);
    bar->OnFontNameSelect();
    // The sixteen standard sizes of a scalable face. Filling replaces the rows, so the bar has to
    // put the typed "14" back afterwards.
    EXPECT_EQ(bar->sizeBox().count(), 16);
    EXPECT_EQ(bar->sizeBox().currentText(), QStringLiteral("14"));
    EXPECT_EQ(FontBarFormat::fromRecord(receiver.formats.back()).faceName, "Scalable");
    // The bar remembers the whole record it sent, not just the face.
    EXPECT_EQ(bar->lastFormat(), receiver.formats.back());
}

TEST_F(FontBarTest, IdleUpdateShowsTheReceiversFormat) {
    receiver.answer.mask = kFormatMaskFace | kFormatMaskCharSet | kFormatMaskSize;
    receiver.answer.faceName = "A Black";
    receiver.answer.height = 230;
    bar->OnUpdateCmdUI();
    EXPECT_TRUE(bar->fontBox().isEnabled());
    EXPECT_EQ(bar->fontBox().currentText(), QStringLiteral("A Black"));
    EXPECT_EQ(bar->sizeBox().currentText(), QStringLiteral("12"));
    EXPECT_TRUE(bar->gapsBox().isEnabled());
    EXPECT_EQ(bar->gapsBox().currentIndex(), 3) << "60 twips after the paragraph";
    // An idle update asks for the format and then the gaps, and sends no setting. Otherwise
    // showing a format would change the text it came from.
    EXPECT_EQ(receiver.codes, (std::vector<std::int32_t>{FBN_GETFORMAT, FBN_GETGAPS}));

    receiver.answer.faceName = "Nowhere";
    receiver.answer.height = 225;
    bar->OnUpdateCmdUI();
    // A face that is not in the list is still shown, as plain text.
    EXPECT_EQ(bar->fontBox().currentText(), QStringLiteral("Nowhere"));
    EXPECT_EQ(bar->sizeBox().currentText(), QStringLiteral("11"));

    // No format: face and size off; no open editor: gaps off at 0; gaps refused: off.
    receiver.answer = FontBarFormat{};
    receiver.editorState = 1;
    bar->OnUpdateCmdUI();
    EXPECT_FALSE(bar->fontBox().isEnabled());
    EXPECT_FALSE(bar->sizeBox().isEnabled());
    EXPECT_FALSE(bar->gapsBox().isEnabled());
    EXPECT_EQ(bar->gapsBox().currentIndex(), 0);
    // The size alone is known now, and that is enough to enable its box. A gap answer of -1 turns
    // the gaps off although the editor is open again.
    receiver.answer.mask = kFormatMaskSize;
    receiver.editorState = 2;
    receiver.gapAnswer = -1;
    bar->OnUpdateCmdUI();
    EXPECT_TRUE(bar->sizeBox().isEnabled());
    EXPECT_FALSE(bar->gapsBox().isEnabled());

    // No score window: all three off, nothing asked of the owner.
    receiver.child = false;
    receiver.editorState = 0;
    receiver.gapAnswer = 0;
    // Cleared so that the check below sees this update alone.
    receiver.codes.clear();
    bar->OnUpdateCmdUI();
    EXPECT_FALSE(bar->fontBox().isEnabled());
    EXPECT_FALSE(bar->sizeBox().isEnabled());
    EXPECT_FALSE(bar->gapsBox().isEnabled());
    EXPECT_EQ(receiver.codes, (std::vector<std::int32_t>{FBN_GETGAPS}));
    EXPECT_EQ(bar->gapsBox().currentIndex(), 1);
}

TEST_F(FontBarTest, HidingTheBarSelectsNoGap) {
    // Qt sends a hide event only to a widget that was visible, so the bar has to be shown before
    // hiding it can have an effect.
    bar->show();
    bar->gapsBox().setCurrentIndex(5);
    bar->hide();
    EXPECT_EQ(bar->gapsBox().currentText(), QStringLiteral("0 pt"));
}

}  // namespace
}  // namespace partivona::testing
