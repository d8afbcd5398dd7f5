/*
 * Keeps a picture as a stored image and a working copy with brightness and contrast applied.
 * Loading, copying, setting and editing change the stored image or its settings and then rebuild
 * the copy through CreateTempImage. DrawMsg reads the copy while Write encodes the stored image,
 * so the light settings are saved as numbers and applied again after Read. The CKvPage methods at
 * the end hold the pictures in a back and a front list; AddImageMsg notes the list in the picture,
 * and DeleteImageMsg relies on that note.
 */
#include "engine/model/picture_msg.h"

#include <algorithm>
#include <new>

#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_page.h"
#include "engine/model/memory_records.h"
#include "engine/model/text_helpers_dc.h"
#include "platform/core/byte_stream.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"

namespace {

using platform::image::Image;

constexpr int kMaxBrightness = 255;
constexpr int kMaxContrast = 100;
constexpr int kEditStep = 10;
constexpr COLORREF kFrameColour = RGB(0, 0, 255);     // the frame of a picture being edited
constexpr int kHandleSize = 6;
constexpr std::uint32_t kWhite = 0x00FFFFFFu;

// Looked up at each use and possibly null; Write then stores no image bytes and Read decodes none.
const platform::image::ImageCodec* codec() { return quorbel::engineContext().imageCodec; }

// The part of src inside (x, y, w, h) (clipped to src).
Image crop(const Image& src, int x, int y, int w, int h) {
    // x and y are clamped first so that the room left for w and h is not negative. With src.width
    // 100, x 95 and w 10 give w 5; x 100 gives an empty image.
    x = std::clamp(x, 0, src.width);
    y = std::clamp(y, 0, src.height);
    w = std::clamp(w, 0, src.width - x);
    h = std::clamp(h, 0, src.height - y);
    Image out = platform::image::makeImage(w, h);
    for (int row = 0; row < out.height; ++row)
        std::copy_n(src.pixels.begin() + static_cast<std::ptrdiff_t>(row + y) * src.width + x, w,
                    out.pixels.begin() + static_cast<std::ptrdiff_t>(row) * w);
    return out;
}

// A colour bitmap of the image, and a monochrome mask that is white where the image is white.
HBITMAP toBitmap(const Image& image) {
    HBITMAP bitmap = CreateBitmap(image.width, image.height, 1, 32, nullptr);
    if (!bitmap) return bitmap;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) bitmap->row(y)[x] = 0xFF000000u | image.at(x, y);
    return bitmap;
}

HBITMAP toMask(const Image& image) {
    HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, nullptr);
    if (!mask) return mask;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            mask->setPixel(x, y, (image.at(x, y) & kWhite) == kWhite ? RGB(255, 255, 255) : RGB(0, 0, 0));
    return mask;
}

// Stretches image into the target; white pixels leave the destination as it is.
void drawTransparent(CDC& dc, const Image& image, const CRect& target) {
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc)) return;
    HBITMAP colour = toBitmap(image);
    HBITMAP mask = toMask(image);
    if (!colour || !mask) return;
    const int w = target.Width(), h = target.Height();
    // When a monochrome bitmap is blitted to a colour device, clear bits take the text colour and
    // set bits the background colour, so black and white turn the mask into a plain AND mask.
    const COLORREF oldText = dc.SetTextColor(RGB(0, 0, 0));
    const COLORREF oldBk = dc.SetBkColor(RGB(255, 255, 255));
    HBITMAP old = memory.SelectObject(colour);
    // d ^ s, then & mask (white keeps, black clears), then ^ s: white pixels give d, others give s.
    dc.StretchBlt(target.left, target.top, w, h, &memory, 0, 0, image.width, image.height, SRCINVERT);
    // For one byte in hex, destination 12 and image FF: 12 ^ FF = ED, & FF = ED, ^ FF = 12, the
    // old value. With a non-white 40 the mask is 0 and 0 ^ 40 = 40. The blits must share one
    // target and source size, or the last no longer undoes the first.
    memory.SelectObject(mask);
    dc.StretchBlt(target.left, target.top, w, h, &memory, 0, 0, image.width, image.height, SRCAND);
    memory.SelectObject(colour);
    dc.StretchBlt(target.left, target.top, w, h, &memory, 0, 0, image.width, image.height, SRCINVERT);
    memory.SelectObject(old);
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBk);
}

void drawOpaque(CDC& dc, const Image& image, const CRect& target) {
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc)) return;
    HBITMAP colour = toBitmap(image);
    if (!colour) return;
    HBITMAP old = memory.SelectObject(colour);
    dc.StretchBlt(target.left, target.top, target.Width(), target.Height(), &memory, 0, 0, image.width, image.height,
                  SRCCOPY);
    memory.SelectObject(old);
}

}  // namespace

