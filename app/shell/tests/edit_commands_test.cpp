// The document's edit commands through the command route of the running program: the real engine where
// it carries the operation (undo, redo, the snapshots), a recording stand-in for the operations behind the
// seam, fake editors and dialogs.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "app/shell/command_actions.h"
#include "app/shell/doc_commands.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/score_file.h"
#include "app/shell/tests/doc_fakes.h"
#include "app/shell/tests/program_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/byte_stream.h"
#include "platform/ui/command_ids.h"

namespace partivona::testing {
namespace {

using namespace platform::ui;

class EditCommandTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        services.engine = &ops;
        services.makeEditController = [this](CDravelView&) {
            auto controller = std::make_unique<FakeController>();
            controllers.push_back(controller.get());
            return controller;
        };
        QGuiApplication::clipboard()->clear();
        ASSERT_TRUE(start());
        engine().m_rcRedraw = CRect(0, 0, 100, 100);  // what a partial repaint covers without a selection
        ops.clear();
    }
    void TearDown() override {
        CKvCtrlTool::m_fRecording = 0;
        ProgramTest::TearDown();
    }

    CDravelDoc& doc() { return *app->mainFrame()->MDIGetActive()->GetDocument(); }
    CKvDoc& engine() { return doc().engine(); }
    FakeController& controller() { return *controllers.back(); }
    int repaints() { return doc().GetScoreView()->repaintRequests(); }
    bool enabled(CommandId id) { return app->UpdateCommand(id).enabled(); }
    // The engine document made again with that many staves and measures per block, as a read makes it:
    // built without undo recording, then recording.
    void remake(short staves, long measures, std::uint16_t perBlock) {
        CKvDoc& e = engine();
        e.m_bUndoOn = 0;
        e.Initialize();
        e.m_pFileInfo->measPerBlock_ = perBlock;
        ASSERT_TRUE(e.CreateDocument(staves, measures, 1, 4, 4));
        e.m_bUndoOn = 1;
        e.m_pCurPage = e.GetPage(0);
        e.m_pCurBlock = e.m_pCurPage->GetBlock(0);
    }
    // A selection of a free rectangle over the first measures, in that voice.
    void select(int voice) {
        CKvDoc& e = engine();
        if (e.m_pSelRectArray->GetSize() == 0) {
            auto* entry = new tagSELRECT;  // the engine document owns its selection records
            entry->nType = 1;
            entry->rc = RECT{0, 0, 400, 400};
            e.m_pSelRectArray->Add(entry);
        }
        e.m_bSelected = 1;
        e.m_CtrlTool.currentVoice_ = static_cast<std::uint16_t>(voice);
    }

    RecordingEngineOps ops;
    std::vector<FakeController*> controllers;
};

