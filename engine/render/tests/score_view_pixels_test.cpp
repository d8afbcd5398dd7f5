// Pixels through the Qt device: inverted text and memory-DC copies undo themselves when drawn twice,
// staff lines stay one pixel thick at any zoom.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QImage>

#include "engine/model/engine_context.h"
#include "engine/model/glyph_tables.h"
#include "engine/render/tests/render_fixture.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"

namespace {

// Draws into a 200 x 120 image with the real Qt fonts instead of a call log, so tests compare
// pixels. The usual pattern is to copy the bitmap, draw, and count the pixels that differ from the
// copy.
class Pixels : public render_test::RenderFixture {
protected:
    static void SetUpTestSuite() {
        // Other suites in the same process may have created the application already, and Qt allows
        // only one.
        if (QGuiApplication::instance()) return;
        // The platform is read when the application is constructed, so the variable must be set
        // before that; a value from the environment wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to argc and argv, so they must live as long as it does,
        // hence static.
        static int argc = 1;
        static char name[] = "engine_render_tests";
        static char* argv[] = {name, nullptr};
        static QGuiApplication* app = new QGuiApplication(argc, argv);  // lives until the process ends
        (void)app;
    }
    void SetUp() override {
        // The base SetUp replaces the whole services object, so the font engine and folder must be
        // set after it or they would be lost.
        RenderFixture::SetUp();
        quorbel::renderServices().fontEngine = qtFonts();
        quorbel::renderServices().fontFolder = std::string(PARTIVONA_SOURCE_DIR) + "/resources/fonts";
        bitmap_ = std::make_shared<platform::gdi::GdiBitmap>(200, 120, false);
        bitmap_->fill(RGB(255, 255, 255));
        // Something to invert: a grey bar across the middle.
        for (int y = 50; y < 70; ++y)
            for (int x = 0; x < 200; ++x) bitmap_->setPixel(x, y, RGB(90, 140, 200));
        dc_ = platform::gdi::makeImageDC(*qtFonts(), bitmap_);
    }
    static platform::gdi::QtFontEngine* qtFonts() {
        // Built on the first call, which SetUp makes after SetUpTestSuite has provided the
        // application, then shared by the tests and never deleted.
        static platform::gdi::QtFontEngine* engine = new platform::gdi::QtFontEngine;
        return engine;
    }
    std::int64_t changedSince(const platform::gdi::GdiBitmap& before) const { return bitmap_->countDifferences(before); }

