/*
 * Loads, indexes, saves and releases the drum tables, which give each MIDI key a name and a 16-bit
 * entry packing a step, a head code and the sounding and default marks. LoadDrumTables tries to
 * write a default file when none exists, parses the profile, falls back to a built-in table if
 * that yields none, rebuilds the indexes and then publishes the list through SetDrumTable. The
 * index fields are derived from the entries, so RebuildDrumTableIndex has to run again after an
 * entry changes. SaveDrumTables sends each table back to the file it came from, using the full
 * paths recorded while loading.
 */
#include "app/shell/drum_tables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>
#include <utility>

#include "engine/model/engine_context.h"
#include "platform/core/codepage.h"
#include "platform/core/ini_profile.h"
#include "platform/core/paths.h"
#include "platform/core/rounding.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

constexpr const char* kInfoSection = "DrumInfo";
constexpr const char* kCountKey = "TableCount";
constexpr const char* kNameKey = "TableName";
constexpr const char* kMissingTableName = "GM Standard";  // no "TableName": note the space
constexpr const char* kDefaultTableName = "GM_Standard";
constexpr std::uint8_t kFallbackHead = 2;                // head code of a step without a default key
constexpr std::uint16_t kMaxStep = kDrumStepCount - 1;   // larger steps count as this one in the maps

struct DefaultKey {
    std::uint8_t key;
    const char* name;
    std::uint16_t entry;
};
// The General MIDI drum keys of the default table.
constexpr std::array<DefaultKey, 61> kGmDrumKeys = {{
    {27, "HighQ", 17}, {28, "Slap", 16}, {29, "Scratch Push", 15}, {30, "Scratch Pull", 13},
    {31, "Sticks", 12}, {32, "Square Click", 11}, {33, "Metronome Click", 10}, {34, "Metronome Bell", 9},
    {35, "Acoustic Bass Drum", 8}, {36, "Bass Drum", 49165}, {37, "Rim Shot(Side Stick)", 49925},
    {38, "Snare Drum", 49160}, {39, "Hand Clap", 7}, {40, "Electric Snare", 6}, {41, "Low Floor Tom", 49163},
    {42, "Closed Hi-Hat", 33028}, {43, "High Floor Tom", 49162}, {44, "Foot Hi-Hat", 49422},
    {45, "Low Tom", 49161}, {46, "Open Hi-Hat", 49412}, {47, "Low-Mid Tom", 49159}, {48, "Hi-Mid Tom", 49158},
    {49, "Crash Cymbal", 49410}, {50, "High Tom", 49164}, {51, "Ride Cymbal", 49411},
    {52, "Chinese Cymbal", 273}, {53, "Ride Bell", 272}, {54, "Tambourine", 269}, {55, "Splash Cymbal", 268},
    {56, "Cowbell", 267}, {57, "Crash Cymbal 2", 266}, {58, "Vibraslap", 265}, {59, "Ride Cymbal 2", 264},
    {60, "Hi Bongo", 263}, {61, "Low Bongo", 263}, {62, "Mute Hi Congo", 262}, {63, "Open Hi Congo", 529},
    {64, "Low Congo", 527}, {65, "High Timbale", 526}, {66, "Low Timbale", 525}, {67, "High Agogo", 524},
    {68, "Low Agogo", 523}, {69, "Cabasa", 522}, {70, "Maracas", 520}, {71, "Short Whistle", 519},
    {72, "Long Whistle", 518}, {73, "Short Guiro", 517}, {74, "Long Guiro", 1041}, {75, "Clavas", 1040},
    {76, "Hi Wood Block", 1038}, {77, "Low Wood Block", 1037}, {78, "Mute Cuica", 1036},
    {79, "Open Cuica", 1035}, {80, "Mute Triangle", 1034}, {81, "Open Triangle", 1032}, {82, "Shaker", 1031},
    {83, "Jingle Bell", 1030}, {84, "Bell Tree", 783}, {85, "Castanets", 526}, {86, "Mute Surdo", 525},
    {87, "Open Surdo", 778},
}};
// Given to the keys the list above leaves out, those below 27 and above 87.
constexpr const char* kUnnamedKeyName = " ";
constexpr std::uint16_t kUnnamedKeyEntry = 521;

