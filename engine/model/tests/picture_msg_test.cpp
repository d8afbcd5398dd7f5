/*
 * Checks that picture and bitmap objects survive being written and read back, and that damaged or
 * unsupported input is turned away in a defined manner. Most cases write an object into a byte
 * buffer, check chosen offsets, read the buffer into a fresh object and then feed prefixes or
 * altered bytes to the same reader. The image codec is shared through the engine context, which
 * the fixture resets around each test and points at its own codec. Later cases use real files in
 * the temporary directory, where a failed save must not harm what was there before.
 */
#include "engine/model/picture_msg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/model/bitmap_msg.h"
#include "engine/model/picture_bitmap.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_page.h"
#include "platform/core/byte_stream.h"
#include "platform/image/qt_image_codec.h"
#include "platform/testing/file_size_limit.h"
#include "platform/ui/message_box.h"

namespace {

using platform::image::Image;
namespace ImageType = platform::image::ImageType;

// Gives each test a fresh engine context whose image codec is the fixture's own, since pictures
// encode and decode through that shared pointer and not through an argument.
class Pictures : public ::testing::Test {
protected:
    // The codec is installed after the reset, so the reset cannot undo it.
    void SetUp() override {
        quorbel::resetEngineContext();
        quorbel::engineContext().imageCodec = &codec_;
    }
    // Runs before the fixture's members are destroyed, so the context does not keep a pointer to a
    // dead codec_.
    void TearDown() override { quorbel::resetEngineContext(); }

