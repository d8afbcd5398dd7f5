// Drag ghosts on real pixels (Qt device): a ghost shown and removed leaves the picture byte-identical, a
// hover at the ghost's own point changes nothing, a zoom change rebuilds the ghost and shows it once, and
// a move hides its source at the first drag step unless Alt makes it a copy.
// With PARTIVONA_DRAG_PNG set to a folder, the pictures are written there for a look.
#include <cstdlib>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QImage>

#include "engine/render/drag_chord.h"
#include "engine/render/drag_objects.h"
#include "engine/render/drag_previews.h"
#include "engine/render/drag_shapes.h"
#include "engine/render/tests/render_fixture.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"

namespace {

// Draws drag ghosts into an in-memory bitmap through a Qt-backed device context and compares the
// pixels before, during and after. The tests rest on inversion: a black ghost pixel flips the
// picture below it, a white one leaves it alone, and drawing the same ghost again restores it.
// Each test takes a snapshot of the bitmap, drives a ghost by OnMouseMove, Drag or DrawDraging,
// and counts the differing pixels. The fixture supplies the score document, the picture and a
// simulated Alt key.
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// A bitmap ghost: a black bar with a hole, sized by the zoom the ghost is built for.
struct BarGhost : CKvMsg, CTempMsg {
    // Everything is drawn relative to m_ptOrg, while m_rcBound is relative to that point: zoom 100
    // gives half sizes 6 and 10, zoom 150 gives 9 and 15.
    void DrawDraging(CDC* pDC) override {
        const int w = 6 * m_nZoom / 100;
        const int h = 10 * m_nZoom / 100;
        pDC->FillSolidRect(m_ptOrg.x - w, m_ptOrg.y - h, 2 * w, 2 * h, RGB(0, 0, 0));
        pDC->FillSolidRect(m_ptOrg.x - 2, m_ptOrg.y - 2, 4, 4, RGB(255, 255, 255));
        m_rcBound = CRect(-w, -h, w, h);
    }
};

class GhostPixels : public render_test::RenderFixture {
protected:
    static void SetUpTestSuite() {
        // Only one application object may exist in a process, so one that is already there is
        // reused.
        if (QGuiApplication::instance()) return;
        // The offscreen platform lets the tests run without a display; a platform already set in
        // the environment wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to argc and argv, so they must live as long as it does,
        // hence the statics.
        static int argc = 1;
        static char name[] = "engine_render_tests";
        static char* argv[] = {name, nullptr};
        static QGuiApplication* app = new QGuiApplication(argc, argv);  // lives until the process ends
        (void)app;
    }
    void SetUp() override {
        RenderFixture::SetUp();
        // The lambda reads alt_ at each call, so a test can press or release Alt between drags by
        // setting the member.
        quorbel::renderServices().keyDown = [this](int key) { return key == quorbel::kVirtualKeyAlt && alt_; };
        makeScore(1, 4, 3, 4);
        doc_->m_bUndoOn = 1;
        // The bitmap must exist before the device context that draws into it.
        bitmap_ = newPicture();
        dc_ = platform::gdi::makeImageDC(*qtFonts(), bitmap_);
    }
    static std::shared_ptr<platform::gdi::GdiBitmap> newPicture() {
        auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(kWidth, kHeight, false);
        bitmap->fill(RGB(255, 255, 255));
        // The coloured band covers rows 80 to 109, so inversion is checked on a colour as well as
        // on white.
        for (int y = 80; y < 110; ++y)
            for (int x = 0; x < kWidth; ++x) bitmap->setPixel(x, y, RGB(90, 140, 200));
        return bitmap;
    }
    static platform::gdi::QtFontEngine* qtFonts() {
        // Built on first use and kept for the whole process, so the tests share one engine.
        static platform::gdi::QtFontEngine* engine = new platform::gdi::QtFontEngine;
        return engine;
    }
    void writePng(const std::string& name) const {
        const char* folder = std::getenv("PARTIVONA_DRAG_PNG");
        // Without the variable, or with an empty one, nothing is written and the tests run the
        // same.
        if (!folder || !*folder) return;
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const COLORREF c = bitmap_->pixel(x, y);
                // COLORREF keeps red in its low byte and QRgb keeps it higher up, so the channels
                // are repacked one by one.
                image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
            }
        image.scaled(kWidth * 2, kHeight * 2).save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    }
    COLORREF at(int x, int y) const { return bitmap_->pixel(x, y); }

