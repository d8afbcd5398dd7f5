#include "engine/render/score_view.h"

#include <algorithm>
#include <map>

#include "engine/editing/kv_doc.h"
#include "engine/editing/page_fit.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/text_helpers_dc.h"
#include "engine/render/score_view_options.h"
#include "platform/core/paths.h"
#include "platform/core/rounding.h"

namespace quorbel {

namespace detail {

struct FontRegistry {
    std::mutex mutex;
    // Registrations per font file: the file is given back to the font engine with the last renderer,
    // so that one renderer going away does not take the font from the others.
    std::map<std::string, int> counts;
};

FontRegistry& fontRegistry() {
    static FontRegistry registry;
    return registry;
}

constexpr const char* kMusicFontFile = "TessarinC.TTF";
constexpr int kFontCacheSize = 10;
constexpr short kPassPercents[5] = {100, 50, 75, 150, 200};

std::string musicFontPath() {
    const RenderServices& s = renderServices();
    const std::string folder = s.fontFolder.empty() ? platform::joinPath(platform::programDir(), "fonts") : s.fontFolder;
    if (auto found = platform::resolveNoCase(folder, kMusicFontFile)) return *found;
    return platform::joinPath(folder, kMusicFontFile);
}

}  // namespace detail

RenderServices& renderServices() {
    auto& context = engineContext();
    if (!context.render) context.render = std::make_shared<RenderServices>();
    return *context.render;
}

void renderDebug(std::string_view message) {
    const RenderServices& s = renderServices();
    if (s.debugLog) s.debugLog(message);
}

int effectivePercent(int staffSpace, int percent) {
    if (staffSpace <= 0) return percent;
    const int quarters = static_cast<int>(static_cast<double>(staffSpace) * percent * 4 / 100.0);
    return ((quarters + 2) / 4) * 100 / staffSpace;
}

}  // namespace quorbel

using quorbel::renderServices;

CScoreView::CScoreView() {
    musicFont_.setFaceName(kScoreMusicFace);
    CreateCustomFont();
    ctrlPen_.CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
}

CScoreView::~CScoreView() {
    if (!fontRegistered_) return;
    platform::gdi::FontEngine* engine = renderServices().fontEngine;
    const std::string path = quorbel::detail::musicFontPath();
    auto& registry = quorbel::detail::fontRegistry();
    std::lock_guard guard(registry.mutex);
    auto it = registry.counts.find(path);
    if (it == registry.counts.end()) return;
    if (--it->second == 0) {
        registry.counts.erase(it);
        if (engine) engine->removeFontResource(path);
    }
}

short CScoreView::CreateCustomFont() {
    platform::gdi::FontEngine* engine = renderServices().fontEngine;
    if (!engine || fontRegistered_) return fontRegistered_ ? 1 : -1;
    const std::string path = quorbel::detail::musicFontPath();
    auto& registry = quorbel::detail::fontRegistry();
    std::lock_guard guard(registry.mutex);
    int& count = registry.counts[path];
    if (count == 0 && engine->addFontResource(path) <= 0) {
        registry.counts.erase(path);
        return -1;
    }
    ++count;
    fontRegistered_ = true;
    return 1;
}

HFONT CScoreView::createMusicFont(int percent) {
    LOGFONTA lf = musicFont_;
    const int h = doc_ ? doc_->m_nStaffHeight : staffHeight_;
    lf.lfHeight = -(h * percent / 100);
    lf.lfWidth = 0;
    return CreateFontIndirectA(&lf);
}

void CScoreView::deleteFonts() {
    for (ScoreFontEntry& e : fonts_) DeleteObject(e.font);
    fonts_.clear();
    cacheAllocated_ = false;
}

