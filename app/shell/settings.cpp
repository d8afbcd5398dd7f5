/*
 * Moves the program's settings, the drum settings and the recent file list between memory and an
 * ini profile. One table gives section, key, destination and default of each setting; LoadSettings
 * walks it to fill the destinations and SaveSettings walks the same table to write them back, so a
 * new row serves both directions. Some destinations are static members of CKvCtrlTool, the others
 * fields of the two structures passed in. The profile's path comes from seedDataFile, which tries
 * to copy a shipped file into the data folder when none is there.
 */
#include "app/shell/settings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <variant>

#include "engine/model/kv_ctrl_tool.h"
#include "platform/core/ini_profile.h"
#include "platform/core/paths.h"
#include "platform/core/rounding.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProfileName = "Partivona.ini";
constexpr const char* kRecentSection = "Recent File List";

// A text member of fixed size: a stored text that does not fit is cut to size - 1 bytes.
struct FixedText {
    char* data;
    std::size_t size;
};
using Target = std::variant<std::int32_t*, std::int16_t*, std::uint8_t*, std::string*, FixedText>;

// One row of the table. The type held in target decides how the value is converted and which
// default counts: intDefault for the integer pointers, textDefault for the texts.
struct Setting {
    const char* section;
    const char* key;
    Target target;
    std::int32_t intDefault = 0;
    std::string textDefault;
};

// The three overloads let the member's own width pick the conversion; the default stays 32-bit and
// is narrowed in load, just like a stored value.
Setting integer(const char* section, const char* key, std::int32_t* target, std::int32_t fallback) {
    return {section, key, target, fallback, {}};
}
Setting integer(const char* section, const char* key, std::int16_t* target, std::int32_t fallback) {
    return {section, key, target, fallback, {}};
}
Setting integer(const char* section, const char* key, std::uint8_t* target, std::int32_t fallback) {
    return {section, key, target, fallback, {}};
}
Setting text(const char* section, const char* key, Target target, std::string fallback) {
    return {section, key, target, 0, std::move(fallback)};
}
template <std::size_t N>
FixedText fixed(char (&field)[N]) {
    // The size is deduced from the array, so resizing the member moves the cut along with it.
    return {field, N};
}

