// The program document's file routes, in process with real files: file types, the new score, opening,
// Save and Save As with backups and their failures, the MIDI type before its part, the
// recent-file list and the close prompt.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "app/shell/command_actions.h"
#include "app/shell/doc_commands.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/tests/doc_fakes.h"
#include "app/shell/tests/program_fixture.h"
#include "engine/import/tests/enc_score_builder.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/ui/command_ids.h"

namespace partivona::testing {
namespace {

using namespace platform::ui;

void writeAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(FileTypes, ByTheLastFourCharactersInAnyCase) {
    struct Case {
        const char* path;
        int type;
    };
    const Case cases[] = {
        {"a.MID", DocType::Midi},    {"b.rmi", DocType::Midi},     {"c.Zmf", DocType::Zmf},
        {"d.kvc", DocType::Kvc},     {"e.txt", DocType::Kvc},      {"f.tpl", DocType::Template},
        {"g.enc", DocType::Encore},  {"h.wdm", DocType::Wdm},      {"mid", DocType::Kvc},
        {".zm", DocType::Kvc},       {"dir.zmf/x", DocType::Kvc},  {"x.zmf.bak", DocType::Kvc},
    };
    for (const Case& c : cases) EXPECT_EQ(CDravelDoc::FileTypeOf(c.path), c.type) << c.path;
}

TEST(ChannelSpread, StavesShareTheSixteenChannelsInOrder) {
    struct Case {
        int staves;
        std::vector<int> perChannel;  // how many staves each channel takes
    };
    const Case cases[] = {
        {1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {16, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {20, {2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {32, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {33, {3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        std::vector<int> count(16, 0);
        int previous = 0;
        for (int i = 0; i < c.staves; ++i) {
            const int channel = SpreadChannel(c.staves, i);
            EXPECT_GE(channel, previous) << c.staves << " staves, staff " << i;  // consecutive staves
            previous = channel;
            ++count[static_cast<std::size_t>(channel)];
        }
        EXPECT_EQ(count, c.perChannel) << c.staves << " staves";
    }
    for (int i = 0; i < 16; ++i) EXPECT_EQ(SpreadChannel(16, i), i);
}

class DocumentTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        services.engine = &ops;
    }
    void TearDown() override {
        CKvCtrlTool::m_fRecording = 0;
        ProgramTest::TearDown();
    }

    // A copy of the sample score to work on.
    fs::path sampleCopy(const std::string& name) {
        const fs::path path = root_ / name;
        fs::copy_file(kSample, path, fs::copy_options::overwrite_existing);
        return path;
    }
    CDravelDoc& active() { return *app->mainFrame()->MDIGetActive()->GetDocument(); }
    // An undoable change of the whole score: the staff height grows by 8.
    static void edit(CDravelDoc& doc) {
        CKvDoc& engine = doc.engine();
        engine.ResetBackup();
        engine.ObjectBackup(1);
        engine.UpdatePosYA(engine.m_nStaffHeight + 8, 1);
        engine.m_bChanged = 1;
    }
    std::vector<std::uint32_t> shownIds() const {
        std::vector<std::uint32_t> ids;
        for (const auto& m : presenter.shown) ids.push_back(m.stringId);
        return ids;
    }

    RecordingEngineOps ops;
};

TEST_F(DocumentTest, NewScoreTakesThePageFormatOfTheProfile) {
    writeData("Partivona.ini",
              "[Page Format]\r\nSize X=1820\r\nSize Y=2570\r\nMagin Left=150\r\nMagin Top=160\r\nMagin Right=170\r\n"
              "Magin Bottom=180\r\nTop Indent=300\r\nStaff Size=9\r\n");
    ASSERT_TRUE(start());
    CDravelDoc& doc = active();
    const CKvDoc& engine = doc.engine();
    EXPECT_EQ(doc.GetTitle(), "Score1");
    EXPECT_TRUE(doc.GetPathName().empty());
    const CKvSystem& system = *engine.mainSystem();
    ASSERT_EQ(system.GetStaffNum(), 1);
    EXPECT_EQ(system.GetMeasNum(), 40);
    for (std::uint8_t channel : system.GetStaff(0)->m_abyChannel) EXPECT_EQ(channel, 0);
    const CKvCtrlTool& options = engine.m_CtrlTool;
    EXPECT_EQ(options.paperWidth_, 1820);
    EXPECT_EQ(options.paperHeight_, 2570);
    EXPECT_EQ(options.margins_[0], 150);
    EXPECT_EQ(options.margins_[3], 180);
    EXPECT_EQ(options.pageValues_[1], 300);
    EXPECT_EQ(options.pageValues_[2], 6);  // the staff size read is replaced by 6
    EXPECT_EQ(options.GetHalvexMusicVersion(), 8246u);
    // Page geometry at the options' 96 dpi: 150 tenths of a millimetre are 56 dots.
    EXPECT_EQ(engine.m_pFileInfo->leftMargin_, 56);
    EXPECT_EQ(engine.m_pFileInfo->blocksPerPage_, 10);
    EXPECT_EQ(engine.m_pFileInfo->measPerBlock_, 4);
    EXPECT_EQ(engine.m_bUndoOn, 1);
    EXPECT_TRUE(doc.fileBlocks().scoreReady);
    // The construction and the new score reached the engine's pending operations.
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"SetScoreFontSize(6)", "SetVoiceMask(16543)"}));
    EXPECT_EQ(app->newScoreFlag, 0);
    // Defaults without a profile.
    stop();
    freshFolders();
    ASSERT_TRUE(start());
    EXPECT_EQ(active().engine().m_CtrlTool.paperWidth_, 2100);
    EXPECT_EQ(active().engine().m_CtrlTool.pageValues_[1], 200);
}

TEST_F(DocumentTest, ADamagedFileAddsNoDocumentAndLeavesTheOpenOnesAlone) {
    ASSERT_TRUE(start());
    CDravelDoc& first = active();
    edit(first);
    const int height = first.engine().m_nStaffHeight;
    const std::string sample = readAll(kSample);
    std::string badMagic = sample;
    badMagic[1426 + 2] = 'X';  // the summary after a header and an empty document text
    const fs::path huge = root_ / "huge.zmf";
    { std::ofstream(huge, std::ios::binary).seekp((257 << 20) - 1) << '\0'; }  // sparse: beyond what is read
    struct Case {
        std::string name;
        std::string bytes;  // empty: the file is not written
        bool message;       // 61921
    };
    const Case cases[] = {
        {"header.zmf", sample.substr(0, 700), true},
        {"magic.zmf", badMagic, true},
        {"stream.zmf", sample.substr(0, sample.size() / 2), true},
        {"huge.zmf", "", true},
        {"missing.zmf", "", true},
    };
    for (const Case& c : cases) {
        const fs::path path = root_ / c.name;
        if (!c.bytes.empty()) writeAll(path, c.bytes);
        presenter.shown.clear();
        EXPECT_EQ(app->OpenDocumentFile(path.string()), nullptr) << c.name;
        EXPECT_EQ(shownIds(), c.message ? std::vector<std::uint32_t>{kMsgScoreFileDamaged} : std::vector<std::uint32_t>{})
            << c.name;
    }
    settle();
    EXPECT_EQ(app->documents().size(), 1u);
    EXPECT_EQ(&active(), &first);
    EXPECT_EQ(first.engine().m_nStaffHeight, height);
    EXPECT_TRUE(first.engine().IsMultiEnableUndo());
}

TEST_F(DocumentTest, OpenSaveOpenKeepsTheBytes) {
    const fs::path path = sampleCopy("minuet.zmf");
    ASSERT_TRUE(start({path.string()}));
    CDravelDoc& doc = active();
    EXPECT_EQ(doc.fileType(), DocType::Zmf);
    EXPECT_FALSE(doc.IsModified());
    const long measures = doc.engine().mainSystem()->GetMeasNum();
    // A save asked for by the key on the score view.
    doc.SetModifiedFlag(true);
    app->mainFrame()->show();
    QApplication::setActiveWindow(app->mainFrame());
    doc.GetScoreView()->setFocus();
    settle();
    QTest::keyClick(doc.GetScoreView(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(doc.saveResult(), 1);
    EXPECT_FALSE(doc.IsModified());
    // Read again and saved, the score keeps its bytes. (The first reading of the sample numbers some
    // symbols anew, so the round starts from a file the program wrote.)
    std::string saved;
    for (int round = 0; round < 3; ++round) {
        stop();
        ASSERT_TRUE(start({path.string()}));
        EXPECT_EQ(active().engine().mainSystem()->GetMeasNum(), measures);
        EXPECT_TRUE(app->DispatchCommand(ID_FILE_SAVE));
        if (round > 0) {
            EXPECT_TRUE(readAll(path) == saved) << "round " << round;
        }
        saved = readAll(path);
    }
    EXPECT_TRUE(presenter.shown.empty());
    // The open route placed the caret through the engine.
    EXPECT_EQ(ops.calls.back(), "JumpToMeas(1)");
}

TEST_F(DocumentTest, SaveClosesTheUndoStepAndUndoStillUndoesTheEditBeforeIt) {
    const fs::path path = sampleCopy("undo.zmf");
    ASSERT_TRUE(start({path.string()}));
    CDravelDoc& doc = active();
    const int height = doc.engine().m_nStaffHeight;
    edit(doc);
    settle();  // the idle pass copies the engine's flag into the document's
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(app->DispatchCommand(ID_FILE_SAVE));
    EXPECT_EQ(doc.engine().m_bChanged, 0);
    EXPECT_EQ(doc.engine().m_bStepOpen, 0);
    EXPECT_TRUE(app->UpdateCommand(DocCmd::Undo).enabled());
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Undo));
    EXPECT_EQ(doc.engine().m_nStaffHeight, height);
    EXPECT_TRUE(app->UpdateCommand(DocCmd::Redo).enabled());
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Redo));
    EXPECT_EQ(doc.engine().m_nStaffHeight, height + 8);
}

TEST_F(DocumentTest, BackupsKeepTheFileFromBeforeTheFirstSave) {
    const fs::path path = sampleCopy("backed.ZMF");
    ASSERT_TRUE(start({path.string()}));
    const std::string before = readAll(path);
    CDravelDoc& doc = active();
    edit(doc);
    ASSERT_TRUE(app->DispatchCommand(ID_FILE_SAVE));
    const std::string afterFirst = readAll(path);
    EXPECT_NE(afterFirst, before);
    edit(doc);
    ASSERT_TRUE(app->DispatchCommand(ID_FILE_SAVE));
    EXPECT_NE(readAll(path), afterFirst);
    EXPECT_EQ(readAll(root_ / "backed.bak"), before);

    // Backups off, or an extension that would name another folder: no backup.
    struct Case {
        int on;
        const char* extension;
    };
    for (const Case& c : {Case{0, "bak"}, Case{1, "/x"}}) {
        const fs::path other = sampleCopy(std::string("other") + std::to_string(c.on) + ".zmf");
        CKvCtrlTool::m_fIsMakeBackFile = c.on;
        std::snprintf(CKvCtrlTool::m_szBackExt, sizeof CKvCtrlTool::m_szBackExt, "%s", c.extension);
        CDravelDoc* second = app->OpenDocumentFile(other.string());
        ASSERT_NE(second, nullptr);
        edit(*second);
        EXPECT_TRUE(second->OnSaveDocument(other.string()));
        EXPECT_FALSE(fs::exists(root_ / (std::string("other") + std::to_string(c.on) + ".bak")));
    }
    EXPECT_FALSE(fs::exists(root_ / "other1.x"));
}

// The backup is the file as this opening of the score found it, not one an earlier session left: a user
// whose edits auto-save wrote over the file gets back the version opened.
TEST_F(DocumentTest, BackupIsTheFileAsItWasWhenOpened) {
    const fs::path path = sampleCopy("daily.zmf");
    const fs::path backup = root_ / "daily.bak";
    writeAll(backup, "a backup from an earlier session");
    ASSERT_TRUE(start({path.string()}));
    const std::string opened = readAll(path);
    CDravelDoc& doc = active();
    edit(doc);
    ASSERT_TRUE(app->DispatchCommand(ID_FILE_SAVE));
    const std::string firstSave = readAll(path);
    EXPECT_NE(firstSave, opened);
    edit(doc);
    CKvCtrlTool::m_fAutoSave = 1;
    doc.GetScoreView()->OnAutoSaveTimer();
    const std::string autoSaved = readAll(path);
    EXPECT_NE(autoSaved, firstSave);
    EXPECT_EQ(readAll(backup), opened);

    // Closed and opened again: the next save keeps what that opening found.
    app->mainFrame()->CloseDocument(&doc);
    settle();
    CDravelDoc* again = app->OpenDocumentFile(path.string());
    ASSERT_NE(again, nullptr);
    edit(*again);
    ASSERT_TRUE(again->OnSaveDocument(path.string()));
    EXPECT_EQ(readAll(backup), autoSaved);
}

TEST_F(DocumentTest, FailedSavesKeepTheFileAndTheModifiedFlag) {
    const fs::path path = sampleCopy("kept.zmf");
    ASSERT_TRUE(start({path.string()}));
    CDravelDoc& doc = active();
    const std::string before = readAll(path);
    edit(doc);
    doc.SetModifiedFlag(true);

    // A read-only file: Save refuses with 62031, Save As with 62029.
    ::chmod(path.c_str(), 0444);
    EXPECT_FALSE(doc.OnSaveDocument(path.string()));
    chooser.answers.push_back({path.string()});
    EXPECT_TRUE(app->DispatchCommand(ID_FILE_SAVE_AS));
    EXPECT_EQ(doc.saveResult(), 0);
    EXPECT_EQ(shownIds(), (std::vector<std::uint32_t>{kMsgSaveOverReadOnly, kMsgSaveReadOnly}));
    EXPECT_EQ(readAll(path), before);
    EXPECT_TRUE(doc.IsModified());
    ::chmod(path.c_str(), 0644);

    // The file has gone: 62030, nothing written.
    presenter.shown.clear();
    fs::remove(path);
    EXPECT_FALSE(doc.OnSaveDocument(path.string()));
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{kMsgSaveCannotCreate});
    EXPECT_FALSE(fs::exists(path));