    bool alt_ = false;
    std::shared_ptr<platform::gdi::GdiBitmap> bitmap_;
    // Declared after bitmap_, so the device context is destroyed first.
    std::unique_ptr<CDC> dc_;
};

TEST_F(GhostPixels, ShownThenRemovedLeavesThePictureUnchanged) {
    const platform::gdi::GdiBitmap before = *bitmap_;
    BarGhost ghost;
    ghost.OnMouseMove(CPoint(60, 80), dc_.get(), doc_.get(), 100);
    // The bar covers x 54 to 65 and y 70 to 89. Row 86 therefore lies on the band, row 72 on the
    // white above it, and row 80 inside the hole.
    EXPECT_EQ(at(60, 86), RGB(255 - 90, 255 - 140, 255 - 200)) << "black inverts the bar";
    EXPECT_EQ(at(60, 72), RGB(0, 0, 0)) << "black on white";
    EXPECT_EQ(at(60, 80), RGB(90, 140, 200)) << "the white hole leaves the picture";
    writePng("ghost_hover");
    for (const CPoint p : {CPoint(61, 91), CPoint(200, 40), CPoint(300, 195)}) {
        ghost.OnMouseMove(p, dc_.get(), doc_.get(), 100);
        // The 12 by 20 bar less its 16 hole pixels changes 224 pixels. At y = 195 it spans rows
        // 185 to 204, and the five rows below the picture are cut off, which leaves 164. A trace
        // of the previous position would raise the count.
        EXPECT_EQ(bitmap_->countDifferences(before), 2 * 6 * 2 * 10 - 16 - (p.y == 195 ? 2 * 6 * 5 : 0)) << p.x;
    }
    // Moving to the parking point takes the ghost off the picture without showing it elsewhere.
    ghost.OnMouseMove(CPoint(quorbel::kDragParkingPoint), dc_.get(), doc_.get(), 100);
    EXPECT_EQ(bitmap_->countDifferences(before), 0);
}

TEST_F(GhostPixels, HoverAtTheGhostsOwnPointChangesNothing) {
    BarGhost ghost;
    ghost.OnMouseMove(CPoint(100, 100), dc_.get(), doc_.get(), 100);
    const platform::gdi::GdiBitmap shown = *bitmap_;
    // One unpaired draw here would invert the bar a second time and so wipe it out.
    ghost.OnMouseMove(CPoint(100, 100), dc_.get(), doc_.get(), 100);
    EXPECT_EQ(bitmap_->countDifferences(shown), 0);
}

TEST_F(GhostPixels, ZoomChangeRebuildsTheGhostAndShowsItOnce) {
    BarGhost ghost;
    ghost.OnMouseMove(CPoint(100, 100), dc_.get(), doc_.get(), 100);
    // The old ghost has to be erased at its zoom 100 size; erasing it with the new size would
    // leave a frame around the old point.
    ghost.OnMouseMove(CPoint(150, 60), dc_.get(), doc_.get(), 150);
    EXPECT_EQ(ghost.GetBoundingRect(), CRect(-9, -15, 9, 15));

    // The same picture with only a fresh ghost of zoom 150 at the new point.
    auto expected = newPicture();
    auto expectedDc = platform::gdi::makeImageDC(*qtFonts(), expected);
    BarGhost fresh;
    fresh.OnMouseMove(CPoint(150, 60), expectedDc.get(), doc_.get(), 150);
    // Comparing with a fresh ghost catches both remains at the old point and a double draw at the
    // new one, which would cancel itself.
    EXPECT_EQ(bitmap_->countDifferences(*expected), 0);
    writePng("ghost_zoom150");
}