    platform::image::QtImageCodec codec_;
};

// Neighbouring pixels differ in both directions: (0, 0) has an even sum and is white, (1, 0) and
// (0, 1) are dark. A shifted, swapped or lost row therefore shows up in a pixel comparison.
Image stripes(int width, int height) {
    Image image = platform::image::makeImage(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[static_cast<std::size_t>(y * width + x)] = (x + y) % 2 ? 0xFF102030u : 0xFFFFFFFFu;
    return image;
}

// The negative y_ checks that positions keep their sign through a record. The shown size is set
// equal to the pixel size, which the quarter-turn case relies on.
std::unique_ptr<CKvImageMsg> picture(int width, int height) {
    auto p = std::make_unique<CKvImageMsg>();
    p->setImage(stripes(width, height), ImageType::Png);
    p->x_ = 7;
    p->y_ = -3;
    p->width_ = width;
    p->height_ = height;
    return p;
}

// Writes a picture with distinctive field values and expects the copy read from the bytes to
// agree, down to the pixels. PNG is lossless, so the images can be compared exactly.
TEST_F(Pictures, RecordRoundTrip) {
    auto source_ptr = picture(9, 5);
    CKvImageMsg& source = *source_ptr;
    source.ChangeImageSetting(-30, 40);
    source.value16_ = 0xA1A2A3A4;
    source.value44_ = 0xBEEF;
    platform::ByteWriter out;
    ASSERT_EQ(source.Write(out), 1);
    const auto bytes = out.take();
    // The fixed-size record comes first and the encoded image follows it, so a longer buffer
    // proves that an image was written. Write also leaves the length of that second part in
    // encodedSize_.
    ASSERT_GT(bytes.size(), kPictureRecordBytes);
    EXPECT_EQ(bytes[34], 0);
    EXPECT_EQ(bytes[52], ImageType::Png);
    EXPECT_EQ(source.encodedSize_, bytes.size() - kPictureRecordBytes);

    CKvImageMsg back;
    platform::ByteReader in(bytes);
    ASSERT_EQ(back.Read(in), 1);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(back.x_, 7);
    EXPECT_EQ(back.y_, -3);
    EXPECT_EQ(back.width_, 9);
    EXPECT_EQ(back.brightness_, -30);
    EXPECT_EQ(back.contrast_, 40);
    EXPECT_EQ(back.imageType_, ImageType::Png);
    EXPECT_EQ(back.value16_, 0xA1A2A3A4u);
    EXPECT_EQ(back.value44_, 0xBEEF);
    EXPECT_EQ(back.value32_, 255);
    // The stored image stays unadjusted: image() returns the plain stripes, while workImage()
    // holds them with brightness -30 and contrast 40 applied. Storing adjusted pixels would apply
    // the settings twice after a reload.
    ASSERT_TRUE(back.image() && back.workImage());
    EXPECT_EQ(*back.image(), stripes(9, 5));
    EXPECT_EQ(*back.workImage(), platform::image::adjustLight(stripes(9, 5), -30, 40));
}

// Every proper prefix, from no bytes to one byte short, must make Read return 0 and leave the
// reader in its failed state.
TEST_F(Pictures, TruncatedOrOversizedRecordsFail) {
    auto source_ptr = picture(4, 4);
    CKvImageMsg& source = *source_ptr;
    platform::ByteWriter out;
    source.Write(out);
    const auto bytes = out.take();
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        CKvImageMsg back;
        platform::ByteReader in(bytes.data(), n);
        EXPECT_EQ(back.Read(in), 0) << n;
        EXPECT_TRUE(in.failed()) << n;
    }
    // Image bytes that do not decode leave the picture without an image, and the reader in step.
    auto garbled = bytes;
    // Only the encoded part is overwritten and its length is kept, so the fixed record still
    // describes the right number of bytes to consume.
    for (std::size_t i = kPictureRecordBytes; i < garbled.size(); ++i) garbled[i] = 0x5A;
    CKvImageMsg back;
    platform::ByteReader in(garbled);
    EXPECT_EQ(back.Read(in), 1);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(back.image(), nullptr);
}

// Covers two ways to have no encoder: no codec at all, and a codec given a type it cannot encode.
// In both, Write still succeeds with the fixed record alone and an encoded size of 0.
TEST_F(Pictures, WithoutEncoderTheImageIsLeftOut) {
    for (const bool withCodec : {false, true}) {
        quorbel::engineContext().imageCodec = withCodec ? &codec_ : nullptr;
        auto source_ptr = picture(3, 3);
        CKvImageMsg& source = *source_ptr;
        source.imageType_ = ImageType::Pcx;  // no encoder for it
        if (withCodec) source.imageType_ = ImageType::Jp2;
        platform::ByteWriter out;
        EXPECT_EQ(source.Write(out), 1);
        EXPECT_EQ(out.size(), kPictureRecordBytes);
        EXPECT_EQ(source.encodedSize_, 0u);
    }
}

// Runs each edit command on a fresh picture, then checks rotation, the background switch and a
// picture that has no image.
TEST_F(Pictures, EditCommands) {
    struct Case {
        short command;
        int brightness, contrast;
        int wantBrightness, wantContrast;
    };
    // A step up from brightness 10 gives 20, so 250 would reach 260 and is held at 255. Contrast
    // is held at 100 in the same way, and both have matching negative limits. Command 5 changes
    // neither value but still returns 1.
    const Case cases[] = {
        {ImageEdit::BrightnessUp, 250, 0, 255, 0},   {ImageEdit::BrightnessDown, -250, 0, -255, 0},
        {ImageEdit::ContrastUp, 0, 95, 0, 100},      {ImageEdit::ContrastDown, 0, -95, 0, -100},
        {ImageEdit::BrightnessUp, 10, 10, 20, 10},   {5, 10, 10, 10, 10},
    };
    for (const Case& c : cases) {
        auto p_ptr = picture(4, 2);
        CKvImageMsg& p = *p_ptr;
        p.ChangeImageSetting(c.brightness, c.contrast);
        EXPECT_EQ(p.EditImageMsg(c.command), 1) << c.command;
        EXPECT_EQ(p.brightness_, c.wantBrightness) << c.command;
        EXPECT_EQ(p.contrast_, c.wantContrast) << c.command;
        // The work image must be rebuilt from the unadjusted image after each command; adjusting
        // the previous work image would add up rounding and clipping.
        EXPECT_EQ(*p.workImage(), platform::image::adjustLight(*p.image(), p.brightness_, p.contrast_));
    }
    // A quarter turn swaps the shown size along with the pixels, so 100 x 40 becomes 40 x 100 in
    // both.
    auto turned_ptr = picture(100, 40);
    CKvImageMsg& turned = *turned_ptr;
    ASSERT_EQ(turned.EditImageMsg(ImageEdit::QuarterTurn), 1);
    EXPECT_EQ(turned.width_, 40);
    EXPECT_EQ(turned.height_, 100);
    EXPECT_EQ(turned.image()->width, 40);
    // A deliberately wrong shown width: after the background commands it is 40 again, the width of
    // the turned image.
    turned.width_ = 5;
    turned.EditImageMsg(ImageEdit::BackgroundOn);
    EXPECT_EQ(turned.backgroundMode_, 1u);
    turned.EditImageMsg(ImageEdit::BackgroundOff);
    EXPECT_EQ(turned.backgroundMode_, 0u);
    EXPECT_EQ(turned.width_, 40);
    // With no image the command returns 0 and leaves the settings untouched.
    CKvImageMsg empty;
    EXPECT_EQ(empty.EditImageMsg(ImageEdit::BrightnessUp), 0);
    EXPECT_EQ(empty.brightness_, 0);
}

// A copy takes the pixels and the position but not the frame flag, which stays 0 although the
// source has it set.
TEST_F(Pictures, CopiesAndPageLists) {
    auto source_ptr = picture(3, 2);
    CKvImageMsg& source = *source_ptr;
    source.frameShown_ = 1;
    CKvImageMsg copy;
    ASSERT_EQ(copy.CreateFrom(&source), 1);
    EXPECT_EQ(copy.frameShown_, 0u);
    EXPECT_EQ(*copy.image(), *source.image());
    EXPECT_EQ(copy.x_, 7);

    // The second argument of AddImageMsg picks the list, with 1 for the back one. Both calls
    // return 0 because each list counts its own positions.
    CKvPage page;
    auto* back = new CKvImageMsg;
    auto* front = new CKvImageMsg;
    EXPECT_EQ(page.AddImageMsg(back, 1), 0);
    EXPECT_EQ(page.AddImageMsg(front, 0), 0);
    EXPECT_EQ(page.GetImageMsgNum(1), 1);
    EXPECT_EQ(back->page_, &page);
    EXPECT_TRUE(back->inBackList_);
    // Taking a picture off the page does not free it, so ownership returns to the test, which
    // deletes it below.
    page.DeleteImageMsg(back);
    EXPECT_EQ(page.GetImageMsgNum(1), 0);
    delete back;
    // front is freed with the page.
}

// ---- bitmap symbol ---------------------------------------------------------------------------------

TEST_F(Pictures, BitmapRecord) {
    // Seventeen 1-bit pixels need 3 bytes, padded to 4 per row, so three rows take 12 bytes. The
    // record holds the width at offset 0, the height at 4 and the byte count at 8, with the rows
    // after the head.
    CBitmapMsg symbol;
    std::uint8_t rows[12];
    // Rows of 17 pixels in 4 bytes: the 15 padding bits are 0.
    for (std::uint8_t i = 0; i < 12; ++i) rows[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 0 : i % 4 == 2 ? 0x80 : i * 37);
    BITMAP bm;
    bm.bmWidth = 17;
    bm.bmHeight = 3;
    bm.bmBits = rows;
    symbol.InitializeBMP(bm);
    platform::ByteWriter out;
    ASSERT_EQ(symbol.WriteToMem(out), 1);
    const auto bytes = out.take();
    ASSERT_EQ(bytes.size(), kBitmapRecordHeadBytes + 12);
    EXPECT_EQ(bytes[0], 17);
    EXPECT_EQ(bytes[4], 3);
    EXPECT_EQ(bytes[8], 12);

    CBitmapMsg back;
    platform::ByteReader in(bytes);
    ASSERT_EQ(back.ReadFromMem(in), 1);
    ASSERT_TRUE(back.bitmap());
    std::uint8_t again[12] = {};
    GetBitmapBits(back.bitmap(), 12, again);
    EXPECT_TRUE(std::equal(rows, rows + 12, again));

    // A record cut anywhere, in the head or in the rows, is refused.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        CBitmapMsg cut;
        platform::ByteReader part(bytes.data(), n);
        EXPECT_EQ(cut.ReadFromMem(part), 0) << n;
    }
    // Rows too short for the recorded size: no bitmap, the reader still in step.
    auto lying = bytes;
    // Thirty rows of 4 bytes would need 120 bytes while the record still carries 12. The read
    // returns 1, since the byte count was honoured, but no bitmap is made.
    lying[4] = 30;
    CBitmapMsg noBitmap;
    platform::ByteReader lyingIn(lying);
    EXPECT_EQ(noBitmap.ReadFromMem(lyingIn), 1);
    EXPECT_TRUE(lyingIn.atEnd());
    EXPECT_FALSE(noBitmap.bitmap());
}

