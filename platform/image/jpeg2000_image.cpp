/*
 * Turns JPEG 2000 bytes into 8-bit ARGB pixels with OpenJPEG. DecodeJpeg2000 tells a boxed file
 * from a bare code stream, reads the size marker itself and gives up on oversized claims before it
 * creates the library's objects. The library then pulls the bytes through three callbacks that
 * share the position in one MemoryInput. After decoding, the components are checked again, and
 * sampleAt brings samples to 0..255, so the colour conversion works on bytes whatever the
 * precision or subsampling.
 */
#include "platform/image/jpeg2000_image.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/core/byte_stream.h"

namespace platform::image {

namespace {

constexpr std::uint8_t kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr std::uint16_t kStartOfCodeStream = 0xFF4F;
constexpr std::uint16_t kImageSizeMarker = 0xFF51;
constexpr std::uint32_t kCodeStreamBox = 0x6A703263;  // "jp2c"
constexpr std::size_t kBoxHeaderBytes = 8;
constexpr std::uint32_t kMaxComponents = 4;
// Each tile costs the library its own coding parameters before any pixel is decoded.
constexpr std::uint64_t kMaxTiles = 16384;
constexpr OPJ_SIZE_T kStreamChunk = 64 * 1024;

// The caller's bytes as the library's input stream.
struct MemoryInput {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

// At the end of the data the library expects (OPJ_SIZE_T)-1, not 0. A short read is fine: with 10
// bytes left and 64 KiB asked for, it copies 10 and returns 10.
OPJ_SIZE_T readInput(void* buffer, OPJ_SIZE_T size, void* user) {
    auto& in = *static_cast<MemoryInput*>(user);
    if (in.at >= in.bytes.size()) return static_cast<OPJ_SIZE_T>(-1);
    const std::size_t n = std::min<std::size_t>(size, in.bytes.size() - in.at);
    std::memcpy(buffer, in.bytes.data() + in.at, n);
    in.at += n;
    return n;
}

// Moves either way but stops at the ends of the data, and reports the distance really moved: a
// skip of -10 from position 4 goes to 0 and returns -4.
OPJ_OFF_T skipInput(OPJ_OFF_T count, void* user) {
    auto& in = *static_cast<MemoryInput*>(user);
    if (count < 0) {
        const std::size_t back = std::min<std::size_t>(in.at, static_cast<std::size_t>(-count));
        in.at -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const std::size_t ahead = std::min<std::size_t>(in.bytes.size() - in.at, static_cast<std::size_t>(count));
    in.at += ahead;
    return static_cast<OPJ_OFF_T>(ahead);
}

OPJ_BOOL seekInput(OPJ_OFF_T offset, void* user) {
    auto& in = *static_cast<MemoryInput*>(user);
    if (offset < 0 || static_cast<std::uint64_t>(offset) > in.bytes.size()) return OPJ_FALSE;
    in.at = static_cast<std::size_t>(offset);
    return OPJ_TRUE;
}

void quiet(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// The code stream inside a JP2 file: the contents of its first "jp2c" box.
std::span<const std::uint8_t> codeStreamOfBoxes(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    while (in.remaining() >= kBoxHeaderBytes) {
        const std::size_t start = in.position();
        std::uint64_t length = in.u32be();
        const std::uint32_t type = in.u32be();
        std::size_t header = kBoxHeaderBytes;
        // A length of 1 means that the real length follows as 64 bits, which makes the header 16
        // bytes instead of 8.
        if (length == 1) {
            length = std::uint64_t{in.u32be()} << 32;
            length |= in.u32be();
            header += 8;
        } else if (length == 0) {
            length = bytes.size() - start;  // the last box runs to the end
        }
        // The length counts from the start of the box, header included. One below the header size
        // would stall the walk or turn it back, and one past the end would make subspan overrun.
        if (in.failed() || length < header || length > bytes.size() - start) return {};
        if (type == kCodeStreamBox) return bytes.subspan(start + header, static_cast<std::size_t>(length) - header);
        in.seek(start + static_cast<std::size_t>(length));
    }
    return {};
}

// The image size marker's figures, checked before the library allocates anything for them.
bool sizesAreBounded(std::span<const std::uint8_t> codeStream) {
    ByteReader in(codeStream);
    if (in.u16be() != kStartOfCodeStream || in.u16be() != kImageSizeMarker) return false;
    in.u16be();  // marker length
    in.u16be();  // capabilities
    const std::uint32_t width = in.u32be();
    const std::uint32_t height = in.u32be();
    const std::uint32_t left = in.u32be();
    const std::uint32_t top = in.u32be();
    const std::uint32_t tileWidth = in.u32be();
    const std::uint32_t tileHeight = in.u32be();
    const std::uint32_t tileLeft = in.u32be();
    const std::uint32_t tileTop = in.u32be();
    const std::uint16_t components = in.u16be();
    // width and height are the far edges of the image, so the picture measures (width - left) x
    // (height - top). These tests keep both differences above zero and the tile sizes usable as
    // divisors.
    if (in.failed() || width <= left || height <= top || tileWidth == 0 || tileHeight == 0) return false;
    if (components == 0 || components > kMaxComponents) return false;
    if (std::uint64_t{width - left} * (height - top) > static_cast<std::uint64_t>(kMaxImagePixels)) return false;
    if (tileLeft > left || tileTop > top) return false;
    // Rounds up, since a part tile still counts: width 1000 with tiles of 256 from 0 gives 1255 /
    // 256 = 4. The sums are 64-bit because 32-bit ones could wrap.
    const std::uint64_t across = (std::uint64_t{width} - tileLeft + tileWidth - 1) / tileWidth;
    const std::uint64_t down = (std::uint64_t{height} - tileTop + tileHeight - 1) / tileHeight;
    return across * down <= kMaxTiles;
}

// A component's sample at image pixel (x, y), scaled to 0..255.
std::uint32_t sampleAt(const opj_image_t& image, const opj_image_comp_t& c, std::uint32_t x, std::uint32_t y) {
    // The pixel's position divided by the component's step, less the component's own origin. The
    // inner min keeps the unsigned difference from wrapping below 0, the outer one repeats the
    // last sample past the edge. With origins 0 and dx 2, pixels 4 and 5 both read sample 2.
    const std::uint32_t cx = std::min((image.x0 + x) / c.dx - std::min(c.x0, (image.x0 + x) / c.dx), c.w - 1);
    const std::uint32_t cy = std::min((image.y0 + y) / c.dy - std::min(c.y0, (image.y0 + y) / c.dy), c.h - 1);
    std::int64_t v = c.data[static_cast<std::size_t>(cy) * c.w + cx];
    const std::int64_t levels = (std::int64_t{1} << c.prec) - 1;
    // Signed samples are centred on 0, so half the range is added: at 8 bits -128 becomes 0 and
    // 127 becomes 255.
    if (c.sgnd) v += std::int64_t{1} << (c.prec - 1);
    v = std::clamp<std::int64_t>(v, 0, levels);
    // Adding half of levels rounds to nearest: the 4-bit sample 8 gives (2040 + 7) / 15 = 136.
    return static_cast<std::uint32_t>((v * 255 + levels / 2) / levels);
}

std::uint32_t clampByte(double v) { return static_cast<std::uint32_t>(std::clamp(v + 0.5, 0.0, 255.0)); }

}  // namespace

bool LooksLikeJp2(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof kJp2Signature && std::equal(std::begin(kJp2Signature), std::end(kJp2Signature), bytes.begin());
}

bool LooksLikeJpegCodeStream(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    return in.u16be() == kStartOfCodeStream && in.u16be() == kImageSizeMarker && in.ok();
}

std::optional<LoadedImage> DecodeJpeg2000(std::span<const std::uint8_t> bytes) {
    const bool boxed = LooksLikeJp2(bytes);
    if (!boxed && !LooksLikeJpegCodeStream(bytes)) return std::nullopt;
    // Only the size check needs the bare code stream; a boxed file is later given to the library
    // whole, because the JP2 codec reads the boxes itself. A file without a usable code stream box
    // yields an empty span, which fails here.
    if (!sizesAreBounded(boxed ? codeStreamOfBoxes(bytes) : bytes)) return std::nullopt;

    // Declared before the stream that points to it, so it outlives the stream; the null free
    // function below leaves its ownership here.
    MemoryInput input{bytes, 0};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(kStreamChunk, OPJ_TRUE));
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(boxed ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!stream || !codec) return std::nullopt;
    opj_stream_set_user_data(stream.get(), &input, nullptr);
    opj_stream_set_user_data_length(stream.get(), bytes.size());
    opj_stream_set_read_function(stream.get(), readInput);
    opj_stream_set_skip_function(stream.get(), skipInput);
    opj_stream_set_seek_function(stream.get(), seekInput);
    opj_set_info_handler(codec.get(), quiet, nullptr);
    opj_set_warning_handler(codec.get(), quiet, nullptr);
    opj_set_error_handler(codec.get(), quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters)) return std::nullopt;
    opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);  // a cut stream fails instead of giving a partial picture

