// The kit's own decoders (PCX, Sun raster, PGX, JPEG 2000): small hand-made files of each form give the
// expected pixels, every cut fails, and hostile sizes fail before anything is allocated for them.
#include <gtest/gtest.h>

#include <openjpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/byte_stream.h"
#include "platform/image/image_decoders.h"
#include "platform/image/image_file_types.h"
#include "platform/image/jpeg2000_image.h"
#include "platform/image/pcx_image.h"
#include "platform/image/pgx_image.h"
#include "platform/image/qt_image_codec.h"
#include "platform/image/qt_image_file.h"
#include "platform/image/sun_raster_image.h"
#include "platform/image/tests/gui_application.h"
#include "platform/image/tests/test_pixels.h"

namespace {

using namespace platform::image;
using Bytes = std::vector<std::uint8_t>;
using Decoder = std::function<std::optional<LoadedImage>(std::span<const std::uint8_t>)>;

using test_pixels::kBlack;
using test_pixels::kWhite;
// The colour picture of the fixtures: four colours in diagonal stripes.
constexpr std::uint32_t kColours[4] = {kBlack, kWhite, 0xFFFF0000u, 0xFF0080FFu};
// Each row starts two colours further on than the row above, so a decoder that mixes up rows or
// columns gives a different picture. At x 5, y 3 the index is 11 % 4 = 3.
int stripe(int x, int y) { return (x + 2 * y) % 4; }
// Shifts 16, 8 and 0 pick red, green and blue; the cast drops the bits above. 0xFF0080FF shifted
// by 8 gives 0x80.
std::uint8_t channel(std::uint32_t c, int shift) { return static_cast<std::uint8_t>(c >> shift); }

Image stripes(int width, int height) {
    Image image = makeImage(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.pixels[static_cast<std::size_t>(y * width + x)] = kColours[stripe(x, y)];
    return image;
}

Image checker(int width, int height, std::uint32_t even, std::uint32_t odd) {
    Image image = makeImage(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.pixels[static_cast<std::size_t>(y * width + x)] = (x + y) % 2 ? odd : even;
    return image;
}

// ---- PCX --------------------------------------------------------------------------------------------------------

Bytes pcxRuns(const Bytes& raw) {
    // Packs the whole picture as one sequence, so a run may go on from one plane or line into the
    // next. The count shares its byte with the two top marker bits, which leaves six bits and a
    // longest run of 63.
    Bytes out;
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t n = 1;
        while (i + n < raw.size() && raw[i + n] == raw[i] && n < 63) ++n;
        // A single byte of 0xC0 or more would be read as a count, so it gets a count of one in
        // front: 0xFF becomes C1 FF, while a lone 0x20 stays as it is.
        if (n > 1 || raw[i] >= 0xC0) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | n));
        }
        out.push_back(raw[i]);
        i += n;
    }
    return out;
}

// Describes one PCX file for makePcx. bytesPerLine counts one plane of one line, and lineByte is
// asked for each of those bytes, padding included.
struct PcxLayout {
    int width;
    int height;
    std::uint8_t bitsPerPixel;
    std::uint8_t planes;
    std::uint16_t bytesPerLine;
    std::function<std::uint8_t(int plane, int byte, int y)> lineByte;
    Bytes egaPalette;  // 48 bytes or empty
    bool vgaPalette = false;
    std::uint8_t encoding = 1;
};

