/*
 * Keeps the accompaniment patterns in named groups and stores each group as a text file of
 * "name=file" lines in one folder. The outer class owns the groups and each group owns its
 * entries. Both hold a current pointer into their own list, null when nothing is chosen, which has
 * to be cleared or moved whenever its target goes away. List boxes are tied to the data by text,
 * not by row number. Pattern calls on the outer class go to the current group, so a group must be
 * chosen before a pattern can be.
 */
#include "engine/harmony/rtm_grp_info.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/harmony/chord_list.h"
#include "engine/harmony/harmony_files.h"
#include "platform/core/atomic_file.h"
#include "platform/core/paths.h"

namespace {

// A slash would split the file name into folders, so the group "Pop/Rock" is stored under
// "Pop~Rock" and gets its slash back in ReadGroupInfos.
constexpr char kGroupSlash = '/';
constexpr char kGroupSlashInFile = '~';

// The first item spelled exactly as text, or -1.
int findStringWithCase(const quorbel::ChordListBox& box, const std::string& text) {
    // The comparison respects case, and among equal texts the lowest row wins.
    for (int i = 0; i < box.count(); ++i)
        if (box.itemText(i) == text) return i;
    return -1;
}

// Changes only A to Z, so the result does not depend on the locale and the bytes of UTF-8 letters
// stay as they are.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A group name whose file would not lie in its folder: empty, or holding a separator of the stored
// names or a NUL ("/" is written as "~").
bool leavesFolder(const std::string& name) {
    const std::string file = quorbel::rhythmGroupFileName(name);
    // "/" needs no test because the file name no longer contains it. The complete file name is
    // tested too: with an empty extension the group "." would become "..".
    return name.empty() || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos ||
           file == "." || file == "..";
}

}  // namespace

namespace quorbel {

std::string rhythmGroupFolderPath(const std::string& folder) {
    // An absolute folder is used as it stands and any other is resolved by harmonyFolderPath.
    // Callers must check for an empty result.
    if (!folder.empty() && folder.front() == '/') return folder;
    return harmonyFolderPath(folder);
}

std::string rhythmGroupFileName(const std::string& groupName) {
    std::string file = groupName;
    std::replace(file.begin(), file.end(), kGroupSlash, kGroupSlashInFile);
    // The dot is added here, so the extension string is expected without one; ReadGroupInfos
    // builds its suffix the same way.
    return file + "." + harmonyName(kRhythmGroupExtStringId, kDefaultRhythmGroupExt);
}

}  // namespace quorbel

// --- CRtmGrpInfo -------------------------------------------------------------------------------------

CRtmGrpInfo& CRtmGrpInfo::operator=(const CRtmGrpInfo& src) {
    // Without this test, assigning a group to itself would delete the entries before they are
    // copied.
    if (this == &src) return *this;
    DeleteAllRtmInfos();
    m_strGroupName = src.m_strGroupName;
    for (const auto& info : src.infos_) {
        infos_.push_back(std::make_unique<RHYTHM_INFO>(*info));
        // The current pointer must refer to this group's own copy, never to the source's entry, so
        // it is found again by name; the first entry of that name is taken.
        if (src.current_ && !current_ && info->m_strRhythmName == src.current_->m_strRhythmName)
            current_ = infos_.back().get();
    }
    return *this;
}

void CRtmGrpInfo::AddRtmInfo(std::unique_ptr<RHYTHM_INFO> info) {
    // Takes ownership. Null is dropped here because the loops over the entries dereference them
    // without a test.
    if (info) infos_.push_back(std::move(info));
}

CRtmGrpInfo::InfoPos CRtmGrpInfo::GetFirstRtmInfoPos() {
    if (infos_.empty()) return std::nullopt;
    return infos_.begin();
}

// Returns the entry at pos and moves pos on. After the last entry pos becomes empty instead of
// holding the end iterator, so a caller loops while pos has a value.
RHYTHM_INFO* CRtmGrpInfo::GetNextRtmInfo(InfoPos& pos) {
    if (!pos) return nullptr;
    RHYTHM_INFO* info = (*pos)->get();
    auto next = std::next(*pos);
    pos = next == infos_.end() ? InfoPos{} : InfoPos{next};
    return info;
}

void CRtmGrpInfo::DeleteAt(InfoPos pos) {
    if (!pos) return;
    // Has to happen before the erase, which frees the entry and makes the position invalid. The
    // caller's copy of pos must not be used afterwards.
    if ((*pos)->get() == current_) current_ = nullptr;
    infos_.erase(*pos);
}

void CRtmGrpInfo::DeleteAllRtmInfos() {
    infos_.clear();
    current_ = nullptr;
}

CRtmGrpInfo::InfoPos CRtmGrpInfo::FindRtmPatName(const std::string& name) {
    for (auto it = infos_.begin(); it != infos_.end(); ++it)
        if ((*it)->m_strRhythmName == name) return it;
    return std::nullopt;
}