TEST_F(EditCommandTest, VoiceWiseOperationsRunForTheCurrentVoiceOrVoicesOneToEight) {
    const std::vector<std::string> everyVoice = {"MakeChord(1)", "MakeChord(2)", "MakeChord(3)", "MakeChord(4)",
                                                 "MakeChord(5)", "MakeChord(6)", "MakeChord(7)", "MakeChord(8)"};
    struct Case {
        CommandId id;
        int voice;
        std::vector<std::string> calls;
        bool selectedBeam = false;
    };
    const Case cases[] = {
        {DocCmd::Chord, 0, everyVoice},
        {DocCmd::Chord, 3, {"MakeChord(3)"}},
        {DocCmd::StemUp, 0, {"ChangeNoteDirection(0,1)"}},
        {DocCmd::StemDown, 4, {"ChangeNoteDirection(4,2)"}},
        {DocCmd::StemAuto, 4, {"ChangeNoteDirection(4,0)"}},
        // The beam commands hand over each voice's stem-direction preference (0, 1, 2 repeating by default).
        {DocCmd::BeamGroup, 2, {"DisAssembleBeam(2)", "BindByBeamGroup(2,1)", "SetSelectedMsg()"}},
        {DocCmd::BeamBeat, 2, {"BindByBeamBeat(2,1,1)"}},
        {DocCmd::BeamBeat,
         0,
         {"BindByBeamBeat(1,0,1)", "BindByBeamBeat(2,1,1)", "BindByBeamBeat(3,2,1)", "BindByBeamBeat(4,0,1)",
          "BindByBeamBeat(5,1,1)", "BindByBeamBeat(6,2,1)", "BindByBeamBeat(7,0,1)", "BindByBeamBeat(8,1,1)"}},
    };
    for (const Case& c : cases) {
        select(c.voice);
        ops.clear();
        ASSERT_TRUE(enabled(c.id)) << c.id;
        const int before = repaints();
        EXPECT_TRUE(app->DispatchCommand(c.id));
        EXPECT_EQ(ops.calls, c.calls) << c.id << " voice " << c.voice;
        EXPECT_EQ(repaints(), before + 1) << c.id;
    }
    // With every voice and a beam among the selected symbols, the beams go first.
    CKvMsg beam;
    beam.m_nKind = MsgKind::Beam;
    engine().m_arrSelMsg.push_back(&beam);
    select(0);
    ops.clear();
    app->DispatchCommand(DocCmd::BeamGroup);
    engine().m_arrSelMsg.clear();
    ASSERT_EQ(ops.calls.size(), 17u);
    EXPECT_EQ(ops.calls[0], "DisAssembleBeam(1)");
    EXPECT_EQ(ops.calls[8], "BindByBeamGroup(1,0)");
    EXPECT_EQ(ops.calls[16], "SetSelectedMsg()");
    // A preference set in the options is what the command hands over; its high bits are not part of it.
    engine().m_CtrlTool.stemDirections_[2] = 0x12;
    select(3);
    ops.clear();
    app->DispatchCommand(DocCmd::BeamGroup);
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"DisAssembleBeam(3)", "BindByBeamGroup(3,2)", "SetSelectedMsg()"}));
}

TEST_F(EditCommandTest, TheCurrentVoicesOwnEntryChangesNothing) {
    select(2);
    const int before = repaints();
    EXPECT_TRUE(app->DispatchCommand(DocCmd::VoiceFirst + 1));  // voice 2
    EXPECT_TRUE(ops.calls.empty());
    EXPECT_EQ(repaints(), before);
    EXPECT_TRUE(app->DispatchCommand(DocCmd::VoiceFirst + 4));
    EXPECT_EQ(ops.calls, std::vector<std::string>{"ChangeVoice(2,5)"});
    EXPECT_EQ(repaints(), before + 1);
}

TEST_F(EditCommandTest, BlockMeasureCounts) {
    remake(1, 4, 2);  // two blocks of two measures
    EXPECT_TRUE(enabled(DocCmd::BlockFewerMeasures));
    EXPECT_TRUE(enabled(DocCmd::BlockMoreMeasures));
    EXPECT_TRUE(app->DispatchCommand(DocCmd::BlockFewerMeasures));
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"SetSelBlockMeasCount(1)", "RemoveAllSelRect(1,0)"}));
    EXPECT_EQ(controller().commits, 1);
    EXPECT_TRUE(engine().IsMultiEnableUndo());  // the snapshot of the score is one undo step

    remake(1, 1, 1);  // one block of one measure
    ops.clear();
    EXPECT_FALSE(enabled(DocCmd::BlockFewerMeasures));
    EXPECT_FALSE(enabled(DocCmd::BlockMoreMeasures));  // no measure after the block
    EXPECT_TRUE(doc().OnCommand(DocCmd::BlockFewerMeasures));  // forced
    EXPECT_TRUE(ops.calls.empty());
    // Without a current block nothing is done.
    remake(1, 4, 2);
    engine().m_pCurBlock = nullptr;
    EXPECT_FALSE(enabled(DocCmd::BlockFewerMeasures));
    doc().OnCommand(DocCmd::BlockFewerMeasures);
    EXPECT_TRUE(ops.calls.empty());
}