short CScoreView::KvOpen(CDC* dc, CKvDoc* doc, int printing, int reserved) {
    if (!dc || !doc) return -1;
    // A renderer made before the host installed its font engine registers the music font now.
    if (!fontRegistered_) CreateCustomFont();
    lock_.lock();
    printing_ = printing;
    reserved_ = reserved;
    if (printing) screen_ = false;
    doc_ = doc;
    options_ = &doc->m_CtrlTool;
    dc_ = dc;
    glyphExtents_.clear();
    mapModeChanged_ = false;
    rescaled_ = false;
    try {
        fonts_.reserve(quorbel::detail::kFontCacheSize);
    } catch (const std::bad_alloc&) {
        screen_ = true;
        lock_.unlock();
        return -1;
    }
    cacheAllocated_ = true;

    // The device's resolution. A screen pass rescales the document for good; a printing pass scales
    // it back when it closes, so that printing never needs the undo history (which would take the
    // user's last edit with it).
    resX_ = dc->GetDeviceCaps(LOGPIXELSX);
    resY_ = dc->GetDeviceCaps(LOGPIXELSY);
    if (resX_ <= 0) resX_ = 96;
    if (resY_ <= 0) resY_ = 96;
    const POINT oldRes{static_cast<LONG>(options_->resolutionX_), static_cast<LONG>(options_->resolutionY_)};
    const POINT newRes{resX_, resY_};
    if (oldRes.x != newRes.x || oldRes.y != newRes.y) {
        options_->resolutionX_ = static_cast<std::uint32_t>(resX_);
        options_->resolutionY_ = static_cast<std::uint32_t>(resY_);
        doc->UpdatePosLogicDot(oldRes, newRes);
        if (printing) {
            rescaled_ = true;
            passOldResolution_ = oldRes;
            passNewResolution_ = newRes;
        }
    }

    dc->EnumFontFamiliesA(nullptr, [this](const LOGFONTA& family) {
        if (family.faceName() != kScoreMusicFace) return 1;
        musicFont_ = family;
        return 0;
    });

    // Staff metrics of this device, before the fonts are made from them (so that a printing pass gets
    // fonts of the printer's staff height).
    int h = MulDiv(doc->m_nScoreFontSize, resY_, 72);
    h = ((h + 4) / 8) * 8;
    if (h <= 0) h = 8;
    doc->m_nStaffHeight = static_cast<std::uint16_t>(h);
    doc->m_nLineSpace = static_cast<std::uint16_t>(h / 4);
    doc->m_nStaffHeight78 = static_cast<std::uint16_t>(MulDiv(28, h, 32));

    for (short percent : quorbel::detail::kPassPercents) {
        HFONT font = createMusicFont(percent);
        if (!font) {
            deleteFonts();
            screen_ = true;
            lock_.unlock();
            return -1;
        }
        fonts_.push_back({percent, std::move(font)});
    }
    musicFont_.lfHeight = -static_cast<int>(doc->m_nStaffHeight);
    musicFont_.lfWidth = 0;
    staffSpace_ = static_cast<short>(doc->m_nLineSpace);
    measNumStaff_ = nullptr;

    savedFont_ = SelectFontObject(fonts_[0].font);
    savedRop2_ = static_cast<short>(dc->SetROP2(R2_COPYPEN));
    savedBkMode_ = static_cast<short>(dc->SetBkMode(TRANSPARENT));
    savedTextAlign_ = static_cast<short>(dc->SetTextAlign(TA_BASELINE));

    UpdatePosY(static_cast<short>(doc->m_nStaffHeight78));
    stemLengthCap_ = static_cast<short>(doc->m_nStaffHeight78);

    if (h != measuredStaffHeight_) {
        measuredStaffHeight_ = static_cast<short>(h);
        if (!printing) {
            measureSymbolSizes(*doc);
            doc->UpdateMsgCtrlRect();
        }
    }
    return 1;
}

short CScoreView::KvClose() {
    if (!dc_) return 1;
    SelectFontObject(savedFont_);
    savedFont_.reset();
    dc_->SetROP2(savedRop2_);
    dc_->SetBkMode(savedBkMode_);
    if (mapModeChanged_) {
        dc_->SetMapMode(savedMapMode_);
        dc_->SetWindowExt(savedWindowExt_.cx, savedWindowExt_.cy);
        dc_->SetViewportExt(savedViewportExt_.cx, savedViewportExt_.cy);
    }
    dc_->SetTextAlign(static_cast<UINT>(static_cast<std::uint16_t>(savedTextAlign_)));
    deleteFonts();
    if (rescaled_ && doc_) {
        options_->resolutionX_ = static_cast<std::uint32_t>(passOldResolution_.x);
        options_->resolutionY_ = static_cast<std::uint32_t>(passOldResolution_.y);
        doc_->UpdatePosLogicDot(passNewResolution_, passOldResolution_);
        rescaled_ = false;
    }
    dc_ = nullptr;
    screen_ = true;
    lock_.unlock();
    return 1;
}

short CScoreView::KvSetExpandTimes(short windowX, short windowY, short viewportX, short viewportY) {
    if (!dc_) return 1;
    const CSize window = dc_->GetWindowExt();
    const CSize viewport = dc_->GetViewportExt();
    const int previous = dc_->SetMapMode(MM_ANISOTROPIC);
    if (!mapModeChanged_) {
        savedMapMode_ = previous;
        savedWindowExt_ = window;
        savedViewportExt_ = viewport;
        mapModeChanged_ = true;
    }
    dc_->SetWindowExt(windowX, windowY);
    dc_->SetViewportExt(viewportX, viewportY);
    zoom_ = windowY != 0 ? static_cast<short>(viewportY * 100 / windowY) : 100;
    return 1;
}