    // A file that cannot be replaced (a folder of that name): the file error, the folder as it was.
    presenter.shown.clear();
    fs::create_directory(path);
    EXPECT_FALSE(doc.OnSaveDocument(path.string()));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, kFileErrorText);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(doc.IsModified());

    // Save As into a folder that does not exist: 62030, the document keeps its path.
    presenter.shown.clear();
    chooser.answers.push_back({(root_ / "no such folder" / "x.zmf").string()});
    EXPECT_FALSE(doc.SaveScoreAs("x"));
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{kMsgSaveCannotCreate});
    EXPECT_EQ(doc.GetPathName(), path.string());
    EXPECT_TRUE(doc.IsModified());
    // Nothing is left beside the targets.
    for (const auto& entry : fs::directory_iterator(root_))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(DocumentTest, SaveAsWritesByTheChosenEndingAndTakesThePath) {
    ASSERT_TRUE(start());
    CDravelDoc& doc = active();
    edit(doc);
    struct Case {
        const char* name;
        int writtenType;  // as the reader finds the file
    };
    const Case cases[] = {{"one.zmf", DocType::Zmf}, {"two.kvc", DocType::Kvc}, {"three.tpl", DocType::Template}};
    for (const Case& c : cases) {
        const fs::path target = root_ / c.name;
        chooser.answers.push_back({target.string()});
        EXPECT_TRUE(app->DispatchCommand(ID_FILE_SAVE_AS)) << c.name;
        EXPECT_EQ(doc.saveResult(), 1) << c.name;
        EXPECT_EQ(doc.GetPathName(), target.string());
        EXPECT_EQ(doc.GetTitle(), c.name);
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(app->recentFiles.files.front(), target.string());
        EXPECT_EQ(CDravelDoc::FileTypeOf(target.string()), c.writtenType);
        CDravelDoc reread;
        EXPECT_EQ(reread.ReadScoreFromPath(target.string(), c.writtenType), 1) << c.name;
    }
    const FileRequest& request = chooser.requests.front();
    EXPECT_EQ(request.mode, FileRequest::Mode::Save);
    EXPECT_EQ(request.filter, findString(kSaveFilterId));
    EXPECT_EQ(request.defaultExtension, "zmf");
    EXPECT_TRUE(request.overwritePrompt);
    EXPECT_EQ(request.fileName, "Score1");  // no path: the title
    EXPECT_EQ(chooser.requests[1].fileName, (root_ / "one").string());
    EXPECT_EQ(app->mainFrame()->windowTitle().toStdString(), "Partivona 2.1 - three.tpl");
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(DocumentTest, ProposedNamesCutAtTheLastDotOfTheFileName) {
    ASSERT_TRUE(start());
    CDravelDoc& doc = active();
    struct Case {
        const char* path;
        const char* proposed;
    };
    const Case cases[] = {
        {"scores/my.song.zmf", "scores/my.song"},
        {"/tmp/a.b/score", "/tmp/a.b/score"},
        {"/tmp/plain.zmf", "/tmp/plain"},
        {"/tmp/.hidden", "/tmp/"},
        {"", "Score1"},
    };
    for (const Case& c : cases) {
        if (*c.path) doc.SetPathName(c.path, false);
        else doc.ClearPathName(), doc.SetTitle("Score1");
        EXPECT_EQ(doc.ProposedSaveName(), c.proposed) << c.path;
    }
}

TEST_F(DocumentTest, SaveAsOntoAnotherOpenScoreIsRefused) {
    const fs::path a = sampleCopy("a.zmf");
    const fs::path b = sampleCopy("b.zmf");
    ASSERT_TRUE(start({a.string(), b.string()}));
    CDravelDoc& second = active();
    ASSERT_EQ(second.GetPathName(), b.string());
    const std::string before = readAll(a);
    chooser.answers.push_back({a.string()});
    EXPECT_FALSE(second.SaveScoreAs("b"));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, *findString(kMsgPathOpenElsewhere) + "\n(" + a.string() + ")");
    EXPECT_EQ(readAll(a), before);
    // Its own path is no other document's.
    chooser.answers.push_back({b.string()});
    EXPECT_TRUE(second.SaveScoreAs("b"));
    // A path that differs in case is another file.
    chooser.answers.push_back({(root_ / "A.zmf").string()});
    EXPECT_TRUE(second.SaveScoreAs("b"));
    EXPECT_EQ(readAll(a), before);
}

