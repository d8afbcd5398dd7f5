// Start-up and shutdown of the application in process: the command line, the bundle candidates, the
// pattern data, the string table, the folders and what shutdown writes.
#include <clocale>
#include <cstring>
#include <fstream>
#include <iterator>

#include <QDialog>
#include <QTimer>

#include <unistd.h>

#include "app/frontend/pattern_data.h"
#include "app/shell/drum_tables.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/frame_windows.h"
#include "app/shell/score_file.h"
#include "app/shell/settings.h"
#include "app/shell/tests/program_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_root_bass.h"
#include "engine/harmony/harmony_files.h"
#include "engine/harmony/rtm_data.h"
#include "engine/harmony/rtm_grp_info.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/picture_bitmap.h"
#include "engine/render/score_view.h"
#include "platform/ui/command_ids.h"

namespace partivona::testing {
namespace {

const fs::path kTestBundles = PARTIVONA_TEST_BUNDLES;

using StartupTest = ProgramTest;

TEST_F(StartupTest, CommandLineOpensOrMakesTheFirstDocument) {
    // A ".kvc" file: the native layout under the older extension.
    const fs::path kvc = root_ / "older.KVC";
    // The copy has the sample's content under an upper-case extension, so differences from the
    // plain sample come from the name alone.
    fs::copy_file(kSample, kvc);
    struct Case {
        std::vector<std::string> arguments;
        std::string title;  // empty: the file's name
        bool untitled;
        int commandLineFlag;
        short staves;
        long measures;
    };
    // Without arguments a new score of 1 staff and 40 measures opens. A template also gives an
    // untitled "Score1", but with its own 2 staves and 32 measures, so a later save cannot go to
    // the template's path. The unknown switch is passed over and the file after it still opens.
    // Only the ".KVC" file sets the command line flag.
    const Case cases[] = {
        {{}, "Score1", true, 0, 1, 40},
        {{kSample.string()}, "", false, 0, 2, 8},
        {{kTemplate.string()}, "Score1", true, 0, 2, 32},
        {{kvc.string()}, "", false, 1, 2, 8},
        {{"-unknown-switch", kSample.string()}, "", false, 0, 2, 8},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(start(c.arguments));
        ASSERT_EQ(app->documents().size(), 1u);
        CDravelDoc& doc = *app->documents().front();
        // The file is the last argument in each case that has one, also behind the switch.
        const std::string file = c.arguments.empty() ? std::string() : c.arguments.back();
        EXPECT_EQ(doc.GetTitle(), c.title.empty() ? fs::path(file).filename().string() : c.title) << file;
        EXPECT_EQ(doc.GetPathName().empty(), c.untitled) << file;
        if (!c.untitled) {
            EXPECT_EQ(doc.GetPathName(), file);
        }
        EXPECT_EQ(doc.m_bCommandLine, c.commandLineFlag) << file;
        EXPECT_EQ(doc.engine().mainSystem()->GetStaffNum(), c.staves) << file;
        EXPECT_EQ(doc.engine().mainSystem()->GetMeasNum(), c.measures) << file;
        EXPECT_TRUE(presenter.shown.empty()) << file;
        EXPECT_EQ(app->mainFrame()->windowTitle().toStdString(), "Partivona 2.1 - " + doc.GetTitle());
        // Ending the program inside the loop gives the next case a new one, where the count of
        // untitled documents begins again at "Score1".
        stop();
    }
}

// A file opened at start-up may run a modal dialog (an import) whose own loop passes idle: the hook of the
// first idle pass (the screenshot and exit switches) waits until no modal dialog is open, or it would end
// the dialog's loop instead of the program's.
TEST_F(StartupTest, TheFirstIdleHookWaitsUntilNoModalDialogIsOpen) {
    int hooks = 0;
    AppEnvironment env = environment({});
    env.afterFirstIdle = [&hooks] { ++hooks; };
    app = std::make_unique<CDravelApp>(std::move(env));
    ASSERT_TRUE(app->InitInstance());
    // No count of hooks can be -1, so the check below also fails if the timer's function never
    // ran.
    int hooksInDialog = -1;
    QDialog dialog;
    // The timer fires inside the loop that dialog.exec() runs, so settle() passes idle while the
    // modal dialog is still open. The count is taken before accept() closes it.
    QTimer::singleShot(0, &dialog, [&] {
        settle();
        hooksInDialog = hooks;
        dialog.accept();
    });
    dialog.exec();
    EXPECT_EQ(hooksInDialog, 0);
    // With the dialog gone, the next idle pass runs the hook, and it runs once although idle had
    // passed before.
    settle();
    EXPECT_EQ(hooks, 1);
}

TEST_F(StartupTest, RelativePathsAreTakenFromTheCurrentFolderWhichStays) {
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(kSample.parent_path().c_str()), 0);
    // The result is kept and checked only after the change back, because a failed ASSERT leaves
    // the test at once and would leave the whole process in the sample's folder.
    const bool started = start({"Minuet.zmf"});
    char during[4096];
    ASSERT_NE(::getcwd(during, sizeof during), nullptr);
    ASSERT_EQ(::chdir(before), 0);
    ASSERT_TRUE(started);
    // Start-up must leave the current folder alone, while the document's path is already the full
    // one, so it stays valid after the folder changes.
    EXPECT_EQ(fs::path(during), kSample.parent_path());
    EXPECT_EQ(app->documents().front()->GetPathName(), kSample.string());
}

TEST_F(StartupTest, AMissingFileShowsItsMessageThenEndsUnlessAutoLoadIsOn) {
    const std::string missing = (root_ / "missing.zmf").string();
    EXPECT_FALSE(start({missing}));
    EXPECT_EQ(app->exitCode(), 1);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].stringId, kMsgScoreFileDamaged);
    EXPECT_EQ(presenter.shown[0].text, platform::ui::findString(kMsgScoreFileDamaged));
    stop();

    // With fAutoLoad on, the same missing file still gives its message, but the program runs on
    // without a document instead of ending with exit code 1.
    writeData("Partivona.ini", "[ENV]\r\nfAutoLoad=1\r\n");
    presenter.shown.clear();
    EXPECT_TRUE(start({missing}));
    EXPECT_EQ(presenter.shown.size(), 1u);
    EXPECT_TRUE(app->documents().empty());
    EXPECT_EQ(CKvCtrlTool::m_fAutoLoad, 1);
}

