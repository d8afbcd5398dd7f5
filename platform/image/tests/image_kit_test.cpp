/*
 * Checks quarter turns, mirroring, light changes and size limits on images small enough to follow
 * pixel by pixel, then sends the same six pixels through the Qt codec. The codec tests encode
 * first and feed those bytes back, so decoding is judged against what encoding produced and not
 * against stored files. A refusal shows as an empty image or an empty optional.
 */
#include "platform/image/image_kit.h"

#include <gtest/gtest.h>

#include "platform/image/qt_image_codec.h"

namespace {

using namespace platform::image;

// A 3 x 2 image with distinct opaque pixels.
Image sample() {
    Image image = makeImage(3, 2);
    const std::uint32_t values[] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u, 0xFFD0E0F0u, 0xFF000000u};
    // The loop runs to the image's pixel count, so the size above and the list must agree: 3 x 2
    // is six values.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = values[i];
    return image;
}

TEST(ImageKit, QuarterTurnAndMirror) {
    const Image image = sample();
    const Image turned = rotateQuarter(image);
    ASSERT_EQ(turned.width, 2);
    ASSERT_EQ(turned.height, 3);
    EXPECT_EQ(turned.at(1, 0), image.at(0, 0));  // top-left goes to top-right
    EXPECT_EQ(turned.at(0, 0), image.at(0, 1));  // bottom-left goes to top-left
    // turned already holds one quarter turn, so three more complete the circle.
    EXPECT_EQ(rotateQuarter(rotateQuarter(rotateQuarter(turned))), image);
    const Image mirrored = mirror(image);
    EXPECT_EQ(mirrored.at(0, 0), image.at(2, 0));
    EXPECT_EQ(mirror(mirrored), image);
}

TEST(ImageKit, LightClampsAndKeepsAlpha) {
    Image image = makeImage(1, 1, 0x80FA0A80u);
    const Image brighter = adjustLight(image, 10, 0);
    // Red 250 + 10 would be 260 and stops at 255, green goes from 10 to 20 (0x14), blue from 128
    // to 138 (0x8A).
    EXPECT_EQ(brighter.at(0, 0), 0x80FF148Au);
    const Image flat = adjustLight(image, 0, -100);  // no contrast: every channel at the middle
    EXPECT_EQ(flat.at(0, 0), 0x80808080u);
    EXPECT_EQ(adjustLight(image, 0, 0), image);
}

TEST(ImageKit, RefusesSizesOutsideTheLimit) {
    EXPECT_TRUE(makeImage(0, 5).empty());
    EXPECT_TRUE(makeImage(-1, 5).empty());
    // Both sides are positive here; it is the product, 2^27 pixels, that is refused.
    EXPECT_TRUE(makeImage(1 << 14, 1 << 13).empty());
}

TEST(QtImageCodec, LosslessFormatsRoundTrip) {
    const QtImageCodec codec;
    for (const int type : {ImageType::Png, ImageType::Bmp, ImageType::Tiff}) {
        const auto bytes = codec.encode(sample(), type);
        ASSERT_TRUE(bytes) << type;
        const auto back = codec.decode(*bytes, type);
        ASSERT_TRUE(back) << type;
        EXPECT_EQ(*back, sample()) << type;
        // Encoding the same pixels again gives the same bytes.
        EXPECT_EQ(codec.encode(*back, type), bytes) << type;
    }
}

TEST(QtImageCodec, WrongTypeFallsBackToDetection) {
    const QtImageCodec codec;
    const auto png = codec.encode(sample(), ImageType::Png);
    ASSERT_TRUE(png);
    const auto back = codec.decode(*png, ImageType::Bmp);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sample());
}

TEST(QtImageCodec, FormatsWithoutPluginFail) {
    const QtImageCodec codec;
    for (const int type : {ImageType::Unknown, ImageType::Pcx, ImageType::Jp2, ImageType::Raw, 99})
        EXPECT_FALSE(codec.encode(sample(), type)) << type;
    EXPECT_FALSE(codec.encode(Image{}, ImageType::Png));
}

TEST(QtImageCodec, TruncatedAndGarbageBytesFailCleanly) {
    const QtImageCodec codec;
    const auto png = codec.encode(sample(), ImageType::Png);
    ASSERT_TRUE(png);
    // A shortened PNG may still give an image, so only its size is bounded, by the 3 x 2 pixels of
    // the source.
    for (std::size_t n = 0; n < png->size(); n += 7) {
        const std::span<const std::uint8_t> cut(png->data(), n);
        const auto image = codec.decode(cut, ImageType::Png);
        if (image) {
            EXPECT_LE(image->pixels.size(), 6u);
        }
    }
    const std::vector<std::uint8_t> garbage(64, 0xAB);
    EXPECT_FALSE(codec.decode(garbage, ImageType::Png));
    EXPECT_FALSE(codec.decode({}, ImageType::Png));
}

}  // namespace
