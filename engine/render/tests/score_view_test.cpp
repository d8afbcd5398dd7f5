// The renderer's pass: staff metrics, glyph widths, font cache, text primitives, state put back,
// printing without touching the user's edits, font registration.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "engine/model/kv_ctrl_tool.h"
#include "engine/render/tests/render_fixture.h"

namespace {

using render_test::RenderFixture;

// One row pairs a font size and device resolution with the staff height and line space in pixels
// that the pass must leave in the document. Each height here is four line spaces and a multiple of
// eight, so it is not the plain conversion: 10 points at 96 dpi are 13.3 pixels but expect 16, 20
// points are 26.7 but expect 24.
struct MetricsCase {
    int points;
    int dpi;
    int height;
    int space;
};

class StaffMetrics : public RenderFixture, public ::testing::WithParamInterface<MetricsCase> {};

TEST_P(StaffMetrics, FollowThePointSizeAndResolution) {
    const MetricsCase c = GetParam();
    doc_->m_nScoreFontSize = static_cast<std::int16_t>(c.points);
    auto dc = recorder(c.dpi);
    ASSERT_EQ(view().KvOpen(dc.get(), doc_.get(), 0, 0), 1);
    EXPECT_EQ(doc_->m_nStaffHeight, c.height);
    EXPECT_EQ(doc_->m_nLineSpace, c.space);
    // MulDiv rounds to nearest, but nothing is lost with these heights: 16 gives 14 and 168 gives
    // 147, seven eighths each time.
    EXPECT_EQ(doc_->m_nStaffHeight78, MulDiv(28, c.height, 32));
    EXPECT_EQ(view().staffHeight(), c.height);
    EXPECT_EQ(view().staffSpace(), c.space);
    // The pass's fonts have the staff height of this device.
    LOGFONTA lf{};
    // Asserted rather than expected, because the next lines dereference the selected font.
    ASSERT_TRUE(dc->GetCurrentFont());
    lf = dc->GetCurrentFont()->logFont;
    // A negative lfHeight asks GDI for the character height itself, without the internal leading
    // that a positive cell height includes.
    EXPECT_EQ(lf.lfHeight, -c.height);
    EXPECT_EQ(lf.faceName(), "TessarinC");
    view().KvClose();
}

INSTANTIATE_TEST_SUITE_P(Sizes, StaffMetrics,
                         ::testing::Values(MetricsCase{12, 96, 16, 4}, MetricsCase{10, 96, 16, 4},
                                           MetricsCase{2, 96, 8, 2}, MetricsCase{20, 96, 24, 6},
                                           MetricsCase{20, 600, 168, 42}));

TEST_F(RenderFixture, GlyphWidthsAreMeasuredOncePerStaffHeightAndNeverOnPaper) {
    // Read before the first pass, so that the later comparison can show that no pass wrote to this
    // entry.
    const CSize unmeasured = doc_->SymbolSize(SymbolEntry::Clefs + 8);
    auto dc = recorder();
    ASSERT_EQ(view().KvOpen(dc.get(), doc_.get(), 0, 0), 1);
    view().KvClose();
    // The counter runs on over the renderer's whole life, so each check below states the total so
    // far and not the count of the last pass.
    EXPECT_EQ(view().glyphMeasureCount(), 1);
    ASSERT_EQ(view().KvOpen(dc.get(), doc_.get(), 0, 0), 1);
    view().KvClose();
    EXPECT_EQ(view().glyphMeasureCount(), 1) << "same metrics: no second measurement";

    // The fixed font engine advances every glyph by (16 + 1) / 2 = 8 at a staff height of 16.
    namespace E = SymbolEntry;
    // Entries count from zero within their group while the comments count marks from one, so Marks
    // + 28 is mark 29.
    const auto size = [&](int entry) { return doc_->SymbolSize(entry); };
    EXPECT_EQ(size(E::Marks), CSize(8, 8));
    EXPECT_EQ(size(E::Marks + 13), CSize(16, 16));  // mark 14: both doubled
    EXPECT_EQ(size(E::Marks + 28).cy, 4);           // marks 29..35 halved
    EXPECT_EQ(size(E::Marks + 40).cy, 12);          // marks 41..46 times 1.5
    EXPECT_EQ(size(E::Clefs), CSize(6, 10));
    EXPECT_EQ(size(E::Dynamics).cy, 4);
    // Integer division: 8 * 2 / 3 is 5.
    EXPECT_EQ(size(E::Dynamics + 1).cy, 5);  // entries 1 and 3: two thirds
    EXPECT_EQ(size(E::Dynamics + 2).cy, 8);  // entries 2 and 5: the width
    EXPECT_EQ(size(E::Dynamics + 3).cy, 5);
    EXPECT_EQ(size(E::Slide1 + 3), CSize(8, 8 + 2 * 3));
    EXPECT_EQ(size(E::BigCircleDown).cy, 20);
    EXPECT_EQ(size(E::Heads).cy, 4);
    EXPECT_EQ(size(E::Rests + 3).cy, 24);
    EXPECT_EQ(size(E::Rests + 7).cy, 16);
    EXPECT_EQ(size(E::MeasRepeat + 1), CSize(8, 6));
    // Entries the pass does not measure keep their values.
    EXPECT_EQ(size(E::Clefs + 8), unmeasured);
    EXPECT_EQ(size(E::Accidentals + 5), unmeasured);

    // A printer pass with another staff height keeps the screen's widths.
    auto printer = recorder(600, DT_RASPRINTER);
    ASSERT_EQ(view().KvOpen(printer.get(), doc_.get(), 1, 0), 1);
    view().KvClose();
    // The printer pass adds no measurement, yet it does replace the height last seen. That is why
    // the next screen pass brings the count to 2 although the screen's own height is the same as
    // before.
    EXPECT_EQ(view().glyphMeasureCount(), 1);
    EXPECT_EQ(doc_->SymbolSize(SymbolEntry::Marks).cx, 8);
    // Back on the screen the height differs from the one last seen: measured again.
    ASSERT_EQ(view().KvOpen(dc.get(), doc_.get(), 0, 0), 1);
    view().KvClose();
    EXPECT_EQ(view().glyphMeasureCount(), 2);
}

TEST_F(RenderFixture, FontCacheHoldsTenAndEvictsTheLastEntry) {
    auto dc = recorder();
    ASSERT_EQ(view().KvOpen(dc.get(), doc_.get(), 0, 0), 1);
    // Lists the sizes in cache order, since the test is about which position is given up and not
    // only about which sizes are present.
    auto percents = [&] {
        std::vector<short> out;
        for (const ScoreFontEntry& e : view().fontCache()) out.push_back(e.percent);
        return out;
    };
    // Opening a pass already fills five places, which leaves five for sizes asked for later.
    EXPECT_EQ(percents(), (std::vector<short>{100, 50, 75, 150, 200}));
    const HFONT hundred = view().fontCache()[0].font;
    view().SelectFont(75);
    EXPECT_EQ(view().fontCache().size(), 5u) << "a cached size is reused";
    for (short p : {60, 61, 62, 63, 64}) view().SelectFont(p);
    EXPECT_EQ(percents(), (std::vector<short>{100, 50, 75, 150, 200, 60, 61, 62, 63, 64}));
    // The cache is full with ten entries, so 65 takes the place of 64. The newest entry goes, not
    // the oldest, and the five sizes made at opening stay in front.
    view().SelectFont(65);
    EXPECT_EQ(percents(), (std::vector<short>{100, 50, 75, 150, 200, 60, 61, 62, 63, 65}));
    // 16 * 65 / 100 is cut to 10, so the font selected is 10 pixels high.
    EXPECT_EQ(dc->GetCurrentFont()->logFont.lfHeight, -(16 * 65 / 100));
    // The same handle as before the eviction: the full-size font was neither dropped nor created
    // again.
    EXPECT_EQ(view().fontCache()[0].font, hundred);
    view().KvClose();
}

TEST_F(RenderFixture, ClosePutsTheDeviceContextBack) {
    auto dc = recorder();
    CFont font;
    LOGFONTA lf{};
    lf.lfHeight = -12;
    lf.setFaceName("Liberation Sans");
    font.CreateFontIndirect(&lf);
    dc->SelectObject(font.handle());
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->SetBkMode(OPAQUE);
    // A raster mode, alignment and font of the caller's own are set before the pass, so a close
    // that merely reset the context to some fixed state would fail the checks below.
    dc->SetROP2(R2_NOTXORPEN);
    ASSERT_EQ(view().KvOpen(dc.get(), doc_.get(), 0, 0), 1);
    // Zooming switches the context to MM_ANISOTROPIC, which gives the close a mapping mode to
    // restore as well.
    view().KvSetExpandTimes(200, 200);
    EXPECT_EQ(dc->GetMapMode(), MM_ANISOTROPIC);
    EXPECT_EQ(view().zoom(), 200);
    EXPECT_EQ(dc->GetTextAlign(), static_cast<UINT>(TA_BASELINE));
    view().KvClose();
    // Handles are compared, so the caller's very font must be selected again; another font with
    // equal attributes would not do.
    EXPECT_EQ(dc->GetCurrentFont(), font.handle());
    EXPECT_EQ(dc->GetTextAlign(), static_cast<UINT>(TA_LEFT | TA_TOP));
    EXPECT_EQ(dc->GetBkMode(), OPAQUE);
    EXPECT_EQ(dc->GetROP2(), R2_NOTXORPEN);
    EXPECT_EQ(dc->GetMapMode(), MM_TEXT);
    // The cached fonts live only as long as the pass, so a handle taken from the cache must not be
    // used after KvClose.
    EXPECT_TRUE(view().fontCache().empty());
}

TEST_F(RenderFixture, ScreenFlagBelongsToEachRenderer) {
    CScoreView other;
    CKvDoc otherDoc;
    auto printer = recorder(600, DT_RASPRINTER);
    ASSERT_EQ(view().KvOpen(printer.get(), doc_.get(), 1, 0), 1);
    EXPECT_FALSE(view().screen());
    EXPECT_TRUE(other.screen()) << "another renderer still draws for the screen";
    view().KvClose();
    EXPECT_TRUE(view().screen());
}

TEST_F(RenderFixture, PrintingScalesBackInsteadOfUndoingTheLastEdit) {
    // The document itself is rescaled: its page width follows the resolution of the pass.
    makeScore(1, 4);
    ASSERT_GT(doc_->GetPageNum(), 0);
    // Reads the width afresh at each call, because opening and closing a pass can change the page
    // rectangle.
    const auto pageWidth = [&] { return doc_->GetPage(0)->m_rcPage.Width(); };
    const int width = pageWidth();
    ASSERT_GT(width, 0);
    auto screen = recorder(96);
    ASSERT_EQ(view().KvOpen(screen.get(), doc_.get(), 0, 0), 1);
    view().KvClose();
    EXPECT_EQ(pageWidth(), width) << "same resolution: nothing rescaled";

    auto printer = recorder(600, DT_RASPRINTER);
    ASSERT_EQ(view().KvOpen(printer.get(), doc_.get(), 1, 0), 1);
    EXPECT_EQ(doc_->m_CtrlTool.resolutionY_, 600u);
    EXPECT_EQ(pageWidth(), MulDiv(width, 600, 96));
    view().KvClose();
    // The width must come back exactly. Rounding leaves room for that: half a unit at 600 dpi is
    // only 0.08 of a unit at 96 dpi.
    EXPECT_EQ(pageWidth(), width);
    EXPECT_EQ(doc_->m_CtrlTool.resolutionX_, 96u);
    EXPECT_EQ(doc_->m_CtrlTool.resolutionY_, 96u);

    // The next screen pass finds the document at its own resolution: nothing to roll back.
    ASSERT_EQ(view().KvOpen(screen.get(), doc_.get(), 0, 0), 1);
    view().KvClose();
    EXPECT_EQ(pageWidth(), width);
    EXPECT_EQ(doc_->m_nStaffHeight, 16);

    // A screen of another resolution rescales the document for good.
    auto hiDpi = recorder(192);
    ASSERT_EQ(view().KvOpen(hiDpi.get(), doc_.get(), 0, 0), 1);
    view().KvClose();
    // 192 / 96 doubles the width, and unlike after the printer pass the new width and resolution
    // remain once the pass is closed.
    EXPECT_EQ(pageWidth(), 2 * width);
    EXPECT_EQ(doc_->m_CtrlTool.resolutionY_, 192u);
}

TEST_F(RenderFixture, SpacingIsAppliedOnceAfterTheSpacingBaseChanges) {
    auto dc = recorder();
    ASSERT_EQ(view().KvOpen(dc.get(), doc_.get(), 0, 0), 1);
    view().KvClose();
    // The options' default distances, in line spaces.
    EXPECT_EQ(doc_->m_pFileInfo->blockDistance_, 10);
    EXPECT_EQ(doc_->m_pFileInfo->staffDistance_, 8);
    // A value other than the default 8, so a second application of the spacing would overwrite it
    // and show.
    doc_->m_pFileInfo->staffDistance_ = 3;
    ASSERT_EQ(view().KvOpen(dc.get(), doc_.get(), 0, 0), 1);
    view().KvClose();
    EXPECT_EQ(doc_->m_pFileInfo->staffDistance_, 3) << "already applied";
}

// A document built where a freed one lay is still a new document: the renderer applies its spacing to it.
TEST_F(RenderFixture, SpacingReachesANewDocumentAtAFreedDocumentsAddress) {
    auto dc = recorder();
    // Building both documents in one buffer guarantees the equal address, which two heap
    // allocations would not. The buffer needs the alignment of the type for placement new.
    alignas(CKvDoc) unsigned char storage[sizeof(CKvDoc)];
    auto* first = new (storage) CKvDoc;
    first->m_nScoreFontSize = 12;
    ASSERT_EQ(view().KvOpen(dc.get(), first, 0, 0), 1);
    view().KvClose();
    EXPECT_EQ(first->m_pFileInfo->staffDistance_, 8);
    // Placement new has no matching delete here, so the destructor is called by hand before the
    // storage is used again.
    first->~CKvDoc();
    auto* second = new (storage) CKvDoc;
    second->m_nScoreFontSize = 12;
    // If the renderer knew documents by address alone, it would take this one for the first, skip
    // the spacing and leave the 3 in place.
    second->m_pFileInfo->staffDistance_ = 3;
    ASSERT_EQ(view().KvOpen(dc.get(), second, 0, 0), 1);
    view().KvClose();
    EXPECT_EQ(second->m_pFileInfo->staffDistance_, 8);
    second->~CKvDoc();
}

TEST_F(RenderFixture, TextPrimitivesAddressGlyphsAndPlainTextApart) {
    auto dc = recorder();
    ASSERT_EQ(view().KvOpen(dc.get(), doc_.get(), 0, 0), 1);
    const char head = static_cast<char>(0xD9);
    const char dynamic = static_cast<char>(0xF3);
    view().DrawTextOut(10, 20, &head, 1, 0);
    view().DrawTextOut(10, 20, &dynamic, -1, 0);
    view().DrawTextOutT(10, 20, "A", 1, 0);
    view().DrawTextOut(10, 20, std::string("Ab"), 0);
    ASSERT_EQ(log_->size(), 4u);
    // A single character passed by pointer is a music glyph. Code 0xD9 is moved up by 256 to
    // U+01D9, while 0xF3 in the next check keeps its own value.
    EXPECT_EQ((*log_)[0].text.text, std::u16string(1, u'\u01D9'));
    EXPECT_EQ((*log_)[1].text.text, std::u16string(1, u'\u00F3'));
    EXPECT_EQ((*log_)[2].text.text, u"A") << "one character of plain text is not a music glyph";
    EXPECT_EQ((*log_)[3].text.text, u"Ab");
    // Extents are measured at 1:1 whatever the zoom.
    view().KvSetExpandTimes(200, 200);
    // 8 is the advance at staff height 16 without zoom; at 200 percent an unadjusted measurement
    // would give a larger figure.
    EXPECT_EQ(view().GetTextExtent(head).cx, 8);
    EXPECT_EQ(view().GetTextExtent("AB", 2).cx, 16);
    EXPECT_EQ(view().GetNoteHeadSize().cx, 8);
    EXPECT_EQ(dc->GetViewportExt().cx, 200) << "extents put back";
    EXPECT_TRUE(CScoreView::IsOneChar("C", 'C'));
    EXPECT_FALSE(CScoreView::IsOneChar("CC", 'C'));
    EXPECT_FALSE(CScoreView::IsOneChar("", 'C'));
    view().KvClose();
}

TEST_F(RenderFixture, OpenWithoutDeviceOrDocumentRefuses) {
    auto dc = recorder();
    EXPECT_EQ(view().KvOpen(nullptr, doc_.get(), 0, 0), -1);
    EXPECT_EQ(view().KvOpen(dc.get(), nullptr, 0, 0), -1);
    // Nothing is held: a pass can still be opened from another thread.
    std::thread t([&] {
        CScoreView v;
        EXPECT_EQ(v.KvOpen(dc.get(), doc_.get(), 0, 0), 1);
        v.KvClose();
    });
    t.join();
}

TEST_F(RenderFixture, SecondPassOnOneRendererWaitsForTheFirst) {
    auto first = recorder();
    auto second = recorder();
    ASSERT_EQ(view().KvOpen(first.get(), doc_.get(), 0, 0), 1);
    std::atomic<bool> opened{false};
    std::thread other([&] {
        // The thread has its own document and device context, so the renderer is the only thing
        // the two passes share.
        CKvDoc otherDoc;
        otherDoc.m_nScoreFontSize = 12;
        if (view().KvOpen(second.get(), &otherDoc, 0, 0) == 1) {
            opened = true;
            view().KvClose();
        }
    });
    // However slow the other thread is, it cannot be inside a pass while this one is open.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(opened.load());
    // Must come before the join: the other thread cannot get past KvOpen while this pass is open,
    // so joining first would block both.
    view().KvClose();
    other.join();
    EXPECT_TRUE(opened.load());
}

TEST_F(RenderFixture, MusicFontStaysRegisteredWhileARendererLives) {
    quorbel::renderServices().fontFolder = std::string(PARTIVONA_SOURCE_DIR) + "/resources/fonts";
    // This engine starts with a single other family, so a TessarinC found in it was registered by
    // a renderer.
    platform::gdi::FixedFontEngine bare{{"Liberation Sans"}};
    // Has to be set before the renderers below are built, as their construction registers the font
    // with the current engine.
    quorbel::renderServices().fontEngine = &bare;
    auto bareFaces = [&] {
        // Kept in a local so that begin and end come from the same list.
        const auto f = bare.families();
        return std::count(f.begin(), f.end(), "TessarinC");
    };
    {
        CScoreView a;
        EXPECT_EQ(bareFaces(), 1);
        {
            CScoreView b;
            EXPECT_EQ(bareFaces(), 1) << "registered once";
        }
        EXPECT_EQ(bareFaces(), 1) << "one renderer going away leaves the font to the other";
        EXPECT_EQ(a.CreateCustomFont(), 1);
    }
    // The explicit CreateCustomFont call above added no registration of its own that would outlast
    // the last renderer.
    EXPECT_EQ(bareFaces(), 0);
    // The services hold a plain pointer to a local engine, so it is cleared before that engine
    // goes out of scope.
    quorbel::renderServices().fontEngine = nullptr;
    CScoreView none;
    EXPECT_EQ(none.CreateCustomFont(), -1);
}

}  // namespace