TEST_F(StartupTest, BundleCandidatesInTheProgramFolder) {
    const fs::path real = kProgramDir / "PartivonaRes.rcc";
    const fs::path shortPattern = kTestBundles / "short" / "PartivonaRes.rcc";
    struct Case {
        std::vector<std::pair<std::string, fs::path>> bundles;
        bool starts;
    };
    // PartivonaResJ.rcc is tried before PartivonaRes.rcc, and either name alone is enough. A first
    // candidate with bad pattern data ends the start even though a good bundle lies beside it:
    // there is no second try.
    const Case cases[] = {
        {{{"PartivonaRes.rcc", real}}, true},
        {{{"PartivonaResJ.rcc", real}}, true},
        // The first candidate wins: its pattern data is one byte short.
        {{{"PartivonaResJ.rcc", shortPattern}, {"PartivonaRes.rcc", real}}, false},
        {{{"partivonares.rcc", real}}, false},  // names are not looked up without regard to case
        {{}, false},
    };
    for (const Case& c : cases) {
        // New folders for each case, so that neither a bundle nor a profile from the case before
        // can affect the checks, above all the one that no profile exists.
        freshFolders();
        useProgramFolder(c.bundles);
        presenter.shown.clear();
        EXPECT_EQ(start(), c.starts) << c.bundles.size();
        if (!c.starts) {
            EXPECT_NE(app->exitCode(), 0);
            ASSERT_EQ(presenter.shown.size(), 1u);
            EXPECT_EQ(presenter.shown[0].caption, "Partivona 2.1");
            EXPECT_EQ(presenter.shown[0].style, platform::ui::MB_OK | platform::ui::MB_ICONSTOP);
            // A bundle under the wrong case is the same as none, so it gets the message for a
            // missing bundle. The remaining failing case has a bundle with unusable pattern data
            // and gets the other message.
            const bool noBundle = c.bundles.empty() || c.bundles[0].first == "partivonares.rcc";
            EXPECT_EQ(presenter.shown[0].text, noBundle ? kNoBundleMessage : kBadPatternMessage);
            // Nothing of the user's settings is written by a start that ended early.
            stop();
            EXPECT_FALSE(fs::exists(data_ / "Partivona.ini"));
        }
    }
}