// The settings in the order they are read. The order matters: it is the order of a new profile file.
std::vector<Setting> settingsTable(AppSettings& app, DrumSettings& drum, const ShellFolders& folders) {
    using T = CKvCtrlTool;
    // Folders the program writes into live in the data folder; the ones it only reads stay beside it.
    const std::string workDir = platform::joinPath(folders.dataFolder, "Scores");
    const std::string tempDir = platform::joinPath(folders.dataFolder, "Temp");
    const std::string instrDir = platform::joinPath(folders.programFolder, "Devices");
    const std::string modelDir = platform::joinPath(folders.programFolder, "Template");
    const std::string instrumentFile =
        platform::ui::findString(kInstrumentFileStringId).value_or(kDefaultInstrumentFile);

    // The rows hold raw pointers, so the table must not outlive app and drum. Respelling a section
    // or key would make values saved under the old name unreachable, and SaveSettings looks for
    // four of the keys literally, "InstrumrntNo" included.
    return {
        text("SCANNER_PATH", "SCANNER_PATH", &app.m_strScannerPath, ""),
        integer("NOTE_EDIT", "fAutoBeam", &T::m_fIsAutoBeam, 1),
        integer("NOTE_EDIT", "fAutoPos", &T::m_fIsAutoPos, 1),
        integer("NOTE_EDIT", "fAutoLenCheck", &T::m_fIsAutoLenCheck, 1),
        integer("VIEW_MODE", "CtrlVisible", &T::m_fControlVisible, 0),
        integer("VIEW_MODE", "GuitarVisible", &T::m_fGuitarVisible, 1),
        integer("VIEW_MODE", "OneSystemVisible", &T::m_fOneSystemVisible, 0),
        integer("ENV", "AutoSaveTime", &T::m_nAutoSaveTime, 15),
        integer("ENV", "fAutoSave", &T::m_fAutoSave, 1),
        integer("ENV", "fIsMakeBackFile", &T::m_fIsMakeBackFile, 1),
        text("ENV", "BackExt", fixed(T::m_szBackExt), "bak"),
        integer("ENV", "fAutoLoad", &T::m_fAutoLoad, 0),
        integer("ENV", "WorkFileList", &T::m_nWorkFileList, 4),
        text("ENV", "WorkDir", fixed(T::m_szWorkDir), workDir),
        text("ENV", "TempDir", fixed(T::m_szTempDir), tempDir),
        text("ENV", "InstrIniDir", fixed(T::m_szInstrIniDir), instrDir),
        text("ENV", "ModelDir", fixed(T::m_szModelDir), modelDir),
        integer("RECORD_MODE", "fIsSplit", &T::m_fIsSplit, 1),
        integer("RECORD_MODE", "SplitKey", &T::m_bSplitKey, 60),
        integer("RECORD_ITEM", "fIsRecordNote", &T::m_fIsRecordNote, 1),
        integer("RECORD_ITEM", "fIsRecodePichBand", &T::m_fIsRecodePichBand, 1),
        integer("RECORD_ITEM", "fIsRecordProgram", &T::m_fIsRecordProgram, 1),
        integer("RECORD_ITEM", "fIsRecordChannelPress", &T::m_fIsRecordChannelPress, 1),
        integer("RECORD_ITEM", "fIsRecordControl", &T::m_fIsRecordControl, 1),
        integer("RECORD_ITEM", "fIsRecordModulation", &T::m_fIsRecordModulation, 1),
        integer("RECORD_ITEM", "fIsRecordThirdIgnore", &T::m_fIsRecordThirdIgnore, 1),
        integer("RECORD_ITEM", "ChannelToStaff", &T::m_nChannelToStaff, 1),
        integer("RECORD_ITEM", "RecordNoteKind", &T::m_nRecordNoteKind, 5),
        integer("RECORD_ITEM", "fIsPlayPrep", &T::m_fIsPlayPrep, 1),
        integer("MidiCap", "MidiPort", &app.m_nMidiPort, 0),
        integer("MidiCap", "MidiInPort", &app.m_nMidiInPort, 0),
        text("INSTRUMENT", "FILE", &app.m_strInstrumentFile, instrumentFile),
        integer("DRUM", "TebleIndex", &drum.tableIndex, 0),
        integer("DRUM", "InstrumrntNo", &drum.instrumentNo, 54),
        integer("TICKPLAY", "TickCh1", &T::m_nMidiPlayPakChannel[0], 9),
        integer("TICKPLAY", "TickCh2", &T::m_nMidiPlayPakChannel[1], 9),
        integer("TICKPLAY", "TickPitch1", &T::m_bMidiPlayPakKey[0], 54),
        integer("TICKPLAY", "TickPitch2", &T::m_bMidiPlayPakKey[1], 54),
        integer("TICKPLAY", "TickVel1", &T::m_bMidiPlayPakVelocity[0], 127),
        integer("TICKPLAY", "TickVel2", &T::m_bMidiPlayPakVelocity[1], 100),
        integer("PANELPOS", "PANELLEFT", &app.paletteLeft, -1),
        integer("PANELPOS", "PANELTOP", &app.paletteTop, -1),
        integer("PANELPOS", "PANELDIRECTION", &app.paletteDirection, 1),
        integer("PANELPOS", "PANELSHOW", &app.paletteShown, 1),
        integer("PANELPOS", "THUMBSHOW", &app.thumbnailsShown, 1),
        integer("WAVE_RECOG", "QUANTIZE", &app.waveQuantize, 4),
        integer("WAVE_RECOG", "START_PITCH", &app.waveStartPitch, 60),
        integer("WAVE_RECOG", "TEMPO", &app.waveTempo, 120),
    };
}

void storeFixed(const FixedText& field, std::string_view value) {
    // A field of 4 bytes takes "bac" from "backup" and keeps its last byte for the zero. The size
    // must be at least 1, as 0 - 1 would wrap round, and value must not point into the field,
    // which is cleared before the copy.
    const std::string_view kept = cutUtf8(value, field.size - 1);
    std::fill(field.data, field.data + field.size, '\0');
    std::memcpy(field.data, kept.data(), kept.size());
}