CKvImageMsg::CKvImageMsg() { Initialize(); }

CKvImageMsg::~CKvImageMsg() { InitializeImageBuffer(); }

void CKvImageMsg::Initialize() {
    InitializeImageBuffer();
    x_ = y_ = width_ = height_ = -1;
    frameShown_ = 0;
    backgroundMode_ = 0;
    brightness_ = 0;
    contrast_ = 0;
    imageType_ = 0;
    encodedSize_ = 0;
    value16_ = value24_ = value36_ = value40_ = value48_ = value60_ = 0;
    value32_ = 255;
    value44_ = 0;
    // Drops the link but leaves the page's list alone; a listed picture has to be taken out
    // beforehand, while inBackList_ still names its list.
    page_ = nullptr;
    inBackList_ = false;
}

void CKvImageMsg::InitializeImageBuffer() {
    image_.reset();
    workImage_.reset();
}

void CKvImageMsg::copyFields(const CKvImageMsg& other) {
    x_ = other.x_;
    y_ = other.y_;
    width_ = other.width_;
    height_ = other.height_;
    backgroundMode_ = other.backgroundMode_;
    brightness_ = other.brightness_;
    contrast_ = other.contrast_;
    imageType_ = other.imageType_;
    encodedSize_ = other.encodedSize_;
    value16_ = other.value16_;
    value24_ = other.value24_;
    value32_ = other.value32_;
    value36_ = other.value36_;
    value40_ = other.value40_;
    value44_ = other.value44_;
    value48_ = other.value48_;
    value60_ = other.value60_;
    // The copy names the same page without being in its list; AddImageMsg does that.
    page_ = other.page_;
    inBackList_ = other.inBackList_;
}

CKvImageMsg& CKvImageMsg::operator=(const CKvImageMsg& other) {
    if (this != &other) CreateFrom(&other);
    return *this;
}

int CKvImageMsg::CreateFrom(const CKvImageMsg* other) {
    if (!other || other == this) return 1;
    // The fields go first because CreateImageBuffer builds the working image from the copied
    // brightness and contrast.
    copyFields(*other);
    return CreateImageBuffer(other);
}

