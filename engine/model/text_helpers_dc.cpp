/*
 * Draws and measures text on a device context and prepares fonts for it. Drawing and measuring
 * read count the same way: 1 sends the byte through musicGlyphChar, -1 takes one code-page
 * character, and other values are byte counts. The two must stay in step, or a measured width no
 * longer fits what is drawn.
 */
#include "engine/model/text_helpers_dc.h"

#include "engine/model/text_helpers.h"
#include "platform/core/codepage.h"

namespace {

// The bytes of count -1: one character, two bytes for a double-byte character.
int oneCharacter(const char* text) {
    // Empty text counts 0 bytes; a lead byte directly before the terminator counts 1, so the
    // terminator is never taken as a trail byte.
    if (!text || !text[0]) return 0;
    return (platform::isLeadByte(static_cast<std::uint8_t>(text[0])) && text[1]) ? 2 : 1;
}

}  // namespace

int MyDrawTextOut(CDC* dc, int x, int y, const std::string& text) {
    if (!dc) return 0;
    return dc->TextOutA(x, y, text);
}

int MyDrawTextOut(CDC* dc, int x, int y, const char* text, int count) {
    if (!dc || !text) return 0;
    if (count == 1) {
        // Byte 0x41 is drawn as character 0x141, while byte 245 stays 245.
        const char16_t glyph = musicGlyphChar(static_cast<std::uint8_t>(text[0]));
        return dc->TextOutW(x, y, &glyph, 1);
    }
    if (count == -1) count = oneCharacter(text);
    return dc->TextOutA(x, y, text, count);
}

int MyDrawTextOutW(CDC* dc, int x, int y, const char16_t* text, int count) {
    if (!dc || !text) return 0;
    return dc->TextOutW(x, y, text, count);
}

namespace {

// Runs measure with both extents at 100 x 100 and puts the saved extents back.
template <typename F>
int atUnitExtents(CDC* dc, F measure) {
    // Equal window and viewport extents make the scale 1:1, so the measured size does not depend
    // on the zoom set on dc.
    const CSize window = dc->GetWindowExt();
    const CSize viewport = dc->GetViewportExt();
    dc->SetWindowExt(100, 100);
    dc->SetViewportExt(100, 100);
    const int result = measure();
    // Each axis gets back its own extent.
    dc->SetWindowExt(window.cx, window.cy);
    dc->SetViewportExt(viewport.cx, viewport.cy);
    return result;
}

}  // namespace

int MyGetTextExtent(CDC* dc, const char* text, int count, SIZE* size) {
    if (!dc || !text || !size) return 0;
    return atUnitExtents(dc, [&] {
        if (count == 1) {
            const char16_t glyph = musicGlyphChar(static_cast<std::uint8_t>(text[0]));
            return static_cast<int>(dc->GetTextExtentPoint32W(&glyph, 1, size));
        }
        const int bytes = count == -1 ? oneCharacter(text) : count;
        return static_cast<int>(dc->GetTextExtentPoint32A(text, bytes, size));
    });
}

int MyGetTextExtentW(CDC* dc, const char16_t* text, int count, SIZE* size) {
    if (!dc || !text || !size) return 0;
    return atUnitExtents(dc, [&] { return static_cast<int>(dc->GetTextExtentPoint32W(text, count, size)); });
}

int GetDefaultLogFont(LOGFONTA& lf, short size, const char* face, short style, CDC* dc) {
    const int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : kScreenDpi;
    // A resolution of 0 or less would spoil the height, so the screen's value replaces it.
    return GetDefaultLogFont(lf, size, face, style, dpi > 0 ? dpi : kScreenDpi);
}

HFONT SelectFontObject(CDC* dc, CFont* font, HFONT& oldAttribFont) {
    oldAttribFont = HFONT{};
    if (!dc || !font) return HFONT{};
    return dc->SelectObject(font);
}

HFONT SelectFontObject(CDC* dc, CFont* font) {
    HFONT unused;
    return SelectFontObject(dc, font, unused);
}

int TessarinLogFontProc(LOGFONTA& lf, CDC* dc) {
    // The height is saved first because a match overwrites the whole of lf.
    const std::int32_t height = lf.lfHeight;
    if (dc) {
        dc->EnumFontFamiliesA(nullptr, [&lf](const LOGFONTA& family) {
            // Returning 1 goes on to the next family, 0 stops at the match.
            if (family.faceName() != kMusicFontFace) return 1;
            lf = family;
            return 0;
        });
    }
    lf.lfHeight = height;
    // With width 0 GDI picks the width that suits the height.
    lf.lfWidth = 0;
    return 1;
}