Bytes makePcx(const PcxLayout& s) {
    platform::ByteWriter w;
    w.u8(0x0A);
    w.u8(5);
    w.u8(s.encoding);
    w.u8(s.bitsPerPixel);
    w.u16(0);
    w.u16(0);
    // The header stores the last column and row, counted from zero, and not the size: a width of 6
    // is written as 5. The hostile cases overwrite these two fields at offsets 8 and 10, and the
    // bytes per line at offset 66, so the order of the writes matters.
    w.u16(static_cast<std::uint16_t>(s.width - 1));
    w.u16(static_cast<std::uint16_t>(s.height - 1));
    w.u16(300);
    w.u16(300);
    Bytes ega = s.egaPalette;
    ega.resize(48, 0);
    w.bytes(ega);
    w.u8(0);
    w.u8(s.planes);
    w.u16(s.bytesPerLine);
    w.u16(1);
    // The fields so far take 70 bytes and 58 zeros fill the header up to 128, where the line data
    // starts. This has to follow the last header field, as the subtraction is unsigned.
    w.zeros(128 - w.size());
    // Lines run from top to bottom, and within a line the planes follow one another whole.
    Bytes raw;
    for (int y = 0; y < s.height; ++y)
        for (int p = 0; p < s.planes; ++p)
            for (int b = 0; b < s.bytesPerLine; ++b) raw.push_back(s.lineByte(p, b, y));
    w.bytes(s.encoding == 1 ? pcxRuns(raw) : raw);
    // The palette is the last 769 bytes of the file: the marker 0x0C and 256 red, green and blue
    // triples. The first four entries are the fixture colours, the others greys that no pixel
    // uses.
    if (s.vgaPalette) {
        w.u8(0x0C);
        for (int i = 0; i < 256; ++i)
            for (int shift : {16, 8, 0}) w.u8(i < 4 ? channel(kColours[i], shift) : static_cast<std::uint8_t>(i));
    }
    return w.take();
}

Bytes pcxMono() {  // 10 x 3, two bytes a line, 1 white
    return makePcx({10, 3, 1, 1, 2, [](int, int b, int y) {
                        // 0x55 is 01010101, so even columns are black on even rows. In the second
                        // byte only columns 8 and 9 belong to the picture, and the mask 0xC0
                        // clears the six padding bits.
                        return static_cast<std::uint8_t>(y % 2 == 0 ? 0x55 : 0xAA) & (b == 1 ? 0xC0 : 0xFF);
                    }, {}});
}
Bytes pcxPaletted() {
    return makePcx({6, 4, 8, 1, 6, [](int, int b, int y) { return static_cast<std::uint8_t>(stripe(b, y)); }, {}, true});
}
Bytes pcxColour(std::uint8_t encoding = 1) {
    // Planes 0, 1 and 2 turn into shifts 16, 8 and 0, so the planes hold red, green and blue.
    PcxLayout s{6, 4, 8, 3, 6, [](int p, int b, int y) { return channel(kColours[stripe(b, y)], 16 - 8 * p); }, {}};
    s.encoding = encoding;
    return makePcx(s);
}
Bytes pcxPlanes() {  // 16 colours in four 1-bit planes
    Bytes ega;
    // Entries 4 to 15 are a dark grey that no pixel selects, so a wrongly joined index could show
    // up as a wrong colour.
    for (int i = 0; i < 16; ++i)
        for (int shift : {16, 8, 0}) ega.push_back(i < 4 ? channel(kColours[i], shift) : 0x11);
    return makePcx({6, 4, 1, 4, 2, [](int p, int b, int y) {
                        std::uint8_t v = 0;
                        // Plane p holds bit p of each colour index, leftmost pixel in the top bit.
                        // Row 0 has the indexes 0 1 2 3 0 1, which gives 0x54 in plane 0 and 0x30
                        // in plane 1. Planes 2 and 3 stay zero, and so does the second byte of
                        // each line, because six pixels fit in the first.
                        for (int x = 0; x < 8 && b == 0; ++x)
                            if (x < 6 && (stripe(x, y) >> p) & 1) v = static_cast<std::uint8_t>(v | 0x80 >> x);
                        return v;
                    }, ega});
}

// ---- Sun raster -------------------------------------------------------------------------------------------------

Bytes makeRas(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t type, const Bytes& map,
              const Bytes& data) {
    platform::ByteWriter w;
    // Eight big-endian words make the 32-byte header; rasWith in the hostile cases addresses them
    // by their position, 0 to 7. The length word is the size of the data as stored, which for byte
    // runs is the packed size.
    for (std::uint32_t v : {0x59A66A95u, width, height, depth, static_cast<std::uint32_t>(data.size()), type,
                            map.empty() ? 0u : 1u, static_cast<std::uint32_t>(map.size())})
        w.u32be(v);
    w.bytes(map);
    w.bytes(data);
    return w.take();
}

