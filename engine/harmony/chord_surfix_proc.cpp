// The suffix table: list, searches, list boxes and the definition file.
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/harmony/chord_list.h"
#include "engine/harmony/chord_surfix.h"
#include "engine/harmony/harmony_files.h"
#include "engine/model/text_helpers.h"
#include "platform/core/atomic_file.h"
#include "platform/core/paths.h"

namespace {

constexpr char kFixedFlag = 'C';
constexpr char kUserFlag = 'R';
constexpr const char* kLineEnd = "\r\n";

// Blanks go from inside the text as well as from its ends, so "m 7" matches "m7". Only the space
// character counts; tabs stay.
std::string withoutBlanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

}  // namespace

// Makes deep copies, so the two tables share no suffix and either can be changed or emptied
// without touching the other.
CChordSurfixProc& CChordSurfixProc::operator=(const CChordSurfixProc& src) {
    if (this == &src) return *this;
    DeleteAllSurfixes();
    for (const auto& surfix : src.surfixes_) {
        auto copy = std::make_unique<CChordSurfix>(*surfix);
        // The source's current pointer belongs to the source table, so the copy is found by full
        // name. If several suffixes carry that name, the first one becomes current.
        if (src.current_ && !current_ && copy->GetRealName() == src.current_->GetRealName()) current_ = copy.get();
        surfixes_.push_back(std::move(copy));
    }
    return *this;
}

void CChordSurfixProc::AddSurfix(std::unique_ptr<CChordSurfix> surfix) {
    if (surfix) surfixes_.push_back(std::move(surfix));
}

CChordSurfixProc::SurfixPos CChordSurfixProc::GetFirstSurfixPos() {
    if (surfixes_.empty()) return std::nullopt;
    return surfixes_.begin();
}

// pos moves on before the suffix is returned. Because list iterators survive the removal of other
// elements, a caller that kept the old position may delete that suffix and carry on from pos.
CChordSurfix* CChordSurfixProc::GetNextSurfix(SurfixPos& pos) {
    if (!pos) return nullptr;
    CChordSurfix* surfix = (*pos)->get();
    auto next = std::next(*pos);
    pos = next == surfixes_.end() ? SurfixPos{} : SurfixPos{next};
    return surfix;
}

void CChordSurfixProc::DeleteAt(SurfixPos pos) {
    if (!pos) return;
    // current_ does not own its suffix; left set, it would point to a destroyed object after the
    // erase.
    if (current_ == (*pos)->get()) current_ = nullptr;
    surfixes_.erase(*pos);
}

void CChordSurfixProc::DeleteAllSurfixes() {
    current_ = nullptr;
    surfixes_.clear();
}

CChordSurfixProc::SurfixPos CChordSurfixProc::FindSurfixShortName(const std::string& name) {
    const std::string wanted = withoutBlanks(name);
    for (auto it = surfixes_.begin(); it != surfixes_.end(); ++it)
        if (withoutBlanks((*it)->GetShortName()) == wanted) return it;
    return std::nullopt;
}

CChordSurfixProc::SurfixPos CChordSurfixProc::FindSurfixRealName(const std::string& name) {
    if (surfixes_.empty()) {
        // The load happens inside the search, so looking up a name can fill the table. If the load
        // fails the table stays empty, and the next search by full name tries the file again.
        ReadSurfixInfos(quorbel::harmonyName(quorbel::kHarmonyFolderStringId, quorbel::kDefaultHarmonyFolder),
                        quorbel::harmonyName(quorbel::kSuffixFileStringId, quorbel::kDefaultSuffixFile));
    }
    const std::string wanted = withoutBlanks(name);
    for (auto it = surfixes_.begin(); it != surfixes_.end(); ++it)
        if (withoutBlanks((*it)->GetRealName()) == wanted) return it;
    return std::nullopt;
}

// A name that is not found clears the current suffix; the previous one is not kept.
CChordSurfix* CChordSurfixProc::FindShortAndSetCurSurfix(const std::string& name) {
    current_ = GetAt(FindSurfixShortName(name));
    return current_;
}

CChordSurfix* CChordSurfixProc::FindRealAndSetCurSurfix(const std::string& name) {
    current_ = GetAt(FindSurfixRealName(name));
    return current_;
}

int CChordSurfixProc::SetSurfixNamesToList(quorbel::ChordListBox& box) const {
    box.reset();
    for (const auto& surfix : surfixes_) box.add(surfix->GetShortName());
    return 1;
}