void load(const platform::IniProfile& profile, const Setting& s) {
    std::visit(
        [&](auto target) {
            using V = decltype(target);
            // The pointer type has to match exactly. A type added to Target would fall into the
            // last branch here and into the integer branch of save, so both need a look then.
            if constexpr (std::is_same_v<V, std::int32_t*>) {
                *target = profile.getInt(s.section, s.key, s.intDefault);
            } else if constexpr (std::is_same_v<V, std::int16_t*>) {
                *target = platform::wrap16(profile.getInt(s.section, s.key, s.intDefault));
            } else if constexpr (std::is_same_v<V, std::uint8_t*>) {
                *target = platform::wrapU8(profile.getInt(s.section, s.key, s.intDefault));
            } else if constexpr (std::is_same_v<V, std::string*>) {
                *target = profile.getString(s.section, s.key, s.textDefault);
            } else {
                storeFixed(target, profile.getString(s.section, s.key, s.textDefault));
            }
        },
        s.target);
}

bool save(platform::IniProfile& profile, const Setting& s) {
    return std::visit(
        [&](auto target) {
            using V = decltype(target);
            if constexpr (std::is_same_v<V, std::string*>) {
                return profile.writeString(s.section, s.key, *target);
            } else if constexpr (std::is_same_v<V, FixedText>) {
                // The length search is bounded by the array, so a member without a terminator is
                // not read past its end.
                return profile.writeString(s.section, s.key, std::string(target.data, strnlen(target.data, target.size)));
            } else {
                // 16-bit members widen signed, 8-bit members unsigned.
                return profile.writeInt(s.section, s.key, static_cast<std::int32_t>(*target));
            }
        },
        s.target);
}

bool writeZeros(platform::IniProfile& profile, const char* section, std::initializer_list<const char*> keys) {
    bool ok = true;
    // The write stands left of && so that one failure does not keep the later keys from being
    // written; the save functions below use the same pattern.
    for (const char* key : keys) ok = profile.writeInt(section, key, 0) && ok;
    return ok;
}

bool is(const Setting& s, const char* section, const char* key) {
    return std::strcmp(s.section, section) == 0 && std::strcmp(s.key, key) == 0;
}

}  // namespace