// A move hides the source at the first drag step (the outline covers it exactly); with Alt it stays.
TEST_F(GhostPixels, MoveHidesTheSourceAndAltCopyKeepsIt) {
    for (bool copy : {false, true}) {
        // The refill removes the band and the previous pass's ghost, because the checks below
        // expect pure black or white.
        bitmap_->fill(RGB(255, 255, 255));
        alt_ = copy;
        CKvMeas& meas = *doc_->mainSystem()->GetMeas(0, 0);
        auto* shape = render_test::addSymbol(meas, MsgKind::Rectangle, 1, 0, 0);
        shape->m_nX2 = 40;
        shape->m_nY2 = 24;
        shape->m_dwReserved = 1;
        CTempRectMsg move;
        // The ghost's corners are read right after this, so the test stops if the drag does not
        // begin.
        ASSERT_EQ(move.BeginDrag(CPoint(0, 0), doc_.get(), 100, shape, 4), 1);
        // The source as the view shows it: the same outline in the copy mix.
        const CRect box(move.m_ptOrg.x, move.m_ptOrg.y, move.m_ptEnd.x, move.m_ptEnd.y);
        // The probes read pixels at the box edges, so the box has to lie inside the picture.
        ASSERT_GT(box.left, 0);
        ASSERT_LT(box.bottom, kHeight);
        {
            CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
            const HPEN oldPen = dc_->SelectObject(pen.handle());
            const HBRUSH oldBrush = dc_->SelectObject(GetStockBrush(HOLLOW_BRUSH));
            dc_->Rectangle(box.left, box.top, box.right, box.bottom);
            // The pen must be deselected before it is destroyed at the end of this block.
            dc_->SelectObject(oldPen);
            dc_->SelectObject(oldBrush);
        }
        ASSERT_EQ(at(box.left, box.top + 5), RGB(0, 0, 0));
        move.Drag(dc_.get(), CPoint(60, 30));
        // The second step must erase the ghost of the first and must not invert the source again,
        // or a moved source would reappear.
        move.Drag(dc_.get(), CPoint(90, 50));
        writePng(copy ? "drag_rect_copy" : "drag_rect_move");
        // Inverting the black outline turns it white, which hides the source; the copy skips that,
        // so the edge stays black.
        EXPECT_EQ(at(box.left, box.top + 5), copy ? RGB(0, 0, 0) : RGB(255, 255, 255)) << (copy ? "copy" : "move");
        // The drag goes from (0, 0) to (90, 50), so the probed edge point shifts by exactly that
        // much.
        EXPECT_EQ(at(box.left + 90, box.top + 5 + 50), RGB(0, 0, 0)) << "the ghost at its new place";
        doc_->ResetBackup();
    }
}

// Every outline ghost is its own inverse: drawn twice, the picture is back byte for byte.
TEST_F(GhostPixels, OutlineGhostsDrawnTwiceLeaveNoTrace) {
    CTempRectMsg rect;
    CTempRoundRectMsg round;
    CTempEllipseMsg ellipse;
    CTempLineMsg thin;
    CTempLineMsg wide;
    CTempDeCreMsg hairpin;
    CTempInversNMsg bracket;
    CTempTrillsMsg trill;
    CTempRollChordMsg roll;
    CTempPageSlurMsg slur;
    CTempInversMMsg peak;
    CTempCurvedLineMsg bent;
    struct Case {
        // Both pointers lead to the same object, once through its ghost base and once through its
        // symbol base, because the fields set below are spread over the two.
        CTempMsg* templ;
        CKvMsg* proto;
        CPoint org, end, hit;
        int points;
    };
    const std::vector<Case> cases = {
        {&rect, &rect, {10, 10}, {60, 40}, {}, 1},           {&round, &round, {70, 10}, {130, 50}, {}, 3},
        {&ellipse, &ellipse, {140, 10}, {200, 50}, {}, 0},   {&thin, &thin, {210, 10}, {300, 60}, {}, 1},
        {&wide, &wide, {10, 120}, {90, 190}, {}, 4},         {&hairpin, &hairpin, {100, 140}, {160, 125}, {160, 155}, 1},
        {&bracket, &bracket, {170, 150}, {230, 160}, {}, 1}, {&trill, &trill, {240, 130}, {310, 130}, {}, 0},
        {&roll, &roll, {20, 60}, {20, 110}, {}, 0},          {&slur, &slur, {120, 70}, {220, 90}, {170, 55}, 0},
        {&peak, &peak, {240, 180}, {270, 180}, {300, 180}, 1}, {&bent, &bent, {250, 80}, {300, 110}, {}, 1},
    };
    const platform::gdi::GdiBitmap before = *bitmap_;
    for (const Case& c : cases) {
        c.proto->m_dwReserved = static_cast<std::uint32_t>(c.points);
        // DrawDraging is called directly, so the document and points that a drag would supply are
        // filled in by hand.
        c.templ->m_pDoc = doc_.get();
        c.templ->m_ptOrg = c.org;
        c.templ->m_ptEnd = c.end;
        c.templ->m_ptHit = c.hit;
        const platform::gdi::GdiBitmap without = *bitmap_;
        c.templ->DrawDraging(dc_.get());
        // Requiring visible pixels keeps a ghost that draws nothing from passing the final
        // comparison. The snapshot is taken anew per case because the earlier ghosts are still
        // shown.
        EXPECT_GT(bitmap_->countDifferences(without), 20) << int(c.proto->m_nKind);
    }
    writePng("outline_ghosts");
    // Inversions of a pixel cancel in any order, so overlapping ghosts may be removed in the order
    // they were drawn.
    for (const Case& c : cases) c.templ->DrawDraging(dc_.get());
    EXPECT_EQ(bitmap_->countDifferences(before), 0);
}

