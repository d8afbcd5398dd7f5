/*
 * Lists the font families known to Qt as Windows-style font faces, with one ANSI entry per family
 * and a further Shift-JIS entry for a family that supports Japanese.
 */
#include "app/shell/qt_font_source.h"

#include <QFontDatabase>
#include <QList>
#include <QStringList>

#include "app/shell/font_combos.h"

namespace partivona {
namespace {

constexpr std::uint8_t kFixedPitch = 1;
constexpr std::uint8_t kVariablePitch = 2;

}  // namespace

std::vector<quorbel::InstalledFontFace> QtFontDatabaseSource::enumerateFaces() const {
    std::vector<quorbel::InstalledFontFace> faces;
    for (const QString& family : QFontDatabase::families()) {
        quorbel::InstalledFontFace face;
        face.faceName = family.toStdString();
        face.pitchAndFamily = QFontDatabase::isFixedPitch(family) ? kFixedPitch : kVariablePitch;
        face.trueType = QFontDatabase::isScalable(family);
        face.charSet = kAnsiCharSet;
        faces.push_back(face);
        // The first entry was stored as a copy, so face can be reused; the second differs only in
        // its character set and follows directly after it.
        if (QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese)) {
            face.charSet = kShiftJisCharSet;
            faces.push_back(face);
        }
    }
    return faces;
}

}  // namespace partivona