void CScoreView::UpdatePosY(short v) {
    if (!doc_) return;
    CKvDoc& doc = *doc_;
    auto applySpacing = [this, &doc](bool companion) {
        const quorbel::RenderOptions o = quorbel::renderOptions(options_);
        if (companion) doc.spacingCompanion_ = 0;
        LayOutEndings(doc);
        doc.UpdateBlockSpace(static_cast<short>(o.blockDistance));
        doc.UpdateStaffSpace(static_cast<short>(o.staffDistance));
        // Laying the score out to be shown leaves the document as unchanged as it was, even where blocks go to
        // a page of their own.
        const int changed = doc.m_bChanged;
        quorbel::keepBlocksOnPages(doc);
        doc.m_bChanged = changed;
        doc.spacingApplied_ = 1;
        if (companion) doc.spacingCompanion_ = 1;
    };
    if (v != lastPosY_) {
        lastPosY_ = v;
        staffHeight_ = static_cast<short>(doc.m_nStaffHeight);
        staffSpace_ = static_cast<short>(std::max(1, staffHeight_ / 4));
        quorbel::setOptionsSpacingBase(*options_, v);
        if (!doc.spacingApplied_) applySpacing(true);
    } else if (!doc.spacingApplied_) {
        applySpacing(false);
    }
}

HFONT CScoreView::SelectFontObject(const HFONT& font) {
    if (!dc_ || !font) return HFONT{};
    return dc_->SelectObject(font);
}

HFONT CScoreView::SelectFont(short percent) {
    for (const ScoreFontEntry& e : fonts_)
        if (e.percent == percent) return SelectFontObject(e.font);
    if (static_cast<int>(fonts_.size()) >= quorbel::detail::kFontCacheSize) {
        DeleteObject(fonts_.back().font);
        fonts_.pop_back();
    }
    HFONT font = createMusicFont(percent);
    if (!font) font = GetStockFont(SYSTEM_FONT);
    fonts_.push_back({percent, font});
    musicFont_.lfHeight = -static_cast<int>(staffHeight_);
    musicFont_.lfWidth = 0;
    return SelectFontObject(font);
}

namespace {

// Runs f with both extents at 100 x 100 and puts them back.
template <typename F>
void atUnitScale(CDC* dc, F f) {
    const CSize window = dc->GetWindowExt();
    const CSize viewport = dc->GetViewportExt();
    dc->SetWindowExt(100, 100);
    dc->SetViewportExt(100, 100);
    f();
    dc->SetWindowExt(window.cx, window.cy);
    dc->SetViewportExt(viewport.cx, viewport.cy);
}

}  // namespace

// A one-byte code addresses a music glyph only in the music font; in a text font the byte is the
// character itself (a one-letter text is never turned into U+0100 + b).
bool CScoreView::musicFontSelected() const {
    const HFONT& font = dc_ ? dc_->GetCurrentFont() : HFONT{};
    return !font || font->logFont.faceName() == kScoreMusicFace;
}

CSize CScoreView::GetTextExtent(char code) {
    SIZE size{};
    if (!dc_) return CSize(0, 0);
    if (musicFontSelected()) {
        // Music glyphs are measured at unit scale: one width per glyph and font height for the pass.
        const HFONT& font = dc_->GetCurrentFont();
        const std::int64_t key = font ? (std::int64_t{font->logFont.lfHeight} << 40) ^
                                            (std::int64_t{font->logFont.lfWidth} << 20) ^ font->logFont.lfWeight
                                      : 0;
        auto& row = glyphExtents_[key];
        const auto index = static_cast<std::uint8_t>(code);
        if (row.empty()) row.assign(256, CSize(-1, -1));
        if (row[index].cx < 0) {
            MyGetTextExtent(dc_, &code, 1, &size);
            row[index] = CSize(size.cx, size.cy);
        }
        return row[index];
    } else atUnitScale(dc_, [&] { dc_->GetTextExtentPoint32A(&code, 1, &size); });
    return CSize(size.cx, size.cy);
}

CSize CScoreView::GetTextExtent(const char* text, int count) {
    SIZE size{};
    if (dc_ && text && count > 0) atUnitScale(dc_, [&] { dc_->GetTextExtentPoint32A(text, count, &size); });
    return CSize(size.cx, size.cy);
}

CSize CScoreView::GetTextExtent(const std::string& text) {
    return GetTextExtent(text.data(), static_cast<int>(text.size()));
}

CSize CScoreView::GetNoteHeadSize() { return GetTextExtent(static_cast<char>(tableAt(codeStdHead, 2))); }