    std::shared_ptr<platform::gdi::GdiBitmap> bitmap_;
    std::unique_ptr<CDC> dc_;
};

TEST_F(Pixels, InvertedTextTwiceRestoresThePicture) {
    doc_->m_nScoreFontSize = 30;
    ASSERT_EQ(view().KvOpen(dc_.get(), doc_.get(), 0, 0), 1);
    for (int zoom : {100, 150}) {
        view().KvSetExpandTimes(static_cast<short>(zoom), static_cast<short>(zoom));
        // A copy of the bitmap itself, not of the pointer, so later drawing leaves it unchanged.
        const platform::gdi::GdiBitmap before = *bitmap_;
        const char head = static_cast<char>(0xD9);
        view().DrawTextOut(40, 60, &head, 1, 1);
        view().DrawTextOutT(80, 60, "Ab", 2, 1);
        // Without this check, text that drew nothing at all would also pass the comparison with
        // zero below.
        EXPECT_GT(changedSince(before), 20) << "zoom " << zoom;
        view().DrawTextOut(40, 60, &head, 1, 1);
        view().DrawTextOutT(80, 60, "Ab", 2, 1);
        EXPECT_EQ(changedSince(before), 0) << "zoom " << zoom;
    }
    view().KvClose();
}

TEST_F(Pixels, MemCopyBitsTwiceRestoresThePicture) {
    CRect rect(10, 10, 60, 40);
    CMemoryDC mem;
    ASSERT_TRUE(mem.CreateMemDC(dc_.get(), rect, 0));
    CDC* draw = mem.drawingDC();
    CBrush black(RGB(0, 0, 0));
    // Right and bottom are exclusive, so this is 20 x 20 = 400 black pixels within the 50 x 30
    // image.
    const RECT inner{20, 15, 40, 35};
    draw->FillRect(&inner, black.handle());
    const platform::gdi::GdiBitmap before = *bitmap_;
    mem.MemCopyBits(dc_.get(), 100, 45, 0);
    // Only the 400 black pixels change the target: the white rest of the 1500 copied pixels leaves
    // it as it was, which is what lets a second copy undo the first.
    EXPECT_EQ(changedSince(before), 20 * 20);
    mem.MemCopyBits(dc_.get(), 100, 45, 0);
    EXPECT_EQ(changedSince(before), 0);
}

TEST_F(Pixels, SelfCreatedMemoryDcCopiesItsImageBackWhenItGoes) {
    const platform::gdi::GdiBitmap before = *bitmap_;
    for (int copyBack : {0, 1}) {
        // Assigns into the existing bitmap because dc_ draws on that object; pointing bitmap_ at a
        // new one would separate the checks from the drawing.
        SCOPED_TRACE(copyBack);
        *bitmap_ = before;
        CRect rect(10, 45, 60, 75);  // across the grey bar
        {
            // The inner block ends the life of mem before the checks below, since the copy back
            // happens in its destructor.
            CMemoryDC mem(dc_.get(), rect, 0, copyBack);
            ASSERT_TRUE(mem.created());
            ASSERT_NE(mem.drawingDC(), dc_.get());
            CBrush black(RGB(0, 0, 0));
            const RECT inner{20, 50, 30, 60};
            mem.drawingDC()->FillRect(&inner, black.handle());
            EXPECT_EQ(changedSince(before), 0) << "nothing shows before the copy";
        }
        if (copyBack) {
            EXPECT_EQ(bitmap_->pixel(25, 55), RGB(0, 0, 0));
            EXPECT_EQ(bitmap_->pixel(12, 55), RGB(255, 255, 255)) << "the image's white covers the bar";
            EXPECT_EQ(bitmap_->pixel(70, 55), RGB(90, 140, 200)) << "outside the rectangle";
            // The rectangle holds 50 x 20 = 1000 pixels of the bar, and its other rows were white
            // already. Of those 1000, 900 turn white and the 10 x 10 square turns black, so 1000
            // differ in all.
            EXPECT_EQ(changedSince(before), 50 * 20 - 10 * 10 + 10 * 10);
        } else {
            EXPECT_EQ(changedSince(before), 0);
        }
    }
    CRect empty(5, 5, 5, 5);
    CMemoryDC none(dc_.get(), empty, 0, 1);
    // A rectangle without area gets no image, and drawingDC() falls back to the target, so a
    // caller can draw through it either way.
    EXPECT_FALSE(none.created());
    EXPECT_EQ(none.drawingDC(), dc_.get());
}

TEST_F(Pixels, StaffLinesStayOnePixelAtFourHundredPercent) {
    ASSERT_EQ(view().KvOpen(dc_.get(), doc_.get(), 0, 0), 1);
    view().KvSetExpandTimes(400, 400);
    bitmap_->fill(RGB(255, 255, 255));
    view().Draw5Line(2, 40, 25, RGB(0, 0, 0), 1, 16, 100, 5);
    view().KvClose();
    // Staff space 4 at 400 %: lines every 16 pixels, each one pixel high.
    int blackRows = 0;
    // Column 60 crosses the lines at rows 100, 84, 68, 52 and 36. Only pure black counts, so a
    // line two pixels thick or blurred over two rows would move the total away from 5.
    for (int y = 0; y < 120; ++y) blackRows += bitmap_->pixel(60, y) == RGB(0, 0, 0);
    EXPECT_EQ(blackRows, 5);
    EXPECT_EQ(bitmap_->pixel(60, 100), RGB(0, 0, 0));
    EXPECT_EQ(bitmap_->pixel(60, 84), RGB(0, 0, 0));
}

// A quarter note with a ledger line at 100 % on a 16-pixel staff: the stem column and the ledger row reach
// full ink although the font's stem and ledger are under a pixel thick.
TEST_F(Pixels, StemAndLedgerReachFullInkOnScreen) {
    makeScore(1, 4, 1, 4);
    doc_->m_nScoreFontSize = 12;
    CKvMeas& meas = *system().GetMeas(0, 0);
    auto* n = new CKvMsg(&meas, POINT{0, 4}, MsgKind::Note, 1, 3, 1, 0, -14, 0, 0, 0);  // C4, stem up
    meas.AddMsg(n, 1);
    // Removes the grey bar from SetUp, so that the only ink is the note's.
    bitmap_->fill(RGB(255, 255, 255));
    ASSERT_EQ(view().KvOpen(dc_.get(), doc_.get(), 0, 0), 1);
    view().KvSetExpandTimes(100, 100);
    // With the origin at row 80, the note's own y of 4 puts its line on row 84, the row expected
    // for the ledger.
    view().KvSetOrgXY(20, 80);
    view().DrawNote(*n, 1, 0, 1, 0, 0);
    view().KvClose();
    // The darkest pixel of a column and of a row near the note.
    auto black = [](COLORREF c) { return GetRValue(c) < 40 && GetGValue(c) < 40 && GetBValue(c) < 40; };
    int stemColumn = -1;
    for (int x = 0; x < 200 && stemColumn < 0; ++x) {
        int run = 0;
        // The run restarts at each lighter pixel, so what remains after the loop is the stretch
        // ending at row 83. Eight means rows 76 to 83 are all black, far more than the half space
        // (2 pixels) that the head rises above its line.
        for (int y = 60; y < 84; ++y) run = black(bitmap_->pixel(x, y)) ? run + 1 : 0;
        if (run >= 8) stemColumn = x;
    }
    EXPECT_GE(stemColumn, 0) << "a column of full ink along the stem";
    int ledgerRow = -1;
    for (int y = 80; y < 90 && ledgerRow < 0; ++y) {
        int run = 0, best = 0;
        // The ledger ends in mid-row, so the longest run is kept. The head is about 0.3 x 16 = 4.8
        // pixels wide and the ledger about 7.5, so seven black pixels in a row cannot come from
        // the head alone.
        for (int x = 0; x < 200; ++x) best = std::max(best, run = black(bitmap_->pixel(x, y)) ? run + 1 : 0);
        if (best >= 7) ledgerRow = y;
    }
    EXPECT_EQ(ledgerRow, 84) << "a row of full ink along the ledger, on the C line";
}

// A trill line of signs repeats the sign by its measured width: every sign ends before the next begins,
// with a blank column between them, at the zooms of the screen.
TEST_F(Pixels, TrillLineSignsStandApart) {
    doc_->m_nScoreFontSize = 30;
    const char sign = static_cast<char>(tableAt(codeTrill, 0));
    for (int zoom : {100, 200}) {
        SCOPED_TRACE(zoom);
        bitmap_->fill(RGB(255, 255, 255));
        ASSERT_EQ(view().KvOpen(dc_.get(), doc_.get(), 0, 0), 1);
        view().KvSetExpandTimes(static_cast<short>(zoom), static_cast<short>(zoom));
        // Keeps the line on device row 60 at either zoom: at 200 % the origin is 30, and 30 x 2 =
        // 60.
        view().KvSetOrgXY(4, 60 * 100 / zoom);
        CKvMsg trill;
        trill.m_nKind = MsgKind::TrillLine;
        // The length is likewise 170 device pixels at either zoom: 170 units at 100 %, 85 at 200
        // %.
        trill.m_nX2 = static_cast<std::int16_t>(170 * 100 / zoom);
        view().DrawTrills(trill);
        // Read while the pass is still open. The width is in unzoomed units, so it is scaled to
        // device pixels below.
        const int step = view().GetTextExtent(sign).cx;
        view().KvClose();
        ASSERT_GT(step, 0);
        auto blankColumn = [&](int x) {
            for (int y = 0; y < 120; ++y)
                if (bitmap_->pixel(x, y) != RGB(255, 255, 255)) return false;
            return true;
        };
        // Device columns of the signs: the line starts at x 4 (device 4 x zoom / 100).
        const int start = 4 * zoom / 100;
        const int width = step * zoom / 100;
        int signs = 0;
        // Starts at the second sign, since the first has no neighbour to its left. x is the first
        // column of a sign and x - 1 the last column of the one before.
        for (int x = start + width; x < start + 170; x += width, ++signs) {
            EXPECT_TRUE(blankColumn(x - 1)) << "no ink where sign " << signs + 1 << " meets the next";
            EXPECT_FALSE(blankColumn(x + width / 4)) << "sign " << signs + 1 << " drawn";
        }
        // Guards against a loop that hardly ran: two counted signs mean that at least three fit on
        // the line.
        EXPECT_GE(signs, 2);
        if (const char* folder = std::getenv("PARTIVONA_RENDER_PNG"); folder && *folder) {
            QImage image(200, 120, QImage::Format_RGB32);
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 200; ++x) {
                    const COLORREF c = bitmap_->pixel(x, y);
                    // COLORREF holds red in its lowest byte and QRgb holds blue there, so the
                    // channels are repacked one by one.
                    image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
                }
            image.scaled(800, 480).save(QString::fromStdString(std::string(folder) + "/trill_line_" +
                                                               std::to_string(zoom) + ".png"));
        }
    }
}

}  // namespace