    opj_image_t* header = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &header)) {
        opj_image_destroy(header);
        return std::nullopt;
    }
    std::unique_ptr<opj_image_t, ImageDeleter> decoded(header);
    if (!opj_decode(codec.get(), stream.get(), decoded.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return std::nullopt;

    const opj_image_t& image = *decoded;
    if (image.x1 <= image.x0 || image.y1 <= image.y0 || image.numcomps == 0 || image.numcomps > kMaxComponents)
        return std::nullopt;
    const std::uint32_t width = image.x1 - image.x0;
    const std::uint32_t height = image.y1 - image.y0;
    if (std::uint64_t{width} * height > static_cast<std::uint64_t>(kMaxImagePixels)) return std::nullopt;
    for (std::uint32_t i = 0; i < image.numcomps; ++i) {
        const opj_image_comp_t& c = image.comps[i];
        // What sampleAt relies on: dx and dy are divisors, w - 1 and h - 1 must not wrap, and a
        // precision of 0 would make levels 0.
        if (!c.data || c.w == 0 || c.h == 0 || c.dx == 0 || c.dy == 0 || c.prec == 0 || c.prec > 31) return std::nullopt;
    }

    LoadedImage out;
    const bool colour = image.numcomps >= 3;
    // Four components are ink amounts when the file says so, else colour and alpha.
    const bool cmyk = image.numcomps == 4 && image.color_space == OPJ_CLRSPC_CMYK;
    const bool alpha = !cmyk && (image.numcomps == 2 || image.numcomps == 4);
    out.bitsPerPixel = colour ? 24 : 8;
    out.image = makeImage(static_cast<int>(width), static_cast<int>(height));
    if (out.image.empty()) return std::nullopt;
    const bool ycc = colour && (image.color_space == OPJ_CLRSPC_SYCC || image.color_space == OPJ_CLRSPC_EYCC);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint32_t* row = out.image.pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t r = sampleAt(image, image.comps[0], x, y);
            std::uint32_t g = r;
            std::uint32_t b = r;
            if (colour) {
                g = sampleAt(image, image.comps[1], x, y);
                b = sampleAt(image, image.comps[2], x, y);
                if (cmyk) {
                    // The samples are ink amounts, so each colour is the light left by its own ink
                    // times the light left by black: cyan 55 and black 155 give (200 x 100 + 127)
                    // / 255 = 78.
                    const std::uint32_t white = 255 - sampleAt(image, image.comps[3], x, y);
                    r = ((255 - r) * white + 127) / 255;
                    g = ((255 - g) * white + 127) / 255;
                    b = ((255 - b) * white + 127) / 255;
                } else if (ycc) {
                    // Copies are taken first, because r, g and b still hold luma and the two
                    // chroma samples and are overwritten below. Chroma is centred on 128, and
                    // doubles let it go negative.
                    const double luma = r;
                    const double cb = static_cast<double>(g) - 128.0;
                    const double cr = static_cast<double>(b) - 128.0;
                    r = clampByte(luma + 1.402 * cr);
                    g = clampByte(luma - 0.344136 * cb - 0.714136 * cr);
                    b = clampByte(luma + 1.772 * cb);
                }
            }
            const std::uint32_t a = alpha ? sampleAt(image, image.comps[image.numcomps - 1], x, y) : 255;
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return out;
}

}  // namespace platform::image