Bytes rasMono() {  // 10 x 3 (rows padded to two bytes), a set bit black
    Bytes data;
    for (int y = 0; y < 3; ++y) {
        // The bit pattern is that of the PCX file, but here a set bit is black, so the expected
        // picture is the inverse checker.
        data.push_back(y % 2 == 0 ? 0x55 : 0xAA);
        data.push_back(y % 2 == 0 ? 0x40 : 0x80);
    }
    return makeRas(10, 3, 1, 1, {}, data);
}
Bytes rasMapped() {  // 5 x 4: rows of 5 bytes padded to 6
    Bytes map;
    // The map is stored by channel: four reds, then four greens, then four blues, 12 bytes in all.
    for (int shift : {16, 8, 0})
        for (std::uint32_t c : kColours) map.push_back(channel(c, shift));
    Bytes data;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) data.push_back(static_cast<std::uint8_t>(stripe(x, y)));
        data.push_back(0);
    }
    return makeRas(5, 4, 8, 1, map, data);
}
Bytes rasColourRows(int depth, bool rgbOrder) {
    Bytes data;
    for (int y = 0; y < 4; ++y) {
        std::size_t row = 0;
        for (int x = 0; x < 5; ++x) {
            const std::uint32_t c = kColours[stripe(x, y)];
            // At 32 bits an unused byte comes before the three channels of each pixel.
            if (depth == 32) data.push_back(0), ++row;
            const int rgb[3] = {16, 8, 0};
            const int bgr[3] = {0, 8, 16};
            for (int shift : rgbOrder ? rgb : bgr) data.push_back(channel(c, shift)), ++row;
        }
        // Rows end on an even byte. Five pixels at 24 bits take 15 bytes and get one more; at 32
        // bits they take 20 and need none.
        if (row % 2) data.push_back(0);
    }
    return data;
}
Bytes rasColour() { return makeRas(5, 4, 24, 1, {}, rasColourRows(24, false)); }
Bytes rasXrgb() { return makeRas(5, 4, 32, 3, {}, rasColourRows(32, true)); }
Bytes rasEncoded() {  // byte runs, one escaped 0x80, a run that goes on into the next row
    const Bytes raw = rasColourRows(24, false);
    Bytes data;
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t n = 1;
        while (i + n < raw.size() && raw[i + n] == raw[i] && n < 256) ++n;
        // A run is written as 0x80, its length less one, and the value, so one byte of length
        // covers up to 256. Runs of one or two are cheaper as plain bytes.
        if (n >= 3) {
            data.insert(data.end(), {0x80, static_cast<std::uint8_t>(n - 1), raw[i]});
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                // A plain 0x80 would start a run, so it is written as 80 00. A real run here has
                // at least 2 in its second byte, so the two forms cannot be confused.
                if (raw[i] == 0x80) data.insert(data.end(), {0x80, 0x00});
                else data.push_back(raw[i]);
            }
        }
        i += n;
    }
    return makeRas(5, 4, 24, 2, {}, data);
}

// ---- PGX --------------------------------------------------------------------------------------------------------

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- JPEG 2000 (written by the library itself) ------------------------------------------------------------------

struct MemoryOutput {
    // The growing file and the position of the next write. The position can move back, so a write
    // may replace earlier bytes; the buffer itself never shrinks.
    Bytes bytes;
    std::size_t at = 0;
};

OPJ_SIZE_T writeOutput(void* buffer, OPJ_SIZE_T size, void* user) {
    auto& out = *static_cast<MemoryOutput*>(user);
    // Grows only when the write passes the end, so going back to fill in a length keeps what
    // follows it.
    if (out.bytes.size() < out.at + size) out.bytes.resize(out.at + size);
    std::memcpy(out.bytes.data() + out.at, buffer, size);
    out.at += size;
    return size;
}
OPJ_OFF_T skipOutput(OPJ_OFF_T n, void* user) {
    auto& out = *static_cast<MemoryOutput*>(user);
    // The sum is done in the signed type because a skip may be negative. A skip past the end fills
    // the gap with zeros.
    out.at = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(out.at) + n);
    if (out.bytes.size() < out.at) out.bytes.resize(out.at);
    return n;
}
OPJ_BOOL seekOutput(OPJ_OFF_T at, void* user) {
    // Only the position moves; if it lies past the end, the next write or skip extends the buffer.
    static_cast<MemoryOutput*>(user)->at = static_cast<std::size_t>(at);
    return OPJ_TRUE;
}

enum class Planes { Grey, Rgb, Cmyk };

