/*
 * Checks the lookup of format numbers from extensions and dialog filter rows, the splitting of
 * paths, and the loading, saving and frame counting of image files. The file tests share a fixture
 * that starts one Qt application for the suite and gives each test an empty temporary directory.
 * Files are written there by SaveImageFile, by Qt or byte by byte, then loaded and compared with
 * the source image or with Qt's own decoding. For frames kept grey, LoadImageFile on the same file
 * serves as the reference.
 */
#include "platform/image/image_file_types.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <zlib.h>

#include "platform/image/qt_image_file.h"
#include "platform/image/tests/gui_application.h"

namespace {

using namespace platform::image;

TEST(ImageFileTypes, ExtensionTable) {
    // The lookup is case-sensitive and takes the extension without its dot: "JPG" gives 0, as do
    // unknown and empty extensions. A number does not promise a decoder; wmf has one, 10, yet such
    // files fail to load.
    const struct {
        const char* extension;
        int format;
    } cases[] = {
        {"JPG", 0}, {"jpg", 3}, {"jpeg", 3}, {"tif", 6}, {"tiff", 6}, {"png", 4}, {"bmp", 1}, {"gif", 2},
        {"mng", 17}, {"jng", 17}, {"ico", 5}, {"tga", 7}, {"pcx", 8}, {"wbmp", 9}, {"wmf", 10}, {"emf", 10},
        {"jp2", 11}, {"j2k", 11}, {"jpc", 12}, {"j2c", 12}, {"pgx", 13}, {"ras", 15}, {"pnm", 14}, {"pgm", 14},
        {"ppm", 14}, {"jbg", 0}, {"cur", 0}, {"ska", 0}, {"nef", 0}, {"cr2", 0}, {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ImageTypeFromExtension(c.extension), c.format) << c.extension;
}

TEST(ImageFileTypes, FilterRowsAndPatterns) {
    // A filter row is not a format number: row 5 stands for format 17 and row 7 for 6. Row 0 and
    // rows outside the table give -1, the value for which ImagePatternFromType returns the pattern
    // that starts with bmp.
    const struct {
        int index;
        int format;
    } cases[] = {{0, -1}, {1, 1}, {4, 4}, {5, 17}, {7, 6}, {18, 19}, {19, -1}, {-1, -1}};
    for (const auto& c : cases) EXPECT_EQ(ImageTypeFromFilterIndex(c.index), c.format) << c.index;

    const std::string all = ImagePatternFromType(-1);
    EXPECT_EQ(all.substr(2, 3), "bmp");
    EXPECT_EQ(ImagePatternFromType(4), "*.png");
    EXPECT_EQ(ImagePatternFromType(16), "");

    const std::string filter = BuildImageOpenFilter();
    std::size_t rows = 0;
    std::size_t pos = 0;
    // The filter is a run of strings, each closed by a NUL, two for each row: label, then pattern.
    // The assertion must stay ahead of the step: npos + 1 is 0, so an unclosed last string would
    // start the count over without end.
    while (pos < filter.size()) {
        const std::size_t end = filter.find('\0', pos);
        ASSERT_NE(end, std::string::npos);
        ++rows;
        pos = end + 1;
    }
    EXPECT_EQ(rows, 2 * kImageFileTypeCount);
    // The length is passed because the text holds NULs, at the first of which a plain conversion
    // would stop. Taking 1 off sizeof drops the literal's own terminator and keeps the written
    // one.
    const std::string png("PNG files(*.png)\0*.png\0", sizeof("PNG files(*.png)\0*.png\0") - 1);
    EXPECT_NE(filter.find(png), std::string::npos);
}

TEST(ImageFileTypes, PathParts) {
    // A slash after the dot does not end the extension, so a dot in a folder name counts too.
    // FolderOfPath keeps the closing slash, which lets folder and file name join back into the
    // path.
    EXPECT_EQ(GetPathExtension("a.b/c"), "b/c");
    EXPECT_EQ(GetPathExtension("/x/page.tif"), "tif");
    EXPECT_EQ(GetPathExtension("page"), "");
    EXPECT_EQ(FolderOfPath("/x/y/page.tif"), "/x/y/");
    EXPECT_EQ(FolderOfPath("page.tif"), "");
    EXPECT_EQ(FileNameOfPath("/x/y/page.tif"), "page.tif");
    EXPECT_EQ(FileNameOfPath("page.tif"), "page.tif");
    EXPECT_EQ(FileNameOfPath("/x/"), "");
}

class ImageFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform::image::testing::EnsureGuiApplication(); }
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        // Tests of one process reuse the name, which works because TearDown removes the directory
        // after each.
        dir_ = std::filesystem::temp_directory_path() / ("imagefiles-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

// Opaque pixels stepping by 0x3F1B from the seed, modulo 2^24: with seed 5 the first two are
// 0xFF000005 and 0xFF003F20. Full alpha matters, since formats without an alpha channel could not
// give another value back.
Image pattern(int width, int height, std::uint32_t seed) {
    Image image = makeImage(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = 0xFF000000u | ((static_cast<std::uint32_t>(i) * 0x3F1Bu + seed) & 0xFFFFFFu);
    return image;
}

TEST_F(ImageFiles, LosslessFormatsRoundTrip) {
    // The odd width makes a 24-bit row 39 bytes, not a multiple of 4, so row padding in a file or
    // in a QImage must be skipped correctly.
    const Image image = pattern(13, 7, 5);
    const struct {
        const char* name;
        int type;
    } cases[] = {{"a.png", 4}, {"a.bmp", 1}, {"a.tif", 6}, {"a.ppm", 14}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SaveImageFile(path(c.name), image, c.type)) << c.name;
        const auto loaded = LoadImageFile(path(c.name), c.type);
        ASSERT_TRUE(loaded) << c.name;
        EXPECT_EQ(loaded->image, image) << c.name;
        EXPECT_EQ(ImageFrameCount(path(c.name), c.type), 1) << c.name;
    }
    // A file whose extension lies: its content decides.
    ASSERT_TRUE(SaveImageFile(path("b.jpg"), image, 4));
    // The reader tied to format 3 cannot decode PNG bytes, so the load goes on to the second
    // reader, which picks the format by content.
    EXPECT_TRUE(LoadImageFile(path("b.jpg"), 3));
}

TEST_F(ImageFiles, ThreePageTiffGivesEachFrame) {
    // Qt writes one page per TIFF file: the three-page fixture is committed next to the tests.
    const std::string fixture = std::string(PARTIVONA_IMAGE_TEST_DATA) + "/three_pages.tif";
    ASSERT_EQ(ImageFrameCount(fixture, 6), 3);
    const std::uint32_t expected[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (int frame = 0; frame < 3; ++frame) {
        const auto loaded = LoadImageFile(fixture, 6, frame);
        ASSERT_TRUE(loaded) << frame;
        EXPECT_EQ(loaded->image.width, 8);
        EXPECT_EQ(loaded->image.at(3, 3), expected[frame]) << frame;
    }
    // Frames count from 0, so 3 is one past the last. Neither the reader for the given type nor
    // the one that goes by content can jump there, and the result is empty.
    EXPECT_FALSE(LoadImageFile(fixture, 6, 3));
}

TEST_F(ImageFiles, OneBitPagesKeepTheirDepth) {
    QImage mono(16, 4, QImage::Format_Mono);
    mono.fill(1);
    ASSERT_TRUE(mono.save(QString::fromStdString(path("m.png")), "png"));
    const auto loaded = LoadImageFile(path("m.png"), 4);
    ASSERT_TRUE(loaded);
    // The depth comes from the format Qt decoded to; the loaded pixels are 32 bits wide all the
    // same.
    EXPECT_EQ(loaded->bitsPerPixel, 1);
}

// Grey and two-colour pages are read with the pixels Qt's own conversion to 32 bits gives, and keep their depth.
TEST_F(ImageFiles, GreyAndTwoColourPagesReadAsQtConvertsThem) {
    // At 37 pixels Qt pads each grey row to 40 bytes and each one-bit row to 8, so a loader that
    // took the rows as contiguous would drift from the second row on.
    QImage grey(37, 5, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) grey.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 53) & 0xFF);
    QImage mono(37, 5, QImage::Format_Mono);
    // Colours other than black and white show whether the frame's own table is used. The MonoLSB
    // image below covers the reversed bit order in memory.
    mono.setColorTable({0xFF204060u, 0xFFF0E0D0u});
    QImage lsb(37, 5, QImage::Format_MonoLSB);
    lsb.setColorTable({0xFFFFFFFFu, 0xFF000000u});
    for (QImage* two : {&mono, &lsb})
        for (int y = 0; y < two->height(); ++y)
            for (int x = 0; x < two->width(); ++x) two->setPixel(x, y, static_cast<uint>((x * 3 + y) % 5 == 0));
    const struct {
        const char* name;
        const char* format;
        int type;
        const QImage* image;
        int bits;
    } cases[] = {{"g.png", "png", 4, &grey, 8}, {"g.jpg", "jpg", 3, &grey, 8}, {"g.pgm", "pgm", 14, &grey, 8},
                 {"m.png", "png", 4, &mono, 1}, {"m.bmp", "bmp", 1, &mono, 1}, {"l.tif", "tif", 6, &lsb, 1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(c.image->save(QString::fromStdString(path(c.name)), c.format)) << c.name;
        // The reference is decoded from the saved file rather than taken from the source image,
        // because JPEG is lossy and a plugin may hand back another pixel format than was saved.
        const QImage decoded(QString::fromStdString(path(c.name)), c.format);
        ASSERT_FALSE(decoded.isNull()) << c.name;
        const QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
        const auto loaded = LoadImageFile(path(c.name), c.type);
        ASSERT_TRUE(loaded) << c.name;
        EXPECT_EQ(loaded->bitsPerPixel, c.bits) << c.name;
        ASSERT_EQ(loaded->image.width, argb.width()) << c.name;
        ASSERT_EQ(loaded->image.height, argb.height()) << c.name;
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x)
                ASSERT_EQ(loaded->image.at(x, y), reinterpret_cast<const std::uint32_t*>(argb.constScanLine(y))[x])
                    << c.name << " " << x << "," << y;
    }
}

// Kept grey, a grey frame comes as its levels alone (rows of a width of whole words and others); other
// frames come as LoadImageFile reads them.
TEST_F(ImageFiles, GreyFramesKeptGreyComeAsTheirLevels) {
    QImage grey(37, 5, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) grey.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 53) & 0xFF);
    // A width of 36 meets the condition for decoding straight into the levels, while 37 needs the
    // copy row by row. The PNG files do not get that far, as ReadGreyPng is tried first; the JPEG
    // pair exercises these two paths.
    const QImage wordWide = grey.copy(0, 0, 36, 5);
    QImage mono(37, 5, QImage::Format_Mono);
    mono.fill(0);
    mono.setPixel(3, 2, 1);
    const struct {
        const char* name;
        const char* format;
        int type;
        // Null stands for the colour image made below the table.
        const QImage* image;
        bool kept;
    } cases[] = {{"g.png", "png", 4, &grey, true},      {"g.jpg", "jpg", 3, &grey, true},
                 {"w.png", "png", 4, &wordWide, true},  {"w.jpg", "jpg", 3, &wordWide, true},
                 {"m.png", "png", 4, &mono, false},     {"c.png", "png", 4, nullptr, false}};
    QImage colour(9, 4, QImage::Format_RGB32);
    colour.fill(QColor(10, 200, 30));
    for (const auto& c : cases) {
        const QImage& image = c.image ? *c.image : colour;
        ASSERT_TRUE(image.save(QString::fromStdString(path(c.name)), c.format)) << c.name;
        const auto kept = LoadImageFileKeepingGrey(path(c.name), c.type);
        const auto plain = LoadImageFile(path(c.name), c.type);
        ASSERT_TRUE(kept && plain) << c.name;
        EXPECT_EQ(kept->bitsPerPixel, plain->bitsPerPixel) << c.name;
        if (!c.kept) {
            EXPECT_EQ(kept->image, plain->image) << c.name;
            EXPECT_TRUE(kept->grey.empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(kept->image.pixels.empty()) << c.name;
        ASSERT_EQ(kept->grey.width, plain->image.width) << c.name;
        ASSERT_EQ(kept->grey.height, plain->image.height) << c.name;
        ASSERT_EQ(kept->grey.levels.size(), plain->image.pixels.size()) << c.name;
        // A level v stands for the opaque pixel with v in all three channels: 0x40 expands to
        // 0xFF404040.
        for (std::size_t i = 0; i < plain->image.pixels.size(); ++i)
            ASSERT_EQ(0xFF000000u | kept->grey.levels[i] * 0x010101u, plain->image.pixels[i]) << c.name << " " << i;
    }
}

// A PNG file of one row of grey pixels written byte by byte, for the forms Qt does not write: bitDepth 8 or
// 16; a tRNS chunk when transparent >= 0; Adam7 interlacing; no row filter.
std::string greyPng(int width, int bitDepth, int transparent, bool interlaced) {
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // A PNG chunk is length, kind, data and CRC. The length counts the data alone, while the CRC
    // covers kind and data.
    const auto chunk = [&](const std::string& kind, const std::string& data) {
        const std::string body = kind + data;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
        return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
    };
    const int bytes = bitDepth / 8;
    // Levels step by 37 modulo 256: 0, 37, 74 and so on. Pixel 7 gets 259 - 256 = 3, the level the
    // transparent case names in its tRNS chunk, so a 13-pixel row has exactly one transparent
    // pixel. With 16 bits both bytes of a sample repeat the level.
    const auto level = [](int x) { return static_cast<char>((x * 37) & 0xFF); };
    std::string raw;
    if (!interlaced) {
        // Each row starts with its filter type; 0 leaves the samples as they are.
        raw += '\0';
        for (int x = 0; x < width; ++x) raw += std::string(static_cast<std::size_t>(bytes), level(x));
    } else {
        // Of Adam7's seven passes, 1, 2, 4 and 6 hold pixels of row 0: from x 0, 4, 2, 1 every 8, 8, 4, 2.
        const struct {
            int start, step;
        } passes[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
        // At width 13 the passes take 2, 2, 3 and 6 pixels, 13 together. A pass without pixels
        // must not leave a filter byte either, as that would shift the data of the passes after
        // it.
        for (const auto& pass : passes) {
            std::string row;
            for (int x = pass.start; x < width; x += pass.step)
                row += std::string(static_cast<std::size_t>(bytes), level(x));
            if (!row.empty()) raw += '\0' + row;
        }
    }
    // compressBound gives the worst-case size for the buffer; compress then overwrites packedSize
    // with the length used, and the string is cut to it.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string zlibStream(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(zlibStream.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    zlibStream.resize(packedSize);
    std::string header = be32(static_cast<std::uint32_t>(width)) + be32(1);
    // Bit depth, colour type 0 (grey), compression 0, filter method 0 and the interlace flag
    // complete the 13 bytes of IHDR.
    header += {static_cast<char>(bitDepth), 0, 0, 0, static_cast<char>(interlaced ? 1 : 0)};
    std::string file = "\x89PNG\r\n\x1a\n" + chunk("IHDR", header);
    // For grey images tRNS holds one two-byte sample, high byte first. The chunk has to come
    // before IDAT.
    if (transparent >= 0) file += chunk("tRNS", std::string{0, static_cast<char>(transparent)});
    return file + chunk("IDAT", zlibStream) + chunk("IEND", "");
}

// Grey PNG files of other forms than 8-bit grey without transparency, and cut ones, load kept grey exactly
// as Qt reads them.
TEST_F(ImageFiles, GreyPngFilesOfEveryFormLoadAsQtReadsThem) {
    const struct {
        const char* name;
        int bitDepth;
        int transparent;
        bool interlaced;
        bool kept;
    } cases[] = {{"plain", 8, -1, false, true},        {"transparent", 8, 3, false, false},
                 {"interlaced", 8, -1, true, true},     {"sixteen", 16, -1, false, false}};
    for (const auto& c : cases) {
        const std::string file = greyPng(13, c.bitDepth, c.transparent, c.interlaced);
        const QImage qt = QImage::fromData(QByteArray(file.data(), static_cast<qsizetype>(file.size())), "png");
        ASSERT_FALSE(qt.isNull()) << c.name;
        const std::string name = path((std::string(c.name) + ".png").c_str());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is loaded.
        std::ofstream(name, std::ios::binary) << file;
        const auto kept = LoadImageFileKeepingGrey(name, 4);
        const auto plain = LoadImageFile(name, 4);
        ASSERT_TRUE(kept && plain) << c.name;
        EXPECT_EQ(kept->bitsPerPixel, plain->bitsPerPixel) << c.name;
        EXPECT_EQ(ImageFrameCount(name, 4), 1) << c.name;
        if (!c.kept) {
            EXPECT_EQ(kept->image, plain->image) << c.name;
            continue;
        }
        ASSERT_EQ(kept->grey.width, 13) << c.name;
        ASSERT_EQ(kept->grey.height, 1) << c.name;
        for (int x = 0; x < 13; ++x)
            EXPECT_EQ(kept->grey.levels[static_cast<std::size_t>(x)], qGray(qt.pixel(x, 0))) << c.name << " " << x;
        // Cut inside the pixels or before them: what the general reader makes of it, or nothing.
        for (const std::size_t cut : {file.size() - 20, std::size_t{40}}) {
            // Dropping 20 bytes takes the 12-byte IEND, the 4-byte CRC of IDAT and the last 4
            // bytes of its data. A cut at 40 leaves 7 bytes of the chunk that follows the 33 bytes
            // of signature and IHDR.
            const std::string cutName = path((std::string(c.name) + "-cut.png").c_str());
            std::ofstream(cutName, std::ios::binary) << file.substr(0, cut);
            const auto keptCut = LoadImageFileKeepingGrey(cutName, 4);
            const auto plainCut = LoadImageFile(cutName, 4);
            ASSERT_EQ(keptCut.has_value(), plainCut.has_value()) << c.name << " " << cut;
            if (keptCut) {
                EXPECT_EQ(keptCut->grey.width, plainCut->image.width) << c.name << " " << cut;
            }
        }
    }
}

// A grey PNG page loads without Qt's image plugins (a dozen libraries the first page would load).
TEST_F(ImageFiles, AGreyPngPageLoadsWithoutTheImagePlugins) {
    // On Linux the maps file lists every library mapped into the process by path, and Qt keeps its
    // image plugins in a folder named imageformats.
    const auto pluginsLoaded = [] {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.find("/imageformats/") != std::string::npos) return true;
        return false;
    };
    // Plugins stay loaded once a test has used them, so the check only means something when this
    // test runs before those, or in a process of its own.
    if (pluginsLoaded()) GTEST_SKIP() << "an earlier case of this process loaded the plugins";
    const std::string name = path("page.png");
    std::ofstream(name, std::ios::binary) << greyPng(40, 8, -1, false);
    const auto kept = LoadImageFileKeepingGrey(name, 4);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->grey.width, 40);
    // The frame count must not load plugins either: it returns at the PNG signature, before making
    // a reader. The final check therefore follows both calls.
    EXPECT_EQ(ImageFrameCount(name, 4), 1);
    EXPECT_FALSE(pluginsLoaded());
}