// An empty symbol cannot be copied from, and drawing it returns -1 even with a null device. The
// show mode is kept outside the symbols: it starts at 1, and setting it returns the new value.
TEST_F(Pictures, BitmapWithoutBitmap) {
    CBitmapMsg symbol;
    CBitmapMsg other;
    EXPECT_EQ(symbol.CreateFrom(&other), 0);
    EXPECT_EQ(symbol.Draw(nullptr, 100, 0, 0, 0), -1);
    EXPECT_EQ(GetBitmapShowMode(), 1);
    EXPECT_EQ(SetBitmapShowMode(3), 3);
    EXPECT_EQ(GetBitmapShowMode(), 3);
}

// ---- in-memory bitmap ------------------------------------------------------------------------------

// A 1-bit 17 x 3 bitmap: rows of 4 bytes, a two-colour table.
void makeOneBit(CKvBitmapObject& bitmap) {
    // The image size is 3 rows of 4 bytes, the same layout that CreateImage is asked for below.
    bitmap.infoHeader_.biWidth = 17;
    bitmap.infoHeader_.biHeight = 3;
    bitmap.infoHeader_.biSizeImage = 12;
    // A failed ASSERT leaves only this helper, not the calling test, and it requires the helper to
    // return void.
    ASSERT_TRUE(bitmap.CreateImage(17, 3, 1));
    std::uint8_t* palette = bitmap.GetPalette();
    ASSERT_TRUE(palette);
    // Table entries take 4 bytes each, so colour 1 starts at byte 4.
    palette[4] = palette[5] = palette[6] = 255;  // colour 1 white
    // The cast wraps large products: the last byte is 11 * 29 = 319, stored as 63.
    for (int i = 0; i < 12; ++i) bitmap.GetBits()[i] = static_cast<std::uint8_t>(i * 29);
    bitmap.position_[0] = 5;
    bitmap.position_[1] = 9;
    bitmap.displayWidth_ = 34;
    bitmap.displayHeight_ = 6;
    bitmap.fileHeader_.bfReserved1 = 200;
}

