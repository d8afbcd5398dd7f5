/*
 * Exercises rhythm groups, ordered lists of pattern name and file name pairs, and the list that
 * holds several such groups. The first tests parse one group's text and follow its current entry
 * through lookups, box selections, copying and deletion. The folder tests then read and write
 * groups as files named after them, and a further test repeats the current-item checks one level
 * up. The last test reads the rhythm resources of the source tree through the same calls, so it
 * depends on the real files and on the global engine context.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/harmony/chord_list.h"
#include "engine/harmony/rtm_grp_info.h"
#include "engine/harmony/tests/harmony_fixture.h"
#include "engine/model/engine_context.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Walks the group with a position that GetNextRtmInfo moves on; a null entry ends the loop.
// Copying into plain string pairs lets one comparison check content, order and count together.
Entries entriesOf(CRtmGrpInfo& group) {
    Entries out;
    auto pos = group.GetFirstRtmInfoPos();
    while (RHYTHM_INFO* info = group.GetNextRtmInfo(pos)) out.emplace_back(info->m_strRhythmName, info->m_strFileName);
    return out;
}

// Keeps the order of the group list, so callers can check sorting as well as membership.
std::vector<std::string> groupNames(CRtmGrpInfoProc& groups) {
    std::vector<std::string> out;
    auto pos = groups.GetFirstRtmGrpInfoPos();
    while (CRtmGrpInfo* group = groups.GetNextRtmGrpInfo(pos)) out.push_back(group->m_strGroupName);
    return out;
}

TEST(RtmGroupText, ParsesLines) {
    struct Case {
        const char* name;
        std::string text;
        Entries expected;
    };
    const std::vector<Case> cases = {
        {"CR LF lines", "8 Beat=Pop\\8beat.kvc\r\nBallad=ballad.kvc\r\n",
         {{"8 Beat", "Pop\\8beat.kvc"}, {"Ballad", "ballad.kvc"}}},
        {"last line without its end keeps its file name", "A=a.kvc\r\nB=b.kvc", {{"A", "a.kvc"}, {"B", "b.kvc"}}},
        {"empty lines are skipped", "\r\nA=a.kvc\r\n\r\n\r\nB=b.kvc\r\n", {{"A", "a.kvc"}, {"B", "b.kvc"}}},
        {"LF lines", "A=a.kvc\nB=b.kvc\n", {{"A", "a.kvc"}, {"B", "b.kvc"}}},
        {"equals sign last", "A=a.kvc\r\nB=", {{"A", "a.kvc"}, {"B", ""}}},
        {"the first equals sign splits", "A=b=c\r\n", {{"A", "b=c"}}},
        {"a line without an equals sign", "no entry\r\nA=a.kvc\r\n", {{"A", "a.kvc"}}},
        {"nothing", "", {}},
    };
    // A new group for each case keeps entries of one text out of the next. For "A=b=c" the split
    // at the first equals sign gives the name "A" and the file name "b=c"; a line without the sign
    // adds no entry.
    for (const Case& c : cases) {
        CRtmGrpInfo group;
        group.readGroupText(c.text);
        EXPECT_EQ(entriesOf(group), c.expected) << c.name;
    }
}

TEST(RtmGroup, CurrentEntryAndBoxes) {
    CRtmGrpInfo group;
    // "Rock" and "rock" differ by case alone: a lookup that ignored case would stop at the first
    // entry and give r.kvc instead of lower.kvc.
    group.readGroupText("Rock=r.kvc\r\nSwing=s.kvc\r\nrock=lower.kvc\r\n");
    quorbel::MemoryListBox box;
    EXPECT_EQ(group.SetRtmNamesToList(box), 1);
    EXPECT_EQ(box.items(), (std::vector<std::string>{"Rock", "Swing", "rock"}));

    EXPECT_EQ(group.SetCurRtmSelInList(box), -1) << "no current entry";
    EXPECT_EQ(group.FindAndSetCurRtmPat("rock"), 1);
    EXPECT_EQ(group.GetCurRtmInfo()->m_strFileName, "lower.kvc") << "case counts";
    EXPECT_EQ(group.SetCurRtmSelInList(box), 2);
    // A failed lookup also drops the entry that was current before, so the result must be checked
    // before the current entry is used.
    EXPECT_EQ(group.FindAndSetCurRtmPat("Waltz"), 0);
    EXPECT_EQ(group.GetCurRtmInfo(), nullptr);

    // The other direction: the box's selection sets the group's current entry, and the answer is
    // the selected index, here 1 for "Swing".
    box.select(1);
    EXPECT_EQ(group.GetCurRtmFromListSel(box), 1);
    EXPECT_EQ(group.GetCurRtmInfo()->m_strRhythmName, "Swing");
    box.select(-1);
    EXPECT_EQ(group.GetCurRtmFromComboSel(box), -1);
    EXPECT_EQ(group.GetCurRtmInfo(), nullptr) << "no selection clears the current entry";

    group.FindAndSetCurRtmPat("Swing");
    // A copy has entries of its own, and its current entry is the counterpart inside the copy. A
    // pointer shared with the source would dangle once the source deletes that entry.
    CRtmGrpInfo copy = group;
    ASSERT_NE(copy.GetCurRtmInfo(), nullptr);
    EXPECT_NE(copy.GetCurRtmInfo(), group.GetCurRtmInfo());
    EXPECT_EQ(copy.GetCurRtmInfo()->m_strFileName, "s.kvc");
    // Deleting the current entry has to reset it to null; two of the three entries remain.
    group.DeleteAt(group.FindRtmPatName("Swing"));
    EXPECT_EQ(group.GetCurRtmInfo(), nullptr) << "deleting the current entry";
    EXPECT_EQ(group.GetCount(), 2u);
}

class RtmGroupFiles : public harmony_test::HarmonyFolder {
protected:
    std::filesystem::path groupFolder() const { return harmonyFolder() / kDefaultRhythmGroupFolder; }
};

TEST_F(RtmGroupFiles, ReadsAndWritesGroupFolders) {
    // The files are placed out of name order, with a mixed-case extension and a file of another
    // type. The expected list is sorted by name, accepts ".RTG", leaves out notes.txt and turns
    // "Pop~Rock" into "Pop/Rock".
    place("RhythmGroups/Waltz.rtg", "Slow=w\\slow.kvc\r\n");
    place("RhythmGroups/Pop~Rock.RTG", "8 Beat=pr\\8beat.kvc");
    place("RhythmGroups/Pop.rtg", "16 Beat=pop\\16beat.kvc\n");
    place("RhythmGroups/notes.txt", "A=a");
    const std::string folder = std::string(quorbel::kDefaultHarmonyFolder) + "/" + kDefaultRhythmGroupFolder;

    CRtmGrpInfoProc groups;
    ASSERT_EQ(groups.ReadGroupInfos(folder), 1);
    EXPECT_EQ(groupNames(groups), (std::vector<std::string>{"Pop", "Pop/Rock", "Waltz"}));
    ASSERT_EQ(groups.FindAndSetCurRtmGrp("Pop/Rock"), 1);
    EXPECT_EQ(entriesOf(*groups.GetCurRtmGrpInfo()), (Entries{{"8 Beat", "pr\\8beat.kvc"}}));

    // Written back to a new folder: "/" becomes "~", lines end in CR LF.
    const std::string copyFolder = (root_ / "copy").string();
    // The target folder is not made here, so the write has to create it.
    ASSERT_EQ(groups.WriteGroupInfos(copyFolder), 1);
    // Neither this source text nor the next ended in CR LF: one had no line end, the other a bare
    // LF. The comparison thus shows that lines are built anew from the entries, and that the
    // extension comes out in lower case.
    EXPECT_EQ(read(root_ / "copy" / "Pop~Rock.rtg"), "8 Beat=pr\\8beat.kvc\r\n");
    EXPECT_EQ(read(root_ / "copy" / "Pop.rtg"), "16 Beat=pop\\16beat.kvc\r\n");
    CRtmGrpInfoProc again;
    ASSERT_EQ(again.ReadGroupInfos(copyFolder), 1);
    EXPECT_EQ(groupNames(again), groupNames(groups));

    CRtmGrpInfoProc missing;
    // The group added beforehand shows that a failed read still empties the list: the count must
    // be 0 afterwards, not 1.
    missing.AddGroupInfo(std::make_unique<CRtmGrpInfo>());
    EXPECT_EQ(missing.ReadGroupInfos("nowhere"), 0);
    EXPECT_EQ(missing.GetCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(harmonyFolder() / "nowhere")) << "reading creates no folder";
}

TEST_F(RtmGroupFiles, GroupFilesStayInTheirFolder) {
    const std::string folder = (root_ / "groups").string();
    std::filesystem::create_directories(folder);
    struct Case {
        const char* name;
        int written;
    };
    // A slash in the name becomes "~", so "Pop/../../x" ends up as the single file name
    // "Pop~..~..~x.rtg". A backslash or an empty name is refused with 0. ".." is accepted because
    // with the extension it is the plain file name "...rtg".
    for (const Case& c : {Case{"Pop/../../x", 1}, Case{"a\\b", 0}, Case{"", 0}, Case{"..", 1}}) {
        CRtmGrpInfo group;
        group.m_strGroupName = c.name;
        group.readGroupText("A=a\r\n");
        EXPECT_EQ(group.WriteRtmInfos(folder), c.written) << c.name;
    }
    // Every file written lies in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(root_))
        EXPECT_TRUE(entry.path().filename() == "groups") << entry.path();
    EXPECT_TRUE(std::filesystem::exists(root_ / "groups" / "Pop~..~..~x.rtg"));

    // A group without a name has no file to read, and a file of zero bytes also answers 0,
    // although it exists.
    CRtmGrpInfo unnamed;
    EXPECT_EQ(unnamed.ReadRtmInfos(folder), 0);
    CRtmGrpInfo empty;
    empty.m_strGroupName = "Empty";
    place("RhythmGroups/Empty.rtg", "");
    EXPECT_EQ(empty.ReadRtmInfos(std::string(quorbel::kDefaultHarmonyFolder) + "/" + kDefaultRhythmGroupFolder), 0);
}

TEST(RtmGroupList, CurrentGroupAndBoxes) {
    CRtmGrpInfoProc groups;
    for (const char* name : {"Pop", "Waltz", "Pop/Rock"}) {
        auto group = std::make_unique<CRtmGrpInfo>();
        group->m_strGroupName = name;
        // The pattern name carries its group's name, so a successful lookup also tells which group
        // was searched.
        group->readGroupText(std::string(name) + " 1=one.kvc\r\n");
        groups.AddGroupInfo(std::move(group));
    }
    quorbel::MemoryListBox combo;
    quorbel::MemoryListBox list;
    // Pattern calls on the list go to the current group; while there is none they answer 0 for a
    // lookup and -1 for a selection.
    EXPECT_EQ(groups.FindAndSetCurRtmPat("Pop 1"), 0) << "no current group";
    EXPECT_EQ(groups.SetCurRtmSelInList(list), -1);
    EXPECT_EQ(groups.GetCurRtmFromListSel(list), -1);
    EXPECT_EQ(groups.SetGroupNamesToCombo(combo), 1);
    // Groups added by hand keep the order of adding, unlike those read from a folder, which come
    // sorted.
    EXPECT_EQ(combo.items(), (std::vector<std::string>{"Pop", "Waltz", "Pop/Rock"}));

    combo.select(2);
    EXPECT_EQ(groups.GetCurGrpFromComboSel(combo), 2);
    EXPECT_EQ(groups.GetCurRtmGrpInfo()->m_strGroupName, "Pop/Rock");
    // Differs from the entry level, where an empty selection clears the current entry: here the
    // answer is -1 too, but the current group stays, and the combo can be set back from it to
    // index 2.
    combo.select(-1);
    EXPECT_EQ(groups.GetCurGrpFromComboSel(combo), -1);
    EXPECT_EQ(groups.GetCurRtmGrpInfo()->m_strGroupName, "Pop/Rock") << "no selection keeps the group";
    EXPECT_EQ(groups.SetCurGrpSelInCombo(combo), 2);

    EXPECT_EQ(groups.FindAndSetCurRtmPat("Pop/Rock 1"), 1);
    // The box must be filled from the current group first, as the selection is an index into its
    // items.
    groups.GetCurRtmGrpInfo()->SetRtmNamesToList(list);
    EXPECT_EQ(groups.SetCurRtmSelInList(list), 0);

    // The copy must be deep on both levels: the current group is the copy's own, and the current
    // entry inside it is carried over.
    CRtmGrpInfoProc copy = groups;
    ASSERT_NE(copy.GetCurRtmGrpInfo(), nullptr);
    EXPECT_NE(copy.GetCurRtmGrpInfo(), groups.GetCurRtmGrpInfo());
    EXPECT_EQ(copy.GetCurRtmGrpInfo()->GetCurRtmInfo()->m_strFileName, "one.kvc");

    // Deleting the current group leaves no current group; a second delete finds nothing and
    // answers 0.
    EXPECT_EQ(groups.DelGroupInfo("Pop/Rock"), 1);
    EXPECT_EQ(groups.GetCurRtmGrpInfo(), nullptr);
    EXPECT_EQ(groups.DelGroupInfo("Pop/Rock"), 0);
    EXPECT_EQ(groupNames(groups), (std::vector<std::string>{"Pop", "Waltz"}));
}

}  // namespace

namespace {

// The shipped groups and patterns, read from the source tree as the picker reads them from the data folder.
TEST(ShippedRhythms, EveryGroupEntryNamesAPatternThatReads) {
    // The engine context is shared by the whole process. Resetting it here and at the end keeps
    // the changed current directory from reaching other tests.
    quorbel::resetEngineContext();
    const std::filesystem::path resources = std::filesystem::path(PARTIVONA_SOURCE_DIR) / "resources";
    CRtmGrpInfoProc groups;
    ASSERT_EQ(groups.ReadGroupInfos((resources / "rhythmgroups").string()), 1);
    std::vector<std::string> names;
    auto pos = groups.GetFirstRtmGrpInfoPos();
    int patterns = 0;
    // The pattern folder is string 137's folder below the current folder: point it at resources/rhythm.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "partivona-shipped-rhythms";
    std::filesystem::create_directories(root);
    std::error_code ec;
    // A link left by an aborted run has to go first, since creating a link fails when the path
    // exists. With the error code these calls do not throw; a missing link shows up as failed
    // pattern reads below.
    std::filesystem::remove(root / kDefaultRhythmFolder, ec);
    std::filesystem::create_directory_symlink(resources / "rhythm", root / kDefaultRhythmFolder, ec);
    // Must be set before the loop, because ReadRtmData looks for its files below this directory.
    quorbel::engineContext().globals.szCurDirectory = root.string();
    while (CRtmGrpInfo* group = groups.GetNextRtmGrpInfo(pos)) {
        names.push_back(group->m_strGroupName);
        auto entry = group->GetFirstRtmInfoPos();
        while (RHYTHM_INFO* info = group->GetNextRtmInfo(entry)) {
            CRtmData data;
            EXPECT_EQ(data.ReadRtmData(group->m_strGroupName, *info), 1) << info->m_strFileName;
            EXPECT_EQ(data.staffInfos().size(), 3u) << info->m_strFileName;
            EXPECT_EQ(data.measureCount(), 1) << info->m_strFileName;
            ++patterns;
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Pop", "Pop/Rock", "Waltz"}));
    // The fixed total keeps the test from passing on empty groups, for which the checks inside the
    // loop would not run.
    EXPECT_EQ(patterns, 4);
    // Removes the link itself and not the resources it points to, as remove_all does not follow
    // symbolic links.
    std::filesystem::remove_all(root, ec);
    quorbel::resetEngineContext();
}

}  // namespace