// The ink amounts of a colour of the fixtures: full black ink for black, else cyan, magenta and yellow.
std::uint8_t ink(std::uint32_t c, OPJ_UINT32 plane) {
    const bool black = (c & 0xFFFFFFu) == 0;
    if (plane == 3) return black ? 255 : 0;
    // 0xFF0080FF gives cyan 255, magenta 127 and yellow 0; white gives no ink at all.
    return black ? 0 : static_cast<std::uint8_t>(255 - channel(c, 16 - 8 * static_cast<int>(plane)));
}

// The colour box's colour space of a JP2 file made here: CMYK (12), which the library
// does not write itself.
void markCmyk(Bytes& jp2) {
    // An array of four characters has no closing zero, which would otherwise have to match in the
    // search.
    static const char kColr[] = {'c', 'o', 'l', 'r'};
    const auto at = std::search(jp2.begin(), jp2.end(), std::begin(kColr), std::end(kColr));
    ASSERT_LT(at + 11, jp2.end());
    // Byte 4 is the method, and 1 means that bytes 7 to 10 hold a big-endian colour space number.
    // With another method those bytes would mean something else. A failed check leaves only this
    // function, so the file stays unmarked and encodeJpeg2000 still returns it.
    ASSERT_EQ(at[4], 1) << "an enumerated colour space";
    at[7] = at[8] = at[9] = 0;
    at[10] = 12;
}

