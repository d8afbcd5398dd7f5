/*
 * Loads a PNG straight into one byte per pixel, for the one layout that allows it. openPng checks
 * the signature, readHeader and readRows run libpng where its errors can land, and ReadGreyPng
 * tests the layout between the two and owns the memory they fill. A failure at any of these steps
 * gives nullopt.
 */
#include "platform/image/png_grey.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace platform::image {

namespace {

constexpr std::size_t kSignatureBytes = 8;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng's own structures, destroyed with it.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// libpng must not get control back from its error handler, so this jumps to the setjmp of the
// function now running.
[[noreturn]] void jumpBack(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) {}

// libpng reports an error by a long jump back into these two; neither changes a local after its setjmp.
bool readHeader(png_structp png, png_infop info, std::FILE* file) {
    // Returns here a second time, with a nonzero value, after an error. The jump skips
    // destructors, so objects that own memory belong in the caller and not in this function.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // openPng has already consumed these bytes, and libpng would otherwise look for the signature
    // at the current position.
    png_set_sig_bytes(png, static_cast<int>(kSignatureBytes));
    png_read_info(png, info);
    return true;
}

bool readRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    // Reads the chunks that follow the pixels, so that damage there also counts as failure.
    png_read_end(png, info);
    return true;
}

File openPng(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"));
    png_byte signature[kSignatureBytes];
    if (!file || std::fread(signature, 1, kSignatureBytes, file.get()) != kSignatureBytes ||
        png_sig_cmp(signature, 0, kSignatureBytes) != 0)
        return nullptr;
    return file;
}

}  // namespace

bool HasPngSignature(const std::string& path) { return openPng(path) != nullptr; }

std::optional<GreyImage> ReadGreyPng(const std::string& path) {
    const File file = openPng(path);
    if (!file) return std::nullopt;
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpBack, ignoreWarning);
    if (!reader.png) return std::nullopt;
    reader.info = png_create_info_struct(reader.png);
    if (!reader.info || !readHeader(reader.png, reader.info, file.get())) return std::nullopt;
    const png_uint_32 width = png_get_image_width(reader.png, reader.info);
    const png_uint_32 height = png_get_image_height(reader.png, reader.info);
    // This layout gives rows of exactly width bytes; 16-bit or colour rows would run past the
    // buffer set up below.
    if (png_get_color_type(reader.png, reader.info) != PNG_COLOR_TYPE_GRAY ||
        png_get_bit_depth(reader.png, reader.info) != 8 ||
        png_get_interlace_type(reader.png, reader.info) != PNG_INTERLACE_NONE ||
        png_get_valid(reader.png, reader.info, PNG_INFO_tRNS) || width == 0 || height == 0 ||
        std::int64_t{width} * std::int64_t{height} > kMaxImagePixels)
        return std::nullopt;
    GreyImage grey;
    grey.width = static_cast<int>(width);
    grey.height = static_cast<int>(height);
    grey.levels.resize(std::size_t{width} * std::size_t{height});
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = grey.levels.data() + std::size_t{y} * width;
    if (!readRows(reader.png, reader.info, rows.data())) return std::nullopt;
    return grey;
}

}  // namespace platform::image