// Returns a view into text of at most n bytes that does not split a character: end moves back
// while it stands on a continuation byte. "aé" is 61 C3 A9; cut to 2, end starts on A9, steps back
// to C3 and leaves "a". The early return also guarantees that text[n] exists.
std::string_view cutUtf8(std::string_view text, std::size_t n) {
    if (text.size() <= n) return text;
    std::size_t end = n;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

ShellFolders ShellFolders::current() { return {platform::programDir(), platform::dataDir()}; }

// A copy in the data folder wins, whatever the case of its name, so a shipped file does not
// replace the user's. Without a data folder the result is empty; without a program folder or a
// shipped file it is the path where the file would go, though nothing has been created there.
std::string seedDataFile(const ShellFolders& folders, const std::string& relative) {
    if (folders.dataFolder.empty()) return {};
    if (auto existing = platform::resolveNoCase(folders.dataFolder, relative)) return *existing;
    const std::string target = platform::joinPath(folders.dataFolder, relative);
    if (folders.programFolder.empty()) return target;
    if (auto shipped = platform::resolveNoCase(folders.programFolder, relative)) {
        // The error_code overloads report a failure instead of throwing, and skip_existing keeps a
        // file that has appeared since the lookup.
        std::error_code ec;
        fs::create_directories(fs::path(target).parent_path(), ec);
        fs::copy_file(*shipped, target, fs::copy_options::skip_existing, ec);
        // A copy that failed leaves the defaults of the code to fill the file later.
    }
    return target;
}

std::string settingsProfilePath(const ShellFolders& folders) { return seedDataFile(folders, kProfileName); }

void LoadSettings(const platform::IniProfile& profile, const ShellFolders& folders, AppSettings& app,
                  DrumSettings& drum) {
    // Each row assigns its target, so a key missing from the profile sets the member to its
    // default rather than leaving the old value.
    for (const Setting& s : settingsTable(app, drum, folders)) load(profile, s);
}

bool SaveSettings(platform::IniProfile& profile, const AppSettings& app, const DrumSettings& drum) {
    // The table points at members; it is built on copies so that saving cannot change them.
    AppSettings appValues = app;
    DrumSettings drumValues = drum;
    // Saving does not use the defaults, so empty folders will do. The static members of
    // CKvCtrlTool are not copied: their rows point at the live values, which save only reads.
    const std::vector<Setting> table = settingsTable(appValues, drumValues, ShellFolders{});

    profile.setDeferred(true);
    bool ok = true;
    // Points into table, which must not change from here on. The row is looked up beforehand
    // because it stands behind ChannelToStaff in the table.
    const Setting* recordNoteKind = nullptr;
    for (const Setting& s : table)
        if (is(s, "RECORD_ITEM", "RecordNoteKind")) recordNoteKind = &s;

    for (const Setting& s : table) {
        // "RecordNoteKind" is written ahead of "ChannelToStaff".
        if (&s == recordNoteKind) continue;
        // The one place where RecordNoteKind is written, as its own turn is skipped above: without
        // a ChannelToStaff row it would not be saved.
        if (is(s, "RECORD_ITEM", "ChannelToStaff") && recordNoteKind) ok = save(profile, *recordNoteKind) && ok;
        ok = save(profile, s) && ok;

        // The NEW_FILE keys have no table row: the same fixed numbers are written on every save,
        // whatever the profile held.
        if (is(s, "INSTRUMENT", "FILE")) {
            // Read by the new-score dialog, never by start-up.
            ok = profile.writeInt("NEW_FILE", "BLOCKNUM", 5) && ok;
            ok = profile.writeInt("NEW_FILE", "STAFFNUM", 2) && ok;
            ok = profile.writeInt("NEW_FILE", "MEASNUM", 4) && ok;
        }
        if (is(s, "DRUM", "InstrumrntNo")) {
            // The pitch and duration dialogs start afresh on every run.
            ok = writeZeros(profile, "DlgPitchSet", {"IsUp", "CurLine", "Octav", "PitchType"}) && ok;
            ok = writeZeros(profile, "DlgDurationSet", {"Period", "Single", "ChangeNoteLength", "Stand"}) && ok;
        }
    }
    // The flush comes before deferral is switched off and runs even after a failed write, so its
    // result counts alongside the others.
    ok = profile.flush() && ok;
    profile.setDeferred(false);
    return ok;
}

RecentFileList loadRecentFileList(const platform::IniProfile& profile, int entries) {
    RecentFileList list;
    // The clamp comes before the cast, so a negative count gives an empty list instead of a huge
    // unsigned capacity.
    list.capacity = static_cast<std::size_t>(std::clamp(entries, 0, static_cast<int>(kMaxRecentFiles)));
    for (std::size_t i = 1; i <= list.capacity; ++i) {
        std::string file = profile.getString(kRecentSection, "File" + std::to_string(i));
        // Empty entries are dropped and the others close up: with File1 and File3 set and File2
        // empty, File3 becomes files[1].
        if (!file.empty()) list.files.push_back(std::move(file));
    }
    return list;
}

bool saveRecentFileList(platform::IniProfile& profile, const RecentFileList& list) {
    profile.setDeferred(true);
    bool ok = true;
    // Runs to the fixed maximum, not to the capacity, so keys left from a longer list are deleted.
    // With capacity 4 and two files, File1 and File2 are written and the keys behind them are
    // removed.
    for (std::size_t i = 1; i <= kMaxRecentFiles; ++i) {
        const std::string key = "File" + std::to_string(i);
        if (i <= list.capacity && i <= list.files.size())
            ok = profile.writeString(kRecentSection, key, list.files[i - 1]) && ok;
        else
            ok = profile.deleteKey(kRecentSection, key) && ok;
    }
    ok = profile.flush() && ok;
    profile.setDeferred(false);
    return ok;
}

}  // namespace partivona