int CScoreView::DrawTextOut(int x, int y, const char* codes, int count, BYTE inverted) {
    if (!dc_ || !codes) return 0;
    // -1 means one code, as 1 does (never the bytes after it).
    if (count == -1) count = 1;
    const bool glyph = count == 1 && musicFontSelected();
    if (!inverted) {
        if (count == 1 && !glyph) dc_->TextOutA(x, y, codes, 1);
        else MyDrawTextOut(dc_, x, y, codes, count);
        return 1;
    }
    if (glyph) {
        const std::u16string wide(1, musicGlyphChar(static_cast<std::uint8_t>(codes[0])));
        invertedText(x, y, &wide, nullptr, 1);
        return 1;
    }
    invertedText(x, y, nullptr, codes, count);
    return 1;
}

int CScoreView::DrawTextOutT(int x, int y, const char* text, int count, BYTE inverted) {
    if (!dc_ || !text || count < 0) return 0;
    if (inverted) {
        invertedText(x, y, nullptr, text, count);
        return 1;
    }
    // Plain text, one character included: never the music-glyph addressing.
    return dc_->TextOutA(x, y, text, count);
}

int CScoreView::DrawTextOut(int x, int y, const std::string& text, BYTE inverted) {
    return DrawTextOutT(x, y, text.data(), static_cast<int>(text.size()), inverted);
}

// Inverted text: the text is drawn black on white into a scratch 1-bit surface and copied with
// 0x00A90189 (brush XNOR destination where the scratch is black), so drawing it twice restores the
// picture. The scratch surface is made per call from the pass's DC instead of the host's
// screen-sized memTextDC.
int CScoreView::invertedText(int x, int y, const std::u16string* wide, const char* bytes, int count) {
    SIZE ext{};
    atUnitScale(dc_, [&] {
        if (wide) dc_->GetTextExtentPoint32W(wide->data(), static_cast<int>(wide->size()), &ext);
        else dc_->GetTextExtentPoint32A(bytes, count, &ext);
    });
    const int cx = ext.cx;
    const int cy = ext.cy;
    if (cx <= 0 || cy <= 0) return 1;
    CDC scratch;
    if (!scratch.CreateCompatibleDC(dc_)) return 0;
    const CSize window = dc_->GetWindowExt();
    const CSize viewport = dc_->GetViewportExt();
    scratch.SetMapMode(MM_ANISOTROPIC);
    scratch.SetWindowExt(window.cx, window.cy);
    scratch.SetViewportExt(viewport.cx, viewport.cy);
    const int devW = std::abs(scratch.lengthToDeviceX(2 * cx)) + 2;
    const int devH = std::abs(scratch.lengthToDeviceY(2 * cy)) + 2;
    CBitmap bitmap;
    if (!bitmap.CreateBitmap(devW, devH, 1, 1, nullptr)) return 0;
    HBITMAP oldBitmap = scratch.SelectObject(bitmap.handle());
    scratch.SetROP2(R2_COPYPEN);
    scratch.SetBkMode(TRANSPARENT);
    HFONT oldFont = scratch.SelectObject(dc_->GetCurrentFont());
    scratch.SetTextColor(RGB(0, 0, 0));
    scratch.SetTextAlign(dc_->GetTextAlign());
    const RECT all{0, 0, 2 * cx, 2 * cy};
    scratch.FillSolidRect(&all, RGB(255, 255, 255));
    if (wide) scratch.TextOutW(cx, cy, wide->data(), static_cast<int>(wide->size()));
    else scratch.TextOutA(cx, cy, bytes, count);
    scratch.SelectObject(oldFont);
    CBrush brush(dc_->GetTextColor());
    HBRUSH oldBrush = dc_->SelectObject(brush.handle());
    dc_->BitBlt(x - cx, y - cy, 2 * cx, 2 * cy, &scratch, 0, 0, 0x00A90189);
    dc_->SelectObject(oldBrush);
    scratch.SelectObject(oldBitmap);
    return 1;
}

void CScoreView::DrawBackgoundBitmap(CDC* dc, CRect rect) {
    if (!dc) return;
    dc->FillSolidRect(&rect, quorbel::renderOptions(options_).background);
}

// The glyph sizes of SetSymbolSize's sections, codes and height rules, measured with the pass's music font;
// clefs 1 to 8 and dynamics 1 to 17 only, the mark codes from MarkTB, and mark entry 13 doubled.
void CScoreView::measureSymbolSizes(CKvDoc& doc) {
    ++glyphMeasures_;
    quorbel::measureSymbolSizes(
        doc.m_arrSymbolSize,
        [this](std::uint8_t code) { return static_cast<int>(GetTextExtent(static_cast<char>(code)).cx); },
        quorbel::SymbolSizeVariant::Renderer);
}