std::uint16_t stepOf(std::uint16_t entry) { return entry & kDrumStepMask; }
std::uint8_t headOf(std::uint16_t entry) {
    return static_cast<std::uint8_t>((entry >> kDrumHeadShift) & kDrumHeadMask);
}
bool isSounding(std::uint16_t entry) { return (entry & kDrumSoundingKeyBit) != 0; }
bool isDefault(std::uint16_t entry) { return (entry & kDrumDefaultKeyBit) != 0; }

// Profile text (UTF-8) into a fixed field as code-page bytes, at most size - 1 of them.
void storeText(char* field, std::size_t size, std::string_view utf8) {
    const std::string bytes = platform::utf8ToCodePage(utf8);
    const std::string_view kept = platform::cutCodePage(bytes, size - 1);
    // Zeroing the whole field first ends the text, since at most size - 1 bytes are copied, and
    // removes what a longer earlier name left behind.
    std::memset(field, 0, size);
    std::memcpy(field, kept.data(), kept.size());
}

std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }
std::string fieldUtf8(const char* field, std::size_t size) {
    return platform::codePageToUtf8(fieldText(field, size));
}

// Table names count from 1 and keys from 0: the first table's name is under TableName1, the name
// of key 36 under N36 and its entry under S36.
std::string numbered(const char* key, int number) { return key + std::to_string(number); }

// The default table's name and entry of a MIDI key.
std::pair<const char*, std::uint16_t> defaultKey(int key) {
    const auto known =
        std::find_if(kGmDrumKeys.begin(), kGmDrumKeys.end(), [&](const DefaultKey& k) { return k.key == key; });
    return known != kGmDrumKeys.end() ? std::pair(known->name, known->entry)
                                      : std::pair(kUnnamedKeyName, kUnnamedKeyEntry);
}

// The default table as the default file holds it.
void fillDefaultTable(_DRUMTABLEITEM& table) {
    storeText(table.tableName, kDrumNameChars, kDefaultTableName);
    for (int key = 0; key < static_cast<int>(kDrumKeyCount); ++key) {
        const auto [name, entry] = defaultKey(key);
        storeText(table.keyNames[key], kDrumNameChars, name);
        table.keyEntries[key] = entry;
    }
}

}  // namespace

std::string defaultDrumTablePath(const ShellFolders& folders) {
    const std::string folder = platform::ui::findString(kDrumFolderStringId).value_or(kDefaultDrumFolder);
    const std::string path = seedDataFile(folders, platform::joinPath(folder, kDrumTableFileName));
    if (!path.empty()) platform::ensureDir(std::filesystem::path(path).parent_path().string());
    return path;
}

bool writeDefaultDrumTableFile(const std::string& path) {
    platform::IniProfile file(path);
    file.setDeferred(true);
    file.writeString(kInfoSection, kCountKey, "1");
    file.writeString(kInfoSection, numbered(kNameKey, 1), kDefaultTableName);
    for (int key = 0; key < static_cast<int>(kDrumKeyCount); ++key) {
        const auto [name, entry] = defaultKey(key);
        file.writeString(kDefaultTableName, numbered("N", key), name);
        file.writeInt(kDefaultTableName, numbered("S", key), entry);
    }
    return file.flush();
}