TEST_F(DocumentTest, MidiBeforeItsPartShowsAMessageAndChangesNothing) {
    services.engine = nullptr;  // the engine as it is
    ASSERT_TRUE(start());
    CDravelDoc& doc = active();
    const fs::path midi = root_ / "song.mid";
    writeAll(midi, "MThd");
    presenter.shown.clear();
    EXPECT_EQ(app->OpenDocumentFile(midi.string()), nullptr);
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{kMsgNotAvailable});
    EXPECT_EQ(app->documents().size(), 1u);

    // Save As with a ".mid" name: the export is not there; nothing written, the path kept.
    presenter.shown.clear();
    const fs::path exported = root_ / "export.mid";
    chooser.answers.push_back({exported.string()});
    EXPECT_TRUE(app->DispatchCommand(ID_FILE_SAVE_AS));
    EXPECT_EQ(doc.saveResult(), 0);
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{kMsgNotAvailable});
    EXPECT_FALSE(fs::exists(exported));
    EXPECT_TRUE(doc.GetPathName().empty());
    // The filters keep their types.
    EXPECT_NE(findString(IDS_OPEN_FILTER)->find("*.mid"), std::string::npos);
    EXPECT_NE(findString(IDS_OPEN_FILTER)->find("*.enc"), std::string::npos);
}

