/*
 * Maps a Qt resource file into the resource tree under a root of its own and serves its contents
 * as bytes, images, cursors and menus. load() registers the file and parses the string table at
 * once; the other lookups open their entry afresh on each call through resourcePath(). Names that
 * public callers give as strings pass plainName() before they become part of a path, and the
 * destructor undoes the registration.
 */
#include "platform/ui/resource_bundle.h"

#include <atomic>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QResource>

namespace platform::ui {
namespace {

// Largest single resource read into memory (the pattern data is 720512 bytes).
constexpr qint64 kMaxResourceBytes = 16 * 1024 * 1024;

// Each loaded bundle gets its own place in the resource tree, so a bundle can be loaded again (or two
// at once) without one hiding the other.
QString nextRoot() {
    // Atomic, so loads on two threads still draw different numbers; the first root is
    // "/partivona-bundle-1".
    static std::atomic<int> counter{0};
    return QStringLiteral("/partivona-bundle-%1").arg(++counter);
}

// Keeps a caller's name to a single path part, so "../strings.txt" cannot lead out of the folder
// it is looked up in.
bool plainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

}  // namespace

std::unique_ptr<ResourceBundle> ResourceBundle::load(const std::string& path) {
    const QString file = QString::fromStdString(path);
    if (!QFileInfo(file).isFile()) return nullptr;
    std::unique_ptr<ResourceBundle> bundle(new ResourceBundle);
    bundle->path_ = path;
    bundle->root_ = nextRoot();
    if (!QResource::registerResource(file, bundle->root_)) {
        // An empty root tells the destructor that nothing was registered.
        bundle->root_.clear();
        return nullptr;
    }
    const std::optional<QByteArray> table = bundle->read(QStringLiteral("strings.txt"));
    // From here on a null return destroys the bundle, and its destructor unregisters the file
    // again.
    if (!table) return nullptr;
    bundle->strings_ = StringTable::parse(std::string_view(table->constData(), static_cast<std::size_t>(table->size())));
    if (!bundle->strings_.ok()) return nullptr;
    return bundle;
}

ResourceBundle::~ResourceBundle() {
    if (!root_.isEmpty()) QResource::unregisterResource(QString::fromStdString(path_), root_);
}

QString ResourceBundle::resourcePath(const QString& relative) const { return QStringLiteral(":") + root_ + "/" + relative; }

std::optional<QByteArray> ResourceBundle::read(const QString& relative) const {
    QFile file(resourcePath(relative));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Checked first, so readAll() is not asked for an oversized entry; exactly 16 MiB still
    // passes.
    if (file.size() > kMaxResourceBytes) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) return std::nullopt;
    return bytes;
}

std::optional<QByteArray> ResourceBundle::data(const std::string& type, std::uint32_t id) const {
    if (!plainName(type)) return std::nullopt;
    return read(QStringLiteral("data/%1/%2").arg(QString::fromStdString(type)).arg(id));
}

std::optional<MenuResource> ResourceBundle::menu(std::uint32_t id) const {
    const std::optional<QByteArray> text = read(QStringLiteral("menus/%1.txt").arg(id));
    if (!text) return std::nullopt;
    return parseMenuResource(std::string_view(text->constData(), static_cast<std::size_t>(text->size())));
}

QImage ResourceBundle::image(const QString& folder, std::uint32_t id) const {
    return image(folder, QString::number(id));
}

QImage ResourceBundle::image(const QString& folder, const QString& name) const {
    for (const char* suffix : {"xpm", "png"}) {
        const QString path = resourcePath(QStringLiteral("%1/%2.%3").arg(folder, name, QLatin1String(suffix)));
        // The first file that exists decides: an XPM that does not decode gives a null image even
        // when a PNG of that name is there.
        if (QFile::exists(path)) return QImage(path);
    }
    return {};
}

QImage ResourceBundle::bitmap(std::uint32_t id) const { return image(QStringLiteral("bitmaps"), id); }

QImage ResourceBundle::bitmap(const std::string& name) const {
    if (!plainName(name)) return {};
    return image(QStringLiteral("bitmaps"), QString::fromStdString(name));
}

std::optional<QCursor> ResourceBundle::cursor(std::uint32_t id) const {
    const QImage picture = image(QStringLiteral("cursors"), id);
    if (picture.isNull()) return std::nullopt;
    // QCursor puts the hot spot at the picture's centre when a coordinate is negative, so -1
    // serves a cursor without a usable entry, e.g. (16, 16) for 32 x 32 pixels.
    int x = -1;
    int y = -1;
    if (const std::optional<QByteArray> text = read(QStringLiteral("cursors/hotspots.txt"))) {
        const auto spots =
            parseCursorHotSpots(std::string_view(text->constData(), static_cast<std::size_t>(text->size())));
        if (spots)
            for (const CursorHotSpot& spot : *spots)
                if (spot.id == id && spot.x < picture.width() && spot.y < picture.height()) {
                    // A spot must lie inside the picture: x = 32 is refused for a width of 32.
                    // With two usable entries for one id the later one would win, as the loop runs
                    // on.
                    x = spot.x;
                    y = spot.y;
                }
    }
    return QCursor(QPixmap::fromImage(picture), x, y);
}

std::optional<QByteArray> ResourceBundle::helpPage(const std::string& topic) const {
    if (!plainName(topic)) return std::nullopt;
    return read(QStringLiteral("help/") + QString::fromStdString(topic));
}

std::vector<std::string> ResourceBundle::helpTopics() const {
    std::vector<std::string> topics;
    for (const QString& name : QDir(resourcePath(QStringLiteral("help"))).entryList(QDir::Files, QDir::Name))
        topics.push_back(name.toStdString());
    return topics;
}

}  // namespace platform::ui
