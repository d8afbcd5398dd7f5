#include "platform/image/qt_image_file.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <cstring>

#include "platform/image/qt_image_codec.h"

namespace platform::image {

namespace {

constexpr int kAllocationLimitMb = 512;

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

std::optional<LoadedImage> readFrame(QImageReader& reader, int frame) {
    reader.setAllocationLimit(kAllocationLimitMb);
    if (frame > 0 && !reader.jumpToImage(frame)) return std::nullopt;
    const QSize size = reader.size();
    if (size.isValid() && std::int64_t{size.width()} * size.height() > kMaxImagePixels) return std::nullopt;
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) return std::nullopt;
    if (std::int64_t{decoded.width()} * decoded.height() > kMaxImagePixels) return std::nullopt;
    LoadedImage loaded;
    loaded.bitsPerPixel = bitsOf(decoded.format());
    const QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
    loaded.image = makeImage(argb.width(), argb.height());
    if (loaded.image.empty()) return std::nullopt;
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(loaded.image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(argb.width()),
                    argb.constScanLine(y), static_cast<std::size_t>(argb.width()) * sizeof(std::uint32_t));
    return loaded;
}

}  // namespace

std::optional<LoadedImage> LoadImageFile(const std::string& path, int type, int frame) {
    if (frame < 0) return std::nullopt;
    const QString name = QString::fromStdString(path);
    if (const char* format = qtFormatName(type)) {
        QImageReader reader(name, format);
        reader.setDecideFormatFromContent(false);
        if (reader.canRead())
            if (auto image = readFrame(reader, frame)) return image;
    }
    QImageReader reader(name);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return std::nullopt;
    return readFrame(reader, frame);
}

int ImageFrameCount(const std::string& path, int type) {
    const QString name = QString::fromStdString(path);
    QImageReader reader(name, qtFormatName(type));
    if (!reader.canRead()) {
        reader.setFileName(name);
        reader.setFormat(QByteArray());
        reader.setDecideFormatFromContent(true);
        if (!reader.canRead()) return 0;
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