// A lossless JPEG 2000 of the image: grey (one component), colour or inks, as a JP2 file or a bare code
// stream.
Bytes encodeJpeg2000(const Image& image, bool boxed, Planes planes) {
    const OPJ_UINT32 count = planes == Planes::Grey ? 1 : planes == Planes::Rgb ? 3 : 4;
    opj_image_cmptparm_t parms[4];
    // Zeroed fields make the samples unsigned and start each component at the origin.
    std::memset(parms, 0, sizeof parms);
    for (auto& p : parms) {
        p.dx = p.dy = 1;
        p.w = static_cast<OPJ_UINT32>(image.width);
        p.h = static_cast<OPJ_UINT32>(image.height);
        p.prec = 8;
    }
    const OPJ_COLOR_SPACE space = planes == Planes::Grey ? OPJ_CLRSPC_GRAY : planes == Planes::Rgb ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_CMYK;
    opj_image_t* picture = opj_image_create(count, parms, space);
    // Creating the image sets up the components but not the picture's own area, so its right and
    // lower edges are filled in here.
    picture->x1 = static_cast<OPJ_UINT32>(image.width);
    picture->y1 = static_cast<OPJ_UINT32>(image.height);
    // The library keeps each component in an array of its own, in the same row order as the
    // pixels.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        for (OPJ_UINT32 c = 0; c < count; ++c)
            picture->comps[c].data[i] =
                planes == Planes::Cmyk ? ink(image.pixels[i], c) : channel(image.pixels[i], 16 - 8 * static_cast<int>(c));
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    // A single quality layer with rate 0 asks for no loss, which lets the tests compare pixels
    // exactly.
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;
    parameters.cp_disto_alloc = 1;
    parameters.numresolution = 2;
    opj_codec_t* codec = opj_create_compress(boxed ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    MemoryOutput out;
    opj_stream_t* stream = opj_stream_create(4096, OPJ_FALSE);
    // The null stands for the function that would free the user data: out is a local variable and
    // must not be freed by the stream.
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_stream_set_write_function(stream, writeOutput);
    opj_stream_set_skip_function(stream, skipOutput);
    opj_stream_set_seek_function(stream, seekOutput);
    // The steps must run in this order, and the first failure skips the rest. The last one
    // finishes the file, so it has to come before the stream is destroyed.
    const bool ok = opj_setup_encoder(codec, &parameters, picture) && opj_start_compress(codec, picture, stream) &&
                    opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(picture);
    // Checked only after the three library objects are released, so a failure leaks nothing. The
    // empty result is caught by the check for empty bytes in the first test.
    if (!ok) return {};
    if (planes == Planes::Cmyk && boxed) markCmyk(out.bytes);
    return out.bytes;
}

// ---- cases ------------------------------------------------------------------------------------------------------

struct GoodCase {
    const char* name;
    Bytes bytes;
    Decoder decode;
    Image expected;
    // The depth the decoder reports, which need not be the stored one: the 12-bit PGX gives 8, and
    // the 32-bit raster and the four-ink JP2 give 24.
    int bitsPerPixel;
    const char* fixture;  // committed file name, or null
};

// Builds the table anew on each call, JPEG 2000 encoding included, so the tests share no state.
std::vector<GoodCase> goodCases() {
    const Image bilevel = checker(10, 3, kBlack, kWhite);
    const Image inverse = checker(10, 3, kWhite, kBlack);
    const Image colour = stripes(6, 4);
    const Image narrow = stripes(5, 4);
    Image grey = makeImage(3, 2);
    grey.pixels = {0xFF000000u, 0xFF010101u, 0xFF7F7F7Fu, 0xFF808080u, 0xFFFEFEFEu, 0xFFFFFFFFu};
    Image signedGrey = makeImage(2, 2);
    // The samples are 12-bit signed in two bytes, low byte first: 00 F8 is -2048 and gives black,
    // FF 07 is 2047 and gives white, and 0 is the middle, 0x80. The last one, 00 80, is -32768,
    // below the 12-bit range, and is expected as black.
    signedGrey.pixels = {0xFF000000u, 0xFFFFFFFFu, 0xFF808080u, 0xFF000000u};
    Image greyStripes = makeImage(6, 4);
    for (std::size_t i = 0; i < greyStripes.pixels.size(); ++i)
        greyStripes.pixels[i] = 0xFF000000u | 0x010101u * static_cast<std::uint32_t>(i * 10);
    return {
        {"pcx mono", pcxMono(), DecodePcx, bilevel, 1, "mono.pcx"},
        {"pcx 256 colours", pcxPaletted(), DecodePcx, colour, 8, "palette.pcx"},
        {"pcx 24-bit", pcxColour(), DecodePcx, colour, 24, "colour.pcx"},
        {"pcx stored", pcxColour(0), DecodePcx, colour, 24, "stored.pcx"},
        {"pcx 16 colours in planes", pcxPlanes(), DecodePcx, colour, 24, "planes.pcx"},
        {"ras mono", rasMono(), DecodeSunRaster, inverse, 1, "mono.ras"},
        {"ras colour map", rasMapped(), DecodeSunRaster, narrow, 8, "mapped.ras"},
        {"ras 24-bit", rasColour(), DecodeSunRaster, narrow, 24, "colour.ras"},
        {"ras 32-bit rgb", rasXrgb(), DecodeSunRaster, narrow, 24, "xrgb.ras"},
        {"ras byte runs", rasEncoded(), DecodeSunRaster, narrow, 24, "runs.ras"},
        {"pgx 8-bit", text("PG ML + 8 3 2\n") + Bytes{0, 1, 127, 128, 254, 255}, DecodePgx, grey, 8, "grey.pgx"},
        {"pgx 12-bit signed little-endian", text("PG LM -12 2 2\r\n") + Bytes{0x00, 0xF8, 0xFF, 0x07, 0x00, 0x00, 0x00, 0x80},
         DecodePgx, signedGrey, 8, "signed.pgx"},
        {"jp2 colour", encodeJpeg2000(colour, true, Planes::Rgb), DecodeJpeg2000, colour, 24, "colour.jp2"},
        {"j2k colour", encodeJpeg2000(colour, false, Planes::Rgb), DecodeJpeg2000, colour, 24, "colour.j2k"},
        {"jp2 grey", encodeJpeg2000(greyStripes, true, Planes::Grey), DecodeJpeg2000, greyStripes, 8, "grey.jp2"},
        {"jp2 cmyk", encodeJpeg2000(colour, true, Planes::Cmyk), DecodeJpeg2000, colour, 24, nullptr},
    };
}

TEST(OwnImageFormats, HandMadeFilesGiveTheirPixels) {
    for (const GoodCase& c : goodCases()) {
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        const auto loaded = c.decode(c.bytes);
        ASSERT_TRUE(loaded) << c.name;
        EXPECT_EQ(loaded->image, c.expected) << c.name;
        EXPECT_EQ(loaded->bitsPerPixel, c.bitsPerPixel) << c.name;
        EXPECT_NE(DetectOwnFormat(c.bytes), ImageType::Unknown) << c.name;
        // The same bytes go in again with no type given, so the general codec has to find the
        // right decoder from the content.
        EXPECT_EQ(QtImageCodec().decode(c.bytes, ImageType::Unknown), c.expected) << c.name << ": told by content";
    }
}

TEST(OwnImageFormats, EveryCutFails) {
    for (const GoodCase& c : goodCases()) {
        // Tries each length from nothing to one byte short. A good case must therefore have no
        // spare bytes at its end, or a cut there would still decode and fail this test.
        for (std::size_t n = 0; n < c.bytes.size(); ++n)
            EXPECT_FALSE(c.decode(std::span(c.bytes).first(n))) << c.name << " cut at " << n;
    }
}

TEST(OwnImageFormats, HostileSizesAndCountsFail) {
    // Overwrites a 16-bit header field, low byte first. Offset 8 is the last column, 10 the last
    // row and 66 the bytes per line.
    auto pcxWith = [](std::size_t offset, std::uint16_t value) {
        Bytes b = pcxColour();
        b[offset] = static_cast<std::uint8_t>(value);
        b[offset + 1] = static_cast<std::uint8_t>(value >> 8);
        return b;
    };
    // Overwrites header word number field, high byte first: 1 is the width, 2 the height, 3 the
    // depth, 5 the type and 7 the map length. The file is taken by value, so calls can be nested
    // to change two words.
    auto rasWith = [](Bytes b, std::size_t field, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) b[field * 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        return b;
    };
    Bytes pcxNoPalette = pcxPaletted();
    // The palette takes 768 bytes at the end, so its marker is the 769th byte from there.
    pcxNoPalette[pcxNoPalette.size() - 769] = 0;
    Bytes zeroRuns = makePcx({4, 4, 8, 3, 4, [](int, int, int) { return std::uint8_t{0}; }, {}});
    // Keeps the header alone. 0xC0 is a run of length zero, so the new data uses up input without
    // giving any of the 48 bytes that the 4 x 4 picture needs.
    zeroRuns.resize(128);
    zeroRuns.insert(zeroRuns.end(), 4000, 0xC0);  // empty runs only
    // Sizes are set against what the data could hold. A last column and row of 0xFFFF mean 65536 x
    // 65536, and 4000 raster rows of 16 bytes need 64000, more than those few runs can give at 256
    // bytes each. The ten-digit PGX width is 2^32, which would wrap to zero in 32 bits.
    const struct {
        const char* name;
        Bytes bytes;
        Decoder decode;
    } cases[] = {
        {"pcx 65536 x 65536", [&] { Bytes b = pcxWith(8, 0xFFFF); b[10] = b[11] = 0xFF; return b; }(), DecodePcx},
        {"pcx more lines than the data holds", pcxWith(10, 5000), DecodePcx},
        {"pcx line shorter than the width", pcxWith(66, 2), DecodePcx},
        {"pcx 256 colours without their palette", pcxNoPalette, DecodePcx},
        {"pcx empty runs only", zeroRuns, DecodePcx},
        {"pcx unknown depth", [] { Bytes b = pcxColour(); b[3] = 5; return b; }(), DecodePcx},
        {"ras 2^32 - 1 wide", rasWith(rasColour(), 1, 0xFFFFFFFFu), DecodeSunRaster},
        {"ras 20000 x 20000", rasWith(rasWith(rasColour(), 1, 20000), 2, 20000), DecodeSunRaster},
        {"ras runs cannot give the rows", rasWith(rasEncoded(), 2, 4000), DecodeSunRaster},
        {"ras colour map past the end", rasWith(rasMapped(), 7, 0x7FFFFFFF), DecodeSunRaster},
        {"ras depth 4", rasWith(rasColour(), 3, 4), DecodeSunRaster},
        {"ras unknown type", rasWith(rasColour(), 5, 4), DecodeSunRaster},
        {"pgx more samples than bytes", text("PG ML + 8 3000 2000\n") + Bytes(100, 0), DecodePgx},
        {"pgx ten-digit size", text("PG ML + 8 4294967296 1\n") + Bytes(100, 0), DecodePgx},
        {"pgx depth 33", text("PG ML + 33 1 1\n") + Bytes(8, 0), DecodePgx},
        {"pgx no line end", text("PG ML + 8 1 1 x"), DecodePgx},
        {"j2k no code stream", text("not a code stream"), DecodeJpeg2000},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.decode(c.bytes)) << c.name;

    // A code stream that claims 65536 x 65536 pixels is refused before the library sees it.
    Bytes huge = encodeJpeg2000(stripes(6, 4), false, Planes::Rgb);
    // In a bare code stream the width is at byte 8 and the height at byte 12, high byte first. The
    // boxed form has other data at these offsets, so the stream is made without boxes.
    for (std::size_t at : {8u, 12u}) huge[at] = 0x01, huge[at + 1] = huge[at + 2] = huge[at + 3] = 0x00;
    EXPECT_FALSE(DecodeJpeg2000(huge));
    // So is one of 4096 x 4096 pixels in tiles of one pixel each.
    Bytes tiles = encodeJpeg2000(stripes(6, 4), false, Planes::Rgb);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) tiles[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put32(8, 4096);
    put32(12, 4096);
    // Bytes 24 and 28 are the tile width and height. One pixel a tile makes 4096 x 4096 =
    // 16,777,216 tiles, so the picture size alone does not show the cost.
    put32(24, 1);
    put32(28, 1);
    EXPECT_FALSE(DecodeJpeg2000(tiles));
}

TEST(OwnImageFormats, RunsLongerThanTheImageAreCut) {
    // The last run asks for 63 bytes where 3 are left: the image is whole and the rest ignored.
    Bytes pcx = makePcx({4, 1, 8, 3, 4, [](int, int, int) { return std::uint8_t{0x20}; }, {}});
    pcx.resize(128);
    // The picture needs 4 pixels x 3 planes = 12 bytes. C9 20 gives nine of them, and FF 20 offers
    // 63 for the last three.
    pcx.insert(pcx.end(), {0xC9, 0x20, 0xFF, 0x20});
    const auto image = DecodePcx(pcx);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image, makeImage(4, 1, 0xFF202020u));

    // The run 80 FF 33 stands for 256 bytes where the row takes two. There is no colour map, so
    // the value 0x33 is expected as a grey level.
    const Bytes ras = makeRas(2, 1, 8, 2, {}, {0x80, 0xFF, 0x33});
    const auto raster = DecodeSunRaster(ras);
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->image.pixels, makeImage(2, 1, 0xFF333333u).pixels);
}