TEST_F(EditCommandTest, StaffCommandsFollowTheStaffCountAndPlayback) {
    services.dialogs[StructureDialog::StaffIns] = [](CDravelDoc&, int) { return IDOK; };
    services.dialogs[StructureDialog::StaffDel] = [](CDravelDoc&, int) { return IDOK; };
    appContext().services = services;
    struct Case {
        short staves;
        bool playing;
        bool insert, remove, placeholder;  // 25078, 25079, 25080
    };
    const Case cases[] = {
        {1, false, true, false, true},
        {2, false, true, true, true},
        {63, false, true, true, true},
        {64, false, true, true, false},
        {2, true, false, false, false},
    };
    for (const Case& c : cases) {
        remake(c.staves, 4, 4);
        CKvCtrlTool::m_fPlaying = c.playing ? 1 : 0;
        EXPECT_EQ(enabled(DocCmd::InsertStaves), c.insert) << c.staves;
        EXPECT_EQ(enabled(DocCmd::DeleteStaves), c.remove) << c.staves;
        EXPECT_EQ(enabled(25080), c.placeholder) << c.staves;
    }
    CKvCtrlTool::m_fPlaying = 0;
    // Unregistered dialogs leave their commands disabled.
    services.dialogs.clear();
    appContext().services = services;
    remake(2, 4, 4);
    EXPECT_FALSE(enabled(DocCmd::InsertStaves));
    EXPECT_FALSE(app->DispatchCommand(DocCmd::InsertStaves));
}

TEST_F(EditCommandTest, StructureDialogsRunTheStandardStep) {
    std::vector<std::string> runs;
    int answer = IDOK;
    const auto dialog = [&](const char* name) {
        return [&, name](CDravelDoc& d, int voice) {
            runs.push_back(std::string(name) + "(" + std::to_string(voice) + "," +
                           std::to_string(d.engine().m_bStepOpen) + ")");
            return answer;
        };
    };
    services.dialogs[StructureDialog::TimeSign] = dialog("TimeSign");
    services.dialogs[StructureDialog::ConnectStaves] = dialog("ConnectStaves");
    services.dialogs[StructureDialog::FileInfo] = dialog("FileInfo");
    services.dialogs[StructureDialog::PitchSet] = dialog("PitchSet");
    services.dialogs[StructureDialog::SelNoteReport] = dialog("SelNoteReport");
    appContext().services = services;
    engine().m_CtrlTool.currentVoice_ = 3;

    struct Case {
        CommandId id;
        int answer;
        int commits, clears, repaints;
        bool modified;
    };
    const Case cases[] = {
        {DocCmd::TimeSignature, IDOK, 1, 1, 1, false},
        {DocCmd::TimeSignature, IDCANCEL, 1, 0, 0, false},
        {DocCmd::ConnectStaves, IDCANCEL, 1, 0, 1, false},  // repainted whatever it answers
        {DocCmd::FileInfo, IDOK, 0, 1, 1, true},            // no commit, marks the score modified
        {DocCmd::NoteReport, IDOK, 1, 0, 0, false},         // nothing changes afterwards
    };
    for (const Case& c : cases) {
        answer = c.answer;
        engine().m_bChanged = 0;
        FakeController& edit = controller();
        const int commits = edit.commits;
        const int clears = edit.selectionClears;
        const int before = repaints();
        ASSERT_TRUE(enabled(c.id)) << c.id;
        EXPECT_TRUE(app->DispatchCommand(c.id));
        EXPECT_EQ(edit.commits - commits, c.commits) << c.id;
        EXPECT_EQ(edit.selectionClears - clears, c.clears) << c.id;
        EXPECT_EQ(repaints() - before, c.repaints) << c.id;
        EXPECT_EQ(engine().m_bChanged != 0, c.modified) << c.id;
    }
    EXPECT_EQ(runs.front(), "TimeSign(3,0)");  // the current voice; the undo step closed first
    // The pitch dialog needs a selection.
    EXPECT_FALSE(enabled(DocCmd::Pitch));
    select(3);
    EXPECT_TRUE(enabled(DocCmd::Pitch));
    engine().m_bAllSelected = 1;
    EXPECT_FALSE(enabled(DocCmd::Pitch));
}

