// The recording device: a back end that keeps every call as a record with exact integer device
// coordinates, for tests of drawing code without a display. Fonts are measured by any
// FontEngine: FixedFontEngine (below) gives simple, exact numbers; the Qt engine gives the
// real ones.
//
// A memory DC made compatible with a recording DC records too and keeps a real bitmap: block
// transfers, GetPixel, SetPixel and FillRect change its pixels; other shapes are recorded only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/device_backend.h"

namespace platform::gdi {

// Deterministic font metrics: with e the absolute LOGFONT height in device pixels (16 when 0),
// ascent = e * 4 / 5, descent = e - ascent, no leading, and every character advances (e + 1) / 2
// (the LOGFONT width instead when it is set). Families: the given list plus what was
// registered (a file's name without folder and extension).
class FixedFontEngine : public FontEngine {
public:
    explicit FixedFontEngine(std::vector<std::string> families = {"Liberation Sans", "Liberation Serif",
                                                                  "Liberation Mono", "DejaVu Sans"});
    FontMetrics metrics(const DeviceFont& font) override;
    SIZE extent(const DeviceFont& font, std::u16string_view text) override;
    std::vector<std::string> families() override { return families_; }
    int addFontResource(const std::string& path) override;
    bool removeFontResource(const std::string& path) override;

private:
    std::vector<std::string> families_;
};

struct RecordedCall {
    enum class Kind { Shape, Text, Blt };
    Kind kind = Kind::Shape;
    int device = 0;           // 0 for the recording DC itself, 1, 2, ... for its memory DCs
    Shape shape;              // Kind::Shape
    Paint paint;              // Kind::Shape
    TextRun text;             // Kind::Text
    RECT dest{};              // Kind::Blt
    RECT src{};               // Kind::Blt
    DWORD rop = 0;            // Kind::Blt
    bool stretched = false;   // Kind::Blt
    std::string line;         // one readable line, see describe()
};

using CallLog = std::vector<RecordedCall>;

// The device a recording DC stands for.
struct RecordingCaps {
    int dpiX = 96;
    int dpiY = 96;
    int width = 1920;         // HORZRES, device pixels
    int height = 1080;        // VERTRES
    int technology = DT_RASDISPLAY;
    int physicalWidth = 0;    // printers: PHYSICALWIDTH, PHYSICALHEIGHT, PHYSICALOFFSETX/Y
    int physicalHeight = 0;
    int physicalOffsetX = 0;
    int physicalOffsetY = 0;
};

class RecordingBackend : public DeviceBackend {
public:
    RecordingBackend(FontEngine& fonts, RecordingCaps caps, std::shared_ptr<CallLog> log);

    int deviceCaps(int index) const override;
    FontEngine& fonts() override { return fonts_; }
    std::unique_ptr<DeviceBackend> createCompatible() override;
    HBITMAP selectBitmap(const HBITMAP& bitmap) override;
    HBITMAP selectedBitmap() const override { return bitmap_; }
    GdiBitmap* surface() override { return bitmap_.get(); }
    void draw(const Shape& shape, const Paint& paint) override;
    void drawText(const TextRun& run) override;
    void putImage(const RECT& dest, const GdiBitmap& image, const std::vector<bool>& mask) override;
    void noteBlt(const RECT& dest, const RECT& src, DWORD rop, bool stretched) override;

private:
    FontEngine& fonts_;
    RecordingCaps caps_;
    std::shared_ptr<CallLog> log_;
    int device_ = 0;
    std::shared_ptr<int> nextDevice_;
    HBITMAP bitmap_;   // memory DCs only
};

// A recording DC; log receives its records and those of its memory DCs. fonts must outlive it.
std::unique_ptr<CDC> makeRecordingDC(FontEngine& fonts, std::shared_ptr<CallLog> log,
                                     RecordingCaps caps = RecordingCaps{});

// One line per record, for example
//   polyline 40,40 80,80 | pen solid 1 cosmetic #000000 | rop 13
//   rect 0,0,10,10 | pen solid 1 cosmetic #000000 | brush #FFFFFF | rop 13
//   text "A" at 10,30 | font "Arial" -16 w0 esc0 wt400 | color #000000 | transparent | extent 8,16
//   blt 0,0,10,10 from 5,5,15,15 rop 00990066
std::string describe(const RecordedCall& call);
std::vector<std::string> lines(const CallLog& log);

}  // namespace platform::gdi