// Checks the colour table size, the byte layout of a saved bitmap, and reading it back whole or
// cut short.
TEST_F(Pictures, BitmapObjectColourTableAndRecord) {
    CKvBitmapObject eight;
    eight.infoHeader_.biSizeImage = 16;
    ASSERT_TRUE(eight.CreateImage(4, 4, 8));
    EXPECT_EQ(eight.GetPaletteSize(), 1024u);
    platform::ByteWriter ignored;
    // The record stores 0 as the number of colours used, but saving must not change the object
    // itself: its table is still 256 * 4 = 1024 bytes afterwards.
    eight.SaveImage(ignored);
    EXPECT_EQ(eight.GetPaletteSize(), 1024u);

    CKvBitmapObject bitmap;
    makeOneBit(bitmap);
    platform::ByteWriter out;
    bitmap.SaveImage(out);
    const auto bytes = out.take();
    // Sixteen bytes of position and display data precede the two standard headers, followed by a
    // table of 2 * 4 bytes and 12 bytes of pixels.
    ASSERT_EQ(bytes.size(), 16u + kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes + 8 + 12);
    EXPECT_EQ(bytes[0], 9);  // the second position value first
    EXPECT_EQ(bytes[16 + kBitmapFileHeaderBytes + 32], 0);  // colours used written as 0
    CKvBitmapObject back;
    platform::ByteReader in(bytes);
    ASSERT_EQ(back.LoadImageA(in), 1);
    EXPECT_TRUE(in.atEnd());
    // The position values are stored in swapped order, so reading has to swap them back.
    EXPECT_EQ(back.position_[0], 5);
    EXPECT_EQ(back.position_[1], 9);
    EXPECT_EQ(back.GetPaletteSize(), 8u);
    EXPECT_EQ(back.fileHeader_.bfReserved1, 200);
    EXPECT_TRUE(std::equal(back.GetBits(), back.GetBits() + 12, bitmap.GetBits()));
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        CKvBitmapObject cut;
        platform::ByteReader part(bytes.data(), n);
        EXPECT_EQ(cut.LoadImageA(part), 0) << n;
    }
}

