/*
 * Drives the drum table editor against tables read from a fresh data folder and checks what
 * reaches its key list, the program's tables, the file and the engine. The dialog works on its own
 * set of tables; accept() writes the file and brings the set into the shared DrumTables, while
 * reject() or a failed write leaves that one as it was. Names, message answers and file choices
 * are queued before the call that asks for them. Where a test reads the file back it uses a second
 * DrumTables, and then hands the engine the fixture's array again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>

#include "app/editing/dialogs/drum_setup_dlg.h"
#include "app/editing/tests/dialog_look.h"
#include "app/shell/file_chooser.h"
#include "app/shell/help_opener.h"
#include "app/shell/tests/shell_test_folders.h"
#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/engine_context.h"
#include "platform/core/ini_profile.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

using testing_dialogs::DialogTest;

// The program's tables read from a fresh data folder (the default table "GM_Standard").
class DrumSetup : public DialogTest {
public:
    // The engine context is shared between tests, so it is reset before the tables are loaded as
    // well as in TearDown, and no test sees the tables of the one before. A result of 1 means the
    // tables were read.
    void SetUp() override {
        DialogTest::SetUp();
        quorbel::resetEngineContext();
        ASSERT_EQ(drums.LoadDrumTables("", temp.folders), 1);
    }
    void TearDown() override {
        drums.FreeDrumTables();
        quorbel::resetEngineContext();
        DialogTest::TearDown();
    }
    std::vector<std::uint32_t> shownIds() const {
        std::vector<std::uint32_t> ids;
        for (const auto& m : presenter.shown) ids.push_back(m.stringId);
        return ids;
    }
    // The names the name dialog answers, in turn; nullopt cancels.
    void answer(CDlgDrumSetup& dialog, std::vector<std::optional<QString>> names) {
        // The queue is shared because std::function may copy the lambda and the dialog calls it
        // after this method has returned. An empty queue cancels, so a dialog that keeps asking
        // after a refused name comes to an end.
        auto queue = std::make_shared<std::deque<std::optional<QString>>>(names.begin(), names.end());
        dialog.askName = [queue](const QString&, const QString&) -> std::optional<QString> {
            if (queue->empty()) return std::nullopt;
            auto next = queue->front();
            queue->pop_front();
            return next;
        };
    }
    std::string tableName(int i) { return drums.tables()[static_cast<std::size_t>(i)]->tableName; }

    testing::TempFolders temp;
    DrumTables drums;
    DrumSettings settings;
};

TEST_F(DrumSetup, KeyListShowsEveryKey) {
    CDlgDrumSetup dialog(nullptr, 1, drums, settings, nullptr);
    // The row number is the MIDI key number, so row 36 is key 36: 36 / 12 - 1 = 2 with no
    // remainder gives C2. Key 127 is 10 * 12 + 7, seven semitones above C9, hence G9.
    ASSERT_EQ(dialog.keys()->topLevelItemCount(), 128);
    const QTreeWidgetItem* first = dialog.keys()->topLevelItem(0);
    EXPECT_EQ(first->text(1), "C-1");
    EXPECT_EQ(first->text(2), "0");
    const QTreeWidgetItem* kick = dialog.keys()->topLevelItem(36);
    EXPECT_EQ(kick->text(0), "Bass Drum");
    EXPECT_EQ(kick->text(1), "C2");
    EXPECT_EQ(kick->checkState(0), Qt::Checked);
    EXPECT_EQ(kick->data(0, Qt::UserRole).toUInt(), drums.tables()[0]->keyEntries[36]);
    EXPECT_EQ(midiKeyName(127), "G9");
}

TEST_F(DrumSetup, NamesAreUniqueAndFitTheFile) {
    CDlgDrumSetup dialog(nullptr, 1, drums, settings, nullptr);
    // Taken (case-blind), the info section, a bracket, then a good one.
    answer(dialog, {QString("gm_standard"), QString("DrumInfo"), QString("a]b"), QString(""), QString("Rock")});
    // One call asks until a name passes: four answers are refused with a box each and the fifth is
    // taken. The empty name has its own message, from the input dialog's strings.
    dialog.newTable();
    EXPECT_EQ(shownIds(), (std::vector<std::uint32_t>{CDlgDrumSetup::IDS_NAME_TAKEN, CDlgDrumSetup::IDS_NAME_TAKEN,
                                                      CDlgDrumSetup::IDS_NAME_TAKEN, CDlgInput::IDS_EMPTY}));
    ASSERT_EQ(dialog.tableCount(), 2);
    EXPECT_STREQ(dialog.table(1).tableName, "Rock");
    EXPECT_EQ(dialog.currentTable(), 1);
    EXPECT_STREQ(dialog.table(1).keyNames[36], "Bass Drum") << "key names of the first table";
    EXPECT_EQ(dialog.table(1).keyEntries[36], 0);

    CDlgInput input("Name", "", nullptr);
    input.edit()->setText(QString(40, QChar(0x3042)));  // 40 characters, 80 code-page bytes
    input.accept();
    EXPECT_NE(input.result(), QDialog::Accepted);
    input.edit()->setText("Jazz");
    input.accept();
    EXPECT_EQ(input.result(), QDialog::Accepted);
}

TEST_F(DrumSetup, TenTablesAtMost) {
    CDlgDrumSetup dialog(nullptr, 1, drums, settings, nullptr);
    // The loaded table is the first, so nine additions fill the limit, by copy for odd i and as
    // new for even i. answer() replaces the queue at each turn.
    for (int i = 1; i < 10; ++i) {
        answer(dialog, {QString("T%1").arg(i)});
        i % 2 ? dialog.copyTable() : dialog.newTable();
    }
    ASSERT_EQ(dialog.tableCount(), 10);
    presenter.shown.clear();
    // A valid name stands ready, so the refusals come from the table limit and not from a
    // cancelled name.
    answer(dialog, {QString("Eleven")});
    dialog.copyTable();
    dialog.newTable();
    EXPECT_EQ(shownIds(), (std::vector<std::uint32_t>{CDlgDrumSetup::IDS_TEN_TABLES, CDlgDrumSetup::IDS_TEN_TABLES}));
    EXPECT_EQ(dialog.tableCount(), 10);
}

// Import through the menu: a file naming no table is refused and another asked for; the chosen file's
// tables join the editor's, names it holds already and tables beyond ten left out with a message; OK
// stores them in the program's file.
TEST_F(DrumSetup, ImportAddsTheTablesOfAChosenFile) {
    const auto write = [&](const char* name, const std::string& text) {
        const std::string path = (std::filesystem::path(temp.folders.dataFolder) / name).string();
        std::ofstream(path) << text;
        return path;
    };
    const std::string none = write("none.ini", "[DrumInfo]\nTableCount=1\n");
    // Two of the four names are left out: gm_standard differs from the loaded table's name in case
    // only, and drumINFO from the info section's name. Jazz and Latin join the one loaded table,
    // which makes three.
    const std::string three = write("three.ini",
                                    "[DrumInfo]\nTableCount=4\nTableName1=gm_standard\nTableName2=Jazz\nTableName3=drumINFO\n"
                                    "TableName4=Latin\n"
                                    "[Jazz]\nN36=Kick\nS36=49165\n");
    std::string tenText = "[DrumInfo]\nTableCount=10\n";
    // Three tables are in the editor when this file is imported, so T1 to T7 take the places 3 to
    // 9 and T8 to T10 are past the limit.
    for (int i = 1; i <= 10; ++i) tenText += "TableName" + std::to_string(i) + "=T" + std::to_string(i) + "\n";
    const std::string ten = write("ten.ini", tenText);

    RecordingFileChooser chooser;
    CDlgDrumSetup dialog(nullptr, 1, drums, settings, nullptr);
    dialog.setFileChooser(&chooser);
    // The menu is brought up to date first, since that sets which entries are enabled, and the
    // entry is found by the id in its data instead of by its text. A failed ASSERT_TRUE leaves
    // only this lambda, so the checks after the call still run.
    const auto runImport = [&] {
        dialog.updateMenu();
        for (QAction* action : dialog.menu()->actions())
            if (action->data().toInt() == CDlgDrumSetup::ID_IMPORT) {
                ASSERT_TRUE(action->isEnabled());
                action->trigger();
                return;
            }
        ADD_FAILURE() << "no Import entry";
    };
    // Two choices are queued for one import: the refused file makes the dialog ask again within
    // the same call.
    chooser.answers = {{none}, {three}};
    runImport();
    ASSERT_EQ(chooser.requests.size(), 2u) << "asked again after the refused file";
    EXPECT_EQ(chooser.requests[0].title, platform::ui::loadString(CDlgDrumSetup::IDS_IMPORT_TITLE));
    ASSERT_EQ(shownIds().size(), 2u);
    EXPECT_EQ(shownIds()[0], CDlgDrumSetup::IDS_NOT_DRUM_FILE);
    EXPECT_NE(shownTexts()[1].find("\"gm_standard\", \"drumINFO\""), std::string::npos) << "the names left out are named";
    ASSERT_EQ(dialog.tableCount(), 3);
    EXPECT_STREQ(dialog.table(1).tableName, "Jazz");
    EXPECT_STREQ(dialog.table(2).tableName, "Latin");
    EXPECT_EQ(dialog.currentTable(), 1);
    EXPECT_EQ(dialog.keys()->topLevelItem(36)->text(0), "Kick");
    // 49165 is 0xC00D: its bits 8 to 11 give head 0 and its low six bits give position 13, so
    // keyMap[0][13] must name key 36.
    EXPECT_EQ(dialog.table(1).keyMap[(49165 >> 8) & 0x0F][49165 & 0x3F], 36) << "the maps are rebuilt";

    presenter.shown.clear();
    chooser.answers = {{ten}};
    runImport();
    ASSERT_EQ(dialog.tableCount(), 10);
    EXPECT_STREQ(dialog.table(9).tableName, "T7");
    ASSERT_EQ(shownTexts().size(), 1u);
    EXPECT_NE(shownTexts()[0].find("\"T8\", \"T9\", \"T10\""), std::string::npos);

    // A cancelled choice changes nothing.
    chooser.answers = {{}};
    runImport();
    EXPECT_EQ(dialog.tableCount(), 10);

    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    DrumTables reread;
    ASSERT_EQ(reread.LoadDrumTables("", temp.folders), 1);
    ASSERT_EQ(reread.tables().size(), 10u);
    EXPECT_STREQ(reread.tables()[1]->tableName, "Jazz");
    EXPECT_STREQ(reread.tables()[1]->keyNames[36], "Kick");
    reread.FreeDrumTables();
    // The engine is given the fixture's array again, so that it is not left with the set just
    // freed.
    SetDrumTable(&drums.tables());
}

TEST_F(DrumSetup, HelpShowsTheEditorsTopic) {
    CDlgDrumSetup dialog(nullptr, 1, drums, settings, nullptr);
    auto* button = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help);
    ASSERT_NE(button, nullptr);
    // A child of a hidden dialog is never visible, so without this call the next check would pass
    // whatever the dialog did with its button.
    dialog.show();
    EXPECT_FALSE(button->isVisible()) << "no Help without an opener";
    dialog.setHelp(&help);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(help.topics, (std::vector<std::string>{kHelpDrumSetupTopic}));
}

TEST_F(DrumSetup, DeletingSelectsTheTableBeforeAndTheFirstStays) {
    CDlgDrumSetup dialog(nullptr, 1, drums, settings, nullptr);
    answer(dialog, {QString("A"), QString("B")});
    dialog.newTable();
    dialog.copyTable();
    ASSERT_EQ(dialog.currentTable(), 2);
    presenter.answers.push_back(platform::ui::IDOK);
    dialog.deleteTable();
    EXPECT_EQ(dialog.tableCount(), 2);
    EXPECT_EQ(dialog.currentTable(), 1);
    ASSERT_FALSE(presenter.shown.empty());
    EXPECT_NE(presenter.shown.back().text.find("[B"), std::string::npos);
    dialog.tables()->setCurrentIndex(0);
    dialog.updateMenu();
    std::vector<std::pair<int, bool>> items;
    for (QAction* action : dialog.menu()->actions())
        if (!action->isSeparator()) items.emplace_back(action->data().toInt(), action->isEnabled());
    EXPECT_EQ(items, (std::vector<std::pair<int, bool>>{{CDlgDrumSetup::ID_NEW, true}, {CDlgDrumSetup::ID_DELETE, false},
                                                        {CDlgDrumSetup::ID_RENAME, false}, {CDlgDrumSetup::ID_COPY, true},
                                                        {CDlgDrumSetup::ID_IMPORT, false}, {CDlgDrumSetup::ID_SAVE, true}}))
        << "no Import without a file chooser";
    // Called without the menu, deleteTable() must still leave the first table alone, since a
    // disabled entry stops only the user.
    dialog.deleteTable();
    dialog.renameTable();
    EXPECT_EQ(dialog.tableCount(), 2);
}

TEST_F(DrumSetup, CancelLeavesTheProgramsTables) {
    // The addresses are kept as well as the count, so a record that was replaced by an equal copy
    // would show too.
    const DrumTableArray* engineArray = quorbel::engineContext().drumTables;
    const _DRUMTABLEITEM* record = drums.tables()[0].get();
    {
        CDlgDrumSetup dialog(nullptr, 1, drums, settings, nullptr);
        answer(dialog, {QString("X")});
        dialog.newTable();
        dialog.reject();
    }
    EXPECT_EQ(drums.tables().size(), 1u);
    EXPECT_EQ(drums.tables()[0].get(), record);
    EXPECT_EQ(quorbel::engineContext().drumTables, engineArray);
}

TEST_F(DrumSetup, OkWritesTablesThatReadBackEqual) {
    CDlgDrumSetup dialog(nullptr, 1, drums, settings, nullptr);
    answer(dialog, {QString("Brushes")});
    dialog.copyTable();
    // selectKey() comes first because setPosition() and setHead() take no key and act on the
    // selected one.
    dialog.selectKey(38);
    dialog.setPosition(6);
    dialog.setHead(2);
    dialog.renameKey(38, "Brush snare");
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(settings.tableIndex, 1);
    EXPECT_EQ(settings.instrumentNo, 38);
    ASSERT_EQ(drums.tables().size(), 2u);
    EXPECT_EQ(quorbel::engineContext().drumTables, &drums.tables()) << "the engine keeps the same array";
    const _DRUMTABLEITEM& saved = *drums.tables()[1];
    EXPECT_STREQ(saved.keyNames[38], "Brush snare");
    // The mask keeps the head in bits 8 to 11 and the position in the low six bits and drops the
    // rest: head 2 and position 6 give 0x0200 | 0x0006. The map is the inverse, from head and
    // position back to the key, so both have to change together.
    EXPECT_EQ(saved.keyEntries[38] & 0x0F3F, 0x0206);
    EXPECT_EQ(saved.keyMap[2][6], 38);
    // New drum notes are placed by what the engine reads: the edited map.
    SetDrumIndex(1);
    ASSERT_NE(GetDrumTable(nullptr), nullptr);
    EXPECT_EQ(GetDrumTable(nullptr)->keyMap[2][6], 38);

    DrumTables reread;
    ASSERT_EQ(reread.LoadDrumTables("", temp.folders), 1);
    ASSERT_EQ(reread.tables().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const _DRUMTABLEITEM& a = *drums.tables()[i];
        const _DRUMTABLEITEM& b = *reread.tables()[i];
        EXPECT_STREQ(a.tableName, b.tableName);
        // The whole arrays are compared, including the bytes after the end of each name, so the
        // saved and the read tables must fill unused bytes alike.
        EXPECT_EQ(std::memcmp(a.keyNames, b.keyNames, sizeof a.keyNames), 0) << i;
        EXPECT_EQ(std::memcmp(a.keyEntries, b.keyEntries, sizeof a.keyEntries), 0) << i;
        EXPECT_EQ(std::memcmp(a.keyMap, b.keyMap, sizeof a.keyMap), 0) << i;
        EXPECT_EQ(std::memcmp(a.defaultHeads, b.defaultHeads, sizeof a.defaultHeads), 0) << i;
    }
    reread.FreeDrumTables();
    SetDrumTable(&drums.tables());

    // The remembered key and table open the editor again.
    CDlgDrumSetup again(nullptr, 1, drums, settings, nullptr);
    EXPECT_EQ(again.currentTable(), 1);
    EXPECT_EQ(again.selectedKey(), 38);
    EXPECT_EQ(again.positions()->currentRow(), 6);
}

TEST_F(DrumSetup, OneStaffModeAsksBeforeChangingTheMap) {
    // The second argument is 0 here and 1 in the other tests; with 0 a changed map needs a
    // confirmation on OK.
    CDlgDrumSetup dialog(nullptr, 0, drums, settings, nullptr);
    dialog.setCurrentTable(0);
    dialog.selectKey(40);
    dialog.setPosition(2);
    // The first answer refuses: the editor stays open and the program's entry does not get
    // position 2. The change is still in the dialog, so the second accept() needs no new edit.
    presenter.answers.push_back(platform::ui::IDCANCEL);
    dialog.accept();
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{CDlgDrumSetup::IDS_ASK_CHANGED});
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_NE(drums.tables()[0]->keyEntries[40] & kDrumStepMask, 2);
    presenter.answers.push_back(platform::ui::IDOK);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(drums.tables()[0]->keyEntries[40] & kDrumStepMask, 2);
}

TEST_F(DrumSetup, DefaultKeyIsOnePerPosition) {
    CDlgDrumSetup dialog(nullptr, 1, drums, settings, nullptr);
    // Key 35 is moved onto the position of key 36 and made its default, so the default bit must
    // leave 36 and the map must lead from that position to 35.
    const int step = drums.tables()[0]->keyEntries[36] & kDrumStepMask;
    dialog.selectKey(35);
    dialog.setKeyUsed(35, true);
    dialog.selectKey(35);
    dialog.setPosition(step);
    dialog.setDefault(true);
    EXPECT_EQ(dialog.keys()->topLevelItem(36)->data(0, Qt::UserRole).toUInt() & kDrumDefaultKeyBit, 0u);
    EXPECT_NE(dialog.keys()->topLevelItem(35)->data(0, Qt::UserRole).toUInt() & kDrumDefaultKeyBit, 0u);
    const int head = (dialog.table(0).keyEntries[35] >> kDrumHeadShift) & kDrumHeadMask;
    EXPECT_EQ(dialog.table(0).keyMap[head][step], 35);
}

TEST_F(DrumSetup, UnwritableFileKeepsTheTables) {
    CDlgDrumSetup dialog(nullptr, 1, drums, settings, nullptr);
    answer(dialog, {QString("New")});
    dialog.newTable();
    // A file where the file's folder should be: no user can write the file.
    const std::filesystem::path folder = std::filesystem::path(drums.tables()[0]->filePath).parent_path();
    std::filesystem::remove_all(folder);
    testing::writeFile(folder.parent_path() / "x", "");
    std::filesystem::rename(folder.parent_path() / "x", folder);
    const _DRUMTABLEITEM* record = drums.tables()[0].get();
    dialog.accept();
    std::filesystem::remove(folder);
    EXPECT_NE(dialog.result(), QDialog::Accepted) << "the editor stays open";
    EXPECT_EQ(shownTexts().size(), 1u);
    ASSERT_EQ(drums.tables().size(), 1u);
    EXPECT_EQ(drums.tables()[0].get(), record);
    EXPECT_EQ(dialog.tableCount(), 2);
}

TEST_F(DrumSetup, DrumStavesFollowTheirTableOnOk) {
    CKvDoc doc;
    testing_doc::setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(3, 2, 1, 4, 4), 1);
    std::vector<std::vector<int>> reports;
    {
        CDlgDrumSetup dialog(nullptr, 1, drums, settings, nullptr);
        answer(dialog, {QString("A"), QString("B")});
        dialog.newTable();
        dialog.newTable();
        dialog.accept();
    }
    // Staff 1 on table 2 ("B"), staff 2 on table 1 ("A").
    for (const auto& [s, table] : {std::pair{1, 2}, std::pair{2, 1}}) {
        CKvStaff* staff = doc.GetStaff(s, 0);
        staff->m_byStaffType = 2;
        // The head begins with the table number, low byte first, followed from byte 2 by the
        // table's name.
        std::uint8_t head[kDrumStaffHeadBytes] = {static_cast<std::uint8_t>(table), 0};
        std::strcpy(reinterpret_cast<char*>(head + 2), drums.tables()[static_cast<std::size_t>(table)]->tableName);
        staff->SetHead(static_cast<short>(sizeof head), head);
    }
    CDlgDrumSetup dialog(nullptr, 1, drums, settings, nullptr);
    // The report has one number for each former table, giving its new place or -1 if it is gone:
    // {0, -1, 1} leaves the first in place, drops "A" and moves "B" from 2 to 1.
    dialog.tablesMoved = [&](const std::vector<int>& moved) {
        reports.push_back(moved);
        repointDrumStaves(doc, moved, drums.tables());
    };
    dialog.tables()->setCurrentIndex(1);
    presenter.answers.push_back(platform::ui::IDOK);
    dialog.deleteTable();  // "A" goes
    dialog.accept();
    ASSERT_EQ(reports, (std::vector<std::vector<int>>{{0, -1, 1}}));
    const CKvStaff* moved = doc.GetStaff(1, 0);
    EXPECT_EQ(moved->head()[0] | moved->head()[1] << 8, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(moved->head().data() + 2), "B");
    const CKvStaff* orphan = doc.GetStaff(2, 0);
    EXPECT_EQ(orphan->head()[0], 1) << "left to fall back when it is next used";
}

TEST_F(DrumSetup, Looks) {
    CDlgDrumSetup dialog(nullptr, 1, drums, settings, nullptr);
    dialog.selectKey(42);
    testing_dialogs::look(dialog, "drum_setup");
}

}  // namespace
}  // namespace partivona