int CRtmGrpInfo::FindAndSetCurRtmPat(const std::string& name) {
    const InfoPos pos = FindRtmPatName(name);
    // An unknown name clears the current pattern; the earlier choice is not kept.
    current_ = pos ? (*pos)->get() : nullptr;
    return pos ? 1 : 0;
}

int CRtmGrpInfo::SetRtmNamesToCombo(quorbel::ChordListBox& box) const {
    // Emptied first, so the names are added to a cleared box in the order of the entries.
    box.reset();
    for (const auto& info : infos_) box.add(info->m_strRhythmName);
    return 1;
}

int CRtmGrpInfo::SetRtmNamesToList(quorbel::ChordListBox& box) const { return SetRtmNamesToCombo(box); }

int CRtmGrpInfo::GetCurRtmFromComboSel(const quorbel::ChordListBox& box) {
    // Cleared before the selection is looked at, so a box without a selection leaves no current
    // pattern. The row is returned even when its text matches no entry.
    current_ = nullptr;
    const int selection = box.selection();
    if (selection < 0) return -1;
    FindAndSetCurRtmPat(box.itemText(selection));
    return selection;
}

int CRtmGrpInfo::GetCurRtmFromListSel(const quorbel::ChordListBox& box) { return GetCurRtmFromComboSel(box); }

int CRtmGrpInfo::SetCurRtmSelInCombo(quorbel::ChordListBox& box) const {
    if (!current_) return -1;
    const int index = findStringWithCase(box, current_->m_strRhythmName);
    // A name the box does not hold leaves the box's selection untouched.
    return index < 0 ? -1 : box.select(index);
}

int CRtmGrpInfo::SetCurRtmSelInList(quorbel::ChordListBox& box) const { return SetCurRtmSelInCombo(box); }

// Appends to the entries, so ReadRtmInfos empties them first. Empty lines and lines without "="
// are passed over, and spaces are kept as part of the name or file.
void CRtmGrpInfo::readGroupText(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        // One line end: CR LF, or a lone CR or LF.
        pos = end;
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
        if (line.empty()) continue;
        // The first "=" splits the line, so "A=b=c" gives the name "A" and the file "b=c".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        auto info = std::make_unique<RHYTHM_INFO>();
        info->m_strRhythmName = std::string(line.substr(0, equals));
        info->m_strFileName = std::string(line.substr(equals + 1));
        infos_.push_back(std::move(info));
    }
}

std::string CRtmGrpInfo::groupText() const {
    std::string text;
    for (const auto& info : infos_) text += info->m_strRhythmName + "=" + info->m_strFileName + "\r\n";
    return text;
}

int CRtmGrpInfo::ReadRtmInfos(const std::string& folder) {
    // Only the entries are dropped; the group name stays, because the file name is derived from
    // it.
    DeleteAllRtmInfos();
    // Mend: a group name cannot name a file outside its folder.
    if (leavesFolder(m_strGroupName)) return 0;
    const std::string dir = quorbel::rhythmGroupFolderPath(folder);
    if (dir.empty()) return 0;
    const auto path = platform::findNoCase(dir, quorbel::rhythmGroupFileName(m_strGroupName));
    if (!path) return 0;
    const auto text = quorbel::readHarmonyFile(*path);
    // A group without entries is written as an empty file, which comes back here as 0 with the
    // entries still empty.
    if (!text || text->empty()) return 0;
    readGroupText(*text);
    return 1;
}

// Does not create the folder; WriteGroupInfos sees to that before it calls this.
int CRtmGrpInfo::WriteRtmInfos(const std::string& folder) const {
    if (leavesFolder(m_strGroupName)) return 0;
    const std::string dir = quorbel::rhythmGroupFolderPath(folder);
    if (dir.empty()) return 0;
    const std::string text = groupText();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return platform::writeFileAtomically(platform::joinPath(dir, quorbel::rhythmGroupFileName(m_strGroupName)),
                                         std::span(bytes, text.size()))
               ? 1
               : 0;
}

// --- CRtmGrpInfoProc ---------------------------------------------------------------------------------

CRtmGrpInfoProc& CRtmGrpInfoProc::operator=(const CRtmGrpInfoProc& src) {
    if (this == &src) return *this;
    DeleteAllGroupInfos();
    for (const auto& group : src.groups_) {
        groups_.push_back(std::make_unique<CRtmGrpInfo>(*group));
        // As with patterns, the current group is matched by name, so the pointer refers to the
        // copy owned here.
        if (src.current_ && !current_ && group->m_strGroupName == src.current_->m_strGroupName)
            current_ = groups_.back().get();
    }
    return *this;
}

void CRtmGrpInfoProc::AddGroupInfo(std::unique_ptr<CRtmGrpInfo> group) {
    if (group) groups_.push_back(std::move(group));
}

CRtmGrpInfoProc::GroupPos CRtmGrpInfoProc::GetFirstRtmGrpInfoPos() {
    if (groups_.empty()) return std::nullopt;
    return groups_.begin();
}

CRtmGrpInfo* CRtmGrpInfoProc::GetNextRtmGrpInfo(GroupPos& pos) {
    if (!pos) return nullptr;
    CRtmGrpInfo* group = (*pos)->get();
    auto next = std::next(*pos);
    // The position turns empty after the last group, as in GetNextRtmInfo.
    pos = next == groups_.end() ? GroupPos{} : GroupPos{next};
    return group;
}

