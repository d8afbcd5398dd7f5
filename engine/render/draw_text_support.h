// Helpers of the text and sign drawings: the device state a routine puts back, fonts made for one call.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/logfont.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"

#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"

namespace quorbel {

// Saves the selected font, pen and brush, the text colour and alignment and the background mode, and puts
// them back when it goes.
class DcStateScope {
public:
    explicit DcStateScope(CDC* dc) : dc_(dc) {
        if (!dc_) return;
        font_ = dc_->GetCurrentFont();
        pen_ = dc_->GetCurrentPen();
        brush_ = dc_->GetCurrentBrush();
        colour_ = dc_->GetTextColor();
        align_ = dc_->GetTextAlign();
        bkMode_ = dc_->GetBkMode();
    }
    ~DcStateScope() {
        if (!dc_) return;
        if (font_) dc_->SelectObject(font_);
        if (pen_) dc_->SelectObject(pen_);
        if (brush_) dc_->SelectObject(brush_);
        dc_->SetTextColor(colour_);
        dc_->SetTextAlign(align_);
        dc_->SetBkMode(bkMode_);
    }
    const HFONT& font() const { return font_; }
    DcStateScope(const DcStateScope&) = delete;
    DcStateScope& operator=(const DcStateScope&) = delete;

private:
    CDC* dc_;
    HFONT font_;
    HPEN pen_;
    HBRUSH brush_;
    COLORREF colour_ = 0;
    UINT align_ = 0;
    int bkMode_ = 0;
};

// A copy of a font description whose height is given in points, with the height in device units of a
// device of dpiY pixels per inch (negative: the character height).
inline LOGFONTA pointFont(const LOGFONTA& lf, int dpiY) {
    LOGFONTA copy = lf;
    copy.lfHeight = -std::abs(MulDiv(lf.lfHeight, dpiY, 72));
    return copy;
}

// A font description of a face at a height in device units, with a weight and italic.
inline LOGFONTA faceFont(const char* face, int height, int weight = FW_NORMAL, bool italic = false) {
    LOGFONTA lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.setFaceName(face);
    return lf;
}

// The measure a symbol stands in (none for a note's or a page's symbol).
inline CKvMeas* parentMeasure(const CKvMsg& msg) {
    CKvObject* parent = msg.m_pParent;
    return parent && parent->m_nObjType == ObjType::Measure ? static_cast<CKvMeas*>(parent) : nullptr;
}

// A chord name's parts as its record holds them; cut: the record ends inside a part (that part and the
// ones after it are left out).
struct ChordNameParts {
    int root = 0;
    int accidental = 0;
    std::string suffix;
    std::vector<std::string> tensions;
    int bassAccidental = -1;
    int bassLetter = -1;
    bool cut = false;
};
ChordNameParts chordNameParts(const CKvMsg& msg);

}  // namespace quorbel
