// The library-wide objects of the score engine: they exist once for the whole library, not per
// document, and every open document shares them. They live in the engine context
// (engineContext().globals), are constructed with it in member order, destroyed in reverse order,
// and emptied by its reset.
//
// Life span: the program calls attachLibrary once at start-up, after it has created its
// platform layer (the installed-font table needs the font back end), and detachLibrary once at
// shut-down. The scratch containers are emptied and filled inside one engine operation at a
// time, on the thread that drives the editing; nothing here is locked.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/harmony/chord_surfix.h"
#include "engine/harmony/rtm_grp_info.h"
#include "engine/model/font_datas.h"
#include "platform/core/win_types.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"

struct _INFO_BY_TIME;  // a column record of the horizontal spacing
class CKvStaff;
class CKvMsg;

namespace quorbel {

// Longest temporary-folder path the library keeps (the exported buffer holds 260 characters).
inline constexpr std::size_t kTempDirPathChars = 260;

struct LibraryGlobals {
    // Scratch surface of inverted text: the program makes memTextDC compatible with the screen
    // and selects bmpText (one bit per pixel, the screen's size) into it at start-up, and deletes
    // both at shut-down.
    std::unique_ptr<CDC> memTextDC = std::make_unique<CDC>();
    CBitmap bmpText;

    // Scratch state of the horizontal spacing.
    std::list<_INFO_BY_TIME*> spacingColumns;
    std::unordered_map<std::uintptr_t, std::uintptr_t> spacingPointerMap;
    std::vector<std::uint16_t> spacingSlotCounts;
    std::vector<std::uint16_t> spacingSlotWidths;
    // Reference handles read before their target was known.
    std::vector<void*> pendingReferences;
    // Old id -> new id of symbols copied by the snapshot copies.
    std::unordered_map<std::uintptr_t, std::uintptr_t> copyTranslationMap;
    // Old id -> new id while symbols are copied, pasted or read.
    std::unordered_map<std::uintptr_t, std::uintptr_t> copiedIdMap;
    // Filled by the staff paste and the drag of a selection, emptied by the clipboard paste.
    std::unordered_map<std::uintptr_t, std::uintptr_t> pasteMap;
    // Staves found by the selected-staves count.
    std::vector<CKvStaff*> selectedStaves;
    // Scratch array for ordering the marks of a note.
    std::vector<CKvMsg*> noteMarkSort;
    // Filled by attachLibrary, freed by detachLibrary.
    std::vector<InstalledFont> installedFonts;

    // Plain data.
    // The system's temporary folder with a trailing separator; empty before attachLibrary.
    std::string szTempDirPath;
    // The engine's current folder (the program's data folder, set at start-up); the harmony files are
    // found below it. Empty: no harmony file is read or written.
    std::string szCurDirectory;

    // The chord suffix tables: the one the loader and the conversions complete chord symbols from, and
    // the one the chord picker fills and the chord naming searches.
    CChordSurfixProc procChordSurfix;
    CChordSurfixProc procCustomSurfix;
    // The accompaniment pattern groups the pattern picker offers.
    CRtmGrpInfoProc procRtmGrpInfo;
    bool attached = false;
};

// Library start: builds the installed-font table from the source and records the temporary
// folder. FALSE (and nothing kept) when the temporary folder cannot be obtained.
BOOL attachLibrary(const InstalledFontSource& fonts);
// Library end: frees the installed-font table.
void detachLibrary();

// The installed font of that face (case-sensitive, first match); null when not installed.
const InstalledFont* findInstalledFont(std::string_view faceName);

// The exported temporary-folder path (empty before the library has started).
const char* szTempDirPath();

}  // namespace quorbel