TEST_F(DocumentTest, AnEncoreFileOpensUntitledAndABrokenOneShowsTheReadError) {
    ASSERT_TRUE(start());
    const std::vector<std::uint8_t> bytes = enctest::build(enctest::scoreFixture(), enctest::Order::Big).bytes;
    const fs::path good = root_ / "song.enc";
    writeAll(good, std::string(bytes.begin(), bytes.end()));
    presenter.shown.clear();
    CDravelDoc* doc = app->OpenDocumentFile(good.string());
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_TRUE(doc->GetPathName().empty());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->fileType(), DocType::Encore);
    EXPECT_EQ(doc->engine().GetPageNum(), 2);
    EXPECT_EQ(doc->engine().m_bUndoOn, 1);

    const std::string broken[] = {"SCOW", std::string(bytes.begin(), bytes.begin() + 400)};
    for (const std::string& b : broken) {
        const fs::path path = root_ / "broken.enc";
        writeAll(path, b);
        presenter.shown.clear();
        EXPECT_EQ(app->OpenDocumentFile(path.string()), nullptr);
        EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{kMsgScoreFileDamaged});
    }
    EXPECT_EQ(app->documents().size(), 2u);
}

// A decrescendo of an Encore file that starts just right of a bar line, opened and shown in the program,
// stays in its own measure where the file puts it: drawn from there, not moved into the measure before it
// (whose later re-fits would scale its place past that measure's end).
TEST_F(DocumentTest, AnEncoreDecrescendoStaysInTheMeasureItStartsIn) {
    ASSERT_TRUE(start());
    enctest::EncFixture f = enctest::scoreFixture();
    const std::uint8_t low = f.measures[0].symbols[5].byStaff;
    // Measure 1 is the second of the first system: its decrescendo begins 10 units right of its bar line.
    f.measures[1].symbols.push_back(enctest::lineSymbol(low, 29, 10, 8, 0, 150, 16, 0, 1));
    enctest::finish(f);
    const std::vector<std::uint8_t> bytes = enctest::build(f, enctest::Order::Little).bytes;
    const fs::path file = root_ / "decrescendo.enc";
    writeAll(file, std::string(bytes.begin(), bytes.end()));
    CDravelDoc* doc = app->OpenDocumentFile(file.string());
    ASSERT_NE(doc, nullptr);
    app->mainFrame()->show();
    settle();
    doc->GetScoreView()->repaint();
    settle();
    CKvStaff& staff = *doc->engine().mainSystem()->GetStaff(1);
    const auto decrescendoIn = [](CKvMeas& meas) {
        CKvMsg* found = nullptr;
        for (short i = 0; i < meas.GetMsgNum(); ++i) {
            CKvMsg* m = meas.GetMsg(i);
            if (m->m_nKind == MsgKind::Hairpin && static_cast<std::int16_t>(m->m_wValue) < 0) found = m;
        }
        return found;
    };
    EXPECT_EQ(decrescendoIn(*staff.GetMeas(0)), nullptr) << "moved into the measure before";
    CKvMsg* dim = decrescendoIn(*staff.GetMeas(1));
    ASSERT_NE(dim, nullptr);
    EXPECT_LT(dim->m_nX, 256) << "a place inside its measure (1/256 of its usable width)";
    EXPECT_EQ(static_cast<std::int16_t>(dim->m_wLayoutD) - static_cast<std::int16_t>(dim->m_wLayoutC),
              -static_cast<std::int16_t>(dim->m_wValue))
        << "drawn at its width, opening at the left";
}

