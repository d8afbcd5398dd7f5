// The colour swatch, the colour panel and the pen-width sample.
#include <QTest>

#include "app/shell/controls/colour_controls.h"
#include "app/shell/controls/tests/controls_fixture.h"
#include "engine/editing/kv_doc.h"

namespace partivona {
namespace {

using testing::ControlsTest;
using platform::gdi::FillRectShape;
using platform::gdi::RecordedCall;

// Puts a panel between a document and a host whose callbacks write into the members below. The
// tests steer the host through activeChild_ and answer_, and read what the panel asked for from
// currentColours_ and offered_.
class ColourPanelTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // Red rises by 10 with the index, so entry 3 is RGB(30, 20, 30). Neighbouring entries
        // differ, and a colour that lands in the wrong swatch shows up.
        for (int i = 0; i < kPaletteColours; ++i)
            doc_.m_CtrlTool.palette_[i] = RGB(static_cast<std::uint8_t>(i * 10), 20, 30);
        ColourPanelHost host;
        // The callbacks capture this and read the members at the time of the call, so a test can
        // change activeChild_ or answer_ after the panel has been built.
        host.hasActiveChild = [this] { return activeChild_; };
        host.setCurrentColor = [this](COLORREF c) { currentColours_.push_back(c); };
        // Replaces the colour dialog: it notes the colour offered at the start and returns
        // answer_, where an empty value means that the user cancelled.
        host.chooseColour = [this](COLORREF initial, QWidget*) {
            offered_.push_back(initial);
            return answer_;
        };
        panel_ = std::make_unique<CPannelColor>(std::move(host));
        panel_->show();
        QCoreApplication::processEvents();
    }

    CKvDoc doc_;
    bool activeChild_ = true;
    std::vector<COLORREF> currentColours_;
    std::vector<COLORREF> offered_;
    std::optional<COLORREF> answer_;
    // Declared last so that it is destroyed first: the panel holds callbacks that use the members
    // above.
    std::unique_ptr<CPannelColor> panel_;
};

// The panel remembers which document it has copied from. A second refresh from the same document
// must not repaint, while another document must be copied again.
TEST_F(ColourPanelTest, RefreshCopiesThePaletteOncePerDocument) {
    panel_->RefreshFromDocument(&doc_);
    panel_->RefreshFromDocument(&doc_);
    EXPECT_EQ(panel_->refreshRepaints(), 1);
    for (int i = 0; i < kPaletteColours; ++i) {
        EXPECT_EQ(panel_->colours()[static_cast<std::size_t>(i)], doc_.m_CtrlTool.palette_[i]);
        EXPECT_EQ(panel_->swatch(i)->color(), doc_.m_CtrlTool.palette_[i]);
        // A swatch carries its command id as decimal text in its object name, in the order of
        // kSwatchIds.
        EXPECT_EQ(panel_->swatch(i)->objectName().toUInt(), kSwatchIds[static_cast<std::size_t>(i)]);
    }
    CKvDoc other;
    panel_->RefreshFromDocument(&other);
    EXPECT_EQ(panel_->refreshRepaints(), 2);
    EXPECT_EQ(panel_->document(), &other);
}

TEST_F(ColourPanelTest, ClicksOnSwatches) {
    panel_->RefreshFromDocument(&doc_);
    CColor* third = panel_->swatch(3);
    QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(currentColours_, std::vector<COLORREF>{doc_.m_CtrlTool.palette_[3]});

    // A disabled swatch swallows the click.
    currentColours_.clear();
    panel_->swatch(4)->setEnabled(false);
    // The release is built by hand and passed straight to PreTranslateMessage(), since a disabled
    // widget does not handle mouse events in Qt.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), panel_->swatch(4)->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_TRUE(panel_->PreTranslateMessage(panel_->swatch(4), &release));
    EXPECT_TRUE(currentColours_.empty());
    // A release on the panel itself is taken too; without an active child frame nothing is taken.
    EXPECT_TRUE(panel_->PreTranslateMessage(panel_.get(), &release));
    // The same swatch and event as a taken click, but the host now reports no active child: the
    // panel must return false and leave the current colour alone.
    activeChild_ = false;
    EXPECT_FALSE(panel_->PreTranslateMessage(third, &release));
    QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(currentColours_.empty());
}

TEST_F(ColourPanelTest, DoubleClickReplacesTheColour) {
    panel_->RefreshFromDocument(&doc_);
    // A copy, not a reference, so it still holds the old colours after the panel has changed its
    // own.
    const auto before = panel_->colours();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), panel_->swatch(6)->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);

    // Cancel: nothing changes.
    answer_ = std::nullopt;
    // The double click counts as handled even when the dialog is cancelled.
    EXPECT_TRUE(panel_->PreTranslateMessage(panel_->swatch(6), &dbl));
    // The dialog has to open with the swatch's present colour.
    EXPECT_EQ(offered_, std::vector<COLORREF>{before[6]});
    EXPECT_EQ(panel_->colours(), before);
    EXPECT_EQ(doc_.m_CtrlTool.palette_[6], before[6]);
    EXPECT_EQ(panel_->swatch(6)->color(), before[6]);
    EXPECT_TRUE(currentColours_.empty());

    // OK: the swatch, the panel, the document's palette and the current colour.
    answer_ = RGB(1, 2, 3);
    // The same event again, now with an answer. The new colour must reach four places, and the
    // neighbouring palette entry 5 must stay as it was.
    EXPECT_TRUE(panel_->PreTranslateMessage(panel_->swatch(6), &dbl));
    EXPECT_EQ(panel_->swatch(6)->color(), RGB(1, 2, 3));
    EXPECT_EQ(panel_->colours()[6], RGB(1, 2, 3));
    EXPECT_EQ(doc_.m_CtrlTool.palette_[6], RGB(1, 2, 3));
    EXPECT_EQ(doc_.m_CtrlTool.palette_[5], before[5]);
    EXPECT_EQ(currentColours_, std::vector<COLORREF>{RGB(1, 2, 3)});
}