TEST_F(EditCommandTest, AnOpenEditorTakesUndoAndTheClipboard) {
    FakeController& edit = controller();
    edit.lyricOpen = true;
    engine().ResetBackup();
    engine().ObjectBackup(1);
    const int height = engine().m_nStaffHeight;
    engine().UpdatePosYA(height + 8, 1);
    engine().ResetBackup();

    EXPECT_TRUE(app->DispatchCommand(DocCmd::Undo));
    EXPECT_EQ(edit.lyric.calls, std::vector<std::string>{"Undo"});
    EXPECT_EQ(engine().m_nStaffHeight, height + 8);  // the score is not undone
    EXPECT_EQ(edit.selectionClears, 1);
    EXPECT_TRUE(enabled(DocCmd::Redo));  // with an editor open
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Redo));
    EXPECT_EQ(edit.selectionClears, 2);
    EXPECT_FALSE(enabled(DocCmd::Copy));  // no selected text
    edit.lyric.selectedText = true;
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Copy));
    edit.lyric.canPaste = true;
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Paste));
    EXPECT_EQ(edit.lyric.calls, (std::vector<std::string>{"Undo", "Copy", "Paste"}));
    // The text editor comes before the lyric editor.
    edit.textOpen = true;
    edit.text.selectedText = true;
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Cut));
    EXPECT_EQ(edit.text.calls, std::vector<std::string>{"Cut"});
    EXPECT_TRUE(ops.calls.empty());

    // Closed: Undo undoes the score.
    edit.textOpen = edit.lyricOpen = false;
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Undo));
    EXPECT_EQ(engine().m_nStaffHeight, height);
    EXPECT_EQ(engine().m_nUndoCount, 1);
    EXPECT_EQ(engine().m_nRedoCount, 0);
    EXPECT_TRUE(enabled(DocCmd::Redo));
}

TEST_F(EditCommandTest, PasteNeedsScoreDataOnTheClipboard) {
    EXPECT_FALSE(enabled(DocCmd::Paste));
    EXPECT_TRUE(doc().OnCommand(DocCmd::Paste));  // forced
    EXPECT_TRUE(ops.calls.empty());
    // Text of another program is not score data.
    QGuiApplication::clipboard()->setText(QStringLiteral("notes"));
    EXPECT_FALSE(enabled(DocCmd::Paste));
    EXPECT_EQ(doc().PasteFromClipboard(), 0);
    EXPECT_TRUE(ops.calls.empty());
}

TEST_F(EditCommandTest, CopyInOneScorePasteInAnother) {
    CDravelDoc& first = doc();
    select(2);
    ops.copyBytes = {'A', 'B', 'C'};
    EXPECT_TRUE(enabled(DocCmd::Copy));
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Copy));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(QStringLiteral("application/x-partivona-data1")), QByteArray("ABC"));

    CDravelDoc* second = app->OnFileNew();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(&doc(), second);
    second->engine().m_CtrlTool.currentVoice_ = 4;
    ops.clear();
    EXPECT_TRUE(enabled(DocCmd::Paste));
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Paste));
    EXPECT_EQ(ops.calls, std::vector<std::string>{"PastMemoryTo(4,ABC)"});
    EXPECT_EQ(ops.docs, std::vector<const CKvDoc*>{&second->engine()});

    // Cut copies, deletes the selection of the voice and clears the selection flag.
    app->mainFrame()->ActivateDocument(&first);
    ASSERT_EQ(&doc(), &first);
    ops.clear();
    ops.copyBytes = {'D'};
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Cut));
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"CopyDataToMem(2)", "DeleteMsgOnSelRect(2)"}));
    EXPECT_EQ(first.engine().m_bSelected, 0);
    EXPECT_FALSE(enabled(DocCmd::Cut));
    // A copy the engine refuses leaves the clipboard as it was.
    select(2);
    ops.copyBytes.clear();
    EXPECT_EQ(first.CopyToClipboard(), 0);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("application/x-partivona-data1")), QByteArray("D"));
}

