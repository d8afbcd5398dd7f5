// Grey PNG pages come from anywhere: libpng's reader must refuse any bytes it cannot read to the end, and
// levels that come out must match the size the header gives, within the kit's pixel limit.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/image/png_grey.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader takes a path: the input lies in a memory file named through /proc.
    static const int fd = memfd_create("fuzz_png_grey", 0);
    if (fd < 0) std::abort();
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    const auto grey = platform::image::ReadGreyPng(path);
    if (grey && (grey->width <= 0 || grey->height <= 0 ||
                 std::int64_t{grey->width} * grey->height > platform::image::kMaxImagePixels ||
                 grey->levels.size() != static_cast<std::size_t>(grey->width) * static_cast<std::size_t>(grey->height)))
        std::abort();
    return 0;
}