// The Encore file another program wrote, opened in the program when it is beside the source tree: every
// staff stands where the file puts it (page 1: staves 46 units apart, page 2: 60 apart), so that each
// page's block holds its 31 staves inside the page; the staff names stand where the file shows them (on the
// first page, whose line leaves them room, and not on the later ones, whose lines start at the margin); every
// note and rest finds a voice, so nothing is told.
TEST_F(DocumentTest, TheOtherProgramsEncoreFileOpensWithItsStavesInPlace) {
    const fs::path file = fs::path(PARTIVONA_SOURCE_DIR) / ".." / "shared" / "outside-files" / "enc" / "atraing.enc";
    if (!fs::exists(file)) GTEST_SKIP() << "no outside file " << file.string();
    ASSERT_TRUE(start());
    presenter.shown.clear();
    CDravelDoc* doc = app->OpenDocumentFile(file.string());
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(presenter.shown.empty()) << presenter.shown[0].text;
    settle();
    const int steps[] = {46, 60};
    for (short p = 0; p < 2; ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const CKvPage& page = *doc->engine().GetPage(p);
        ASSERT_EQ(page.GetBlockNum(), 1);
        const CKvBlock& block = *page.GetBlock(0);
        ASSERT_EQ(block.GetStaffNum(), 31);
        for (short r = 1; r < 31; ++r) EXPECT_EQ(block.rowY(r) - block.rowY(r - 1), steps[p]) << "staff " << r;
        EXPECT_LE(block.m_rcBlock.top + block.lastRowY(), page.m_rcPage.Height());
        const auto named = std::count_if(block.m_arrStaffNamePt.begin(), block.m_arrStaffNamePt.end(),
                                         [](const auto& point) { return point != nullptr; });
        EXPECT_EQ(named, p == 0 ? 31 : 0);
    }
}