TEST_F(EditCommandTest, ClearSetsTheSelectionEditFlag) {
    struct Case {
        int selected, allPages;
        bool enabled;
    };
    for (const Case& c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 1, true}}) {
        engine().m_bSelected = c.selected;
        engine().m_bAllSelected = c.allPages;
        EXPECT_EQ(enabled(DocCmd::Clear), c.enabled);
        EXPECT_EQ(doc().selectionEditFlag(), c.enabled ? 1 : 0);
    }
    select(0);
    ops.clear();
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Clear));
    EXPECT_EQ(ops.calls, std::vector<std::string>{"DeleteMsgOnSelRect(0)"});
    EXPECT_EQ(controller().selectionClears, 1);
}

TEST_F(EditCommandTest, CommandsWhoseEngineOperationIsMissingAreDisabled) {
    select(1);
    services.engine = nullptr;  // the engine's own operations
    appContext().services = services;
    for (CommandId id : {DocCmd::ScoreOption, DocCmd::Chord, DocCmd::Tie, DocCmd::Copy, DocCmd::Cut, DocCmd::Clear, DocCmd::StemUp,
                         DocCmd::StemAuto, DocCmd::VoiceFirst})
        EXPECT_TRUE(enabled(id)) << id;
    // The engine's own undo and the options need nothing pending.
    engine().ResetBackup();
    engine().ObjectBackup(1);
    engine().ResetBackup();
    EXPECT_TRUE(enabled(DocCmd::Undo));
    EXPECT_TRUE(enabled(DocCmd::AutoBeam));
    EXPECT_TRUE(enabled(ID_FILE_SAVE));
    // And the menus show it after an idle pass.
    settle();
    EXPECT_TRUE(app->actions().action(DocCmd::StemUp)->isEnabled());
    EXPECT_TRUE(app->actions().action(DocCmd::Chord)->isEnabled());
    EXPECT_TRUE(app->actions().action(DocCmd::Undo)->isEnabled());
}

// The engine's own operations behind the program's commands: a measure copied to the clipboard and pasted
// into another, a chord made of two selected notes; each an undo step.
TEST_F(EditCommandTest, CopyPasteAndChordRunOnTheEngine) {
    services.engine = nullptr;
    appContext().services = services;
    remake(1, 4, 4);
    CKvDoc& e = engine();
    CKvStaff* staff = e.mainSystem()->GetStaff(0);
    const auto notesIn = [&](long index) {
        int n = 0;
        CKvMeas* meas = staff->GetMeas(index);
        for (short i = 0; i < meas->GetMsgNum(); ++i)
            if (CKvMsg* m = meas->GetMsg(i)) n += m->m_nKind == MsgKind::Note ? 1 : m->m_nKind == MsgKind::Chord ? 10 : 0;
        return n;
    };
    for (short x : {0, 64}) {
        auto* note = new CKvMsg(staff->GetMeas(0));
        note->m_nKind = MsgKind::Note;
        note->m_wType = 3;  // a quarter
        note->m_nX = x;
        note->m_nY = 4;
        note->SetMidiKey(64);
        staff->GetMeas(0)->CKvObject::AddMsg(note, 1, 1);
    }
    const auto selectMeasure = [&](long index) {
        e.RemoveAllSelRect(1, 0);
        auto* entry = new tagSELRECT;
        entry->nType = 2;
        entry->pMeas = staff->GetMeas(index);
        e.m_pSelRectArray->Add(entry);
        e.SetSelectedMsg();
        e.m_bSelected = 1;
        e.m_CtrlTool.currentVoice_ = 0;
    };
    selectMeasure(0);
    ASSERT_TRUE(enabled(DocCmd::Copy));
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Copy));
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("application/x-partivona-data1")));
    e.RemoveAllSelRect(1, 0);
    e.m_bSelected = 0;
    e.m_pCurStaff = staff;
    e.m_nCurStaff = 0;
    e.m_pCurMeas = staff->GetMeas(2);
    e.m_nCurMeas = static_cast<std::int16_t>(2 - e.m_pCurBlock->m_nFirstMeas);
    e.m_wCaretPos = 0;
    e.ResetBackup();
    ASSERT_TRUE(enabled(DocCmd::Paste));
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Paste));
    EXPECT_EQ(notesIn(2), 2) << "the two notes pasted";
    EXPECT_EQ(notesIn(0), 2);
    e.ResetBackup();
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Undo));
    EXPECT_EQ(notesIn(2), 0) << "one undo step";

    // Two notes moved to one place and chorded.
    staff->GetMeas(0)->GetMsg(1)->m_nX = 0;
    staff->GetMeas(0)->GetMsg(1)->m_nY = 8;
    selectMeasure(0);
    e.ResetBackup();
    ASSERT_TRUE(enabled(DocCmd::Chord));
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Chord));
    EXPECT_EQ(notesIn(0), 10) << "one chord";
    e.ResetBackup();
    EXPECT_TRUE(app->DispatchCommand(DocCmd::Undo));
    EXPECT_EQ(notesIn(0), 2);
}