void CRtmGrpInfoProc::DeleteAllGroupInfos() {
    groups_.clear();
    // The pointer would dangle once the groups are freed, so both are always reset together.
    current_ = nullptr;
}

CRtmGrpInfoProc::GroupPos CRtmGrpInfoProc::FindRtmGrpName(const std::string& name) {
    for (auto it = groups_.begin(); it != groups_.end(); ++it)
        if ((*it)->m_strGroupName == name) return it;
    return std::nullopt;
}

int CRtmGrpInfoProc::FindAndSetCurRtmGrp(const std::string& name) {
    const GroupPos pos = FindRtmGrpName(name);
    current_ = pos ? (*pos)->get() : nullptr;
    return pos ? 1 : 0;
}

// Removes the first group of that name from the list; its file in the folder is not touched here.
int CRtmGrpInfoProc::DelGroupInfo(const std::string& name) {
    const GroupPos pos = FindRtmGrpName(name);
    if (!pos) return 0;
    // Compared while the group still exists; after the erase the position could no longer be read.
    if ((*pos)->get() == current_) current_ = nullptr;
    groups_.erase(*pos);
    return 1;
}

int CRtmGrpInfoProc::SetGroupNamesToCombo(quorbel::ChordListBox& box) const {
    box.reset();
    for (const auto& group : groups_) box.add(group->m_strGroupName);
    return 1;
}

int CRtmGrpInfoProc::GetCurGrpFromComboSel(const quorbel::ChordListBox& box) {
    const int selection = box.selection();
    // Unlike the pattern version, no selection leaves the current group as it was.
    if (selection < 0) return -1;
    FindAndSetCurRtmGrp(box.itemText(selection));
    return selection;
}

int CRtmGrpInfoProc::SetCurGrpSelInCombo(quorbel::ChordListBox& box) const {
    if (!current_) return -1;
    const int index = findStringWithCase(box, current_->m_strGroupName);
    return index < 0 ? -1 : box.select(index);
}

int CRtmGrpInfoProc::SetCurRtmSelInCombo(quorbel::ChordListBox& box) const {
    // Without a current group the result is -1, the same as for a group without a current pattern.
    return current_ ? current_->SetCurRtmSelInCombo(box) : -1;
}
int CRtmGrpInfoProc::SetCurRtmSelInList(quorbel::ChordListBox& box) const {
    return current_ ? current_->SetCurRtmSelInList(box) : -1;
}
int CRtmGrpInfoProc::GetCurRtmFromComboSel(const quorbel::ChordListBox& box) {
    return current_ ? current_->GetCurRtmFromComboSel(box) : -1;
}
int CRtmGrpInfoProc::GetCurRtmFromListSel(const quorbel::ChordListBox& box) {
    return current_ ? current_->GetCurRtmFromListSel(box) : -1;
}
int CRtmGrpInfoProc::FindAndSetCurRtmPat(const std::string& name) {
    return current_ ? current_->FindAndSetCurRtmPat(name) : 0;
}

int CRtmGrpInfoProc::ReadGroupInfos(const std::string& folder) {
    // The old groups are gone even if the folder turns out not to exist. No group is current after
    // reading until one is chosen.
    DeleteAllGroupInfos();
    const std::string dir = quorbel::rhythmGroupFolderPath(folder);
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return 0;
    const std::string extension =
        "." + lowerAscii(quorbel::harmonyName(kRhythmGroupExtStringId, kDefaultRhythmGroupExt));
    std::vector<std::string> titles;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        // Each entry has its own error code, so one that cannot be examined is passed over and the
        // scan goes on.
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        const std::string name = entry.path().filename().string();
        // At least one character must precede the extension, so a file named only by its extension
        // is no group. The extension matches in either case.
        if (name.size() <= extension.size() ||
            lowerAscii(name.substr(name.size() - extension.size())) != extension)
            continue;
        titles.push_back(name.substr(0, name.size() - extension.size()));
    }
    // The file system's order is not stable across systems: groups come in name order.
    std::stable_sort(titles.begin(), titles.end());
    for (const std::string& title : titles) {
        auto group = std::make_unique<CRtmGrpInfo>();
        group->m_strGroupName = title;
        // The result is ignored on purpose of the list: a file that is empty or cannot be read
        // still appears as a group without patterns.
        group->ReadRtmInfos(folder);
        std::replace(group->m_strGroupName.begin(), group->m_strGroupName.end(), kGroupSlashInFile, kGroupSlash);
        groups_.push_back(std::move(group));
    }
    return 1;
}

int CRtmGrpInfoProc::WriteGroupInfos(const std::string& folder) const {
    const std::string dir = quorbel::rhythmGroupFolderPath(folder);
    if (dir.empty() || !platform::ensureDir(dir)) return 0;
    int result = 1;
    for (const auto& group : groups_)
        if (!group->WriteRtmInfos(folder)) result = 0;
    return result;
}
