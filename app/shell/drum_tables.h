// The program's drum tables: every table of the drum table file "DrumTbl.ini", kept in one array for the
// program's whole life and handed to the engine (SetDrumTable), which finds a drum staff's table in it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "app/shell/settings.h"
#include "engine/editing/drum_table.h"

namespace partivona {

// The drum table folder is string 130; the text below stands in until the string table is installed.
inline constexpr std::uint32_t kDrumFolderStringId = 130;
inline constexpr const char* kDefaultDrumFolder = "Drum";
inline constexpr const char* kDrumTableFileName = "DrumTbl.ini";
inline constexpr int kMaxDrumTables = 10;
// The message when a drum table file holds no table; the file's path follows it.
inline constexpr const char* kDrumTableFallbackText =
    "The drum table file holds no drum table (its table count is not a positive number); the built-in "
    "General MIDI table is used in its place. The file: ";

// The default place of the drum table file: the folder of string 130 in the data folder (created when
// missing, seeded from the program's copy when it ships one).
std::string defaultDrumTablePath(const ShellFolders& folders);

// Writes the default file: one table "GM_Standard" with the General MIDI drum keys 27..87 and " "/521
// for every other key. False when the file cannot be written.
bool writeDefaultDrumTableFile(const std::string& path);

// Makes a table's maps agree with its key entries (after reading and after editing): one default key
// among the sounding keys of each step 0..17 (silent keys keep their mark), then the key map and the
// default heads rebuilt from the keys that are both sounding and default (steps without one get head code
// 2); a sounding default key above step 17 loses both marks, a second one at a taken place its default.
void RebuildDrumTableIndex(_DRUMTABLEITEM& table);

// The tables of a drum table file (at most 10), their maps not yet rebuilt and their path fields empty;
// none when the file's table count is 0, negative or not a number.
DrumTableArray readDrumTableFile(const std::string& path);
// Whether the file names a first table ("TableName1" of its section "DrumInfo"): a drum table file.
bool namesDrumTable(const std::string& path);

class DrumTables {
public:
    DrumTables() = default;
    DrumTables(const DrumTables&) = delete;
    DrumTables& operator=(const DrumTables&) = delete;
    // The engine keeps a pointer to the array: it is forgotten there when the tables go.
    ~DrumTables();

    // Reads the drum table file at path (the default place when empty; a missing file is written with the
    // default table first), appends its tables, normalises every table and hands the array to the engine.
    // A file whose table count is 0, negative or not a number gives the default table, with a message.
    // Returns 1.
    int LoadDrumTables(const std::string& path, const ShellFolders& folders);
    // Writes every table back to the file it came from; nothing without tables. False when a file could
    // not be written.
    bool SaveDrumTables();
    // Frees the tables (the array itself stays where the engine expects it).
    void FreeDrumTables();

    DrumTableArray& tables() { return tables_; }
    const DrumTableArray& tables() const { return tables_; }

    // The values the settings keep for the drum support ("DRUM" section).
    DrumSettings settings;

private:
    // The path a record names, in full: its path field keeps only 139 bytes.
    std::string fullPath(const _DRUMTABLEITEM& table) const;

    DrumTableArray tables_;
    std::map<std::string, std::string> fullPaths_;  // path field -> full path
};

}  // namespace partivona