TEST_F(ImageFiles, TruncatedAndForeignFilesFailCleanly) {
    const Image image = pattern(40, 30, 9);
    const struct {
        const char* name;
        int type;
    } cases[] = {{"t.png", 4}, {"t.bmp", 1}, {"t.tif", 6}, {"t.jpg", 3}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SaveImageFile(path(c.name), image, c.type)) << c.name;
        std::ifstream in(path(c.name), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An empty file, a cut within the header and one after a third of the bytes. Both outcomes
        // are accepted, no image or a partial one, since decoders differ in what they make of
        // missing rows.
        for (std::size_t cut : {std::size_t{0}, std::size_t{5}, bytes.size() / 3}) {
            const std::string cutName = path("cut");
            std::ofstream(cutName, std::ios::binary) << bytes.substr(0, cut);
            const auto loaded = LoadImageFile(cutName, c.type);
            if (loaded) {
                EXPECT_EQ(loaded->image.width, 40) << c.name << " " << cut;  // a partial decode keeps its size
            }
        }
    }
    EXPECT_FALSE(LoadImageFile(path("missing.png"), 4));
    EXPECT_EQ(ImageFrameCount(path("missing.png"), 4), 0);
    std::ofstream(path("x.wmf"), std::ios::binary) << "not a metafile";
    EXPECT_FALSE(LoadImageFile(path("x.wmf"), 10));
}

TEST(ImageKitAlpha, FlattenOntoWhite) {
    Image image = makeImage(3, 1);
    image.pixels = {0x00000000u, 0x80000000u, 0xFF123456u};
    flattenOntoWhite(image);
    EXPECT_EQ(image.pixels[0], 0xFFFFFFFFu);
    // Black at alpha 0x80 lets 255 - 128 = 127 of the white through, which is 0x7F in each
    // channel; the result is opaque.
    EXPECT_EQ(image.pixels[1], 0xFF7F7F7Fu);
    EXPECT_EQ(image.pixels[2], 0xFF123456u);
}

}  // namespace