// A resource of the wrong length and an unsuitable PatternKey in the profile end the start with
// the same message. The last case uses the real bundle without a profile key and must start, which
// shows that the bundle itself is not the reason for the failures before it.
TEST_F(StartupTest, PatternResourceOfTheWrongSizeOrKeyEndsWithAMessage) {
    struct Case {
        const char* bundle;  // test bundle folder; empty: the real one
        const char* key;     // profile key; null: none written
        bool starts;
    };
    const Case cases[] = {
        {"short", nullptr, false},
        {"long", nullptr, false},
        {"", "00000000000000000000000000000000", false},
        {"", "not hexadecimal", false},
        {"", nullptr, true},
    };
    for (const Case& c : cases) {
        freshFolders();
        const fs::path bundle = *c.bundle ? kTestBundles / c.bundle / "PartivonaRes.rcc" : kProgramDir / "PartivonaRes.rcc";
        useProgramFolder({{"PartivonaRes.rcc", bundle}});
        if (c.key) writeData("Partivona.ini", std::string("[RECOGNITION]\r\nPatternKey=") + c.key + "\r\n");
        presenter.shown.clear();
        EXPECT_EQ(start(), c.starts) << c.bundle << " " << (c.key ? c.key : "");
        if (!c.starts) {
            ASSERT_EQ(presenter.shown.size(), 1u);
            EXPECT_EQ(presenter.shown[0].text, kBadPatternMessage);
        }
    }
}

TEST_F(StartupTest, PatternBufferIsTheGeneratedPatternData) {
    ASSERT_TRUE(start());
    const std::string generated = readAll(PARTIVONA_PATTERN_FILE);
    ASSERT_EQ(generated.size(), kPatternResourceBytes);
    const auto& buffer = appContext().patternBuffer;
    // Both sizes are asserted before the comparison, since memcmp reads buffer.size() bytes from
    // each side and would run past a shorter one.
    ASSERT_EQ(buffer.size(), kPatternResourceBytes);
    EXPECT_EQ(std::memcmp(buffer.data(), generated.data(), buffer.size()), 0);
    // The accessor must point at the context's own storage, not at a copy.
    EXPECT_EQ(appContext().PatternBuffer().data(), buffer.data());
    stop();
    EXPECT_TRUE(appContext().patternBuffer.empty());
}

TEST_F(StartupTest, StringTableHasEveryIdTheCodeNames) {
    ASSERT_TRUE(start());
    const std::uint32_t named[] = {
        kMsgBitmapTooLarge, kDrumFolderStringId, kInstrumentFileStringId, kMsgScoreFileDamaged, kMsgScoreFileTooNew,
        quorbel::kHarmonyFolderStringId, quorbel::kSuffixFileStringId, quorbel::kChordConvertFileStringId,
        quorbel::kGuitarFretFileStringId, quorbel::kUkuleleFretFileStringId, kNoBassStringId,
        62186,  // the engine's question whether to rebuild damaged pages
        platform::ui::IDS_UNTITLED, platform::ui::AFX_IDS_APP_TITLE, platform::ui::IDS_OPEN_FILTER,
        platform::ui::IDS_TEMPLATE_FILTER, platform::ui::IDS_ABOUT_TEXT, platform::ui::IDS_ABOUT_STAMP_LABEL,
    };
    for (std::uint32_t id : named) EXPECT_TRUE(platform::ui::findString(id)) << id;
    // The pitch names are looked up as one unbroken range of ids, with the last id included.
    for (std::uint32_t id = platform::ui::IDS_PITCH_NAME_FIRST; id <= platform::ui::IDS_PITCH_NAME_LAST; ++id)
        EXPECT_TRUE(platform::ui::findString(id)) << id;
    // The texts the code used until the table came stay what they were.
    const std::pair<std::uint32_t, const char*> standIns[] = {
        {kDrumFolderStringId, kDefaultDrumFolder},
        {kInstrumentFileStringId, kDefaultInstrumentFile},
        {quorbel::kHarmonyFolderStringId, quorbel::kDefaultHarmonyFolder},
        {quorbel::kSuffixFileStringId, quorbel::kDefaultSuffixFile},
        {quorbel::kChordConvertFileStringId, quorbel::kDefaultChordConvertFile},
        {quorbel::kGuitarFretFileStringId, quorbel::kDefaultGuitarFretFile},
        {quorbel::kUkuleleFretFileStringId, quorbel::kDefaultUkuleleFretFile},
        {kNoBassStringId, kDefaultNoBassText},
    };
    for (const auto& [id, text] : standIns) EXPECT_EQ(platform::ui::findString(id), text) << id;
    EXPECT_EQ(platform::ui::uiContext().applicationTitle, "Partivona 2.1");
    EXPECT_EQ(app->settings.m_strInstrumentFile, kDefaultInstrumentFile);
    stop();
    // Shutdown takes the string table away again, so a lookup that worked a moment ago finds
    // nothing.
    EXPECT_FALSE(platform::ui::findString(kDrumFolderStringId));
}