// Stem and voice commands on a selected note, through the engine: up gives a negative stem, down a
// positive one, automatic a stem again; voice 3 moves the note there; each an undo step.
TEST_F(EditCommandTest, StemAndVoiceCommandsRunOnTheEngine) {
    services.engine = nullptr;
    appContext().services = services;
    remake(1, 2, 2);
    CKvDoc& e = engine();
    CKvStaff* staff = e.mainSystem()->GetStaff(0);
    auto* note = new CKvMsg(staff->GetMeas(0));
    note->m_nKind = MsgKind::Note;
    note->m_wType = 3;  // a quarter
    note->m_nX = 0;
    note->m_nY = 4;
    note->SetMidiKey(64);
    staff->GetMeas(0)->CKvObject::AddMsg(note, 1, 1);
    const int voice = note->m_nVoice;
    const auto live = [&]() -> CKvMsg* {
        CKvMeas* meas = staff->GetMeas(0);
        for (short i = 0; i < meas->GetMsgNum(); ++i)
            if (CKvMsg* m = meas->GetMsg(i); m && m->m_nKind == MsgKind::Note) return m;
        return nullptr;
    };
    const auto run = [&](CommandId command) {
        e.RemoveAllSelRect(1, 0);
        auto* entry = new tagSELRECT;
        entry->nType = 2;
        entry->pMeas = staff->GetMeas(0);
        e.m_pSelRectArray->Add(entry);
        e.SetSelectedMsg();
        e.m_bSelected = 1;
        e.m_CtrlTool.currentVoice_ = 0;
        e.ResetBackup();
        ASSERT_TRUE(enabled(command)) << command;
        ASSERT_TRUE(app->DispatchCommand(command)) << command;
        e.ResetBackup();
    };
    ASSERT_EQ(live()->m_nStem, 0);
    // The measure's own snapshot copy becomes the live note: look it up afresh after each command.
    run(DocCmd::StemAuto);
    EXPECT_NE(live()->m_nStem, 0);
    run(DocCmd::StemDown);
    EXPECT_GT(live()->m_nStem, 0);
    run(DocCmd::StemUp);
    EXPECT_LT(live()->m_nStem, 0);
    ASSERT_TRUE(app->DispatchCommand(DocCmd::Undo));
    EXPECT_GT(live()->m_nStem, 0) << "the last direction change is one undo step";

    run(DocCmd::VoiceFirst + 2);
    EXPECT_EQ(live()->m_nVoice, 3);
    ASSERT_TRUE(app->DispatchCommand(DocCmd::Undo));
    EXPECT_EQ(live()->m_nVoice, voice);
}

