// A picture placed on a page of the score (or the document's own picture): an image of the image kit,
// its working copy with brightness and contrast applied, its rectangle, and its record in the engine
// stream. The image is encoded and decoded by format number through the codec the program installs in
// the engine context (EngineContext::imageCodec).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/rect.h"
#include "platform/image/image_kit.h"

class CDC;
class CKvPage;

namespace platform {
class ByteReader;
class ByteWriter;
}  // namespace platform

// Header of the picture record; the encoded image bytes follow it.
inline constexpr std::size_t kPictureRecordBytes = 64;

// Commands of CKvImageMsg::EditImageMsg.
namespace ImageEdit {
inline constexpr short ContrastUp = 1;
inline constexpr short ContrastDown = 2;
inline constexpr short BrightnessUp = 3;
inline constexpr short BrightnessDown = 4;
inline constexpr short QuarterTurn = 8;
inline constexpr short Mirror = 9;
inline constexpr short BackgroundOn = 13;
inline constexpr short BackgroundOff = 14;
}  // namespace ImageEdit

class CKvImageMsg {
public:
    CKvImageMsg();
    CKvImageMsg(const CKvImageMsg&) = delete;
    ~CKvImageMsg();

    // Every member except the frame flag and the images, then a copy of the other's stored image.
    CKvImageMsg& operator=(const CKvImageMsg& other);
    int CreateFrom(const CKvImageMsg* other);

    // Defaults of a new picture; frees the images.
    void Initialize();
    void InitializeImageBuffer();
    // The stored image becomes a copy of the other's; then the working image is rebuilt. Returns 1.
    int CreateImageBuffer(const CKvImageMsg* other);
    // The working image: the stored image with brightness and contrast applied (none without one).
    void CreateTempImage();
    // Clamps to -255..255 and -100..100; rebuilds the working image when both images exist.
    void ChangeImageSetting(int nBrightness, int nContrast);
    void ChangeBackImageSetting(int nBrightness, int nContrast, CRect rc, int nBackground);
    // 1 done, 0 without a stored image or working image (ImageEdit commands; others change nothing).
    int EditImageMsg(short nCommand);

    // The picture record: 64-byte header, then the encoded image. A picture whose image cannot be
    // encoded (no image, no codec, a format without encoder) is written with size 0. Returns 1.
    int Write(platform::ByteWriter& out);
    // 1, or 0 when the record does not fit in what is left (the reader is marked failed). Image bytes
    // that do not decode leave the picture without an image.
    int Read(platform::ByteReader& in);

    // Draws the working image into the page rectangle (see the .cpp for the rules).
    void DrawMsg(CDC* pDC, CRect rcPage, int nUnused);

    // The image kit side.
    void setImage(platform::image::Image image, int type);
    const platform::image::Image* image() const { return image_ ? &*image_ : nullptr; }
    const platform::image::Image* workImage() const { return workImage_ ? &*workImage_ : nullptr; }

    // Placement in page units; -1 each until set.
    std::int32_t x_ = -1;
    std::int32_t y_ = -1;
    std::int32_t width_ = -1;
    std::int32_t height_ = -1;
    std::uint32_t frameShown_ = 0;      // editing only; not saved
    std::uint32_t backgroundMode_ = 0;  // 1: stretched over the whole page
    std::int16_t brightness_ = 0;       // -255..255
    std::int16_t contrast_ = 0;         // -100..100
    std::uint16_t imageType_ = 0;       // format number of the image kit
    std::uint32_t encodedSize_ = 0;     // bytes of the image in the record last written or read
    // Record values without a settled role: stored and written back unchanged.
    std::uint32_t value16_ = 0;
    std::uint32_t value24_ = 0;
    std::uint16_t value32_ = 255;
    std::uint32_t value36_ = 0;
    std::uint32_t value40_ = 0;
    std::uint16_t value44_ = 0;
    std::uint32_t value48_ = 0;
    std::uint32_t value60_ = 0;
    // The page that holds the picture and the list it is in (CKvPage::AddImageMsg); not saved.
    CKvPage* page_ = nullptr;
    bool inBackList_ = false;

private:
    void copyFields(const CKvImageMsg& other);

    std::optional<platform::image::Image> image_;
    std::optional<platform::image::Image> workImage_;
};
