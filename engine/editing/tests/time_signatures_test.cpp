// Time signatures, bar lines and ending brackets across the staves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/engine_error.h"

namespace {

using testing_doc::setGeometry;

// CreateDocument starts the score in 4/4. The caret is put on staff 0 because SetEndingRepeat
// writes to the caret staff alone, and endings() reads staff 0.
struct TimeDoc {
    CKvDoc doc;
    explicit TimeDoc(short staves = 2, long measures = 8) {
        setGeometry(doc);
        EXPECT_EQ(doc.CreateDocument(staves, measures, 1, 4, 4), 1);
        doc.m_pCurStaff = system().GetStaff(0);
    }
    CKvSystem& system() { return *doc.mainSystem(); }
    CKvMeas& meas(short staff, long m) { return *system().GetStaff(staff)->GetMeas(m); }
};

TEST(SetPakToMeas, SetsTheMeasureOnEveryStaffAndShowsTheNextOne) {
    struct Case {
        const char* name;
        long measure;
        int shown;
        int pickup;
        bool nextShown;  // the measure after it is marked shown
    };
    const Case cases[] = {
        {"shown", 3, 1, 0, true},
        {"set but not shown", 3, 0, 0, false},
        {"pickup", 3, 1, 1, true},
        {"last measure", 7, 1, 0, false},
    };
    for (const Case& c : cases) {
        TimeDoc d;
        // New measures carry MeasDisplay::Default, so the flags are zeroed first; any bit found
        // later was written by the call.
        for (short s = 0; s < 2; ++s)
            for (long m = 0; m < 8; ++m) d.meas(s, m).m_byDisplayFlags = 0;
        // A non-zero start value on staff 0 makes the later check for 0 prove that the call resets
        // the field.
        d.meas(0, c.measure).m_byTimeDisplay = 2;
        ASSERT_EQ(d.doc.SetPakToMeas(c.measure, 3, 4, c.shown, c.pickup, 1), 1) << c.name;
        for (short s = 0; s < 2; ++s) {
            const CKvMeas& m = d.meas(s, c.measure);
            EXPECT_EQ(m.m_nBeats, 3) << c.name;
            EXPECT_EQ(m.m_nBeatUnit, 4) << c.name;
            // A quarter counts 240 units, so 3/4 gives 3 * 240 = 720.
            EXPECT_EQ(m.m_nWholeCount, 720) << c.name;
            EXPECT_EQ(m.m_byTimeDisplay, 0) << c.name;
            EXPECT_EQ(m.m_wValue & 1, c.pickup) << c.name;
            EXPECT_EQ(m.m_byDisplayFlags, c.shown ? MeasDisplay::TimeShown : MeasDisplay::TimeSetHidden) << c.name;
            // For measure 7 there is no following measure to look at. Elsewhere the next measure
            // may gain the shown mark but must keep its own 4 beats.
            if (c.measure + 1 < 8) {
                const CKvMeas& next = d.meas(s, c.measure + 1);
                EXPECT_EQ(next.m_byDisplayFlags, c.nextShown ? MeasDisplay::TimeShown : 0) << c.name;
                EXPECT_EQ(next.m_nBeats, 4) << c.name;
            }
            // Reading the measure before needs a case index of at least 1.
            EXPECT_EQ(d.meas(s, c.measure - 1).m_byDisplayFlags, 0) << c.name;
        }
        EXPECT_EQ(d.doc.m_bChanged, 1);
    }
}

TEST(SetPakToMeas, RestartsTheStartTimesOfTheMeasure) {
    TimeDoc d(1, 4);
    CKvMeas& m = d.meas(0, 1);
    for (short x : {10, 100, 200}) {
        CKvMsg* note = testing_doc::newSymbol(m, MsgKind::Note, 3, 1, x);
        // The qualified name calls the base class version directly, whatever CKvMeas itself
        // defines.
        m.CKvObject::AddMsg(note, 1, 1);
        note->CalcPlayTime();
    }
    // 7 is none of the expected times, so 0, 240 and 480 can come only from a recalculation that
    // adds up the 240 units of the notes before.
    for (short i = 0; i < m.GetMsgNum(); ++i) m.GetMsg(i)->m_wStartTime = 7;
    ASSERT_EQ(d.doc.SetPakToMeas(1, 3, 4, 1, 0, 1), 1);
    EXPECT_EQ(m.GetMsg(0)->m_wStartTime, 0);
    EXPECT_EQ(m.GetMsg(1)->m_wStartTime, 240);
    EXPECT_EQ(m.GetMsg(2)->m_wStartTime, 480);
}

TEST(MeasureAttributes, AnIndexOutsideTheScoreThrowsBeforeAnythingChanges) {
    TimeDoc d;
    d.system().GetStaff(1)->RemoveMeas(7, 1);  // staff 1 is one measure short
    d.doc.m_bChanged = 0;
    // Measure 7 exists on staff 0 but not on staff 1, so every staff has to be checked before the
    // first one is written.
    EXPECT_THROW(d.doc.SetPakToMeas(7, 3, 4, 1, 0, 1), quorbel::InvalidArgument);
    EXPECT_THROW(d.doc.SetPakToMeas(-1, 3, 4, 1, 0, 1), quorbel::InvalidArgument);
    EXPECT_EQ(d.meas(0, 7).m_nBeats, 4);
    // The range starts on a valid measure and ends on one that staff 1 lacks; measure 5 must stay
    // as it was.
    EXPECT_THROW(d.doc.SetMeasBarTypeEx(5, 7, BarType::Double, 0, -1), quorbel::InvalidArgument);
    EXPECT_EQ(d.meas(0, 5).m_byRightBar, BarType::Normal);
    EXPECT_THROW(d.doc.SetEndingRepeat(6, 9, 1, "1.", 0), quorbel::InvalidArgument);
    EXPECT_EQ(d.meas(0, 6).m_byEndingPart, EndingPart::None);
    EXPECT_EQ(d.doc.m_bChanged, 0);
}

TEST(SetMeasBarTypeEx, SetsOneSideOfARangeGivenInEitherOrderOnEveryStaff) {
    TimeDoc d(3, 8);
    // The ends are given in reverse and still cover 5 to 7. 0x104 does not fit the uint8_t
    // compared below, so its high bit must be dropped. The final arguments 0, -1 pick the right
    // bar, while 1, 0 pick the left.
    ASSERT_EQ(d.doc.SetMeasBarTypeEx(7, 5, 0x104, 0, -1), 1);
    ASSERT_EQ(d.doc.SetMeasBarTypeEx(2, 2, 5, 1, 0), 1);
    for (short s = 0; s < 3; ++s) {
        for (long m = 0; m < 8; ++m) {
            const std::uint8_t right = m >= 5 ? BarType::Double : BarType::Normal;
            EXPECT_EQ(d.meas(s, m).m_byRightBar, right) << s << ":" << m;
        }
        EXPECT_EQ(d.meas(s, 2).m_byLeftBar, 5);
        EXPECT_EQ(d.meas(s, 5).m_byLeftBar, BarType::Normal);
    }
}

// Number, part and text of measures 3..7 of the caret staff.
std::string endings(TimeDoc& d) {
    std::string out;
    for (long m = 3; m <= 7; ++m) {
        // Parts read 1 for first, 3 for middle, 2 for last, 4 for a bracket of one measure and 0
        // for none, so "1/3t" is ending 1, middle, text "t".
        const CKvMeas& meas = d.meas(0, m);
        out += std::to_string(meas.m_byEndingNo) + "/" + std::to_string(meas.m_byEndingPart) + meas.m_szEndingText + " ";
    }
    return out;
}

TEST(SetEndingRepeat, LaterBracketsCutTheirNeighboursAtBothEnds) {
    TimeDoc d;
    ASSERT_EQ(d.doc.SetEndingRepeat(4, 6, 0x101, "t", 7), 1);
    EXPECT_EQ(endings(d), "0/0 1/1t 1/3t 1/2t 0/0 ");
    EXPECT_EQ(d.meas(0, 5).m_byEndingOption, 7);
    EXPECT_EQ(d.meas(1, 5).m_byEndingPart, EndingPart::None) << "only the caret staff";

    // Measure 6 was the end of the old bracket, so measure 5 changes from middle (3) to last (2).
    ASSERT_EQ(d.doc.SetEndingRepeat(6, 6, 2, std::string("u"), 0), 1);
    EXPECT_EQ(endings(d), "0/0 1/1t 1/2t 2/4u 0/0 ");

    // Measure 5 is all that remains of the first bracket and turns from last (2) into single (4).
    // The text is cut to 15 characters.
    ASSERT_EQ(d.doc.SetEndingRepeat(3, 4, 3, "a very long ending text", 0), 1);
    EXPECT_EQ(endings(d), "3/1a very long end 3/2a very long end 1/4t 2/4u 0/0 ");
}

TEST(SetEndingRepeat, RemovingTheMiddleLeavesTwoSingleBracketsAndKeepsThePickup) {
    TimeDoc d;
    ASSERT_EQ(d.doc.SetEndingRepeat(4, 6, 1, "t", 0), 1);
    d.meas(0, 5).m_wValue = 1;  // a pickup measure
    // 0x4000 removes the bracket from the range. The pickup bit in m_wValue has to survive this.
    ASSERT_EQ(d.doc.SetEndingRepeat(5, 5, 0x4000, "", 0), 1);
    EXPECT_EQ(endings(d), "0/0 1/4t 0/0 1/4t 0/0 ");
    EXPECT_EQ(d.meas(0, 5).IsPeakupMeas(), 1);
    // Unlike SetMeasBarTypeEx, a reversed range is not swapped here; the call still returns 1.
    ASSERT_EQ(d.doc.SetEndingRepeat(6, 4, 1, "x", 0), 1) << "an empty range changes nothing";
    EXPECT_EQ(endings(d), "0/0 1/4t 0/0 1/4t 0/0 ");
}

TEST(MeasureAttributes, UndoRestoresTheMainStavesAndTheBracketNeighbours) {
    TimeDoc d;
    d.doc.m_bUndoOn = 1;
    ASSERT_EQ(d.doc.SetEndingRepeat(2, 5, 1, "1.", 0), 1);
    // ResetBackup closes the current undo step, so the edits around it are undone separately.
    d.doc.ResetBackup();
    const std::string before = endings(d);

    d.doc.ResetBackup();
    // This also rewrites measure 4, outside the given range, from middle to last; undo has to
    // bring that back too.
    ASSERT_EQ(d.doc.SetEndingRepeat(5, 6, 2, "2.", 0), 1);
    d.doc.ResetBackup();
    EXPECT_EQ(endings(d), "1/31. 1/21. 2/12. 2/22. 0/0 ");
    ASSERT_EQ(d.doc.SetPakToMeas(3, 6, 8, 1, 1, 1), 1);
    d.doc.ResetBackup();
    ASSERT_EQ(d.doc.SetMeasBarTypeEx(0, 7, BarType::Double, 0, -1), 1);
    d.doc.ResetBackup();

    // The first undo takes back the bar lines, the second the 6/8 signature. Staff 1 is checked
    // because both edits reached beyond the caret staff, and measure 4 because its display flags
    // changed with measure 3.
    d.doc.MultiUndoStart();
    d.doc.MultiUndoStart();
    EXPECT_EQ(d.meas(1, 3).m_nBeats, 4);
    EXPECT_EQ(d.meas(1, 4).m_byDisplayFlags, MeasDisplay::Default);
    EXPECT_EQ(d.meas(0, 3).IsPeakupMeas(), 0);
    EXPECT_EQ(d.meas(1, 0).m_byRightBar, BarType::Normal);
    d.doc.MultiUndoStart();
    EXPECT_EQ(endings(d), before);
    // Redo applies the bracket edit again, including the cut at measure 4.
    d.doc.MultiRedoStart();
    EXPECT_EQ(endings(d), "1/31. 1/21. 2/12. 2/22. 0/0 ");
}

}  // namespace