TEST_F(ColourPanelTest, SwatchFillsWithItsColourAtOnce) {
    CColor swatch;
    swatch.resize(10, 8);
    swatch.show();
    QCoreApplication::processEvents();
    swatch.SetColor(RGB(200, 10, 20));
    // grab() renders the swatch into a pixmap, and the check below takes a pixel from the middle
    // of the 10 x 8 area, away from the edges.
    const QImage picture = swatch.grab().toImage();
    EXPECT_EQ(picture.pixelColor(5, 4), QColor(200, 10, 20));
}

class PenWidthTest : public ControlsTest {};

TEST_F(PenWidthTest, SixRowsWithTheSelectedOneInNavy) {
    CWndPenWidth sample;
    // Height 67: the edge 4 in, the inner area 57 high, h = 60, rows of 10.
    EXPECT_TRUE(sample.SetState(2, true));
    // SetState() returns whether the state changed, so the same row and enabled flag a second time
    // give false.
    EXPECT_FALSE(sample.SetState(2, true));  // unchanged: no repaint
    const auto dc = recordingDC();
    sample.Draw(*dc, 90, 67);
    std::vector<RECT> navy, white, black;
    for (const RecordedCall& call : callsOf(RecordedCall::Kind::Shape)) {
        const auto* fill = std::get_if<FillRectShape>(&call.shape);
        if (!fill) continue;
        // Sorts the fills by brush colour: navy for the selected row, white for its bar and black
        // for the bars of the other rows.
        if (call.paint.brush.color == RGB(0, 0, 128)) navy.push_back(fill->rect);
        if (call.paint.brush.color == RGB(255, 255, 255)) white.push_back(fill->rect);
        if (call.paint.brush.color == RGB(0, 0, 0)) black.push_back(fill->rect);
    }
    ASSERT_EQ(navy.size(), 1u);
    // The rows start 5 pixels down and are 10 high, so row 2 runs from 25 to 35.
    EXPECT_EQ(navy[0].top, 5 + 2 * 10);
    EXPECT_EQ(navy[0].bottom - navy[0].top, 10);
    // Row 2's bar in white, 2 pixels thick at row top + 60 / 12 - 1; the other bars (rows 1, 3, 4, 5) black.
    bool whiteBar = false;
    // Searched for rather than counted, since the sample may have other white fills. Row 2's bar
    // is the one at top 29, left 7 and 2 pixels high.
    for (const RECT& r : white)
        if (r.top == 25 + 5 - 1 && r.bottom - r.top == 2 && r.left == 5 + 2) whiteBar = true;
    EXPECT_TRUE(whiteBar);
    // Row 0 leaves no black fill and row 2 is drawn in white, so four bars remain.
    ASSERT_EQ(black.size(), 4u);
    const int thickness[] = {1, 3, 4, 5};
    const int rows[] = {1, 3, 4, 5};
    for (std::size_t k = 0; k < 4; ++k) {
        // A bar is centred in its row with its half thickness rounded down. Row 3 gives 5 + 30 + 5
        // - 1 = 39 and row 5 gives 5 + 50 + 5 - 2 = 58.
        EXPECT_EQ(black[k].top, 5 + rows[k] * 10 + 5 - thickness[k] / 2);
        EXPECT_EQ(black[k].bottom - black[k].top, thickness[k]);
    }
}

TEST_F(PenWidthTest, DisabledLookDrawsGrey) {
    CWndPenWidth sample;
    EXPECT_FALSE(sample.SetState(CWndPenWidth::kNoRow, false));  // the state it starts in
    EXPECT_TRUE(sample.SetState(CWndPenWidth::kNoRow, true));
    // Enabling and disabling again leads back to the starting state, but each step is a change and
    // must report true.
    EXPECT_TRUE(sample.SetState(CWndPenWidth::kNoRow, false));
    const auto dc = recordingDC();
    sample.Draw(*dc, 90, 67);
    int grey = 0;
    for (const RecordedCall& call : callsOf(RecordedCall::Kind::Shape)) {
        if (std::holds_alternative<FillRectShape>(call.shape) && call.paint.brush.color == RGB(0, 0, 128)) {
            ADD_FAILURE() << "a navy row";
        }
        if (std::holds_alternative<FillRectShape>(call.shape) && call.paint.brush.color == RGB(128, 128, 128)) ++grey;
        // Lines carry their colour in the pen instead of the brush, so they need a check of their
        // own.
        if (std::holds_alternative<platform::gdi::PolylineShape>(call.shape)) {
            EXPECT_EQ(call.paint.pen.color, RGB(128, 128, 128));
        }
    }
    // No row is selected, so the bars of rows 1 to 5 are all grey.
    EXPECT_EQ(grey, 5);
}

}  // namespace
}  // namespace partivona
