#include "engine/model/engine_globals.h"

#include <cstdlib>

#include "engine/model/engine_context.h"

namespace quorbel {

namespace {

// The system's temporary folder with a trailing separator: $TMPDIR when it is an absolute path,
// else /tmp. Empty when it does not fit the exported buffer.
std::string systemTempFolder() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = (env && env[0] == '/') ? env : "/tmp";
    if (dir.back() != '/') dir += '/';
    if (dir.size() >= kTempDirPathChars) return {};
    return dir;
}

}  // namespace

BOOL attachLibrary(const InstalledFontSource& fonts) {
    LibraryGlobals& globals = engineContext().globals;
    globals.installedFonts = buildInstalledFontTable(fonts);
    globals.szTempDirPath = systemTempFolder();
    if (globals.szTempDirPath.empty()) {
        globals.installedFonts.clear();
        return FALSE;
    }
    globals.attached = true;
    return TRUE;
}

void detachLibrary() {
    LibraryGlobals& globals = engineContext().globals;
    globals.installedFonts.clear();
    globals.installedFonts.shrink_to_fit();
    globals.attached = false;
}

const InstalledFont* findInstalledFont(std::string_view faceName) {
    for (const InstalledFont& font : engineContext().globals.installedFonts)
        if (font.faceName == faceName) return &font;
    return nullptr;
}

const char* szTempDirPath() { return engineContext().globals.szTempDirPath.c_str(); }

}  // namespace quorbel
