// Pattern group files are edited by hand: any text must read safely, and the entries read must be written
// and read back unchanged. The input is the file's content, read through a group folder as the program
// reads it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/harmony/chord_list.h"
#include "engine/harmony/harmony_files.h"
#include "engine/harmony/rtm_grp_info.h"
#include "engine/model/engine_context.h"
#include "platform/testing/scratch_dir.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const std::string& folder() {
    static const std::string path = [] {
        return platform::testing::scratchRoot("partivona_fuzz_rhythm_group").string();
    }();
    return path;
}

std::vector<std::pair<std::string, std::string>> entries(CRtmGrpInfo& group) {
    std::vector<std::pair<std::string, std::string>> out;
    auto pos = group.GetFirstRtmInfoPos();
    while (RHYTHM_INFO* info = group.GetNextRtmInfo(pos)) out.emplace_back(info->m_strRhythmName, info->m_strFileName);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string groupFile = (std::filesystem::path(folder()) / quorbel::rhythmGroupFileName("Pop/Rock")).string();
    if (std::FILE* f = std::fopen(groupFile.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CRtmGrpInfoProc groups;
    check(groups.ReadGroupInfos(folder()) == 1);
    check(groups.FindAndSetCurRtmGrp("Pop/Rock") == 1);
    CRtmGrpInfo& group = *groups.GetCurRtmGrpInfo();
    const bool readable = size > 0 && size <= quorbel::kMaxHarmonyFileBytes;
    check(readable || group.GetCount() == 0);

    // Names holding a line end cannot be read back as one entry; every other entry survives its text.
    bool plain = true;
    for (const auto& [name, file] : entries(group))
        plain = plain && name.find_first_of("\r\n=") == std::string::npos && file.find_first_of("\r\n") == std::string::npos;
    check(plain);
    CRtmGrpInfo back;
    back.readGroupText(group.groupText());
    check(entries(back) == entries(group));

    quorbel::MemoryListBox box;
    groups.SetGroupNamesToCombo(box);
    group.SetRtmNamesToList(box);
    box.select(box.count() - 1);
    group.GetCurRtmFromListSel(box);
    group.SetCurRtmSelInList(box);
    quorbel::resetEngineContext();
    return 0;
}