// Works in two passes: the first leaves each step up to kMaxStep with at most one sounding default
// key, the second fills keyMap and defaultHeads from those keys. If keys 38 and 40 both sound on
// step 5 and only 40 is marked, 40 stays the default, keyMap at its head and step 5 holds 40, and
// defaultHeads[5] is its head. With neither marked, 38 wins as the lower key.
void RebuildDrumTableIndex(_DRUMTABLEITEM& table) {
    auto& entries = table.keyEntries;
    // One default key per step 0..17 among its sounding keys: the first already marked, else the first
    // sounding key. The other sounding keys of the step lose the mark; silent keys keep theirs.
    for (std::uint16_t step = 0; step <= kMaxStep; ++step) {
        // -1 means nothing found yet. Both searches test it, so a hit ends the first and skips the
        // second; with no sounding key it stays -1 and the loop after them changes nothing.
        int kept = -1;
        for (std::size_t k = 0; k < kDrumKeyCount && kept < 0; ++k)
            if (stepOf(entries[k]) == step && isSounding(entries[k]) && isDefault(entries[k])) kept = static_cast<int>(k);
        for (std::size_t k = 0; k < kDrumKeyCount && kept < 0; ++k)
            if (stepOf(entries[k]) == step && isSounding(entries[k])) kept = static_cast<int>(k);
        for (std::size_t k = 0; k < kDrumKeyCount; ++k) {
            if (stepOf(entries[k]) != step || !isSounding(entries[k])) continue;
            if (static_cast<int>(k) == kept)
                entries[k] |= kDrumDefaultKeyBit;
            else
                entries[k] &= static_cast<std::uint16_t>(~kDrumDefaultKeyBit);
        }
    }

    for (auto& row : table.keyMap) std::fill(std::begin(row), std::end(row), kDrumNone);
    std::fill(std::begin(table.defaultHeads), std::end(table.defaultHeads), kFallbackHead);
    for (std::size_t k = 0; k < kDrumKeyCount; ++k) {
        std::uint16_t& entry = entries[k];
        if (!isSounding(entry) || !isDefault(entry)) continue;
        const std::uint16_t step = stepOf(entry);
        // The first pass stops at kMaxStep, so a marked key with a larger step arrives here
        // untouched. It loses both bits and becomes silent instead of being used as an index into
        // the maps.
        if (step > kMaxStep) {
            entry &= static_cast<std::uint16_t>(~(kDrumSoundingKeyBit | kDrumDefaultKeyBit));
            continue;
        }
        std::uint8_t& place = table.keyMap[headOf(entry)][step];
        if (place != kDrumNone) {
            entry &= static_cast<std::uint16_t>(~kDrumDefaultKeyBit);
            continue;
        }
        place = static_cast<std::uint8_t>(k);
        table.defaultHeads[step] = headOf(entry);
    }
}

