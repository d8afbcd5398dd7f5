/*
 * Checks the dialog that lists the selected symbols of a score as table rows, and the smaller
 * dialog that takes a replacement value. ReportDoc builds a document with a selection, the report
 * dialog reads its rows from it, and an edit goes through OnDblClickCell, which asks for a value
 * through the askValue hook, or straight through ChangeValue. After an edit the tests look at both
 * sides, the table text and the symbol stored in the document. The document has to be filled and
 * selected before a dialog is constructed on it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>

#include "app/editing/dialogs/note_report_dlg.h"
#include "app/editing/tests/dialog_look.h"
#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/backup_ptr_array.h"

namespace partivona {
namespace {

using testing_dialogs::DialogTest;
using testing_dialogs::look;
using testing_doc::newSymbol;
using testing_doc::setGeometry;

// One staff of three measures; the selection: two notes of voice 1 with MIDI heads and a rest of voice 2
// in the first measure, and a note of voice 1 without a head.
struct ReportDoc {
    CKvDoc doc;
    CKvMsg* first;
    CKvMsg* second;
    CKvMsg* rest;
    // Checks here are EXPECT_*, since the ASSERT_* macros return from the function and cannot be
    // used in a constructor. The order of adding fixes the rows the tests index: x 10 is row 0, x
    // 40 is row 1, and the rest at x 70 is row 2 when no voice is filtered out.
    ReportDoc(bool withBareNote = false) {
        setGeometry(doc, 10, 3);
        EXPECT_EQ(doc.CreateDocument(1, 3, 1, 4, 4), 1);
        doc.m_bUndoOn = 1;
        first = note(10, 60, 100, MsgFlag::TieStart | MsgFlag::TieEnd | 0x1000 | 0x2000);
        second = note(40, 62, 90, MsgFlag::TieStart | 0x2000);
        rest = add(newSymbol(*meas(), MsgKind::Rest, 3, 2, 70));
        rest->m_wPlayTime = 480;
        // No SetHead call here, so GetNoteHead has nothing to deliver. With the filter on voice 1
        // the rest drops out and this note becomes row 2.
        if (withBareNote) add(newSymbol(*meas(), MsgKind::Note, 3, 1, 90));
        // The dialog is given only the document, so the selection must be in there: this entry
        // points at the first staff and measure, and add() flags the symbols themselves.
        doc.m_pSelRectArray->Add(new tagSELRECT{2, nullptr, nullptr, doc.mainSystem()->GetStaff(0), meas(), RECT{}});
    }
    CKvMeas* meas() { return doc.mainSystem()->GetStaff(0)->GetMeas(0); }
    CKvMsg* add(CKvMsg* msg) {
        msg->m_bSelected = 1;
        meas()->CKvObject::AddMsg(msg, 1, 1);
        return msg;
    }
    CKvMsg* note(short x, std::uint8_t key, std::uint8_t velocity, std::uint16_t flags) {
        CKvMsg* msg = newSymbol(*meas(), MsgKind::Note, 3, 1, x);
        // The length is stored low byte first: 0xE0, 0x01 is 0x01E0, or 480. The 64 is shown as
        // release, the 3 as channel and the 5 as delta time.
        const std::uint8_t head[kNoteHeadBytes] = {key, velocity, 64, 3, 0xE0, 0x01, 0, 0, 5, 0, 0, 0};
        msg->SetHead(static_cast<short>(kNoteHeadBytes), head);
        msg->m_wFlags = flags;
        // The start time follows from the position, so x 10 gives the 40 expected in the Time
        // column.
        msg->m_wOrgStartTime = static_cast<std::int16_t>(x * 4);
        return add(msg);
    }
    // The live symbol at an x of the first measure.
    CKvMsg* at(short x) {
        // Resolves the handles through the system's map on every call, so a test that has edited,
        // undone or redone reads the current symbol and not a pointer kept from the setup.
        for (short i = 0; i < meas()->GetMsgNum(); ++i) {
            CKvMsg* msg = doc.mainSystem()->GetMsgFromMap(meas()->m_arrHandle[static_cast<std::size_t>(i)].id);
            if (msg && msg->m_nX == x) return msg;
        }
        return nullptr;
    }
    // Returns -1 when the symbol or its head is missing, a value no velocity in these tests has.
    int velocityAt(short x) {
        NoteHead head;
        CKvMsg* msg = at(x);
        return msg && msg->GetNoteHead(head) ? head.velocity : -1;
    }
};

// A missing item and an item with empty text both compare equal to "", so the checks for blank
// cells accept either.
QString cell(const CDlgSelNoteReport& dialog, int row, int column) {
    const QTableWidgetItem* item = dialog.list()->item(row, column);
    return item ? item->text() : QString();
}

using NoteReport = DialogTest;

TEST_F(NoteReport, RowsOfTheVoiceFilter) {
    ReportDoc d;
    // Filter 0 lists every voice; another number keeps only the symbols of that voice.
    CDlgSelNoteReport all(d.doc, 0, nullptr);
    ASSERT_EQ(all.list()->rowCount(), 3);
    CDlgSelNoteReport voiceOne(d.doc, 1, nullptr);
    EXPECT_EQ(voiceOne.list()->rowCount(), 2);
    CDlgSelNoteReport voiceThree(d.doc, 3, nullptr);
    EXPECT_EQ(voiceThree.list()->rowCount(), 0);

    const QStringList titles = {"No", "Type", "Duration", "MIDIKey", "Charnnel", "Release", "Velocity",
                                "Time", "Tie", "Slur", "Voice", "Key", "Delta Time"};
    for (int c = 0; c < titles.size(); ++c) EXPECT_EQ(all.list()->horizontalHeaderItem(c)->text(), titles[c]);
    // The first note carries both tie flags, hence S/E, and 0x1000 with 0x2000 gives T/E; the
    // second has only 0x2000 and shows E. The Key column holds the message id, not the MIDI key.
    const QStringList noteRow = {"1", "Note", "480", "60", "3", "64", "100", "40", "S/E", "T/E", "1",
                                 QString::number(d.first->m_dwMsgID), "5"};
    for (int c = 0; c < noteRow.size(); ++c) EXPECT_EQ(cell(all, 0, c), noteRow[c]) << c;
    EXPECT_EQ(cell(all, 1, ReportColumn::Tie), "S");
    EXPECT_EQ(cell(all, 1, ReportColumn::Slur), "E");
    // A rest takes its duration from m_wPlayTime, as it has no head to read.
    const QStringList restRow = {"3", "Rest", "480", "", "", "", "", "", "", "", "2", "", ""};
    for (int c = 0; c < restRow.size(); ++c) EXPECT_EQ(cell(all, 2, c), restRow[c]) << c;
    look(all, "sel_note_report");
}

TEST_F(NoteReport, ANoteWithoutAMidiHeadShowsNoMidiValues) {
    ReportDoc d(true);
    CDlgSelNoteReport dialog(d.doc, 1, nullptr);
    ASSERT_EQ(dialog.list()->rowCount(), 3);
    for (int c : {2, 3, 4, 5, 6, 7, 12}) EXPECT_EQ(cell(dialog, 2, c), "") << c;
    EXPECT_EQ(cell(dialog, 2, ReportColumn::Type), "Note");
    // Its value is not stored anywhere.
    dialog.ChangeValue(2, ReportColumn::Velocity, 50, false);
    EXPECT_EQ(cell(dialog, 2, ReportColumn::Velocity), "");
}

TEST_F(NoteReport, AValueForAllRowsChangesTheLiveNotesOnlyAsOneUndoStep) {
    ReportDoc d;
    CDlgSelNoteReport dialog(d.doc, 0, nullptr);
    const std::uint16_t restTime = d.rest->m_wPlayTime;
    // Stands in for the value prompt. The answer is 100 with the all-rows choice set, although the
    // clicked cell is in row 1.
    dialog.askValue = [](int column, std::int64_t value, ValueRange range) {
        EXPECT_EQ(column, ReportColumn::Velocity);
        EXPECT_EQ(value, 90);  // the clicked cell
        EXPECT_EQ(range.high, 127);
        return std::optional<CDlgSelNoteReport::NewValue>({100, true});
    };
    const int stepsBefore = d.doc.closedStepCount();
    dialog.OnDblClickCell(1, ReportColumn::Velocity);
    EXPECT_EQ(d.velocityAt(10), 100);
    EXPECT_EQ(d.velocityAt(40), 100);
    EXPECT_EQ(d.at(70)->m_wPlayTime, restTime);
    EXPECT_EQ(cell(dialog, 0, ReportColumn::Velocity), "100");
    EXPECT_EQ(cell(dialog, 1, ReportColumn::Velocity), "100");
    EXPECT_EQ(cell(dialog, 2, ReportColumn::Velocity), "");
    EXPECT_EQ(d.doc.m_bChanged, 1);

    d.doc.MultiUndoStart();
    // The count is read after the undo, so the undone step is still expected in it. Only the
    // second note shows the change, 90 to 100 and back; the first had 100 from the start.
    EXPECT_EQ(d.doc.closedStepCount(), stepsBefore + 1);  // one step for every row
    EXPECT_EQ(d.velocityAt(10), 100);
    EXPECT_EQ(d.velocityAt(40), 90);
    d.doc.MultiRedoStart();
    EXPECT_EQ(d.velocityAt(10), 100);
    EXPECT_EQ(d.velocityAt(40), 100);
}

}  // namespace
}  // namespace partivona

namespace partivona {
namespace {

TEST_F(NoteReport, EachColumnWritesItsFieldOfTheClickedNote) {
    struct Case {
        int column;
        std::int64_t value;
        std::function<std::int64_t(const CKvMsg&)> read;
    };
    // Builds a reader for one head field from a pointer to member. It yields -1 without a head, so
    // a lost head fails the comparison.
    const auto headField = [](auto field) {
        return [field](const CKvMsg& msg) -> std::int64_t {
            NoteHead head;
            return msg.GetNoteHead(head) ? static_cast<std::int64_t>(head.*field) : -1;
        };
    };
    const Case cases[] = {
        {ReportColumn::Duration, 2000000, headField(&NoteHead::length)},
        {ReportColumn::MidiKey, 127, headField(&NoteHead::key)},
        {ReportColumn::Channel, 15, headField(&NoteHead::voice)},
        {ReportColumn::Release, 0, headField(&NoteHead::velocity2)},
        {ReportColumn::Velocity, 1, headField(&NoteHead::velocity)},
        {ReportColumn::Time, -32768, [](const CKvMsg& msg) -> std::int64_t { return msg.m_wOrgStartTime; }},
    };
    for (const Case& c : cases) {
        // A new document per case keeps m_bChanged and earlier edits from carrying over.
        ReportDoc d;
        CDlgSelNoteReport dialog(d.doc, 0, nullptr);
        const std::int64_t otherBefore = c.read(*d.at(40));
        dialog.ChangeValue(0, c.column, c.value, false);
        EXPECT_EQ(c.read(*d.at(10)), c.value) << c.column;
        EXPECT_EQ(c.read(*d.at(40)), otherBefore) << c.column;
        EXPECT_EQ(cell(dialog, 0, c.column), QString::number(c.value));
        EXPECT_EQ(d.doc.m_bChanged, 1);
    }
}

TEST_F(NoteReport, ClicksOutsideTheValueColumnsOrOnARestChangeNothing) {
    ReportDoc d;
    CDlgSelNoteReport dialog(d.doc, 0, nullptr);
    int asked = 0;
    dialog.askValue = [&](int, std::int64_t, ValueRange) {
        ++asked;
        return std::optional<CDlgSelNoteReport::NewValue>({5, false});
    };
    // Delta Time, column 12, is displayed but not editable, like the number, type, tie, slur,
    // voice and key columns.
    for (int column : {0, 1, 8, 9, 10, 11, 12}) dialog.OnDblClickCell(0, column);
    dialog.OnDblClickCell(7, ReportColumn::Velocity);  // no such row
    EXPECT_EQ(asked, 0);
    dialog.OnDblClickCell(2, ReportColumn::Duration);  // the rest: asked, nothing stored
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(d.at(70)->m_wPlayTime, 480);
    EXPECT_EQ(cell(dialog, 2, ReportColumn::Duration), "480");

    CKvDoc empty;
    CDlgSelNoteReport none(empty, 0, nullptr);
    // The copied hook still refers to the same counter, so a question asked by the dialog without
    // rows would raise it to 2.
    none.askValue = dialog.askValue;
    none.OnDblClickCell(0, ReportColumn::Velocity);
    EXPECT_EQ(asked, 1);
}

TEST_F(NoteReport, NewValueDialogRefusesWhatTheFieldCannotHold) {
    struct Case {
        int column;
        const char* typed;
        bool accepted;
    };
    const Case cases[] = {
        {ReportColumn::MidiKey, "128", false}, {ReportColumn::MidiKey, "127", true},
        {ReportColumn::Velocity, "356", false},  // would be stored as its low 8 bits
        {ReportColumn::Channel, "16", false},  {ReportColumn::Channel, "0", true},
        {ReportColumn::Time, "32768", false},  {ReportColumn::Time, "-32768", true},
        {ReportColumn::Duration, "-1", false}, {ReportColumn::Duration, "abc", false},
    };
    for (const Case& c : cases) {
        // Messages recorded in the previous round would make an accepted value look refused.
        presenter.shown.clear();
        // The range is dereferenced, so each case must name a column that has one.
        CDlgSettingNewValue dialog(7, *reportValueRange(c.column), nullptr);
        EXPECT_EQ(dialog.valueEdit()->text(), "7");
        EXPECT_FALSE(dialog.allRows());
        dialog.show();
        dialog.valueEdit()->setText(c.typed);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.column << " " << c.typed;
        // A refusal must show a message, and an accepted value must show none.
        EXPECT_EQ(presenter.shown.empty(), c.accepted) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(dialog.value(), QString(c.typed).toLongLong());
        }
    }
    CDlgSettingNewValue dialog(100, *reportValueRange(ReportColumn::Velocity), nullptr);
    dialog.allRowsCheck()->setChecked(true);
    look(dialog, "setting_new_value");
}

}  // namespace
}  // namespace partivona
