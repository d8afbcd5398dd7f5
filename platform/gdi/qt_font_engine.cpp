/*
 * Turns device fonts into Qt fonts and answers for their metrics, text widths and glyph runs.
 * Measuring and drawing requests all pass through realise, which looks in a short list kept by the
 * calling thread, then in the map guarded by mutex_, and only then builds the font with makeFont.
 * Registering or removing a font file empties the map and changes the engine's generation number,
 * so entries in the threads' lists stop matching. Strings already measured or shaped are kept with
 * the realised font they belong to.
 */
#include "platform/gdi/qt_font_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <thread>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>
#include <QTextLayout>

#include "platform/core/codepage.h"

namespace platform::gdi {
namespace {

struct FaceSubstitute {
    std::string_view face;
    std::string_view family;
};

// The face names must be written in lower case, because familyFor lowers the requested name before
// comparing.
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
// The bound covers the fonts of all threads together, since the thread is part of the key.
constexpr std::size_t kMaxCachedFonts = 64;

constexpr std::size_t kMaxCachedStrings = 4096;   // widths or glyphs per realised font
constexpr std::size_t kRecentFonts = 8;            // fonts each thread finds without the lock

// Shared by all engines and starting at 1, so no two engines hold the same number and the 0 of an
// unused RecentFont matches none.
std::atomic<std::uint64_t> nextGeneration{1};

// Copies the LOGFONT fields that makeFont reads; a field newly used there must be added here too,
// or fonts differing only in it would share one cache entry. The face is copied only up to its
// NUL, so stray bytes after it don't make equal fonts look different.
QtFontEngine::Key keyOf(const DeviceFont& font) {
    const LOGFONTA& lf = font.logFont;
    QtFontEngine::Key key;
    key.height = lf.lfHeight;
    key.width = lf.lfWidth;
    key.weight = lf.lfWeight;
    key.italic = lf.lfItalic;
    key.underline = lf.lfUnderline;
    key.strikeOut = lf.lfStrikeOut;
    key.antialias = font.antialias;
    for (std::size_t i = 0; i < LF_FACESIZE && lf.lfFaceName[i] != '\0'; ++i) key.face[i] = lf.lfFaceName[i];
    key.thread = std::this_thread::get_id();
    return key;
}

QString qstringOf(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// A device font realised by one thread. The string caches are used only by that thread (the
// key holds it), so they need no lock.
struct QtFontEngine::Realised {
    // The order of the fields matters: realise fills this struct by position.
    QFont font;
    QFontMetrics metrics;
    FontMetrics deviceMetrics;
    // Widths alone are enough, as the height is the same for every string in the font.
    std::unordered_map<std::u16string, int> widths;
    std::unordered_map<std::u16string, std::shared_ptr<const Glyphs>> glyphs;
};

namespace {

// The fonts the calling thread used last, whatever engine they came from.
struct RecentFont {
    std::uint64_t generation = 0;
    QtFontEngine::Key key;
    // Weak, so a thread's list doesn't keep a font alive after the cache has dropped it.
    std::weak_ptr<QtFontEngine::Realised> realised;
};
thread_local std::array<RecentFont, kRecentFonts> recentFonts;
// Slots are refilled in rotation; a hit does not move an entry or protect it from being replaced.
thread_local std::size_t nextRecent = 0;

}  // namespace

QtFontEngine::QtFontEngine() : generation_(nextGeneration.fetch_add(1)) {
    unmerged_.insert(QString(kMusicFaceName).toLower());
}

// Callers that still hold a realised font keep it through their shared_ptr. The new generation
// number makes every thread's recent entries for this engine miss.
void QtFontEngine::clearCache() {
    cache_.clear();
    generation_.store(nextGeneration.fetch_add(1), std::memory_order_release);
}

QString QtFontEngine::familyFor(const std::string& codePageFace) {
    const QString face = QString::fromStdString(platform::codePageToUtf8(codePageFace)).trimmed();
    const std::string lower = face.toLower().toStdString();
    for (const FaceSubstitute& s : kSubstitutes)
        if (lower == s.face) return QString::fromUtf8(s.family.data(), static_cast<qsizetype>(s.family.size()));
    return face;
}

QFont QtFontEngine::qfont(const DeviceFont& font) { return realise(font)->font; }

// The first search takes no lock: an entry counts only if its generation and key both match and
// its font is still alive. Otherwise the shared map decides, and the result goes into the thread's
// next slot.
std::shared_ptr<QtFontEngine::Realised> QtFontEngine::realise(const DeviceFont& font) {
    const Key key = keyOf(font);
    const std::uint64_t generation = generation_.load(std::memory_order_acquire);
    for (const RecentFont& recent : recentFonts)
        if (recent.generation == generation && recent.key == key)
            if (std::shared_ptr<Realised> r = recent.realised.lock()) return r;

    std::shared_ptr<Realised> made;
    std::uint64_t current;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = cache_.find(key); it != cache_.end()) {
            made = it->second;
        } else {
            // A full cache is emptied whole rather than losing one entry.
            if (cache_.size() >= kMaxCachedFonts) clearCache();
            // Must run under the lock, because makeFont reads unmerged_, which addFontResource
            // changes.
            const QFont f = makeFont(font);
            made = std::make_shared<Realised>(Realised{f, QFontMetrics(f), {}, {}, {}});
            const QFontMetrics& m = made->metrics;
            FontMetrics& out = made->deviceMetrics;
            out.ascent = m.ascent();
            out.descent = m.descent();
            out.height = out.ascent + out.descent;
            // The part of the cell beyond the em size: ascent 15 and descent 4 at 16 pixels give
            // 19 - 16 = 3.
            out.internalLeading = std::max(0, out.height - f.pixelSize());
            out.externalLeading = std::max(0, m.leading());
            out.aveCharWidth = m.averageCharWidth();
            out.maxCharWidth = m.maxWidth();
            out.weight = font.logFont.lfWeight == 0 ? FW_NORMAL : font.logFont.lfWeight;
            cache_[key] = made;
        }
        // Read again under the lock, since clearCache may have run after the first load; with the
        // older number the new slot would never match.
        current = generation_.load(std::memory_order_relaxed);
    }
    RecentFont& slot = recentFonts[nextRecent];
    nextRecent = (nextRecent + 1) % kRecentFonts;
    slot.generation = current;
    slot.key = key;
    slot.realised = made;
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
    // Tests the family after substitution, in lower case like the entries of the set.
    if (unmerged_.count(family.toLower())) strategy |= QFont::NoFontMerging;
    if (!font.antialias) strategy |= QFont::NoAntialias;
    f.setStyleStrategy(static_cast<QFont::StyleStrategy>(strategy));

