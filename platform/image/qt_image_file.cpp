#include "platform/image/qt_image_file.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/image/image_decoders.h"
#include "platform/image/png_grey.h"
#include "platform/image/qt_image_codec.h"

namespace platform::image {

namespace {

constexpr int kAllocationLimitMb = 512;
constexpr qint64 kMaxOwnFormatFileBytes = qint64{512} << 20;  // a 64 M pixel page stored as 24-bit PCX fits
constexpr qint64 kSniffBytes = 256;                             // enough for every own format's header

int bitsOf(QImage::Format format) {
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8: return 8;
    default: return 24;
    }
}

// A grey or two-colour frame's pixels through a table of its levels, row by row into the image, without a
// 32-bit copy of the whole frame: the pixels QImage::convertToFormat(Format_ARGB32) gives. False (image
// untouched) for other formats.
bool convertByTable(const QImage& decoded, Image& out) {
    const QImage::Format format = decoded.format();
    std::array<std::uint32_t, 256> table{};
    if (format == QImage::Format_Grayscale8) {
        for (std::uint32_t v = 0; v < table.size(); ++v) table[v] = 0xFF000000u | v * 0x010101u;
    } else if ((format == QImage::Format_Mono || format == QImage::Format_MonoLSB) && decoded.colorCount() == 2) {
        table[0] = decoded.color(0);
        table[1] = decoded.color(1);
    } else {
        return false;
    }
    const int width = decoded.width(), height = decoded.height();
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uchar* from = decoded.constScanLine(y);
        if (format == QImage::Format_Grayscale8) {
            for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = table[from[x]];
        } else {
            const bool msbFirst = format == QImage::Format_Mono;
            for (int x = 0; x < width; ++x) {
                const int shift = msbFirst ? 7 - (x & 7) : x & 7;
                row[static_cast<std::size_t>(x)] = table[(from[x >> 3] >> shift) & 1];
            }
        }
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    out.width = width;
    out.height = height;
    out.pixels = std::move(pixels);
    return true;
}

// A frame of 8-bit grey pixels as its levels; false (grey untouched) for other formats.
bool keepGreyLevels(const QImage& decoded, GreyImage& grey) {
    if (decoded.format() != QImage::Format_Grayscale8) return false;
    const int width = decoded.width(), height = decoded.height();
    std::vector<std::uint8_t> levels;
    levels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = decoded.constScanLine(y);
        levels.insert(levels.end(), row, row + width);
    }
    grey.width = width;
    grey.height = height;
    grey.levels = std::move(levels);
    return true;
}

std::optional<LoadedImage> readFrame(QImageReader& reader, int frame, bool keepGrey) {
    reader.setAllocationLimit(kAllocationLimitMb);
    if (frame > 0 && !reader.jumpToImage(frame)) return std::nullopt;
    const QSize size = reader.size();
    if (size.isValid() && std::int64_t{size.width()} * size.height() > kMaxImagePixels) return std::nullopt;
    // A grey frame kept grey is decoded straight into the levels where the decoder fills an image of the
    // frame's size and format that it is given (rows of a width of whole 32-bit words, as Qt lays them out).
    std::vector<std::uint8_t> levels;
    QImage decoded;
    if (keepGrey && size.isValid() && !size.isEmpty() && size.width() % 4 == 0 &&
        reader.imageFormat() == QImage::Format_Grayscale8) {
        levels.resize(static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()));
        decoded = QImage(levels.data(), size.width(), size.height(), size.width(), QImage::Format_Grayscale8);
    }
    if (!reader.read(&decoded) || decoded.isNull()) return std::nullopt;
    if (std::int64_t{decoded.width()} * decoded.height() > kMaxImagePixels) return std::nullopt;
    LoadedImage loaded;
    loaded.bitsPerPixel = bitsOf(decoded.format());
    if (!levels.empty() && decoded.constBits() == levels.data() && decoded.size() == size &&
        decoded.format() == QImage::Format_Grayscale8) {
        decoded = QImage();  // lets go of the levels
        loaded.grey.width = size.width();
        loaded.grey.height = size.height();
        loaded.grey.levels = std::move(levels);
        return loaded;
    }
    if (keepGrey && keepGreyLevels(decoded, loaded.grey)) return loaded;
    if (convertByTable(decoded, loaded.image)) return loaded;
    const QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
    loaded.image = makeImage(argb.width(), argb.height());
    if (loaded.image.empty()) return std::nullopt;
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(loaded.image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(argb.width()),
                    argb.constScanLine(y), static_cast<std::size_t>(argb.width()) * sizeof(std::uint32_t));
    return loaded;
}