// A file of a version the reader does not know is refused with a message that names the version, in either
// byte order; a file of version 3 opens.
TEST_F(DocumentTest, AnEncoreFileOfAnUnknownVersionIsRefusedByName) {
    ASSERT_TRUE(start());
    struct Case {
        std::uint16_t version;
        enctest::Order order;
        const char* message;  // null: the file opens
    };
    const Case cases[] = {
        {0x420, enctest::Order::Little, "Encore file version 0x420 is not supported"},
        {0x420, enctest::Order::Big, "Encore file version 0x420 is not supported"},
        {0x400, enctest::Order::Little, "Encore file version 0x400 is not supported"},
        {0x305, enctest::Order::Little, nullptr},
    };
    std::size_t documents = app->documents().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        enctest::EncFixture f = enctest::scoreFixture();
        f.header.wVersion = c.version;
        for (enctest::MeasDesc& m : f.measures)
            for (enctest::SymbolDesc& s : m.symbols) s.colorWord = (c.version >> 8) != 3;
        enctest::finish(f);
        const std::vector<std::uint8_t> bytes = enctest::build(f, c.order).bytes;
        const fs::path path = root_ / "version.enc";
        writeAll(path, std::string(bytes.begin(), bytes.end()));
        presenter.shown.clear();
        CDravelDoc* doc = app->OpenDocumentFile(path.string());
        if (!c.message) {
            EXPECT_NE(doc, nullptr);
            EXPECT_TRUE(presenter.shown.empty());
            ++documents;
        } else {
            EXPECT_EQ(doc, nullptr);
            ASSERT_EQ(presenter.shown.size(), 1u);
            EXPECT_EQ(presenter.shown[0].text, c.message);
        }
        EXPECT_EQ(app->documents().size(), documents);
    }
}

TEST_F(DocumentTest, WdmFilesAreNeitherReadNorWritten) {
    const fs::path wdm = root_ / "old.wdm";
    writeAll(wdm, "whatever it holds");
    ASSERT_TRUE(start());
    EXPECT_EQ(app->OpenDocumentFile(wdm.string()), nullptr);
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{kMsgWdmRefused});
    EXPECT_EQ(app->documents().size(), 1u);

    // A document whose path is a ".wdm" file saves through Save As with the path without its ending.
    CDravelDoc& doc = active();
    doc.SetPathName(wdm.string(), false);
    presenter.shown.clear();
    chooser.answers.push_back({});
    EXPECT_TRUE(app->DispatchCommand(ID_FILE_SAVE));
    EXPECT_EQ(doc.saveResult(), 0);
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests[0].fileName, (root_ / "old").string());
    // Choosing a ".wdm" name is refused.
    chooser.answers.push_back({(root_ / "new.WDM").string()});
    EXPECT_FALSE(doc.SaveScoreAs("new"));
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{kMsgWdmRefused});
    EXPECT_FALSE(fs::exists(root_ / "new.WDM"));
    EXPECT_EQ(readAll(wdm), "whatever it holds");
}

