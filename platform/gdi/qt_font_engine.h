// Fonts for the Qt back ends: LOGFONT records realised as QFont, measured with QFontMetrics,
// enumerated and registered through QFontDatabase. Needs a QGuiApplication.
//
// Faces: the Windows text faces map to metric-compatible stand-ins found by fontconfig
// (Times New Roman -> Liberation Serif, Arial -> Liberation Sans, Courier New -> Liberation
// Mono, the system faces -> DejaVu Sans); other names go to fontconfig as they stand. Faces
// registered with addFontResource, and the music face, are drawn with QFont::NoFontMerging,
// so that a glyph missing from them never comes from another font.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include "platform/gdi/device_backend.h"

namespace platform::gdi {

inline constexpr const char* kMusicFaceName = "TessarinC";

// Thread-safe: the realised fonts are cached per thread under a lock, so several renderers may
// measure at once.
class QtFontEngine : public FontEngine {
public:
    QtFontEngine();
    FontMetrics metrics(const DeviceFont& font) override;
    SIZE extent(const DeviceFont& font, std::u16string_view text) override;
    std::vector<std::string> families() override;
    int addFontResource(const std::string& path) override;
    bool removeFontResource(const std::string& path) override;

    // The QFont that draws a device font (pixel sizes).
    QFont qfont(const DeviceFont& font);
    // The family a LOGFONT face name (code-page bytes) is drawn with.
    static QString familyFor(const std::string& codePageFace);

private:
    struct Realised {
        QFont font;
        QFontMetrics metrics;
    };
    // The cached realisation of a device font; the cache is emptied when it grows past its
    // bound or when the registered fonts change.
    std::shared_ptr<const Realised> realise(const DeviceFont& font);
    QFont makeFont(const DeviceFont& font) const;

    std::mutex mutex_;
    std::map<std::string, int> registered_;   // file path -> QFontDatabase id
    std::set<QString> unmerged_;               // families drawn without font merging (lower case)
    std::map<std::string, std::shared_ptr<const Realised>> cache_;
};

}  // namespace platform::gdi
