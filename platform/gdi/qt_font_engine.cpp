#include "platform/gdi/qt_font_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string_view>
#include <thread>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>

#include "platform/core/codepage.h"

namespace platform::gdi {
namespace {

struct FaceSubstitute {
    std::string_view face;
    std::string_view family;
};

constexpr std::array<FaceSubstitute, 9> kSubstitutes{{
    {"times new roman", "Liberation Serif"},
    {"arial", "Liberation Sans"},
    {"courier new", "Liberation Mono"},
    {"courier", "Liberation Mono"},
    {"system", "DejaVu Sans"},
    {"ms sans serif", "DejaVu Sans"},
    {"ms shell dlg", "DejaVu Sans"},
    {"ms shell dlg 2", "DejaVu Sans"},
    {"", "DejaVu Sans"},
}};

constexpr int kDefaultCellHeight = 16;     // device pixels of a LOGFONT with height 0
constexpr qreal kReferencePixels = 1000.0; // size at which a face's cell-to-em ratio is read
constexpr int kMaxPixelSize = 32767;
constexpr std::size_t kMaxCachedFonts = 64;

// The cache key: every LOGFONT field that changes the realised font.
std::string keyOf(const DeviceFont& font) {
    const LOGFONTA& lf = font.logFont;
    std::string key = std::to_string(lf.lfHeight) + '/' + std::to_string(lf.lfWidth) + '/' +
                      std::to_string(lf.lfWeight) + '/' + std::to_string(lf.lfItalic) + '/' +
                      std::to_string(lf.lfUnderline) + '/' + std::to_string(lf.lfStrikeOut) + '/' +
                      (font.antialias ? 'a' : 'n') + '/';
    // Qt's font engines belong to the thread that realised them: each thread gets its own.
    key += std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) + '/';
    return key + lf.faceName();
}

}  // namespace

QtFontEngine::QtFontEngine() { unmerged_.insert(QString(kMusicFaceName).toLower()); }

QString QtFontEngine::familyFor(const std::string& codePageFace) {
    const QString face = QString::fromStdString(platform::codePageToUtf8(codePageFace)).trimmed();
    const std::string lower = face.toLower().toStdString();
    for (const FaceSubstitute& s : kSubstitutes)
        if (lower == s.face) return QString::fromUtf8(s.family.data(), static_cast<qsizetype>(s.family.size()));
    return face;
}

QFont QtFontEngine::qfont(const DeviceFont& font) { return realise(font)->font; }

std::shared_ptr<const QtFontEngine::Realised> QtFontEngine::realise(const DeviceFont& font) {
    const std::string key = keyOf(font);
    std::lock_guard lock(mutex_);
    if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
    if (cache_.size() >= kMaxCachedFonts) cache_.clear();
    const QFont f = makeFont(font);
    auto made = std::make_shared<const Realised>(Realised{f, QFontMetrics(f)});
    cache_[key] = made;
    return made;
}

QFont QtFontEngine::makeFont(const DeviceFont& font) const {
    const LOGFONTA& lf = font.logFont;
    QFont f;
    const QString family = familyFor(lf.faceName());
    f.setFamily(family);
    const int weight = lf.lfWeight == 0 ? FW_NORMAL : std::clamp(lf.lfWeight, 1, 1000);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    f.setKerning(false);
    int strategy = QFont::PreferDefault;
    if (unmerged_.count(family.toLower())) strategy |= QFont::NoFontMerging;
    if (!font.antialias) strategy |= QFont::NoAntialias;
    f.setStyleStrategy(static_cast<QFont::StyleStrategy>(strategy));

    int pixels;
    if (lf.lfHeight < 0) {
        pixels = -lf.lfHeight;  // character height = em size
    } else {
        // Cell height: the em size whose ascent + descent make it.
        const int cell = lf.lfHeight == 0 ? kDefaultCellHeight : lf.lfHeight;
        QFont probe = f;
        probe.setPixelSize(static_cast<int>(kReferencePixels));
        const QFontMetricsF m(probe);
        const qreal ratio = m.height() > 0 ? kReferencePixels / m.height() : 1.0;
        pixels = static_cast<int>(std::lround(cell * ratio));
    }
    f.setPixelSize(std::clamp(pixels, 1, kMaxPixelSize));

    if (lf.lfWidth != 0) {
        const int natural = QFontMetrics(f).averageCharWidth();
        if (natural > 0) f.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * std::abs(lf.lfWidth) / natural)), 1, 4000));
    }
    return f;
}

FontMetrics QtFontEngine::metrics(const DeviceFont& font) {
    const std::shared_ptr<const Realised> r = realise(font);
    const QFont& f = r->font;
    const QFontMetrics& m = r->metrics;
    FontMetrics out;
    out.ascent = m.ascent();
    out.descent = m.descent();
    out.height = out.ascent + out.descent;
    out.internalLeading = std::max(0, out.height - f.pixelSize());
    out.externalLeading = std::max(0, m.leading());
    out.aveCharWidth = m.averageCharWidth();
    out.maxCharWidth = m.maxWidth();
    out.weight = font.logFont.lfWeight == 0 ? FW_NORMAL : font.logFont.lfWeight;
    return out;
}

SIZE QtFontEngine::extent(const DeviceFont& font, std::u16string_view text) {
    const std::shared_ptr<const Realised> r = realise(font);
    const QFontMetrics& m = r->metrics;
    const QString s = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    return SIZE{m.horizontalAdvance(s), m.ascent() + m.descent()};
}

std::vector<std::string> QtFontEngine::families() {
    std::vector<std::string> out;
    for (const QString& family : QFontDatabase::families()) out.push_back(family.toStdString());
    return out;
}

int QtFontEngine::addFontResource(const std::string& path) {
    std::lock_guard lock(mutex_);
    cache_.clear();
    if (registered_.count(path)) return static_cast<int>(QFontDatabase::applicationFontFamilies(registered_[path]).size());
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    if (id < 0) return 0;
    registered_[path] = id;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    for (const QString& family : families) unmerged_.insert(family.toLower());
    return static_cast<int>(families.size());
}

bool QtFontEngine::removeFontResource(const std::string& path) {
    std::lock_guard lock(mutex_);
    cache_.clear();
    const auto it = registered_.find(path);
    if (it == registered_.end()) return false;
    const bool removed = QFontDatabase::removeApplicationFont(it->second);
    registered_.erase(it);
    return removed;
}

}  // namespace platform::gdi