TEST_F(DocumentTest, MidiImportAndExportThroughTheirSeams) {
    struct Case {
        short staves;
        int blocksPerPage;
        std::uint16_t staffSize;
    };
    const Case cases[] = {{4, 2, 6}, {8, 1, 6}, {9, 1, 5}};
    for (const Case& c : cases) {
        freshFolders();
        ops.clear();
        int imports = 0;
        services.runMidiImport = [&](CDravelDoc& doc, const std::string& path, int kind, int toStaff) {
            ++imports;
            EXPECT_EQ(path, (root_ / "in.mid").string());
            EXPECT_EQ(kind, CKvCtrlTool::m_nRecordNoteKind);
            EXPECT_EQ(toStaff, CKvCtrlTool::m_nChannelToStaff);
            // The default score is there; the import builds the staves.
            EXPECT_EQ(doc.engine().mainSystem()->GetStaffNum(), 1);
            doc.engine().Initialize();
            doc.engine().CreateDocument(c.staves, 4, 1, 4, 4);
            return IDOK;
        };
        writeAll(root_ / "in.mid", "MThd");
        ASSERT_TRUE(start());
        CDravelDoc* doc = app->OpenDocumentFile((root_ / "in.mid").string());
        ASSERT_NE(doc, nullptr) << c.staves;
        EXPECT_EQ(imports, 1);
        EXPECT_EQ(doc->fileType(), DocType::Midi);
        EXPECT_EQ(doc->engine().m_CtrlTool.pageValues_[2], c.staffSize) << c.staves;
        const std::vector<std::string>& calls = ops.calls;
        EXPECT_NE(std::find(calls.begin(), calls.end(), "SetAllPageBlockCount(" + std::to_string(c.blocksPerPage) + ")"),
                  calls.end())
            << c.staves;
        EXPECT_NE(std::find(calls.begin(), calls.end(), "SetImportedFromMidi()"), calls.end());
        EXPECT_EQ(doc->engine().m_bUndoOn, 1);
        if (c.staves != 9) {
            stop();
            continue;
        }

        // Save proposes the path without ".mid"; a cancelled dialog writes nothing.
        chooser.answers.push_back({});
        EXPECT_TRUE(app->DispatchCommand(ID_FILE_SAVE));
        EXPECT_EQ(chooser.requests.back().fileName, (root_ / "in").string());
        EXPECT_EQ(readAll(root_ / "in.mid"), "MThd");

        // With a sequencer and a play control, ".mid" exports and the document keeps its path.
        stop();
        std::vector<std::string> sequencerLog;
        FakePlayControl control;
        services.playControl = &control;
        services.makeSequencer = [&](CDravelDoc&) { return std::make_unique<FakeSequencer>(sequencerLog); };
        ASSERT_TRUE(start({(root_ / "in.mid").string()}));
        CDravelDoc& exporting = active();
        exporting.fileBlocks().setText(HeaderText::Title, "Song");
        sequencerLog.clear();
        chooser.answers.push_back({(root_ / "out.mid").string()});
        EXPECT_TRUE(exporting.SaveScoreAs("in"));
        EXPECT_EQ(control.savedTo, (root_ / "out.mid").string());
        EXPECT_EQ(control.calls, (std::vector<std::string>{"Meta(5,Song)", "SaveFile"}));
        EXPECT_EQ(sequencerLog, (std::vector<std::string>{"Attach(control,-1)", "SetTexts(,Song)", "Run(0,0)"}));
        EXPECT_EQ(exporting.GetPathName(), (root_ / "in.mid").string());
        EXPECT_EQ(exporting.playMode(), 0);
        // A file the control cannot write is a failed export.
        control.saves = false;
        chooser.answers.push_back({(root_ / "out2.mid").string()});
        EXPECT_FALSE(exporting.SaveScoreAs("in"));
        stop();
        services.playControl = nullptr;
        services.makeSequencer = nullptr;
    }
    services.runMidiImport = nullptr;
}

TEST_F(DocumentTest, CancelledMidiImportIsSilentAndAddsNothing) {
    services.runMidiImport = [](CDravelDoc&, const std::string&, int, int) { return IDCANCEL; };
    writeAll(root_ / "x.mid", "MThd");
    ASSERT_TRUE(start());
    EXPECT_EQ(app->OpenDocumentFile((root_ / "x.mid").string()), nullptr);
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_EQ(app->documents().size(), 1u);
}

TEST_F(DocumentTest, RecentFilesFollowThePathsAndLoseAVanishedEntry) {
    writeData("Partivona.ini", "[ENV]\r\nWorkFileList=3\r\n");
    const fs::path a = sampleCopy("a.zmf");
    const fs::path b = sampleCopy("b.zmf");
    const fs::path c = sampleCopy("c.zmf");
    const fs::path d = sampleCopy("d.zmf");
    // b a second time only brings its window back.
    ASSERT_TRUE(start({a.string(), b.string(), c.string(), d.string(), b.string()}));
    EXPECT_EQ(app->recentFiles.files, (std::vector<std::string>{d.string(), c.string(), b.string()}));
    settle();
    EXPECT_EQ(app->actions().action(ID_FILE_MRU_FIRST)->text().toStdString(), "&1 " + d.string());
    EXPECT_TRUE(app->actions().action(ID_FILE_MRU_FIRST + 2)->isVisible());
    EXPECT_FALSE(app->actions().action(ID_FILE_MRU_FIRST + 3)->isVisible());

    // An entry opens its file (here: brings its window back).
    EXPECT_TRUE(app->DispatchCommand(ID_FILE_MRU_FIRST + 1));
    EXPECT_EQ(active().GetPathName(), c.string());
    // A vanished file: its message, and the entry goes.
    app->mainFrame()->CloseDocument(&active());
    settle();
    fs::remove(c);
    presenter.shown.clear();
    EXPECT_TRUE(app->DispatchCommand(ID_FILE_MRU_FIRST + 1));
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{kMsgScoreFileDamaged});
    EXPECT_EQ(app->recentFiles.files, (std::vector<std::string>{d.string(), b.string()}));
    // The list is written when the program ends.
    stop();
    const std::string profile = readAll(data_ / "Partivona.ini");
    EXPECT_NE(profile.find("File1=" + d.string()), std::string::npos);
    EXPECT_EQ(profile.find("File3="), std::string::npos);
}