int CKvImageMsg::CreateImageBuffer(const CKvImageMsg* other) {
    try {
        if (other && other->image_)
            image_ = *other->image_;
        else
            image_.reset();
        CreateTempImage();
    } catch (const std::bad_alloc&) {
        // Both images go, so no new stored image stays beside an outdated working copy; the copied
        // fields remain.
        InitializeImageBuffer();
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    return 1;
}

void CKvImageMsg::CreateTempImage() {
    if (!image_) {
        workImage_.reset();
        return;
    }
    // Computed from the stored image, so changes do not pile up: going from brightness 10 to 20
    // applies 20 once, not 10 and then 20.
    workImage_ = platform::image::adjustLight(*image_, brightness_, contrast_);
}

void CKvImageMsg::setImage(Image image, int type) {
    image_ = std::move(image);
    imageType_ = static_cast<std::uint16_t>(type);
    CreateTempImage();
}

void CKvImageMsg::ChangeImageSetting(int nBrightness, int nContrast) {
    // Clamped as int before the cast to 16 bits: 70000 becomes 255, where the cast alone would
    // wrap to 4464.
    brightness_ = static_cast<std::int16_t>(std::clamp(nBrightness, -kMaxBrightness, kMaxBrightness));
    contrast_ = static_cast<std::int16_t>(std::clamp(nContrast, -kMaxContrast, kMaxContrast));
    if (image_ && workImage_) CreateTempImage();
}

// The rectangle's four values are stored as they are: right and bottom become width and height.
void CKvImageMsg::ChangeBackImageSetting(int nBrightness, int nContrast, CRect rc, int nBackground) {
    x_ = rc.left;
    y_ = rc.top;
    width_ = rc.right;
    height_ = rc.bottom;
    backgroundMode_ = static_cast<std::uint32_t>(nBackground);
    ChangeImageSetting(nBrightness, nContrast);
}

int CKvImageMsg::EditImageMsg(short nCommand) {
    if (!image_) return 0;
    switch (nCommand) {
    case ImageEdit::ContrastUp:
        // Steps stop at the limit: 95 becomes 100, not 105.
        contrast_ = static_cast<std::int16_t>(std::min(contrast_ + kEditStep, kMaxContrast));
        break;
    case ImageEdit::ContrastDown:
        contrast_ = static_cast<std::int16_t>(std::max(contrast_ - kEditStep, -kMaxContrast));
        break;
    case ImageEdit::BrightnessUp:
        brightness_ = static_cast<std::int16_t>(std::min(brightness_ + kEditStep, kMaxBrightness));
        break;
    case ImageEdit::BrightnessDown:
        brightness_ = static_cast<std::int16_t>(std::max(brightness_ - kEditStep, -kMaxBrightness));
        break;
    case ImageEdit::QuarterTurn:
        // Decision: the quarter turn is clockwise.
        image_ = platform::image::rotateQuarter(*image_);
        // The placed size turns with the image, or the result would be drawn distorted; x_ and y_
        // stay, so the top-left corner keeps its place.
        std::swap(width_, height_);
        break;
    case ImageEdit::Mirror:
        image_ = platform::image::mirror(*image_);
        break;
    case ImageEdit::BackgroundOn:
        backgroundMode_ = 1;
        break;
    case ImageEdit::BackgroundOff:
        backgroundMode_ = 0;
        // Drawing in background mode overwrites width_ and height_ with the page size, so the size
        // restarts from the image's own pixels.
        width_ = image_->width;
        height_ = image_->height;
        break;
    default:
        break;
    }
    if (!workImage_) return 0;
    CreateTempImage();
    return 1;
}

int CKvImageMsg::Write(platform::ByteWriter& out) {
    std::vector<std::uint8_t> encoded;
    if (image_ && codec()) {
        // Encoded before the header is written, because the size stands in the header ahead of the
        // bytes.
        if (auto bytes = codec()->encode(*image_, imageType_)) encoded = std::move(*bytes);
    }
    encodedSize_ = static_cast<std::uint32_t>(encoded.size());
    out.i32(x_);
    out.i32(y_);
    out.i32(width_);
    out.i32(height_);
    // The number in a value field's name is its byte offset: four 4-byte coordinates fill 0 to 15,
    // so value16_ starts at 16. The zeros(2) calls pad to four bytes; order and padding have to
    // match Read.
    out.u32(value16_);
    out.u32(backgroundMode_);
    out.u32(value24_);
    out.i16(brightness_);
    out.i16(contrast_);
    out.u16(value32_);
    out.zeros(2);
    out.u32(value36_);
    out.u32(value40_);
    out.u16(value44_);
    out.zeros(2);
    out.u32(value48_);
    out.u16(imageType_);
    out.zeros(2);
    out.u32(encodedSize_);
    out.u32(value60_);
    out.bytes(encoded);
    return 1;
}

int CKvImageMsg::Read(platform::ByteReader& in) {
    if (in.remaining() < kPictureRecordBytes) {
        in.fail();
        return 0;
    }
    x_ = in.i32();
    y_ = in.i32();
    width_ = in.i32();
    height_ = in.i32();
    value16_ = in.u32();
    backgroundMode_ = in.u32();
    value24_ = in.u32();
    brightness_ = in.i16();
    contrast_ = in.i16();
    value32_ = in.u16();
    in.skip(2);
    value36_ = in.u32();
    value40_ = in.u32();
    value44_ = in.u16();
    in.skip(2);
    value48_ = in.u32();
    imageType_ = in.u16();
    in.skip(2);
    encodedSize_ = in.u32();
    value60_ = in.u32();
    // Checked before view() uses the size: of 100 bytes the header takes 64, so a size of 37
    // exceeds the 36 left and fails. By then the fields are overwritten, while the images are
    // still the former ones.
    if (encodedSize_ > in.remaining() || !storedCoordinatesFit({x_, y_, width_, height_})) {
        in.fail();
        return 0;
    }
    const auto bytes = in.view(encodedSize_);
    // The former images go before decoding, so bytes that do not decode cannot leave an old image
    // under the new fields.
    InitializeImageBuffer();
    try {
        if (!bytes.empty() && codec()) {
            if (auto decoded = codec()->decode(bytes, imageType_)) image_ = std::move(*decoded);
        }
        CreateTempImage();
    } catch (const std::bad_alloc&) {
        InitializeImageBuffer();
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    return 1;
}

// Background mode: stretched over the whole page rectangle, which becomes the picture's place. Otherwise
// at (x, y, width, height) from the page's top-left corner, scaled from screen resolution when the
// device has another resolution on both axes, clipped to the page; white is transparent. A picture being
// edited gets a one-pixel blue frame and a 6 x 6 handle at its bottom-right corner.
void CKvImageMsg::DrawMsg(CDC* pDC, CRect rcPage, int /*nUnused*/) {
    if (!pDC || !workImage_ || workImage_->empty()) return;
    if (backgroundMode_) {
        drawOpaque(*pDC, *workImage_, rcPage);
        // The stored place is replaced as well, so a later Write saves the page rectangle.
        x_ = 0;
        y_ = 0;
        width_ = rcPage.Width();
        height_ = rcPage.Height();
        return;
    }
    if (width_ == 0 || height_ == 0) return;
    int x = x_, y = y_, w = width_, h = height_;
    const int dpiX = pDC->GetDeviceCaps(LOGPIXELSX);
    const int dpiY = pDC->GetDeviceCaps(LOGPIXELSY);
    if (dpiX != kScreenDpi && dpiY != kScreenDpi && dpiX > 0) {
        // The horizontal resolution scales all four values, which keeps the proportions in device
        // pixels; at twice the screen resolution a width of 50 becomes 100.
        x = MulDiv(x, dpiX, kScreenDpi);
        y = MulDiv(y, dpiX, kScreenDpi);
        w = MulDiv(w, dpiX, kScreenDpi);
        h = MulDiv(h, dpiX, kScreenDpi);
    }
    const CRect target(rcPage.left + x, rcPage.top + y, rcPage.left + x + w, rcPage.top + y + h);
    // Negative sizes end here, among them the -1 of an unplaced picture, so the divisions by the
    // target size below have a positive divisor.
    if (target.IsRectEmpty()) return;
    CRect shown;
    if (!shown.IntersectRect(target, rcPage)) return;
    // The part of the picture the clipped target shows, in image pixels.
    const Image& image = *workImage_;
    // For a target from -50 to 150 on a page starting at 0, 50 of 200 pixels are cut off; an image
    // 100 wide then gives sx 25 and sw 75.
    const int sx = MulDiv(shown.left - target.left, image.width, target.Width());
    const int sy = MulDiv(shown.top - target.top, image.height, target.Height());
    // At least one pixel: 1 shown pixel of a 400-wide target over a 100-wide image would round to
    // 0.
    const int sw = std::max(1, MulDiv(shown.Width(), image.width, target.Width()));
    const int sh = std::max(1, MulDiv(shown.Height(), image.height, target.Height()));
    const Image part = crop(image, sx, sy, sw, sh);
    if (!part.empty()) drawTransparent(*pDC, part, shown);
    if (frameShown_) {
        CPen pen(PS_SOLID, 1, kFrameColour);
        HPEN oldPen = pDC->SelectObject(&pen);
        HBRUSH oldBrush = pDC->SelectObject(GetStockBrush(NULL_BRUSH));
        // Drawn around the full target, not the clipped part, to mark the whole place of a picture
        // that hangs over the page edge. The null brush leaves the inside unpainted.
        pDC->Rectangle(target.left, target.top, target.right, target.bottom);
        // The old objects go back before pen leaves its scope, since a selected pen must not be
        // destroyed.
        pDC->SelectObject(oldBrush);
        pDC->SelectObject(oldPen);
        pDC->FillSolidRect(target.right - kHandleSize / 2, target.bottom - kHandleSize / 2, kHandleSize, kHandleSize,
                           kFrameColour);
    }
}

// ---- the page's picture lists ----------------------------------------------------------------------

short CKvPage::AddImageMsg(CKvImageMsg* pImage, int bBack) {
    if (!pImage) return -1;
    pImage->page_ = this;
    pImage->inBackList_ = bBack != 0;
    auto& list = bBack ? m_arrImageBack : m_arrImageFront;
    // The page now owns the picture: deletePictures deletes it, so it must come from new and be
    // added once. The returned index shifts when an earlier picture is removed.
    list.push_back(pImage);
    return static_cast<short>(list.size() - 1);
}

// Takes the picture out of its list without deleting it, so the object is the caller's again.
void CKvPage::DeleteImageMsg(CKvImageMsg* pImage) {
    if (!pImage) return;
    auto& list = pImage->inBackList_ ? m_arrImageBack : m_arrImageFront;
    // Equal placement and list flag match as well as the same address, so a copy made with
    // CreateFrom finds the entry of its original. The first match is removed.
    const auto same = [pImage](const CKvImageMsg* p) {
        return p == pImage || (p->x_ == pImage->x_ && p->y_ == pImage->y_ && p->width_ == pImage->width_ &&
                               p->height_ == pImage->height_ && p->inBackList_ == pImage->inBackList_);
    };
    if (auto it = std::find_if(list.begin(), list.end(), same); it != list.end()) list.erase(it);
}

// Clearing right after the deletes leaves no dangling entries in the lists; pointers held
// elsewhere become invalid.
void CKvPage::deletePictures() {
    for (auto* list : {&m_arrImageBack, &m_arrImageFront}) {
        for (CKvImageMsg* picture : *list) delete picture;
        list->clear();
    }
}
