// The program's settings: the profile "Partivona.ini" in the per-user data folder, read once at start-up
// into the application's members and the engine's option members (CKvCtrlTool statics), and written back
// when the program ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class IniProfile;
}

namespace partivona {

// Where the program finds its read-only defaults and keeps what it writes.
struct ShellFolders {
    std::string programFolder;  // the executable's folder; read-only
    std::string dataFolder;     // per-user data folder; empty when it cannot be made

    // The folders of the running program (platform::programDir, platform::dataDir).
    static ShellFolders current();
};

// Copies programFolder/relative to dataFolder/relative when the data folder lacks it and the program
// ships it (the first start seeds the user's files from the program's defaults). Returns the path in the
// data folder (an existing file of another case is found too); empty without a data folder.
std::string seedDataFile(const ShellFolders& folders, const std::string& relative);

// The longest prefix of at most n bytes that does not split a UTF-8 character.
std::string_view cutUtf8(std::string_view text, std::size_t n);

// The settings profile, seeded on first use.
std::string settingsProfilePath(const ShellFolders& folders);

// Application members that the settings fill.
struct AppSettings {
    std::string m_strScannerPath;
    int m_nMidiPort = 0;
    int m_nMidiInPort = 0;
    std::string m_strInstrumentFile;
    // Palette placement, screen pixels (-1: not placed yet).
    int paletteLeft = -1;
    int paletteTop = -1;
    int paletteDirection = 1;
    int paletteShown = 1;
    int thumbnailsShown = 1;
    // Audio recognition.
    int waveQuantize = 4;
    int waveStartPitch = 60;  // MIDI key
    int waveTempo = 120;
};

// The two values the settings keep for the drum support.
struct DrumSettings {
    std::int32_t tableIndex = 0;      // current drum table
    std::int16_t instrumentNo = 54;   // drum instrument of the drum setup
};

// String id of the default instrument file; the text below stands in until the string table is
// installed.
inline constexpr std::uint32_t kInstrumentFileStringId = 50121;
inline constexpr const char* kDefaultInstrumentFile = "DEV1.INI";

// Reads every setting (a missing file, section or key gives the default).
void LoadSettings(const platform::IniProfile& profile, const ShellFolders& folders, AppSettings& app,
                  DrumSettings& drum);
// Writes the settings back in their order; false when the profile could not be written (the changes
// are then lost, and nothing is shown).
bool SaveSettings(platform::IniProfile& profile, const AppSettings& app, const DrumSettings& drum);

// The recent-file list that the settings size (CKvCtrlTool::m_nWorkFileList entries, at most 16).
inline constexpr std::size_t kMaxRecentFiles = 16;
struct RecentFileList {
    std::size_t capacity = 0;
    std::vector<std::string> files;  // most recent first
};
RecentFileList loadRecentFileList(const platform::IniProfile& profile, int entries);
bool saveRecentFileList(platform::IniProfile& profile, const RecentFileList& list);

}  // namespace partivona