// Unsupported combinations of depth and compression raise an ImageFormatError with a fixed text.
// Eight bits with compression 1 is the exception: it returns 1 without throwing.
TEST_F(Pictures, BitmapObjectRefusesWhatItCannotRead) {
    struct Case {
        std::uint16_t bits;
        std::uint32_t compression;
        const char* error;  // null: read without pixels
    };
    for (const Case& c : {Case{24, 1, "unknown compression"}, Case{16, 0, "compression type not supported"},
                          Case{32, 1, "compression type not supported"}, Case{8, 1, nullptr}}) {
        CKvBitmapObject source;
        source.infoHeader_.biWidth = 2;
        source.infoHeader_.biHeight = 2;
        source.infoHeader_.biSizeImage = 8;
        source.infoHeader_.biCompression = c.compression;
        source.CreateImage(2, 2, c.bits);
        platform::ByteWriter out;
        source.SaveImage(out);
        const auto bytes = out.take();
        CKvBitmapObject back;
        platform::ByteReader in(bytes);
        if (c.error) {
            try {
                back.LoadImageA(in);
                // Reached only when no exception was thrown, which would otherwise pass unnoticed.
                ADD_FAILURE() << c.bits;
            } catch (const quorbel::ImageFormatError& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        } else {
            EXPECT_EQ(back.LoadImageA(in), 1);
        }
    }
}

// A save cut short (by the file size limit, after what a stream buffers) fails and keeps the old file.
TEST_F(Pictures, FailedBitmapSaveKeepsTheOldFile) {
    constexpr rlim_t kLimitBytes = 16;  // less than the file headers
    // mkdtemp replaces the X characters in place, so this must be a writable array. A folder of
    // its own lets the test count what the save leaves behind.
    char pattern[] = "/tmp/partivona_bitmap_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const std::string path = (folder / "old.bmp").string();
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the limit applies.
    std::ofstream(path, std::ios::binary) << "old";
    CKvBitmapObject bitmap;
    makeOneBit(bitmap);
    {
        platform::testing::FileSizeLimit limit(kLimitBytes);
        EXPECT_EQ(bitmap.SaveImage(path.c_str()), 0);
    }
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    // One entry means the failed save left no partial file beside the old one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    std::filesystem::remove_all(folder);
}

// Saves to and loads from named files: a small bitmap comes back intact, a path with no file
// returns 0, and an oversized bitmap is refused.
TEST_F(Pictures, BitmapObjectFileForm) {
    const auto folder = std::filesystem::temp_directory_path();
    const std::string small = (folder / "partivona_m6_small.bmp").string();
    const std::string large = (folder / "partivona_m6_large.bmp").string();
    CKvBitmapObject bitmap;
    makeOneBit(bitmap);
    ASSERT_EQ(bitmap.SaveImage(small.c_str()), 1);
    CKvBitmapObject back;
    ASSERT_EQ(back.LoadImageA(small.c_str()), 1);
    EXPECT_TRUE(std::equal(back.GetBits(), back.GetBits() + 12, bitmap.GetBits()));
    EXPECT_EQ(back.LoadImageA((folder / "partivona_m6_none.bmp").string().c_str()), 0);

    // At 8 bits a pixel this is 200 * 200 = 40000 bytes. Saving such a bitmap works; loading it is
    // refused with a single message.
    CKvBitmapObject big;
    big.infoHeader_.biWidth = 200;
    big.infoHeader_.biHeight = 200;
    big.infoHeader_.biSizeImage = 40000;
    ASSERT_TRUE(big.CreateImage(200, 200, 8));
    ASSERT_EQ(big.SaveImage(large.c_str()), 1);
    platform::ui::RecordingMessagePresenter messages;
    // The context keeps a pointer to this local presenter, so it has to be reset before the test
    // ends.
    platform::ui::uiContext().presenter = &messages;
    CKvBitmapObject refused;
    EXPECT_EQ(refused.LoadImageA(large.c_str()), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].stringId, kMsgBitmapTooLarge);
    platform::ui::uiContext().reset();
    std::remove(small.c_str());
    std::remove(large.c_str());
}

}  // namespace
