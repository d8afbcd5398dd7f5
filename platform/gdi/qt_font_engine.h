// Fonts for the Qt back ends: LOGFONT records realised as QFont, measured with QFontMetrics,
// enumerated and registered through QFontDatabase. Needs a QGuiApplication.
//
// Faces: the Windows text faces map to metric-compatible stand-ins found by fontconfig
// (Times New Roman -> Liberation Serif, Arial -> Liberation Sans, Courier New -> Liberation
// Mono, the system faces -> DejaVu Sans); other names go to fontconfig as they stand. Faces
// registered with addFontResource, and the music face, are drawn with QFont::NoFontMerging,
// so that a glyph missing from them never comes from another font.
#pragma once

#include <array>
#include <atomic>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QList>
#include <QString>

#include "platform/gdi/device_backend.h"

namespace platform::gdi {

inline constexpr const char* kMusicFaceName = "TessarinC";

// A LOGFONT of the music face at a cell height (negative: character height), every other field zero.
inline LOGFONTA MusicLogFont(std::int32_t height) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.setFaceName(kMusicFaceName);
    return lf;
}

// Thread-safe: the realised fonts are cached per thread under a lock, so several renderers may
// measure at once; each thread also keeps its last fonts, found without the lock.
class QtFontEngine : public FontEngine {
public:
    // The glyphs of one string in one realised font, laid out from a baseline origin at (0, 0).
    struct Glyphs {
        QList<QGlyphRun> runs;
    };

    QtFontEngine();
    FontMetrics metrics(const DeviceFont& font) override;
    SIZE extent(const DeviceFont& font, std::u16string_view text) override;
    std::vector<std::string> families() override;
    int addFontResource(const std::string& path) override;
    bool removeFontResource(const std::string& path) override;

    // The QFont that draws a device font (pixel sizes).
    QFont qfont(const DeviceFont& font);
    // The shaped glyphs of text in a device font, cached per realised font and string; null
    // for text that is drawn with QPainter::drawText instead (underlined or struck-out fonts).
    std::shared_ptr<const Glyphs> glyphs(const DeviceFont& font, std::u16string_view text);
    // The family a LOGFONT face name (code-page bytes) is drawn with.
    static QString familyFor(const std::string& codePageFace);

    // Every LOGFONT field that changes the realised font, and the thread that realised it: Qt's
    // font engines belong to that thread, so each thread gets its own.
    struct Key {
        std::int32_t height = 0;
        std::int32_t width = 0;
        std::int32_t weight = 0;
        std::uint8_t italic = 0;
        std::uint8_t underline = 0;
        std::uint8_t strikeOut = 0;
        bool antialias = true;
        std::array<char, LF_FACESIZE> face{};   // up to the first NUL, zeros after it
        std::thread::id thread;
        auto operator<=>(const Key&) const = default;
    };
    struct Realised;

private:
    // The cached realisation of a device font for the calling thread; the cache is emptied when
    // it grows past its bound or when the registered fonts change.
    std::shared_ptr<Realised> realise(const DeviceFont& font);
    QFont makeFont(const DeviceFont& font) const;
    void clearCache();   // under mutex_

    std::mutex mutex_;
    std::map<std::string, int> registered_;   // file path -> QFontDatabase id
    std::set<QString> unmerged_;               // families drawn without font merging (lower case)
    std::map<Key, std::shared_ptr<Realised>> cache_;
    // Changes whenever the cache is emptied, and differs between engines, so that a thread's
    // recent fonts never outlive the cache they came from.
    std::atomic<std::uint64_t> generation_;
};

}  // namespace platform::gdi