// Returns the selected row, or -1 without a selection. The row's text is compared exactly, blanks
// included, and the first equal short name becomes current. If none is equal, the row is still
// returned but no suffix is current, so check GetCurSurfix as well.
int CChordSurfixProc::GetCurSurfixFromListSel(const quorbel::ChordListBox& box) {
    current_ = nullptr;
    const int selection = box.selection();
    if (selection < 0) return -1;
    const std::string text = box.itemText(selection);
    for (const auto& surfix : surfixes_) {
        if (surfix->GetShortName() == text) {
            current_ = surfix.get();
            break;
        }
    }
    return selection;
}

// Works in both directions. With a current suffix, its row is selected if the box has one, and the
// current suffix stays as it is either way. Without one, the first row is selected and the suffix
// bearing its text becomes current. An empty box then gives -1.
int CChordSurfixProc::SetCurSurfixSelInList(quorbel::ChordListBox& box) {
    if (current_) {
        std::vector<std::string> items;
        for (int i = 0; i < box.count(); ++i) items.push_back(box.itemText(i));
        const int index = FindStringWithCase(items, -1, current_->GetShortName());
        if (index >= 0) box.select(index);
        return index;
    }
    if (box.count() <= 0) return -1;
    box.select(0);
    const std::string first = box.itemText(0);
    for (const auto& surfix : surfixes_) {
        if (surfix->GetShortName() == first) {
            current_ = surfix.get();
            break;
        }
    }
    return 0;
}

// "m~7=R343" with its line end gives the full name "m~7", a suffix not marked fixed, and the steps
// 3, 4, 3. Suffixes are added without a check for duplicates, and the searches return the first
// match.
void CChordSurfixProc::readDefinitionText(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t equals = text.find('=', pos);
        if (equals == std::string_view::npos) break;
        auto owned = std::make_unique<CChordSurfix>();
        CChordSurfix& surfix = *owned;
        surfix.SetRealName(std::string(text.substr(pos, equals - pos)));
        // The suffix joins the table before its flag and steps are read, so a text that ends early
        // still leaves the name. The reference surfix stays valid because the move hands over the
        // pointer, not the object.
        surfixes_.push_back(std::move(owned));
        std::size_t at = equals + 1;
        if (at >= text.size()) break;
        // The flag is optional, so a leading 'C' or 'R' is always taken as the flag and never as a
        // step.
        if (text[at] == kFixedFlag) {
            surfix.m_bFixed = 1;
            ++at;
        } else if (text[at] == kUserFlag) {
            ++at;
        }
        if (at >= text.size()) break;
        const std::size_t lineEnd = text.find('\r', at);
        if (lineEnd == std::string_view::npos) break;  // a last line without its end keeps no steps
        surfix.InfoFromString(text.substr(at, lineEnd - at));
        pos = lineEnd + 1;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }
}

std::string CChordSurfixProc::definitionText(bool allFixed) const {
    std::string text;
    for (const auto& surfix : surfixes_) {
        text += surfix->GetRealName();
        text += '=';
        // A flag is written on every line; without it, steps starting with 'C' or 'R' would lose
        // their first character when read back.
        text += (allFixed || surfix->m_bFixed) ? kFixedFlag : kUserFlag;
        text += surfix->StringFromInfo();
        text += kLineEnd;
    }
    return text;
}

int CChordSurfixProc::ReadSurfixInfos(const std::string& folder, const std::string& fileName) {
    // The table is emptied before the file is looked for, so a failed read leaves no suffixes and
    // no current one. Pointers and positions taken earlier are invalid after this call, whatever
    // it returns.
    DeleteAllSurfixes();
    const std::string dir = quorbel::harmonyFolderPath(folder);
    if (dir.empty()) return 0;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        // Only the folder is made ready here; with no file in it yet, the result is still 0.
        std::filesystem::create_directories(dir, ec);
        return 0;
    }
    const auto text = quorbel::readHarmonyFile(platform::joinPath(dir, fileName));
    if (!text) return 0;
    readDefinitionText(*text);
    return 1;
}

int CChordSurfixProc::writeFile(const std::string& folder, const std::string& fileName, bool allFixed) const {
    const std::string dir = quorbel::harmonyFolderPath(folder);
    if (dir.empty()) return 0;
    // The result is not checked here; if the folder cannot be made, the write below reports the
    // failure.
    platform::ensureDir(dir);
    const std::string text = definitionText(allFixed);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return platform::writeFileAtomically(platform::joinPath(dir, fileName), std::span(bytes, text.size())) ? 1 : 0;
}

int CChordSurfixProc::WriteSurfixInfos(const std::string& folder, const std::string& fileName) const {
    return writeFile(folder, fileName, false);
}

int CChordSurfixProc::WriteConstSurfixInfos(const std::string& folder, const std::string& fileName) const {
    return writeFile(folder, fileName, true);
}