TEST_F(DocumentTest, ClosingAModifiedScoreAsksFirst) {
    const fs::path path = sampleCopy("close.zmf");
    ASSERT_TRUE(start({path.string()}));
    QMdiArea* area = app->mainFrame()->mdiArea();
    const auto closeActive = [&] {
        area->activeSubWindow()->close();
        settle();
    };
    CDravelDoc& doc = active();
    edit(doc);  // not yet seen by an idle pass: the prompt still knows
    const std::string before = readAll(path);

    presenter.answers = {IDCANCEL};
    closeActive();
    EXPECT_EQ(app->documents().size(), 1u);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, "Save changes to close.zmf?");
    EXPECT_EQ(presenter.shown[0].style, MB_YESNOCANCEL | MB_ICONEXCLAMATION);

    // Yes, and the save fails (the file has become read-only): the window stays.
    ::chmod(path.c_str(), 0444);
    presenter.answers = {IDYES};
    closeActive();
    EXPECT_EQ(app->documents().size(), 1u);
    EXPECT_EQ(readAll(path), before);
    ::chmod(path.c_str(), 0644);

    // Yes: saved, then closed.
    presenter.answers = {IDYES};
    closeActive();
    EXPECT_TRUE(app->documents().empty());
    EXPECT_NE(readAll(path), before);

    // No: closed, nothing written; an unchanged score closes without a question.
    CDravelDoc* again = app->OpenDocumentFile(path.string());
    ASSERT_NE(again, nullptr);
    const std::string saved = readAll(path);
    edit(*again);
    presenter.shown.clear();
    presenter.answers = {IDNO};
    EXPECT_TRUE(app->DispatchCommand(ID_FILE_CLOSE));
    settle();
    EXPECT_TRUE(app->documents().empty());
    EXPECT_EQ(readAll(path), saved);
    app->OnFileNew();
    presenter.shown.clear();
    closeActive();
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_TRUE(app->documents().empty());
}

TEST_F(DocumentTest, ExitStopsAtAScoreWhoseSaveIsCancelled) {
    ASSERT_TRUE(start());
    edit(active());
    presenter.answers = {IDYES};  // Yes: Save As, whose dialog is cancelled
    chooser.answers.push_back({});
    EXPECT_TRUE(app->DispatchCommand(ID_APP_EXIT));
    settle();
    EXPECT_EQ(app->documents().size(), 1u);
    EXPECT_EQ(chooser.requests.size(), 1u);
    presenter.answers = {IDNO};
    EXPECT_TRUE(app->DispatchCommand(ID_APP_EXIT));
    settle();
    EXPECT_TRUE(app->documents().empty());
}

TEST_F(DocumentTest, PlaybackEntryPointsDriveTheSequencerAndStopThePlayingDocument) {
    std::vector<std::string> log;
    FakePlayControl control;
    services.playControl = &control;
    services.midiOutputPort = 3;
    services.makeSequencer = [&](CDravelDoc&) { return std::make_unique<FakeSequencer>(log); };
    int transcribed = 0;
    services.transcribeRecording = [&](CDravelDoc&) { ++transcribed; };
    ASSERT_TRUE(start());
    CDravelDoc& doc = active();
    log.clear();
    doc.PlayScore(2);
    EXPECT_EQ(doc.playMode(), 2);
    EXPECT_TRUE(doc.sequencerRunning());
    EXPECT_EQ(log, (std::vector<std::string>{"Attach(control,3)", "Run(1,0)"}));
    log.clear();
    CKvCtrlTool::m_fIsMidiPlayPak = 1;
    doc.PlayWithTick({1, 2, 3, 4, 5});
    EXPECT_EQ(control.ticks, (std::array<std::int16_t, 7>{1, 2, 3, 4, 5, 0, 0}));
    EXPECT_EQ(log, (std::vector<std::string>{"Attach(control,3)", "Run(1,1)"}));
    EXPECT_EQ(doc.playMode(), 0);

    app->mainFrame()->playingDocument = &doc;
    app->mainFrame()->recordingRun = 1;
    CKvCtrlTool::m_fPlaying = 1;
    CKvCtrlTool::m_fRecording = 1;
    log.clear();
    doc.StopPlayback();
    EXPECT_EQ(log, std::vector<std::string>{"RequestStop"});
    EXPECT_EQ(control.calls, (std::vector<std::string>{"PlayStop", "ResetBuffer"}));
    EXPECT_EQ(transcribed, 1);
    EXPECT_FALSE(doc.sequencerRunning());
    EXPECT_EQ(app->mainFrame()->playingDocument, nullptr);
    EXPECT_EQ(CKvCtrlTool::m_fPlaying, 0);
    EXPECT_EQ(CKvCtrlTool::m_fRecording, 0);
    // A document going while it plays stops first.
    doc.PlayScore(1);
    log.clear();
    stop();
    EXPECT_EQ(log, std::vector<std::string>{"RequestStop"});
}

TEST_F(DocumentTest, WithoutASequencerNothingPlays) {
    ASSERT_TRUE(start());
    CDravelDoc& doc = active();
    doc.PlayScore(1);
    EXPECT_FALSE(doc.sequencerRunning());
    EXPECT_EQ(doc.sequencer(), nullptr);
    doc.StopPlayback();
    doc.guessItems().push_back(tagGuessItem{});
    doc.tieList().push_back(nullptr);
    doc.ClearTranscriptionLists();
    EXPECT_TRUE(doc.guessItems().empty());
    EXPECT_TRUE(doc.tieList().empty());
}

}  // namespace
}  // namespace partivona::testing
