// The installed font faces as the engine's font table takes them, from Qt's font database (fontconfig).
#pragma once

#include "engine/model/font_datas.h"

namespace partivona {

class QtFontDatabaseSource : public quorbel::InstalledFontSource {
public:
    // One face per family and writing system it covers: Japanese gives character set 128 (SHIFTJIS),
    // everything else 0 (ANSI); fixed-pitch families get pitch 1, the others 2 (variable).
    std::vector<quorbel::InstalledFontFace> enumerateFaces() const override;
};

}  // namespace partivona