TEST_F(EditCommandTest, OptionTogglesAndTheirCheckMarks) {
    CKvCtrlTool::m_fIsAutoBeam = 1;
    CKvCtrlTool::m_fIsAutoPos = 0;
    settle();
    EXPECT_TRUE(app->actions().action(DocCmd::AutoBeam)->isChecked());
    EXPECT_FALSE(app->actions().action(DocCmd::AutoPosition)->isChecked());
    app->actions().action(DocCmd::AutoBeam)->trigger();
    app->actions().action(DocCmd::AutoPosition)->trigger();
    EXPECT_EQ(CKvCtrlTool::m_fIsAutoBeam, 0);
    EXPECT_EQ(CKvCtrlTool::m_fIsAutoPos, 1);
    settle();
    EXPECT_FALSE(app->actions().action(DocCmd::AutoBeam)->isChecked());
    EXPECT_TRUE(app->actions().action(DocCmd::AutoPosition)->isChecked());
    CKvCtrlTool::m_fIsAutoBeam = 1;
}

// The score option byte: checked while 0, toggled by its command, kept by a save and a read, and left
// alone while the score plays.
TEST_F(EditCommandTest, ScoreOptionTogglesTheSavedOptionByte) {
    services.engine = nullptr;  // the engine's own options
    appContext().services = services;
    EXPECT_EQ(engine().m_CtrlTool.scoreOption(), 0);
    EXPECT_EQ(app->UpdateCommand(DocCmd::ScoreOption).checked(), 1);
    EXPECT_TRUE(app->DispatchCommand(DocCmd::ScoreOption));
    EXPECT_EQ(engine().m_CtrlTool.scoreOption(), 1);
    EXPECT_EQ(app->UpdateCommand(DocCmd::ScoreOption).checked(), 0);

    ScoreFileBlocks blocks;
    platform::ByteWriter out;
    ASSERT_EQ(WriteScoreFile(ScoreFileType::Zmf, blocks, engine(), out), 1);
    const std::vector<std::uint8_t> bytes = out.take();
    CKvDoc reread;
    ScoreFileBlocks readBlocks;
    platform::ByteReader in(bytes);
    ASSERT_EQ(ReadScoreFile(readBlocks, reread, in, ScoreFileType::Zmf), 1);
    EXPECT_EQ(reread.m_CtrlTool.scoreOption(), 1);

    EXPECT_TRUE(app->DispatchCommand(DocCmd::ScoreOption));
    EXPECT_EQ(engine().m_CtrlTool.scoreOption(), 0);
    CKvCtrlTool::m_fPlaying = 1;
    EXPECT_FALSE(enabled(DocCmd::ScoreOption));
    CKvCtrlTool::m_fPlaying = 0;
}

TEST_F(EditCommandTest, PartialRepaintCoversTheSelectionEntries) {
    CDravelView& view = *doc().GetScoreView();
    CKvDoc& e = engine();
    tagSELRECT entries[2];
    entries[0].nType = 1;
    entries[1].nType = 3;
    for (tagSELRECT& entry : entries) {
        entry.rc = RECT{10, 20, 30, 40};
        e.m_pSelRectArray->Add(&entry);
    }
    e.m_bRedraw = 1;
    int before = view.repaintRequests();
    doc().UpdateScoreView(false);
    EXPECT_EQ(view.repaintRequests() - before, 2);
    EXPECT_EQ(e.m_bRedraw, 1);
    before = view.repaintRequests();
    doc().UpdateScoreView(true);
    EXPECT_EQ(view.repaintRequests() - before, 1);
    EXPECT_EQ(e.m_bRedraw, 0);
    // Without entries, the last redraw rectangle.
    e.m_pSelRectArray->RemoveAll();
    e.m_rcRedraw = CRect(0, 0, 5, 5);
    before = view.repaintRequests();
    doc().UpdateScoreView(false);
    EXPECT_EQ(view.repaintRequests() - before, 1);
    // A client rectangle is the page rectangle moved to where the page is drawn.
    const CRect mapped = view.DocToClientRect(CRect(0, 0, 5, 5));
    EXPECT_EQ(mapped.Width(), 5);
    EXPECT_GE(mapped.left, 0);
    e.m_pSelRectArray->Add(&entries[0]);
    e.m_pSelRectArray->RemoveAll();  // the records are this test's
}

}  // namespace
}  // namespace partivona::testing
