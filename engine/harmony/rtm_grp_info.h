// Groups of accompaniment patterns (one group per style, say): a group is a name and its pattern entries,
// kept in one small text file of the group folder; the group list holds every group of that folder and a
// current group. The pattern picker fills its boxes through these classes.
//
// Group file: group name ("/" written as "~") + "." + the extension (string 122); one line per entry,
// pattern name "=" file name, lines ending in CR LF (a lone LF or CR is read as a line end too).
//
// Folders: a relative folder lies below the engine's current folder (szCurDirectory); nothing changes the
// process's current directory. Without a current folder a relative folder names nothing.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/harmony/rtm_data.h"

namespace quorbel {
class ChordListBox;
}

inline constexpr std::uint32_t kRhythmGroupFolderStringId = 120;
inline constexpr const char* kDefaultRhythmGroupFolder = "RhythmGroups";
inline constexpr std::uint32_t kRhythmGroupExtStringId = 122;
inline constexpr const char* kDefaultRhythmGroupExt = "rtg";

class CRtmGrpInfo {
public:
    using InfoList = std::list<std::unique_ptr<RHYTHM_INFO>>;
    // A place in the list; none past the end or when nothing was found.
    using InfoPos = std::optional<InfoList::iterator>;

    CRtmGrpInfo() = default;
    CRtmGrpInfo(const CRtmGrpInfo& src) { *this = src; }
    // Copies the entries and the name; the copy of the other's current entry (by pattern name) is current.
    CRtmGrpInfo& operator=(const CRtmGrpInfo& src);

    void AddRtmInfo(std::unique_ptr<RHYTHM_INFO> info);
    InfoPos GetFirstRtmInfoPos();
    // The entry at pos; pos moves on (none after the last).
    RHYTHM_INFO* GetNextRtmInfo(InfoPos& pos);
    void DeleteAt(InfoPos pos);
    void DeleteAllRtmInfos();
    std::size_t GetCount() const { return infos_.size(); }

    // The first entry with that pattern name (case counts).
    InfoPos FindRtmPatName(const std::string& name);
    // 1 and the entry becomes current, or 0 and none is current.
    int FindAndSetCurRtmPat(const std::string& name);
    RHYTHM_INFO* GetCurRtmInfo() const { return current_; }

    // Empty the box and add every pattern name in list order; 1.
    int SetRtmNamesToCombo(quorbel::ChordListBox& box) const;
    int SetRtmNamesToList(quorbel::ChordListBox& box) const;
    // Clears the current entry; -1 without a selection, else the entry named by the selected text becomes
    // current (none when no entry has it) and the selection is returned.
    int GetCurRtmFromComboSel(const quorbel::ChordListBox& box);
    int GetCurRtmFromListSel(const quorbel::ChordListBox& box);
    // Selects the item spelled exactly as the current entry's pattern name; its index, or -1.
    int SetCurRtmSelInCombo(quorbel::ChordListBox& box) const;
    int SetCurRtmSelInList(quorbel::ChordListBox& box) const;

    // The group file in folder. 1, or 0: no name, a name that would leave the folder, no file, an empty
    // or too large one (reading), a failed write (the previous file then stays as it was).
    int ReadRtmInfos(const std::string& folder);
    int WriteRtmInfos(const std::string& folder) const;

    // The file text: entries appended from text, and the text of the entries.
    void readGroupText(std::string_view text);
    std::string groupText() const;

    std::string m_strGroupName;

private:
    InfoList infos_;
    RHYTHM_INFO* current_ = nullptr;  // one of infos_, or none
};

class CRtmGrpInfoProc {
public:
    using GroupList = std::list<std::unique_ptr<CRtmGrpInfo>>;
    using GroupPos = std::optional<GroupList::iterator>;

    CRtmGrpInfoProc() = default;
    CRtmGrpInfoProc(const CRtmGrpInfoProc& src) { *this = src; }
    // Copies every group; the copy named as the other's current group becomes current.
    CRtmGrpInfoProc& operator=(const CRtmGrpInfoProc& src);

    void AddGroupInfo(std::unique_ptr<CRtmGrpInfo> group);
    GroupPos GetFirstRtmGrpInfoPos();
    CRtmGrpInfo* GetNextRtmGrpInfo(GroupPos& pos);
    void DeleteAllGroupInfos();
    std::size_t GetCount() const { return groups_.size(); }

    GroupPos FindRtmGrpName(const std::string& name);
    int FindAndSetCurRtmGrp(const std::string& name);
    // Removes and destroys the named group: 1, or 0 when there is none.
    int DelGroupInfo(const std::string& name);
    CRtmGrpInfo* GetCurRtmGrpInfo() const { return current_; }

    int SetGroupNamesToCombo(quorbel::ChordListBox& box) const;
    // -1 without a selection (the current group stays); else the group named by the selected text becomes
    // current (none when no group has it) and the selection is returned.
    int GetCurGrpFromComboSel(const quorbel::ChordListBox& box);
    int SetCurGrpSelInCombo(quorbel::ChordListBox& box) const;

    // The pattern operations on the current group: -1 (0 for FindAndSetCurRtmPat) without one.
    int SetCurRtmSelInCombo(quorbel::ChordListBox& box) const;
    int SetCurRtmSelInList(quorbel::ChordListBox& box) const;
    int GetCurRtmFromComboSel(const quorbel::ChordListBox& box);
    int GetCurRtmFromListSel(const quorbel::ChordListBox& box);
    int FindAndSetCurRtmPat(const std::string& name);

    // Every group file of folder, in name order (the extension's case does not count); 0 when the folder
    // is missing (it is not created). Writing creates the folder; 0 when a group cannot be written.
    int ReadGroupInfos(const std::string& folder);
    int WriteGroupInfos(const std::string& folder) const;

private:
    GroupList groups_;
    CRtmGrpInfo* current_ = nullptr;  // one of groups_, or none
};

namespace quorbel {
// The group folder: folder itself when absolute, else below the engine's current folder (empty without
// one).
std::string rhythmGroupFolderPath(const std::string& folder);
// The group file's name for a group name: "/" becomes "~", then "." and the extension.
std::string rhythmGroupFileName(const std::string& groupName);
}  // namespace quorbel