// A drum table file without a usable table count: the program starts with the default table (and says so),
// and a drum staff of a score finds a table.
TEST_F(StartupTest, DrumTableFileWithoutTablesGivesTheDefaultTable) {
    struct Case {
        const char* label;
        const char* file;  // DrumTbl.ini; null: none
        const char* firstName;
        bool told;
    };
    // A count that is 0 or no number leads to the default table with a message. A missing count is
    // no such failure: TableName1 is still read, and its table "Kit" is used without a message.
    // With no file at all the default table comes silently.
    const Case cases[] = {
        {"count 0", "[DrumInfo]\r\nTableCount=0\r\nTableName1=GM_Standard\r\n", "GM_Standard", true},
        {"count not a number", "[DrumInfo]\r\nTableCount=abc\r\n", "GM_Standard", true},
        {"count missing", "[DrumInfo]\r\nTableName1=Kit\r\n[Kit]\r\nS36=49165\r\n", "Kit", false},
        {"no file", nullptr, "GM_Standard", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        freshFolders();
        if (c.file) writeData(std::string(kDefaultDrumFolder) + "/" + kDrumTableFileName, c.file);
        ASSERT_TRUE(start());
        const std::string path = (data_ / kDefaultDrumFolder / kDrumTableFileName).string();
        // The whole list of texts is compared, so in the cases that expect the message a second
        // one beside it would fail too.
        EXPECT_EQ(shownTexts() == std::vector<std::string>{kDrumTableFallbackText + path}, c.told);
        // Asserted, because the lines below index the first table.
        ASSERT_EQ(app->drumTables.tables().size(), 1u);
        EXPECT_STREQ(app->drumTables.tables()[0]->tableName, c.firstName);
        EXPECT_EQ(app->drumTables.tables()[0]->keyMap[0][13], 36);

        // A drum staff naming a table this machine does not have falls back to the first table.
        CDravelDoc& doc = *app->mainFrame()->MDIGetActive()->GetDocument();
        CKvStaff* staff = doc.engine().mainSystem()->GetStaff(0);
        ASSERT_NE(staff, nullptr);
        // The name goes in at offset 2. Its nine characters are copied without a terminator; the
        // zeros that fill the rest of the head end it.
        std::vector<std::uint8_t> head(kDrumStaffHeadBytes, 0);
        std::memcpy(head.data() + 2, "Elsewhere", 9);
        ASSERT_GT(staff->SetHead(static_cast<short>(head.size()), head.data()), 0);
        // Compares addresses: the staff must get the very table the program holds, not an equal
        // one.
        EXPECT_EQ(GetDrumTable(staff), app->drumTables.tables()[0].get());
        stop();
    }
}

TEST_F(StartupTest, FoldersAndTheFilesSeededIntoTheDataFolder) {
    writeData("devices/Dev1.ini", "[DEVICE]\r\n");
    // The numeric locale is given another name before the start, so finding "C" afterwards shows
    // that start-up set it and not that it was the process default.
    setlocale(LC_NUMERIC, "C.utf8");
    ASSERT_TRUE(start());
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    const AppContext& ctx = appContext();
    EXPECT_EQ(ctx.dataFolderText, data_.string());
    EXPECT_EQ(ctx.tempFolder, (data_ / "Temp").string());
    EXPECT_TRUE(fs::is_directory(data_ / "Temp"));
    EXPECT_EQ(ctx.deviceDefinitionPath, (data_ / "devices" / "Dev1.ini").string());
    EXPECT_EQ(ctx.helpFilePath, (kProgramDir / "PartivonaRes.rcc").string());
    EXPECT_EQ(app->m_strSampleDir, (kProgramDir / "Sample").string());
    EXPECT_EQ(app->m_strTemplateDir, (kProgramDir / "Template").string());
    EXPECT_EQ(quorbel::engineContext().globals.szCurDirectory, data_.string());
    const fs::path shipped = fs::path(PARTIVONA_SOURCE_DIR) / "resources" / "harmony";
    // Each harmony file must arrive in the data folder byte for byte as it is in the source tree,
    // although the start began without them there.
    for (const char* name : {quorbel::kDefaultSuffixFile, quorbel::kDefaultChordConvertFile,
                             quorbel::kDefaultGuitarFretFile, quorbel::kDefaultUkuleleFretFile})
        EXPECT_EQ(readAll(data_ / "Drum" / name), readAll(shipped / name)) << name;
    // The chord suffixes are read from there.
    EXPECT_EQ(quorbel::harmonyFilePath(quorbel::kSuffixFileStringId, quorbel::kDefaultSuffixFile),
              (data_ / "Drum" / "ChordSuffixes.txt").string());
    // The accompaniment patterns and their groups, read from there as the rhythm-pattern picker reads them.
    for (const auto& [source, folder] : {std::pair{"rhythm", "Rhythm"}, std::pair{"rhythmgroups", "RhythmGroups"}}) {
        // Each file of the source folder is looked up by its name in the data folder, so a newly
        // added pattern or group is covered without a change here.
        const fs::path from = fs::path(PARTIVONA_SOURCE_DIR) / "resources" / source;
        for (const fs::directory_entry& file : fs::directory_iterator(from))
            EXPECT_TRUE(readAll(data_ / folder / file.path().filename()) == readAll(file.path())) << file.path();
    }
    CRtmGrpInfoProc groups;
    // Reading the copied groups with the engine's own reader shows that they can be used, beyond
    // being equal in bytes.
    ASSERT_EQ(groups.ReadGroupInfos(quorbel::harmonyName(kRhythmGroupFolderStringId, kDefaultRhythmGroupFolder)), 1);
    EXPECT_EQ(groups.GetCount(), 3u);
    for (const char* name : {"Pop", "Pop/Rock", "Waltz"}) EXPECT_TRUE(groups.FindRtmGrpName(name)) << name;
    CRtmData pattern;
    EXPECT_EQ(pattern.ReadRtmData("Pop", {"8 Beat", "pop_8beat.zmf"}), 1);
    EXPECT_TRUE(ctx.changingPage && ctx.changingPage->isSet());  // the first document signalled it
    EXPECT_GT(app->displayDpiY, 0);
    EXPECT_GT(app->guiFont.lfHeight, 0);
    stop();
    // A file the user changed is not seeded over.
    writeData("Drum/ChordSuffixes.txt", "m=C34\n");
    // One changed file from each of two seeded folders, written while the program is stopped. The
    // next start must find them present and leave them as they are.
    writeData("RhythmGroups/Pop.rtg", "Mine=pop_ballad.zmf\n");
    ASSERT_TRUE(start());
    EXPECT_EQ(readAll(data_ / "Drum" / "ChordSuffixes.txt"), "m=C34\n");
    EXPECT_EQ(readAll(data_ / "RhythmGroups" / "Pop.rtg"), "Mine=pop_ballad.zmf\n");
}

TEST_F(StartupTest, ShutdownWritesTheSettingsAndReleasesEverything) {
    // Several rounds in one process, because the context and the render services are global:
    // anything a shutdown failed to release would still be there for the checks or the next start.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(start({kSample.string()})) << round;
        EXPECT_NE(quorbel::renderServices().fontEngine, nullptr);
        EXPECT_EQ(appContext().app, app.get());
        stop();
        // The context must not keep a pointer to an application that has ended, and the font
        // engine must be gone from the render services.
        EXPECT_EQ(appContext().app, nullptr);
        EXPECT_EQ(quorbel::renderServices().fontEngine, nullptr);
        EXPECT_FALSE(appContext().resources);
        EXPECT_FALSE(appContext().changingPage);
    }
    // Read after the last stop, since the settings are written at shutdown.
    const std::string profile = readAll(data_ / "Partivona.ini");
    EXPECT_NE(profile.find("[ENV]"), std::string::npos);
    EXPECT_NE(profile.find("WorkFileList="), std::string::npos);
    // The lock file in the data folder must not outlast the program.
    EXPECT_FALSE(fs::exists(data_ / "Partivona.lock"));
}

}  // namespace
}  // namespace partivona::testing
