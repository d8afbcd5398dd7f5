// Text output, measuring and font selection on a device context, with the music font's glyph
// addressing (text_helpers.h). The engine draws through the platform's device-context interface.
#pragma once

#include <string>

#include "platform/core/logfont.h"
#include "platform/core/rect.h"
#include "platform/gdi/dc.h"

// Dots per inch used when no device context is given (the screen's).
inline constexpr int kScreenDpi = 96;
// Typographic points per inch.
inline constexpr int kPointsPerInch = 72;

// TextOutA of the whole text.
int MyDrawTextOut(CDC* dc, int x, int y, const std::string& text);
// count 1: the first byte as one music-font glyph; count -1: one character; else count bytes.
int MyDrawTextOut(CDC* dc, int x, int y, const char* text, int count);
int MyDrawTextOutW(CDC* dc, int x, int y, const char16_t* text, int count);
// Measures at window and viewport extents of 100 x 100 and puts both extents back.
int MyGetTextExtent(CDC* dc, const char* text, int count, SIZE* size);
int MyGetTextExtentW(CDC* dc, const char16_t* text, int count, SIZE* size);

// GetDefaultLogFont at the vertical resolution of dc (the screen's without one).
int GetDefaultLogFont(LOGFONTA& lf, short size, const char* face, short style, CDC* dc);
// Selects font (null selects nothing) and returns the previous font. This device context is its
// own attribute context, so oldAttribFont is always null.
HFONT SelectFontObject(CDC* dc, CFont* font, HFONT& oldAttribFont);
HFONT SelectFontObject(CDC* dc, CFont* font);
// Copies the LOGFONT of the installed music font into lf, keeping lf's height, width 0. Without
// the music font (or without dc) lf keeps its values, width 0.
int TessarinLogFontProc(LOGFONTA& lf, CDC* dc);
