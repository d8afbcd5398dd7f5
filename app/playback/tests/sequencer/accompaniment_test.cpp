#include <memory>

#include "app/playback/tests/sequencer/sequencer_fixture.h"
#include "engine/harmony/chord_symbol.h"

namespace seqtest {
namespace {

using Calls = std::vector<std::string>;

// A two-measure pattern: a bass note at the start of each pattern measure (key 48 then 50), a drum hit
// at the half (key 36), and a volume change on the bass channel.
std::unique_ptr<CRhythm> pattern(std::int16_t measures = 2) {
    auto rhythm = std::make_unique<CRhythm>();
    CRtmData& d = rhythm->m_RtmData;
    d.m_bLoaded = 1;
    d.m_nMeasNum = measures;
    d.m_arrStaffInfo = {{100, 1, 0, 33, 0}, {80, 9, 0, 0, 0}};
    d.m_arrEvents = {
        {48, 100, 0, 256, 0, 64, 0},
        {36, 90, 1, 128, 512, 64, 0},
        {0, 0, 0, 0xB0 | (7 << 8) | (100 << 16), 0, 0, 0},
        {50, 100, 0, 256, 1024, 64, 0},
    };
    return rhythm;
}

// A chord symbol (C) at x in measure m of staff 0, free or on the note n.
CChordSymbol* chordAt(Score& s, short m, short x, std::unique_ptr<CRhythm> rhythm, CKvMsg* on = nullptr) {
    CKvObject& owner = on ? static_cast<CKvObject&>(*on) : static_cast<CKvObject&>(s.meas(m));
    auto* chord = new CChordSymbol;
    chord->m_nKind = MsgKind::ChordSymbol;
    chord->m_nX = x;
    chord->m_nVoice = 1;
    chord->m_pRhythm = std::move(rhythm);
    owner.AddMsg(chord, 1, 1);
    return chord;
}

struct Transposed : partivona::playback::PlaySeams {
    int StaffTransposition(const CKvStaff&, int) override { return 2; }
};

TEST_F(SequencerTest, APatternAtTheMeasureStartContinuesWithItsSecondMeasure) {
    Score score(2, 1);
    chordAt(score, 0, 0, pattern());
    run(score, 1);
    // Track = staff count + 1 + channel: bass on 3, drums on 11.
    // The harmony spells the pattern's keys for C: 48 and 50 become 36 and 38.
    EXPECT_EQ(control.with("AddNoteOn(3,"), (Calls{"AddNoteOn(3,1,1,0,0,36,100,480)", "AddNoteOn(3,1,2,0,0,38,100,480)"}));
    EXPECT_EQ(control.with("AddNoteOn(11,"), (Calls{"AddNoteOn(11,9,1,960,0,36,90,240)"}));
    // Programs and volumes of the pattern, queued at the start.
    EXPECT_GE(control.indexOf("AddMidiMsg(3,0,0,0x20C1,0)"), 0);
    EXPECT_GE(control.indexOf("AddMidiMsg(3,0,0,0x6407B1,0)"), 0);
    EXPECT_GE(control.indexOf("AddMidiMsg(11,0,0,0x5007B9,0)"), 0);
}

TEST_F(SequencerTest, AChordWithoutPatternSplitsTheStretch) {
    Score score(1, 1);
    chordAt(score, 0, 0, pattern());
    CKvMsg* n = score.note(score.meas(), 960, 960, 60);
    CChordSymbol* g = chordAt(score, 0, 0, nullptr, n);
    g->m_nRootNo = 7;
    run(score, 1);
    // The bass at 0 plays with C; the drum at 960 after the change; the pattern is not restarted.
    EXPECT_EQ(control.with("AddNoteOn(3,"), (Calls{"AddNoteOn(3,1,1,0,0,36,100,480)"}));
    EXPECT_EQ(control.with("AddMidiMsg(3,1,").size(), 2u);  // the first chord's volume and its pattern's CC7
    EXPECT_EQ(control.with("AddNoteOn(11,"), (Calls{"AddNoteOn(11,9,1,960,0,36,90,240)"}));
}

TEST_F(SequencerTest, AFreeChordSnapsToTheHalfMeasureIn44) {
    Score score(1, 1);
    chordAt(score, 0, 100, pattern());
    run(score, 1);
    // The pattern plays from tick 960: the bass at its start is not reached, the drum at the half is.
    EXPECT_TRUE(control.with("AddNoteOn(3,").empty());
    EXPECT_EQ(control.with("AddNoteOn(11,"), (Calls{"AddNoteOn(11,9,1,960,0,36,90,240)"}));
}

TEST_F(SequencerTest, DrumsAreNotTransposed) {
    Score score(1, 1);
    chordAt(score, 0, 0, pattern());
    Transposed seams;
    seq.setSeams(&seams);
    run(score, 1);
    EXPECT_EQ(control.with("AddNoteOn(3,"), (Calls{"AddNoteOn(3,1,1,0,0,38,100,480)"}));
    EXPECT_EQ(control.with("AddNoteOn(11,"), (Calls{"AddNoteOn(11,9,1,960,0,36,90,240)"}));
}

TEST_F(SequencerTest, OptionOffOrAnEmptyPatternSendsNoAccompaniment) {
    {
        Score score(2, 1);
        chordAt(score, 0, 0, pattern());
        score.note(score.meas(), 0, 480, 60);
        seq.options().accompaniment = false;
        run(score, 1);
        EXPECT_EQ(control.with("AddNoteOn").size(), 1u);
        EXPECT_TRUE(control.with("AddMidiMsg(3,").empty());
        seq.options().accompaniment = true;
    }
    {
        control = RecordingControl{};
        Score score(2, 1);
        chordAt(score, 0, 0, pattern(0));
        run(score, 1);
        EXPECT_TRUE(control.with("AddNoteOn").empty());
    }
}

TEST_F(SequencerTest, VolumeEntriesAreScaledByTheDocumentVolume) {
    Score score(1, 1);
    chordAt(score, 0, 0, pattern());
    seq.options().volumePercent = 50;
    run(score, 1);
    EXPECT_GE(control.indexOf("AddMidiMsg(3,1,0,0x3207B1,0)"), 0);  // the pattern's CC7 100 at 50 %
    // Queued channel volumes keep their value; direct ones are scaled.
    control.calls.clear();
    CRtmData data = pattern()->m_RtmData;
    seq.SendRhythmVolumes(&data, 0, 0, 1);
    EXPECT_EQ(control.calls, (Calls{"DirectMidiOut(0,0x3207B1,0,0)", "DirectMidiOut(0,0x2807B9,0,0)"}));
    control.calls.clear();
    control.open = false;
    seq.SendRhythmVolumes(&data, 0, 0, 1);
    EXPECT_TRUE(control.calls.empty());
    seq.SendRhythmVolumes(&data, 1, 0, 0);
    EXPECT_EQ(control.calls.size(), 2u);  // queued without an open device
}

}  // namespace
}  // namespace seqtest
