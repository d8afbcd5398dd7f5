/*
 * Looks up image formats by file extension, by position in an open-file dialog and by format
 * number, and splits paths at their last dot or slash. The dialog side rests on ImageFileTypes:
 * BuildImageOpenFilter writes its enabled rows in table order and ImageTypeFromFilterIndex counts
 * the same rows, so a chosen position leads back to its format. Extensions have a separate table,
 * and a new format needs an entry in both.
 */
#include "platform/image/image_file_types.h"

#include <utility>

#include "platform/image/image_kit.h"

namespace platform::image {

// Row order is the order of the dialog's entries. The pattern *.png stands in both the PNG and the
// MNG row, while kExtensions gives png to Png alone.
const std::array<ImageFileType, kImageFileTypeCount> ImageFileTypes = {{
    {-1, 1, "Image files",
     "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.ico;*.tif;*.tiff;*.tga;*.pcx;*.wbmp;*.wmf;*.emf;*.j2k;*.jp2;*.jbg;*.j2c;*.jpc;"
     "*.pgx;*.pnm;*.pgm;*.ppm;*.ras;*.mng;*.jng;*.ska;*.nef;*.crw;*.cr2;*.mrw;*.raf;*.erf;*.3fr;*.dcr;*.raw;*.dng;"
     "*.pef;*.x3f;*.arw;*.sr2;*.mef;*.orf"},
    {ImageType::Bmp, 1, "BMP files", "*.bmp"},
    {ImageType::Gif, 1, "GIF files", "*.gif"},
    {ImageType::Jpeg, 1, "JPG files", "*.jpg;*.jpeg"},
    {ImageType::Png, 1, "PNG files", "*.png"},
    {ImageType::Mng, 1, "MNG files", "*.mng;*.jng;*.png"},
    {ImageType::Ico, 1, "ICO CUR files", "*.ico;*.cur"},
    {ImageType::Tiff, 1, "TIF files", "*.tif;*.tiff"},
    {ImageType::Tga, 1, "TGA files", "*.tga"},
    {ImageType::Pcx, 1, "PCX files", "*.pcx"},
    {ImageType::Wbmp, 1, "WBMP files", "*.wbmp"},
    {ImageType::Wmf, 1, "WMF EMF files", "*.wmf;*.emf"},
    {ImageType::Jp2, 1, "JP2 files", "*.j2k;*.jp2"},
    {ImageType::Jpc, 1, "JPC files", "*.j2c;*.jpc"},
    {ImageType::Pgx, 1, "PGX files", "*.pgx"},
    {ImageType::Ras, 1, "RAS files", "*.ras"},
    {ImageType::Pnm, 1, "PNM files", "*.pnm;*.pgm;*.ppm"},
    {ImageType::Ska, 1, "SKA files", "*.ska"},
    {ImageType::Raw, 1, "RAW files",
     "*.nef;*.crw;*.cr2;*.mrw;*.raf;*.erf;*.3fr;*.dcr;*.raw;*.dng;*.pef;*.x3f;*.arw;*.sr2;*.mef;*.orf"},
}};

namespace {

// Extensions missing here, such as cur, ska and those of the RAW row, give Unknown although the
// dialog patterns list them.
constexpr std::pair<std::string_view, int> kExtensions[] = {
    {"bmp", ImageType::Bmp},  {"jpg", ImageType::Jpeg}, {"jpeg", ImageType::Jpeg}, {"gif", ImageType::Gif},
    {"png", ImageType::Png},  {"mng", ImageType::Mng},  {"jng", ImageType::Mng},   {"ico", ImageType::Ico},
    {"tiff", ImageType::Tiff}, {"tif", ImageType::Tiff}, {"tga", ImageType::Tga},   {"pcx", ImageType::Pcx},
    {"wbmp", ImageType::Wbmp}, {"wmf", ImageType::Wmf},  {"emf", ImageType::Wmf},   {"jp2", ImageType::Jp2},
    {"j2k", ImageType::Jp2},  {"jpc", ImageType::Jpc},  {"j2c", ImageType::Jpc},   {"pgx", ImageType::Pgx},
    {"ras", ImageType::Ras},  {"pnm", ImageType::Pnm},  {"pgm", ImageType::Pnm},   {"ppm", ImageType::Pnm},
};

}  // namespace

int ImageTypeFromExtension(std::string_view extension) {
    for (const auto& [name, format] : kExtensions)
        if (name == extension) return format;
    return ImageType::Unknown;
}

int ImageTypeFromFilterIndex(int n) {
    int i = 0;
    for (const ImageFileType& row : ImageFileTypes) {
        // Disabled rows take no position, just as the filter text leaves them out. With every row
        // enabled, 0 gives -1 (the all-files row) and 1 gives Bmp.
        if (!row.enabled) continue;
        if (i == n) return row.format;
        ++i;
    }
    return -1;
}

std::string ImagePatternFromType(int format) {
    for (const ImageFileType& row : ImageFileTypes)
        if (row.format == format) return row.patterns;
    return {};
}

std::string BuildImageOpenFilter() {
    std::string filter;
    for (const ImageFileType& row : ImageFileTypes) {
        if (!row.enabled) continue;
        filter += row.description;
        filter += '(';
        filter += row.patterns;
        filter += ')';
        // The NULs are part of the string, so its size() must be used to copy it. The BMP row
        // becomes "BMP files(*.bmp)", NUL, "*.bmp", NUL.
        filter += '\0';
        filter += row.patterns;
        filter += '\0';
    }
    return filter;
}

std::string GetPathExtension(std::string_view path) {
    // The case is kept, so "A.PNG" gives "PNG", which must be lowered before
    // ImageTypeFromExtension can match it.
    const std::size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string FolderOfPath(std::string_view path) {
    // The slash stays with the folder, so FolderOfPath and FileNameOfPath joined give the path
    // again: "a/b.png" splits into "a/" and "b.png".
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string FileNameOfPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace platform::image