    int pixels;
    if (lf.lfHeight < 0) {
        pixels = -lf.lfHeight;  // character height = em size
    } else {
        // Cell height: the em size whose ascent + descent make it.
        const int cell = lf.lfHeight == 0 ? kDefaultCellHeight : lf.lfHeight;
        // Measuring at a large size keeps rounding out of the ratio. If the probe is 1150 high at
        // 1000 pixels, a cell of 23 gives 23 * 1000 / 1150 = 20 pixels.
        QFont probe = f;
        probe.setPixelSize(static_cast<int>(kReferencePixels));
        const QFontMetricsF m(probe);
        const qreal ratio = m.height() > 0 ? kReferencePixels / m.height() : 1.0;
        pixels = static_cast<int>(std::lround(cell * ratio));
    }
    // The lower bound matters when a tiny cell rounds to 0, as Qt accepts only pixel sizes above
    // zero.
    f.setPixelSize(std::clamp(pixels, 1, kMaxPixelSize));

    if (lf.lfWidth != 0) {
        // Needs the final pixel size set above, because the stretch is a percentage of the natural
        // width: 6 wanted over 8 natural gives 75. The sign of lfWidth is ignored.
        const int natural = QFontMetrics(f).averageCharWidth();
        if (natural > 0) f.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * std::abs(lf.lfWidth) / natural)), 1, 4000));
    }
    return f;
}

FontMetrics QtFontEngine::metrics(const DeviceFont& font) { return realise(font)->deviceMetrics; }

SIZE QtFontEngine::extent(const DeviceFont& font, std::u16string_view text) {
    const std::shared_ptr<Realised> r = realise(font);
    const int height = r->deviceMetrics.height;
    std::u16string owned(text);
    if (const auto it = r->widths.find(owned); it != r->widths.end()) return SIZE{it->second, height};
    const int width = r->metrics.horizontalAdvance(qstringOf(text));
    // Starts afresh at the bound, so many different strings can't grow the map without limit.
    if (r->widths.size() >= kMaxCachedStrings) r->widths.clear();
    r->widths.emplace(std::move(owned), width);
    return SIZE{width, height};
}

std::shared_ptr<const QtFontEngine::Glyphs> QtFontEngine::glyphs(const DeviceFont& font, std::u16string_view text) {
    const std::shared_ptr<Realised> r = realise(font);
    if (r->font.underline() || r->font.strikeOut()) return nullptr;
    std::u16string owned(text);
    if (const auto it = r->glyphs.find(owned); it != r->glyphs.end()) return it->second;
    auto made = std::make_shared<Glyphs>();
    QTextLayout layout(qstringOf(text), r->font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    // Without a valid line the result has no runs, and that empty result is cached like any other.
    if (line.isValid()) {
        // Glyph positions come from the top of the line: move them onto the baseline.
        const qreal ascent = line.ascent();
        for (QGlyphRun run : layout.glyphRuns()) {
            QList<QPointF> positions = run.positions();
            // With an ascent of 15, a glyph on the baseline moves from y = 15 to y = 0.
            for (QPointF& p : positions) p.ry() -= ascent;
            run.setPositions(positions);
            made->runs.push_back(run);
        }
    }
    // Glyphs already handed out stay valid, because callers share ownership of them.
    if (r->glyphs.size() >= kMaxCachedStrings) r->glyphs.clear();
    r->glyphs.emplace(std::move(owned), made);
    return made;
}

std::vector<std::string> QtFontEngine::families() {
    std::vector<std::string> out;
    for (const QString& family : QFontDatabase::families()) out.push_back(family.toStdString());
    return out;
}

// Returns the number of families in the file, or 0 if Qt can't load it. The cache is emptied
// because a face name realised earlier may now resolve to a new family, and the lock is held
// throughout so that no thread caches a font halfway through the change.
int QtFontEngine::addFontResource(const std::string& path) {
    std::lock_guard lock(mutex_);
    clearCache();
    // A path already registered is not loaded again and not counted twice, so one
    // removeFontResource undoes any number of calls.
    if (registered_.count(path)) return static_cast<int>(QFontDatabase::applicationFontFamilies(registered_[path]).size());
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    if (id < 0) return 0;
    registered_[path] = id;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    for (const QString& family : families) unmerged_.insert(family.toLower());
    return static_cast<int>(families.size());
}

// Returns false for a path that isn't registered. Otherwise the path is forgotten whatever Qt
// answers, and Qt's answer is returned.
bool QtFontEngine::removeFontResource(const std::string& path) {
    std::lock_guard lock(mutex_);
    clearCache();
    const auto it = registered_.find(path);
    if (it == registered_.end()) return false;
    const bool removed = QFontDatabase::removeApplicationFont(it->second);
    registered_.erase(it);
    return removed;
}

}  // namespace platform::gdi
