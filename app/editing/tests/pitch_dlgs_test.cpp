/*
 * Tests the dialog that transposes selected notes and the one that sets a part's transposition.
 * Most cases run against a fake that reports a chosen octave room and records the transposition
 * asked for, so they show how the controls turn into arguments. Two cases use the real engine on a
 * small document and compare the MIDI keys before and after. The note dialog remembers its
 * settings in a profile, and each test gets its own file so that one test's values cannot show up
 * in another.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "app/editing/dialogs/pitch_dlgs.h"
#include "app/editing/tests/dialog_look.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/tests/selection_fixture.h"
#include "engine/model/kv_ctrl_point.h"
#include "platform/core/ini_profile.h"

namespace partivona {
namespace {

using testing_dialogs::DialogTest;
using testing_dialogs::look;

// The octave room a selection reports, and the transpositions asked for.
class FakePitchOps : public PitchOps {
public:
    bool available() const override { return true; }
    // Keeps the voice it was asked about and returns whatever the test put into room. A test that
    // depends on the room sets it before it opens the dialog.
    OctaveRoom GetEnableOctaveOnSelNote(CKvDoc&, int voice) override {
        roomVoice = voice;
        return room;
    }
    void ChangePitchSelNote(CKvDoc&, int voice, bool up, int quality, int steps, int octaves) override {
        calls.push_back({voice, up, quality, steps, octaves});
    }
    // The fields follow the order of the parameters after the document, so a braced list in a case
    // table reads voice, up, quality, steps, octaves.
    struct Call {
        int voice;
        bool up;
        int quality, steps, octaves;
        bool operator==(const Call&) const = default;
    };
    // The room upwards comes first, then the room downwards.
    OctaveRoom room;
    // Starts at a value no test passes as a voice, so a dialog that never asked is noticed.
    int roomVoice = -1;
    std::vector<Call> calls;
};

class PitchDialogs : public DialogTest {
public:
    void SetUp() override {
        DialogTest::SetUp();
        // A folder of its own: ctest runs the cases side by side.
        folder = std::filesystem::path(::testing::TempDir()) /
                 (std::string("pitch_dialogs_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what an earlier run left behind, since old profile values would change how the
        // dialog opens.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        profile = std::make_unique<platform::IniProfile>((folder / "Partivona.ini").string());
    }
    // Builds the dialog without showing it. All dialogs of a test share one profile, so a later
    // one finds what an earlier one stored. The default voice 2 is the one expected in the
    // recorded calls.
    std::unique_ptr<CDlgPitchSet> open(int voice = 2) {
        return std::make_unique<CDlgPitchSet>(doc, voice, ops, *profile, &help, nullptr);
    }
    std::filesystem::path folder;
    std::unique_ptr<platform::IniProfile> profile;
    CKvDoc doc;
    FakePitchOps ops;
};

TEST_F(PitchDialogs, TheOctaveRangeFollowsTheDirection) {
    // Highest selected key 120: no room up; lowest 30: two octaves down.
    ops.room = {0, 2};
    auto dialog = open();
    EXPECT_EQ(ops.roomVoice, 2);
    EXPECT_TRUE(dialog->up());
    EXPECT_EQ(dialog->octaveMaximum(), 0);
    EXPECT_EQ(dialog->octaves().spin->maximum(), 0);
    controlById<QRadioButton>(*dialog, CDlgPitchSet::IDC_DOWN)->click();
    EXPECT_EQ(dialog->octaveMaximum(), 2);
    EXPECT_EQ(dialog->octaves().spin->maximum(), 2);
    dialog->octaves().spin->stepUp();
    dialog->octaves().spin->stepUp();
    // The third step has no effect, because the spin box stops at the maximum of 2.
    dialog->octaves().spin->stepUp();
    EXPECT_EQ(dialog->octaves().edit->text(), "2");
    // Back up: 2 octaves are refused and the dialog stays open.
    controlById<QRadioButton>(*dialog, CDlgPitchSet::IDC_UP)->click();
    // Shown first because an accepted dialog would hide itself; still being visible is the sign
    // that the entry was refused.
    dialog->show();
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, integerRangeMessage(0, 0));
    EXPECT_TRUE(ops.calls.empty());
}

TEST_F(PitchDialogs, ANegativeRoomCountsAsNone) {
    // A selection can report less than no room. The maximum is held at 0, so the range never ends
    // below its start.
    ops.room = {-1, 3};
    auto dialog = open();
    EXPECT_EQ(dialog->octaveMaximum(), 0);
}

TEST_F(PitchDialogs, OkPassesStepsQualityAndOctavesAndRemembersThem) {
    struct Case {
        const char* name;
        bool interval;
        int line;
        bool down;
        int octaves;
        FakePitchOps::Call call;
    };
    const Case cases[] = {
        {"perfect fourth up", true, 11, false, 0, {2, true, 3, 3, 0}},
        {"perfect octave down", true, 25, true, 1, {2, false, 3, 7, 1}},
        {"augmented unison", true, 1, false, 0, {2, true, 4, 0, 0}},
        {"diatonic five steps", false, 5, true, 2, {2, false, 0, 5, 2}},
    };
    // Wide enough for the one and two octaves that the cases enter.
    ops.room = {3, 3};
    for (const Case& c : cases) {
        ops.calls.clear();
        auto dialog = open();
        // The kind of list is chosen before the row, because changing it fills the list anew and
        // may move the current row.
        controlById<QRadioButton>(*dialog, c.interval ? CDlgPitchSet::IDC_INTERVAL : CDlgPitchSet::IDC_DIATONIC)->click();
        controlById<QRadioButton>(*dialog, c.down ? CDlgPitchSet::IDC_DOWN : CDlgPitchSet::IDC_UP)->click();
        dialog->list()->setCurrentRow(c.line);
        dialog->octaves().edit->setText(QString::number(c.octaves));
        dialog->accept();
        ASSERT_EQ(ops.calls.size(), 1u) << c.name;
        EXPECT_EQ(ops.calls[0], c.call) << c.name;
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        // The next opening starts where this one ended.
        auto again = open();
        EXPECT_EQ(again->intervals(), c.interval) << c.name;
        EXPECT_EQ(again->up(), !c.down) << c.name;
        EXPECT_EQ(again->list()->currentRow(), c.line) << c.name;
        EXPECT_EQ(again->octaves().edit->text(), QString::number(c.octaves)) << c.name;
    }
    // Opened again from the path, so the values have to be in the file and not just in the shared
    // object. They are those of the last case. IsUp is 1 after a transposition down, so in the
    // profile 0 stands for up.
    platform::IniProfile reread(profile->path());
    EXPECT_EQ(reread.getInt("DlgPitchSet", "IsUp", -1), 1);
    EXPECT_EQ(reread.getInt("DlgPitchSet", "PitchType", -1), 0);
    EXPECT_EQ(reread.getInt("DlgPitchSet", "CurLine", -1), 5);
    EXPECT_EQ(reread.getInt("DlgPitchSet", "Octav", -1), 2);
}

TEST_F(PitchDialogs, SwitchingTheListKeepsTheLineWhereItExists) {
    auto dialog = open();
    controlById<QRadioButton>(*dialog, CDlgPitchSet::IDC_INTERVAL)->click();
    EXPECT_EQ(dialog->list()->count(), 26);
    // Row 20 exists among the 26 intervals but not among the 8 diatonic lines, so the selection
    // falls back to row 0. Row 5 exists in both and is kept.
    dialog->list()->setCurrentRow(20);
    controlById<QRadioButton>(*dialog, CDlgPitchSet::IDC_DIATONIC)->click();
    EXPECT_EQ(dialog->list()->count(), 8);
    EXPECT_EQ(dialog->list()->currentRow(), 0);
    dialog->list()->setCurrentRow(5);
    controlById<QRadioButton>(*dialog, CDlgPitchSet::IDC_INTERVAL)->click();
    EXPECT_EQ(dialog->list()->currentRow(), 5);
}

TEST_F(PitchDialogs, ProfileValuesOutOfRangeReadAsZero) {
    // Each value lies outside what its control can take; the octave 9 is above the room of 2 set
    // below. Zero stands for up, the diatonic list, the first line and no octave.
    profile->writeInt("DlgPitchSet", "IsUp", 7);
    profile->writeInt("DlgPitchSet", "PitchType", -1);
    profile->writeInt("DlgPitchSet", "CurLine", 40);
    profile->writeInt("DlgPitchSet", "Octav", 9);
    ops.room = {2, 2};
    auto dialog = open();
    EXPECT_TRUE(dialog->up());
    EXPECT_FALSE(dialog->intervals());
    EXPECT_EQ(dialog->list()->currentRow(), 0);
    EXPECT_EQ(dialog->octaves().edit->text(), "0");
}

TEST_F(PitchDialogs, HelpAndDoubleClick) {
    ops.room = {1, 1};
    auto dialog = open();
    controlById<QPushButton>(*dialog, IDHELP)->click();
    EXPECT_EQ(help.topics, std::vector<std::string>{kHelpPitchSetTopic});
    dialog->list()->setCurrentRow(3);
    // The signal is sent by hand in place of a real double click. It has to act like OK on the
    // current line.
    emit dialog->list()->itemDoubleClicked(dialog->list()->item(3));
    ASSERT_EQ(ops.calls.size(), 1u);
    EXPECT_EQ(ops.calls[0].steps, 3);
    look(*open(), "pitch_set");
}

// On the engine: the room of the real selection, and an OK is one undo step that undo takes back.
TEST_F(PitchDialogs, OnTheEngineTheSelectedNotesMoveInOneUndoStep) {
    testing_doc::SelDoc d;
    d.doc.m_bUndoOn = 1;
    CKvMeas& m = d.meas(0, 0);
    // The same two keys as in the range test above, so the engine itself has to work out the room
    // of 0 up and 2 down.
    for (const auto& [x, key] : {std::pair<short, int>{50, 120}, {150, 30}}) {
        CKvMsg* note = d.add(m, MsgKind::Note, x, 0);
        note->MakeMidiMsgFromY(1);
        note->SetMidiKey(static_cast<unsigned char>(key));
        note->m_bSelected = 1;
        // Makes sure that the note has at least one control point before the engine works on it.
        if (note->m_arrCtrlPoint.empty()) note->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    }
    auto* record = new tagSELRECT;
    // The record points at the measure, and the array it is added to is where the document keeps
    // its selection.
    record->nType = 2;
    record->pMeas = &m;
    d.doc.m_pSelRectArray->Add(record);
    // The keys of the live measure's notes (a snapshot may have put copies in the originals' places).
    const auto keys = [&] {
        std::vector<int> found;
        CKvMeas& live = d.meas(0, 0);
        for (short i = 0; i < live.GetMsgNum(); ++i)
            if (CKvMsg* note = live.GetMsg(i); note && note->m_nKind == MsgKind::Note) found.push_back(note->GetMidiKey());
        return found;
    };

    PitchOps engine;
    CDlgPitchSet dialog(d.doc, 0, engine, *profile, &help, nullptr);
    EXPECT_EQ(dialog.octaveMaximum(), 0);  // key 120: no octave up
    controlById<QRadioButton>(dialog, CDlgPitchSet::IDC_DOWN)->click();
    EXPECT_EQ(dialog.octaveMaximum(), 2);  // key 30: two octaves down
    controlById<QRadioButton>(dialog, CDlgPitchSet::IDC_INTERVAL)->click();
    dialog.list()->setCurrentRow(11);  // a perfect fourth
    dialog.octaves().edit->setText("1");
    const int steps = d.doc.closedStepCount();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // A perfect fourth is 5 semitones and the octave 12, together 17: 120 becomes 103 and 30
    // becomes 13.
    EXPECT_EQ(keys(), (std::vector<int>{120 - 17, 30 - 17}));
    // One undo restores both notes. The count read after it still includes the undone step, so
    // steps + 1 means that the two notes moved as one step.
    d.doc.MultiUndoStart();
    EXPECT_EQ(d.doc.closedStepCount(), steps + 1);
    EXPECT_EQ(keys(), (std::vector<int>{120, 30}));
}

// The dialog's steps and quality reach the engine's transposition in its own order: intervals whose step
// count and quality differ move a C by their own size.
TEST_F(PitchDialogs, OnTheEngineEachIntervalMovesByItsSize) {
    struct Case {
        bool interval;
        int line;
        bool up;
        int semitones;
    };
    // Semitones are signed, with down below zero. The diatonic cases follow the scale: two steps
    // up from C pass D to E, 4 semitones, and four steps down pass B, A and G to F, 7 semitones.
    const Case cases[] = {
        {true, 3, true, 1},     // minor second
        {true, 8, true, 4},     // major third
        {true, 12, true, 6},    // augmented fourth
        {true, 18, true, 9},    // major sixth (steps 5, quality 3)
        {true, 7, false, -3},   // minor third down
        {false, 2, true, 4},    // two steps up from C: E
        {false, 4, false, -7},  // four steps down from C: F
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + (c.interval ? " interval" : " steps") + (c.up ? " up" : " down"));
        // A new document for each case, so every note starts from key 60.
        testing_doc::SelDoc d;
        CKvMeas& m = d.meas(0, 0);
        CKvMsg* note = d.add(m, MsgKind::Note, 50, 0);
        note->MakeMidiMsgFromY(1);
        note->SetMidiKey(60);
        note->SetParamFromMidiKey(m.m_byClef, 60, nullptr);  // a C on the staff
        note->m_bSelected = 1;
        if (note->m_arrCtrlPoint.empty()) note->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
        auto* record = new tagSELRECT;
        record->nType = 2;
        record->pMeas = &m;
        d.doc.m_pSelRectArray->Add(record);
        PitchOps engine;
        CDlgPitchSet dialog(d.doc, 0, engine, *profile, &help, nullptr);
        // The profile is shared by all cases and each accept writes to it, so direction, list,
        // line and octaves are all set here and nothing depends on the case before.
        controlById<QRadioButton>(dialog, c.up ? CDlgPitchSet::IDC_UP : CDlgPitchSet::IDC_DOWN)->click();
        controlById<QRadioButton>(dialog, c.interval ? CDlgPitchSet::IDC_INTERVAL : CDlgPitchSet::IDC_DIATONIC)->click();
        dialog.list()->setCurrentRow(c.line);
        dialog.octaves().edit->setText("0");
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        // Stays -1 if the measure holds no note afterwards, which no case expects.
        int key = -1;
        CKvMeas& live = d.meas(0, 0);
        for (short i = 0; i < live.GetMsgNum(); ++i)
            if (CKvMsg* n = live.GetMsg(i); n && n->m_nKind == MsgKind::Note) key = n->GetMidiKey();
        EXPECT_EQ(key, 60 + c.semitones);
    }
}

TEST_F(PitchDialogs, PartTranspositionInOctavesAndSemitones) {
    struct Case {
        int transposition;
        PartKey key;
    };
    // The key's fields are semitones, octaves and direction. -14 splits into one octave and 2
    // semitones down, and 24 into two octaves and none left over. Zero counts as up.
    const Case cases[] = {{-14, {2, 1, true}}, {24, {0, 2, false}}, {0, {0, 0, false}}, {-36, {0, 3, true}}, {7, {7, 0, false}}};
    for (const Case& c : cases) {
        const PartKey key = partKeyFromTransposition(c.transposition);
        EXPECT_EQ(key.semitones, c.key.semitones) << c.transposition;
        EXPECT_EQ(key.octaves, c.key.octaves) << c.transposition;
        EXPECT_EQ(key.down, c.key.down) << c.transposition;
        EXPECT_EQ(transpositionFromPartKey(key), c.transposition);
    }
    CDlgPartSet_Key dialog(-14, nullptr);
    EXPECT_EQ(dialog.direction()->checkedId(), 1);
    EXPECT_EQ(dialog.octaves().edit->text(), "1");
    EXPECT_EQ(dialog.semitones().edit->text(), "2");
    // The semitone field goes past an octave, up to 24, so the same transposition can be entered
    // in more than one way.
    EXPECT_EQ(dialog.semitones().spin->maximum(), 24);
    EXPECT_EQ(dialog.octaves().spin->maximum(), 3);
    look(dialog, "part_set_key");
    controlById<QRadioButton>(dialog, CDlgPartSet_Key::IDC_UP)->click();
    dialog.octaves().edit->setText("0");
    // 24 semitones without an octave must come out as 24, although the same value would be split
    // into two octaves when it is read back.
    dialog.semitones().edit->setText("24");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.transposition(), 24);
}

TEST_F(PitchDialogs, PartTranspositionRefusesValuesOutsideItsRanges) {
    struct Case {
        const char* semitones;
        const char* octaves;
        std::string message;
        int focusId;
    };
    // One value just above each field's range and one below zero. The message has to name the
    // range of the field at fault, and the focus has to go to that field.
    const Case cases[] = {
        {"25", "0", integerRangeMessage(0, 24), CDlgPartSet_Key::IDC_SEMITONES},
        {"3", "4", integerRangeMessage(0, 3), CDlgPartSet_Key::IDC_OCTAVES},
        {"-1", "0", integerRangeMessage(0, 24), CDlgPartSet_Key::IDC_SEMITONES},
    };
    for (const Case& c : cases) {
        presenter.shown.clear();
        CDlgPartSet_Key dialog(5, nullptr);
        dialog.show();
        // A widget has the application's focus only in an active window, so without this the focus
        // check at the end would find nothing.
        QApplication::setActiveWindow(&dialog);
        dialog.semitones().edit->setText(c.semitones);
        dialog.octaves().edit->setText(c.octaves);
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        // A refused entry leaves the value the dialog was opened with.
        EXPECT_EQ(dialog.transposition(), 5);
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(presenter.shown[0].text, c.message);
        EXPECT_EQ(QApplication::focusWidget(), controlById<QWidget>(dialog, c.focusId));
    }
}

}  // namespace
}  // namespace partivona
