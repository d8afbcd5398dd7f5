// Image file types: the extension and open-dialog tables of the image kit's format numbers, the filter
// text of an open-file dialog, and the parts of a path ('/' separates folders).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::image {

struct ImageFileType {
    std::int32_t format;   // -1: all image files
    std::int32_t enabled;
    const char* description;
    const char* patterns;  // "*.a;*.b"
};

inline constexpr std::size_t kImageFileTypeCount = 19;
extern const std::array<ImageFileType, kImageFileTypeCount> ImageFileTypes;

// The format number of a lower-case extension (compared exactly); 0 for any other.
int ImageTypeFromExtension(std::string_view extension);
// The format of the n-th enabled row (0-based); -1 when there are fewer rows.
int ImageTypeFromFilterIndex(int n);
// The patterns of the first row of that format; empty when none.
std::string ImagePatternFromType(int format);
// For every enabled row: description "(" patterns ")" NUL patterns NUL.
std::string BuildImageOpenFilter();

// The text after the last '.', empty when there is none (folders are not looked at).
std::string GetPathExtension(std::string_view path);
// The text up to and including the last '/'; empty when there is none.
std::string FolderOfPath(std::string_view path);
// The text after the last '/'; the whole path when there is none.
std::string FileNameOfPath(std::string_view path);

}  // namespace platform::image