// A file without TableCount is read as holding one table, while a count of 0 or less gives an
// empty list, which LoadDrumTables takes as the sign to use the built-in table.
DrumTableArray readDrumTableFile(const std::string& path) {
    DrumTableArray tables;
    const platform::IniProfile profile(path);
    const int count = std::min(profile.getInt(kInfoSection, kCountKey, 1), kMaxDrumTables);
    for (int t = 1; t <= count; ++t) {
        auto table = std::make_unique<_DRUMTABLEITEM>();
        storeText(table->tableName, kDrumNameChars, profile.getString(kInfoSection, numbered(kNameKey, t), kMissingTableName));
        // The section is looked up by the name as stored, after conversion and cutting, which is
        // the name SaveDrumTables writes; a long name therefore reads back from the section it was
        // saved under.
        const std::string section = fieldUtf8(table->tableName, kDrumNameChars);
        for (int k = 0; k < static_cast<int>(kDrumKeyCount); ++k) {
            // An empty name has no section of its own to read from.
            const std::string name = section.empty() ? std::string() : profile.getString(section, numbered("N", k));
            const std::int32_t entryValue = section.empty() ? 0 : profile.getInt(section, numbered("S", k), 0);
            storeText(table->keyNames[k], kDrumNameChars, name);
            table->keyEntries[k] = platform::wrapU16(entryValue);
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

// Looks only at the first table's name, so a missing file and a blank name both give false.
bool namesDrumTable(const std::string& path) {
    const platform::IniProfile profile(path);
    return !profile.getString(kInfoSection, numbered(kNameKey, 1), "").empty();
}

DrumTables::~DrumTables() {
    auto& context = quorbel::engineContext();
    // The engine context holds a plain pointer to tables_. It is cleared only if it still points
    // here, so another owner's list stays published.
    if (context.drumTables == &tables_) SetDrumTable(nullptr);
}

// Appends to the tables already loaded, so FreeDrumTables has to be called first if the new file
// is to replace them. The result is 1 even when the fallback was used.
int DrumTables::LoadDrumTables(const std::string& path, const ShellFolders& folders) {
    const std::string file = path.empty() ? defaultDrumTablePath(folders) : path;
    std::error_code ec;
    // A file that cannot be written leaves every read below with its default.
    if (!file.empty() && !std::filesystem::exists(file, ec)) writeDefaultDrumTableFile(file);

    // The path stays in the file system's bytes; only the name texts are code-page text.
    const std::string_view keptPath = cutUtf8(file, kDrumPathChars - 1);

    DrumTableArray read = readDrumTableFile(file);
    // Drum staves cannot be edited without a table: a file whose count is 0, negative or not a number
    // gets the default table in its place (saving the tables writes it there).
    if (read.empty()) {
        platform::ui::showMessageText(std::string(kDrumTableFallbackText) + file,
                                      platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
        auto table = std::make_unique<_DRUMTABLEITEM>();
        fillDefaultTable(*table);
        read.push_back(std::move(table));
    }
    for (auto& table : read) {
        // No terminator is copied: the field must still be zero-filled from the table's creation,
        // and the path was cut to leave room for one zero byte.
        std::memcpy(table->filePath, keptPath.data(), keptPath.size());
        // filePath may hold a shortened path, so the full one is kept under the stored text, where
        // fullPath looks it up when saving.
        fullPaths_[fieldText(table->filePath, kDrumPathChars)] = file;
        tables_.push_back(std::move(table));
    }

    // The key map and the default heads are built from the entries here, one rule for every table.
    for (auto& table : tables_) RebuildDrumTableIndex(*table);
    // Published after the rebuild so that readers of the list find finished indexes. The engine
    // gets the address of tables_, which therefore has to stay in place.
    SetDrumTable(&tables_);
    return 1;
}

std::string DrumTables::fullPath(const _DRUMTABLEITEM& table) const {
    const std::string stored = fieldText(table.filePath, kDrumPathChars);
    const auto it = fullPaths_.find(stored);
    return it != fullPaths_.end() ? it->second : stored;
}

bool DrumTables::SaveDrumTables() {
    if (tables_.empty()) return true;
    // One profile per path, so tables that share a file are collected in the same object and
    // written with a single flush.
    std::map<std::string, std::unique_ptr<platform::IniProfile>> files;
    auto fileOf = [&](const std::string& path) -> platform::IniProfile& {
        auto& slot = files[path];
        if (!slot) {
            slot = std::make_unique<platform::IniProfile>(path);
            slot->setDeferred(true);
        }
        return *slot;
    };

    fileOf(fullPath(*tables_[0])).writeInt(kInfoSection, kCountKey, static_cast<std::int32_t>(tables_.size()));
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        const _DRUMTABLEITEM& table = *tables_[i];
        platform::IniProfile& file = fileOf(fullPath(table));
        const std::string name = fieldUtf8(table.tableName, kDrumNameChars);
        file.writeString(kInfoSection, numbered(kNameKey, static_cast<int>(i) + 1), name);
        if (name.empty()) continue;  // no section can hold its keys
        for (int k = 0; k < static_cast<int>(kDrumKeyCount); ++k) {
            file.writeString(name, numbered("N", k), fieldUtf8(table.keyNames[k], kDrumNameChars));
            file.writeInt(name, numbered("S", k), table.keyEntries[k]);
        }
    }
    bool ok = true;
    // flush stands before ok so that one failed file does not keep the others from being written.
    for (auto& [path, file] : files) ok = file->flush() && ok;
    return ok;
}

// The list is emptied in place, so a pointer published by LoadDrumTables stays valid and shows no
// tables.
void DrumTables::FreeDrumTables() {
    tables_.clear();
    fullPaths_.clear();
}

}  // namespace partivona