namespace {

// With the real music font, the document's measuring (SetSymbolSize on the screen DC) and the drawing
// pass's (KvOpen) give the same sizes in the sections they share.
TEST_F(Pixels, DocumentAndPassMeasureTheSameGlyphSizes) {
    view().CreateCustomFont();
    makeScore(1, 2);
    doc_->m_nScoreFontSize = 20;
    quorbel::engineContext().makeScreenDC = [] { return platform::gdi::makeScreenDC(*qtFonts(), 800, 600); };
    doc_->SetSymbolSize();
    const SymbolSizeTable measured = doc_->m_arrSymbolSize;
    // Emptied after the copy, so that the sizes compared below must come from KvOpen and not from
    // the document's own measuring.
    doc_->m_arrSymbolSize = SymbolSizeTable{};
    auto screen = platform::gdi::makeScreenDC(*qtFonts(), 800, 600);
    ASSERT_EQ(view().KvOpen(screen.get(), doc_.get(), 0, 0), 1);
    view().KvClose();
    namespace E = SymbolEntry;
    // Two tables of zeros would also be equal, so one head must have a real width.
    EXPECT_GT(measured[E::Heads + 3].cx, 0);
    for (int i = E::Singles; i < E::Count; ++i) {
        if (i == E::Accidentals + 5) continue;
        EXPECT_EQ(measured[static_cast<std::size_t>(i)], doc_->m_arrSymbolSize[static_cast<std::size_t>(i)]) << i;
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(measured[E::Clefs + i], doc_->m_arrSymbolSize[E::Clefs + i]) << i;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(measured[E::Dynamics + i], doc_->m_arrSymbolSize[E::Dynamics + i]) << i;
    // The hook is global, so it is cleared for the tests that follow.
    quorbel::engineContext().makeScreenDC = nullptr;
}

}  // namespace