// The committed fixtures load through the file path, by their format number and by their extension.
class OwnFormatFiles : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so the application object exists by the time
    // files are loaded.
    static void SetUpTestSuite() { platform::image::testing::EnsureGuiApplication(); }
};

TEST_F(OwnFormatFiles, FixturesLoadByNumberAndByExtension) {
    const std::filesystem::path dir = PARTIVONA_IMAGE_TEST_DATA;
    for (const GoodCase& c : goodCases()) {
        // The CMYK case has no committed file and is tested from memory only.
        if (!c.fixture) continue;
        const std::string path = (dir / c.fixture).string();
        // Setting the variable, even to an empty value, rewrites the fixtures from the bytes built
        // here. The stream is a temporary and closes at the end of the statement, so the loads
        // below read the finished file. Without the variable the files are not compared byte for
        // byte, only by the pixels they give.
        if (std::getenv("PARTIVONA_UPDATE_GOLDEN"))
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                        static_cast<std::streamsize>(c.bytes.size()));
        const int type = ImageTypeFromExtension(GetPathExtension(path));
        ASSERT_TRUE(HasOwnDecoder(type)) << c.fixture;
        EXPECT_EQ(ImageFrameCount(path, type), 1) << c.fixture;
        // PNG is a wrong type for each of these files, so the second pass shows that the content
        // decides.
        for (int asType : {type, ImageType::Png}) {
            const auto loaded = LoadImageFile(path, asType);
            ASSERT_TRUE(loaded) << c.fixture << " as " << asType;
            EXPECT_EQ(loaded->image, c.expected) << c.fixture;
            EXPECT_EQ(loaded->bitsPerPixel, c.bitsPerPixel) << c.fixture;
        }
        // Frames count from zero, so 1 asks for a second frame in a file that has one.
        EXPECT_FALSE(LoadImageFile(path, type, 1)) << c.fixture << ": one frame only";
    }
    // Both JPEG 2000 numbers read both forms.
    EXPECT_TRUE(LoadImageFile((dir / "colour.jp2").string(), ImageType::Jpc));
    // The numbers are swapped on purpose: the boxed file is loaded as Jpc and the bare code stream
    // as Jp2.
    EXPECT_TRUE(LoadImageFile((dir / "colour.j2k").string(), ImageType::Jp2));
}

}  // namespace
