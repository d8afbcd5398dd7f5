// Device contexts over Qt.
//  - Display DCs draw into a 32-bit bitmap (a view's backing store; show it with imageOf) or,
//    made by makeScreenDC, nowhere: such a DC stands for the screen when memory DCs are made
//    compatible with it.
//  - Memory DCs (CDC::CreateCompatibleDC) draw into the bitmap selected into them; a 1-bit
//    bitmap shows every colour as black or white and its text is not anti-aliased.
//  - Printer DCs draw with one QPainter on a QPdfWriter or QPrinter for the whole document;
//    device pixels are the device's resolution (for example 600 dpi).
// Geometry is never anti-aliased. Mix modes other than R2_COPYPEN are applied pixel by pixel
// (raster.h) on bitmaps; on a printer the pen or brush is drawn as it stands.
#pragma once

#include <memory>

#include <QImage>

#include "platform/gdi/dc.h"
#include "platform/gdi/qt_font_engine.h"

class QPagedPaintDevice;

namespace platform::gdi {

// A display DC drawing into target (32-bit), with the given resolution. fonts must outlive it.
std::unique_ptr<CDC> makeImageDC(QtFontEngine& fonts, HBITMAP target, int dpiX = 96, int dpiY = 96);
// A display DC that draws nowhere: the screen as a template for compatible memory DCs.
std::unique_ptr<CDC> makeScreenDC(QtFontEngine& fonts, int width, int height, int dpiX = 96, int dpiY = 96);
// A printer DC; begins painting on device at once. device and fonts must outlive the DC.
// Null when painting cannot begin.
std::unique_ptr<CDC> makePrinterDC(QtFontEngine& fonts, QPagedPaintDevice& device);

// Page control of a printer DC (GDI's StartPage, EndPage, EndDoc); a positive value on
// success, 0 for a DC that is not an open printer DC. The first page is open from the start:
// StartPage after an EndPage begins a new page.
int StartPage(CDC& dc);
int EndPage(CDC& dc);
int EndDoc(CDC& dc);

// A QImage over the bitmap's pixels without a copy (valid while the bitmap lives).
QImage imageOf(GdiBitmap& bitmap);

}  // namespace platform::gdi