std::vector<std::uint8_t> readHead(const QString& name, qint64 limit) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxOwnFormatFileBytes) return {};
    const QByteArray bytes = file.read(std::min(limit, file.size()));  // read() reserves what it is asked for
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// A file of the formats the kit decodes itself (one frame each): as `type` first, then as its content says.
std::optional<LoadedImage> loadOwnFormat(const QString& name, int type) {
    const std::vector<std::uint8_t> bytes = readHead(name, kMaxOwnFormatFileBytes);
    if (bytes.empty()) return std::nullopt;
    if (HasOwnDecoder(type))
        if (auto image = DecodeOwnFormat(bytes, type)) return image;
    const int detected = DetectOwnFormat(bytes);
    if (detected == ImageType::Unknown || detected == type) return std::nullopt;
    return DecodeOwnFormat(bytes, detected);
}

bool isOwnFormatFile(const QString& name) {
    return DetectOwnFormat(readHead(name, kSniffBytes)) != ImageType::Unknown;
}

std::optional<LoadedImage> loadImageFile(const std::string& path, int type, int frame, bool keepGrey) {
    if (frame < 0) return std::nullopt;
    // A grey PNG page, read without Qt's image plugins; any other PNG goes the general way.
    if (keepGrey && frame == 0)
        if (std::optional<GreyImage> grey = ReadGreyPng(path)) {
            LoadedImage loaded;
            loaded.bitsPerPixel = 8;
            loaded.grey = std::move(*grey);
            return loaded;
        }
    const QString name = QString::fromStdString(path);
    if (HasOwnDecoder(type) && isOwnFormatFile(name)) return frame == 0 ? loadOwnFormat(name, type) : std::nullopt;
    if (const char* format = qtFormatName(type)) {
        QImageReader reader(name, format);
        reader.setDecideFormatFromContent(false);
        if (reader.canRead())
            if (auto image = readFrame(reader, frame, keepGrey)) return image;
    }
    QImageReader reader(name);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return frame == 0 ? loadOwnFormat(name, type) : std::nullopt;
    return readFrame(reader, frame, keepGrey);
}

}  // namespace

std::optional<LoadedImage> LoadImageFile(const std::string& path, int type, int frame) {
    return loadImageFile(path, type, frame, false);
}

std::optional<LoadedImage> LoadImageFileKeepingGrey(const std::string& path, int type, int frame) {
    return loadImageFile(path, type, frame, true);
}

int ImageFrameCount(const std::string& path, int type) {
    const QString name = QString::fromStdString(path);
    if (HasOwnDecoder(type) && isOwnFormatFile(name)) return 1;
    if (HasPngSignature(path)) return 1;  // Qt reads one frame of a PNG file, whatever its chunks hold
    QImageReader reader(name, qtFormatName(type));
    if (!reader.canRead()) {
        reader.setFileName(name);
        reader.setFormat(QByteArray());
        reader.setDecideFormatFromContent(true);
        if (!reader.canRead()) return isOwnFormatFile(name) ? 1 : 0;
    }
    const int count = reader.imageCount();
    return count > 0 ? count : 1;
}

bool SaveImageFile(const std::string& path, const Image& image, int type) {
    const std::optional<std::vector<std::uint8_t>> bytes = QtImageCodec().encode(image, type);
    if (!bytes) return false;
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    const auto size = static_cast<qint64>(bytes->size());
    if (file.write(reinterpret_cast<const char*>(bytes->data()), size) != size) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace platform::image
