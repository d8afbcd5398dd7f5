/*
 * Decodes and encodes pictures through Qt, with the project's own decoders around it. decode makes
 * up to four attempts: an own decoder for the given type, Qt with the named format, Qt judging by
 * content, and an own decoder picked by content. The first that succeeds wins, so a wrong type
 * need not be fatal. Both directions copy pixels row by row as 32-bit ARGB values.
 */
#include "platform/image/qt_image_codec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cstring>

#include "platform/image/image_decoders.h"

namespace platform::image {

namespace {

// Qt's own allocation guard, in megabytes; our pixel limit is checked before it matters.
constexpr int kAllocationLimitMb = 512;

std::optional<Image> readWith(QImageReader& reader) {
    reader.setAllocationLimit(kAllocationLimitMb);
    const QSize size = reader.size();
    // size() comes from the header where the format offers it, which stops a huge picture before
    // decoding. It can be invalid, hence the second test on the decoded picture.
    if (size.isValid() && std::int64_t{size.width()} * size.height() > kMaxImagePixels) return std::nullopt;
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) return std::nullopt;
    if (std::int64_t{decoded.width()} * decoded.height() > kMaxImagePixels) return std::nullopt;
    // Format_ARGB32 holds each pixel as one 32-bit value with alpha on top and colours not
    // premultiplied, so rows can be copied without touching single pixels.
    const QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
    Image image = makeImage(argb.width(), argb.height());
    if (image.empty()) return std::nullopt;
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width),
                    argb.constScanLine(y), static_cast<std::size_t>(image.width) * sizeof(std::uint32_t));
    return image;
}

}  // namespace

// Null means that there is no Qt name for the type: decode then goes on to judging by content,
// while encode gives up.
const char* qtFormatName(int type) {
    switch (type) {
    case ImageType::Bmp: return "bmp";
    case ImageType::Gif: return "gif";
    case ImageType::Jpeg: return "jpg";
    case ImageType::Png: return "png";
    case ImageType::Ico: return "ico";
    case ImageType::Tiff: return "tif";
    case ImageType::Tga: return "tga";
    case ImageType::Wbmp: return "wbmp";
    case ImageType::Pnm: return "ppm";
    case ImageType::Mng: return "mng";
    default: return nullptr;
    }
}

std::optional<Image> QtImageCodec::decode(std::span<const std::uint8_t> bytes, int type) const {
    if (bytes.empty()) return std::nullopt;
    if (HasOwnDecoder(type))
        if (auto own = DecodeOwnFormat(bytes, type)) return std::move(own->image);
    // A view of the caller's bytes; QBuffer reads it without copying and never past its end.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    if (const char* name = qtFormatName(type)) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, name);
        reader.setDecideFormatFromContent(false);
        // A failure is not returned yet: the bytes may be of another format than type says, which
        // the attempts below find out.
        if (auto image = readWith(reader)) return image;
    }
    // A fresh buffer, since the first reader may have moved the position of its own.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (auto image = readWith(reader)) return image;
    if (auto own = DecodeOwnFormat(bytes, DetectOwnFormat(bytes))) return std::move(own->image);
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> QtImageCodec::encode(const Image& image, int type) const {
    const char* name = qtFormatName(type);
    if (!name || image.empty()) return std::nullopt;
    QImage qimage(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(qimage.scanLine(y), image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width),
                    static_cast<std::size_t>(image.width) * sizeof(std::uint32_t));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, name);
    // False when Qt has no writer for the format, for example because its plugin is not installed.
    if (!writer.canWrite()) return std::nullopt;
    // Formats without alpha get the picture over white.
    const bool keepsAlpha = type == ImageType::Png || type == ImageType::Tiff || type == ImageType::Ico ||
                            type == ImageType::Tga || type == ImageType::Mng;
    if (!writer.write(keepsAlpha ? qimage : qimage.convertToFormat(QImage::Format_RGB32))) return std::nullopt;
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace platform::image