// A dynamics mark hovers as its own glyph in the music font and leaves no trace.
TEST_F(GhostPixels, DynamicGhostIsTheMarksGlyph) {
    // The engine and folder must be set before the view is built, since its construction registers
    // the font from them.
    quorbel::renderServices().fontEngine = qtFonts();
    quorbel::renderServices().fontFolder = std::string(PARTIVONA_SOURCE_DIR) + "/resources/fonts";
    CScoreView view;  // registers the music font with the font engine
    doc_->m_nScoreFontSize = 24;
    const platform::gdi::GdiBitmap before = *bitmap_;
    CTempDynamicMsg forte;
    forte.m_wType = 5;
    forte.OnMouseMove(CPoint(80, 70), dc_.get(), doc_.get(), 100);
    // Glyph pixels depend on the rasterizer, so this is a lower bound and not an exact count.
    EXPECT_GT(bitmap_->countDifferences(before), 30) << "the glyph shows";
    EXPECT_GT(forte.GetBoundingRect().Width(), 5);
    writePng("ghost_dynamic");
    // The second hover moves the glyph from white to the coloured band, so erasing is checked on
    // both.
    forte.OnMouseMove(CPoint(200, 100), dc_.get(), doc_.get(), 100);
    forte.OnMouseMove(CPoint(quorbel::kDragParkingPoint), dc_.get(), doc_.get(), 100);
    EXPECT_EQ(bitmap_->countDifferences(before), 0);
}

// The palette previews on real pixels: each ghost shows its glyphs at the mouse and leaves no trace when it
// is parked.
TEST_F(GhostPixels, PalettePreviewsShowAndLeaveNoTrace) {
    quorbel::renderServices().fontEngine = qtFonts();
    quorbel::renderServices().fontFolder = std::string(PARTIVONA_SOURCE_DIR) + "/resources/fonts";
    CScoreView view;  // registers the music font with the font engine
    doc_->m_nScoreFontSize = 24;
    doc_->m_nLineSpace = 8;
    const platform::gdi::GdiBitmap before = *bitmap_;
    CTempNoteMsg eighth;
    eighth.m_wType = 4;
    eighth.m_byDots = 1;
    CTempNoteMsg rest(3);
    rest.m_wType = 3;
    CTempAcciMsg flat;
    flat.m_wStyle = 1;
    // Nothing is set on this one, so it shows what a default-constructed ghost draws.
    CTempMsgAlongMeas clef;
    CTempMsgAlongMeas key;
    key.m_nKind = quorbel::kPreviewKey;
    key.m_wStyle = 4;
    CTempMsgAlongMeas time;
    time.m_nKind = quorbel::kPreviewTime;
    time.m_wStyle = 0x0403;
    CTempMsgAlongMeas repeat;
    repeat.m_nKind = 1;
    repeat.m_wStyle = 3;
    CTempMsgBelongNoteMeas fermata;
    fermata.m_wStyle = 28;
    CTempChordSymbol chord;
    chord.m_nRootNo = 9;
    struct Case {
        CTempMsg* templ;
        CPoint at;
    };
    const std::vector<Case> cases = {{&eighth, {30, 60}},   {&rest, {70, 60}},   {&flat, {110, 60}},
                                     {&clef, {140, 60}},    {&key, {190, 60}},   {&time, {270, 60}},
                                     {&repeat, {300, 60}},  {&fermata, {40, 150}}, {&chord, {90, 150}}};
    for (const Case& c : cases) {
        // Earlier ghosts stay visible, so each new one must add changes of its own against this
        // fresh snapshot.
        const platform::gdi::GdiBitmap without = *bitmap_;
        c.templ->OnMouseMove(c.at, dc_.get(), doc_.get(), 100);
        EXPECT_GT(bitmap_->countDifferences(without), 10) << "shown at " << c.at.x << ", " << c.at.y;
    }
    writePng("ghost_previews");
    // Parking starts only after all nine ghosts are shown, so a ghost that erases more or less
    // than it drew leaves a difference in the final count.
    for (const Case& c : cases) c.templ->OnMouseMove(CPoint(quorbel::kDragParkingPoint), dc_.get(), doc_.get(), 100);
    EXPECT_EQ(bitmap_->countDifferences(before), 0);
}

}  // namespace
