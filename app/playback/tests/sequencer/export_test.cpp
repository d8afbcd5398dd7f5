// The export through the real play control (the control module over fake MIDI devices): the file it
// writes is read back by the module's own reader, without post-processing.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/playback/dispatch_play_control.h"
#include "app/playback/tests/sequencer/sequencer_fixture.h"
#include "midicontrol/controls/tests/controls_fixture.h"
#include "midicontrol/files/smf_reader.h"

namespace seqtest {
namespace {

using controltest::Controls;

// Adds readers for the written file to the control fixture. The tests build a sequence from a
// score through the real control, then either save it and load it back as a CScore, or play it and
// look at what the fake sink was sent.
struct ExportThroughControl : Controls {
    // (measure, tick, key, velocity, duration) of every note on of the file's channel tracks.
    static std::vector<std::array<std::int32_t, 5>> notes(CScore& song) {
        // Times count from the start of the note's measure, so a note on the second beat of the
        // second measure reads as measure 1, tick 480. The duration is stored with the note on.
        std::vector<std::array<std::int32_t, 5>> out;
        // Track 0 is skipped: it carries the song's name, and the channel tracks follow it.
        for (std::int32_t t = 1; t < song.GetTrackCount(); ++t)
            for (const CMidiEvent& e : song.GetTrack(t)->m_events)
                if (e.m_nType == MidiType::NoteOn)
                    out.push_back({e.m_lMeasID, e.m_lTime, static_cast<std::int32_t>((e.m_lShortMsg >> 8) & 0x7F),
                                   static_cast<std::int32_t>((e.m_lShortMsg >> 16) & 0x7F), e.m_lDuration});
        return out;
    }
    static std::string bytesOf(const std::string& path) {
        // Binary mode keeps the bytes as written; a file that can't be opened yields an empty
        // string, which fails the searches made in it.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(ExportThroughControl, NotesTempoTextsAndLyricsReachTheFile) {
    platform::com::Control& control = make(varl::kClsidVarlPlay);
    partivona::DispatchPlayControl play(&control);
    Score score(2, 1);
    score.staff().m_abyChannel[0] = 0;
    CKvMsg* first = score.note(score.meas(0), 0, 480, 60);
    score.note(score.meas(0), 960, 960, 64, 80);
    score.note(score.meas(1), 480, 480, 67);
    CKvMsg* lyric = score.attach(*first, MsgKind::Text);
    const std::string sakura = "\x82\xb3\x82\xad\x82\xe7";  // さくら in CP932
    // The length is in bytes, not characters: three characters of two bytes each make 6, the same
    // 06 that stands as the length in the lyric event looked for below.
    lyric->SetHead(static_cast<short>(sakura.size()), reinterpret_cast<const std::uint8_t*>(sakura.data()));

    partivona::playback::ScoreSequencer seq;
    seq.options().dynamics = false;
    seq.Attach(&score.doc, &play, 0);
    seq.SetTexts("", {"Song", "", "Composer", "", "(c) Me", ""});
    // A first argument of 0 builds the sequence without starting it, so no device needs to be
    // open; 1 starts playing, as the later tests do. The sequence must be built before SaveFile,
    // which writes what the control holds.
    seq.BuildSequence(0, 0);
    const std::string path = (data / "out.mid").string();
    ASSERT_TRUE(play.SaveFile(path));
    // A path in a folder that does not exist must be reported as a failure.
    EXPECT_FALSE(play.SaveFile((data / "no" / "such" / "x.mid").string()));

    const std::string bytes = bytesOf(path);
    // The tempo event: 07 A1 20 is 500000 microseconds a quarter, which is 120 bpm.
    EXPECT_NE(bytes.find("\xFF\x51\x03\x07\xA1\x20", 0, 6), std::string::npos);
    EXPECT_NE(bytes.find("#Composer=Composer"), std::string::npos);
    EXPECT_NE(bytes.find("\xFF\x05\x06" + sakura), std::string::npos);
    EXPECT_NE(bytes.find("\xFF\x02\x06(c) Me"), std::string::npos);

    CScore song;
    ASSERT_EQ(plindor::LoadFile(song, path, false), 0);
    ASSERT_GE(song.GetTrackCount(), 2);
    EXPECT_EQ(song.GetTrack(0)->m_strName, "Song");
    // The lead-in has no length: the file begins with the score's first measure.
    EXPECT_EQ(notes(song), (std::vector<std::array<std::int32_t, 5>>{
                               {0, 0, 60, 100, 480}, {0, 960, 64, 80, 960}, {1, 480, 67, 100, 480}}));
}

// The file holds the sounding keys of a transposed staff.
TEST_F(ExportThroughControl, ATransposedStaffIsWrittenAtItsSoundingKeys) {
    platform::com::Control& control = make(varl::kClsidVarlPlay);
    partivona::DispatchPlayControl play(&control);
    Score score(1, 1);
    score.staff().m_abyChannel[0] = 0;
    // Three semitones up: the written keys 60 and 67 are expected in the file as 63 and 70.
    score.staff().transposition_ = 3;
    score.note(score.meas(0), 0, 480, 60);
    score.note(score.meas(0), 480, 480, 67);

    partivona::playback::ScoreSequencer seq;
    seq.options().dynamics = false;
    seq.Attach(&score.doc, &play, 0);
    seq.BuildSequence(0, 0);
    const std::string path = (data / "transposed.mid").string();
    ASSERT_TRUE(play.SaveFile(path));
    CScore song;
    ASSERT_EQ(plindor::LoadFile(song, path, false), 0);
    EXPECT_EQ(notes(song), (std::vector<std::array<std::int32_t, 5>>{{0, 0, 63, 100, 480}, {0, 480, 70, 100, 480}}));
}

// A D.S. al Coda piece: the file holds its measures in the order they are played.
TEST_F(ExportThroughControl, ADalSegnoAlCodaPieceIsWrittenInPlayOrder) {
    platform::com::Control& control = make(varl::kClsidVarlPlay);
    partivona::DispatchPlayControl play(&control);
    Score score(5, 1);
    // Each measure gets its own key, 60 plus its index, so the keys read back tell which score
    // measure was played.
    for (short m = 0; m < 5; ++m) score.note(score.meas(m), 0, 480, static_cast<std::uint8_t>(60 + m));
    // The sign's type goes into m_dwLinkID; the kind is the same for all four marks.
    const auto mark = [&](short m, std::uint32_t type, std::int16_t x) {
        auto* sign = new CKvMsg(&score.meas(m));
        sign->m_nKind = MsgKind::CodaSegno;
        sign->m_nVoice = 1;
        sign->m_nX = x;
        sign->m_dwLinkID = type;
        score.meas(m).AddMsg(sign, 1, 1);
    };
    mark(1, 10, 0);    // sign
    mark(2, 9, 200);   // to coda
    mark(3, 2, 200);   // D.S. al Coda
    mark(4, 8, 0);     // coda
    partivona::playback::ScoreSequencer seq;
    seq.options().dynamics = false;
    seq.Attach(&score.doc, &play, 0);
    seq.BuildSequence(0, 0);
    const std::string path = (data / "segno.mid").string();
    ASSERT_TRUE(play.SaveFile(path));
    CScore song;
    ASSERT_EQ(plindor::LoadFile(song, path, false), 0);
    std::vector<std::array<std::int32_t, 2>> got;
    for (const auto& n : notes(song)) got.push_back({n[0], n[2]});
    // Measures 0 to 3 play through, passing the coda jump the first time. The D.S. then returns to
    // the sign in measure 1, and after measure 2 the jump is taken to measure 4. The file numbers
    // its measures onward from 0 to 6 instead of repeating the score's numbers.
    EXPECT_EQ(got, (std::vector<std::array<std::int32_t, 2>>{{0, 60}, {1, 61}, {2, 62}, {3, 63}, {4, 61}, {5, 62}, {6, 64}}));
}

// Playing on the fake device: each note sounds at its export time plus the 120-tick lead-in.
TEST_F(ExportThroughControl, PlayedNotesSoundAtTheirTimeAfterTheLeadIn) {
    platform::com::Control& control = make(varl::kClsidVarlPlay);
    partivona::DispatchPlayControl play(&control);
    // Playing needs an open stream device, unlike the export; 1 is the success result.
    ASSERT_EQ(platform::com::Call(control, varl::play::StrmDevOpen, std::int16_t{0}).value, 1);
    Score score(2, 1);
    score.note(score.meas(0), 0, 480, 60);
    score.note(score.meas(0), 960, 960, 64, 80);
    score.note(score.meas(1), 480, 480, 67);
    partivona::playback::ScoreSequencer seq;
    seq.options().dynamics = false;
    seq.Attach(&score.doc, &play, 0);
    // Drops what opening and attaching may have sent, so that only the playback is examined.
    sink.clearSent();
    // Taken before BuildSequence because playing starts inside it. The virtual clock moves only in
    // the sleeps below, so building adds no delay to the times measured.
    const platform::ClockTime start = clock.now();
    seq.BuildSequence(1, 0);
    ASSERT_TRUE(seq.playing());
    // Five virtual seconds cover the piece: its last note off is due at tick 2880 + 120, which is
    // 3.125 s.
    for (int i = 0; i < 50; ++i) clock.sleepFor(std::chrono::milliseconds(100));
    play.PlayStop();
    // 120 bpm at 480 ticks per quarter: 500000 / 480 microseconds a tick.
    const auto at = [&](std::int64_t ticks) { return (ticks + 120) * 500000 / 480; };
    std::vector<std::pair<int, std::int64_t>> ons, offs;
    for (const auto& sent : sink.sent()) {
        // The mask keeps status bytes 80 to 9F, the note offs and note ons of every channel, and
        // drops other messages.
        if (sent.bytes.size() != 3 || (sent.bytes[0] & 0xE0) != 0x80) continue;
        // A note on with velocity 0 counts as a note off, as MIDI defines it.
        const bool on = (sent.bytes[0] & 0xF0) == 0x90 && sent.bytes[2] > 0;
        (on ? ons : offs).push_back({sent.bytes[1], (sent.due - start).count()});
    }
    // A measure is 1920 ticks, so the second measure's note at 480 is due at tick 2400.
    const std::vector<std::pair<int, std::int64_t>> wantOn{{60, at(0)}, {64, at(960)}, {67, at(1920 + 480)}};
    const std::vector<std::pair<int, std::int64_t>> wantOff{{60, at(480)}, {64, at(1920)}, {67, at(1920 + 960)}};
    // The counts must match before the loop indexes all four lists by the same i.
    ASSERT_EQ(ons.size(), wantOn.size());
    ASSERT_EQ(offs.size(), wantOff.size());
    for (std::size_t i = 0; i < ons.size(); ++i) {
        EXPECT_EQ(ons[i].first, wantOn[i].first);
        EXPECT_NEAR(static_cast<double>(ons[i].second), static_cast<double>(wantOn[i].second), 1000.0) << "note on " << i;
        EXPECT_EQ(offs[i].first, wantOff[i].first);
        EXPECT_NEAR(static_cast<double>(offs[i].second), static_cast<double>(wantOff[i].second), 1000.0) << "note off " << i;
    }
}

// With a count-in the lead-in measure clicks its beats before the first note.
TEST_F(ExportThroughControl, ACountInClicksTheBeatsFirst) {
    platform::com::Control& control = make(varl::kClsidVarlPlay);
    partivona::DispatchPlayControl play(&control);
    ASSERT_EQ(platform::com::Call(control, varl::play::StrmDevOpen, std::int16_t{0}).value, 1);
    Score score(1, 1);
    score.note(score.meas(0), 0, 480, 60);
    partivona::playback::ScoreSequencer seq;
    seq.options().dynamics = false;
    seq.Attach(&score.doc, &play, 0);
    sink.clearSent();
    // The second argument asks for the count-in.
    seq.BuildSequence(1, 1);
    // Long enough for the count-in and the score's one measure, 2 s each at 120 bpm.
    for (int i = 0; i < 50; ++i) clock.sleepFor(std::chrono::milliseconds(100));
    play.PlayStop();
    std::vector<std::string> ons;
    for (const auto& sent : sink.sent())
        if (sent.bytes.size() == 3 && (sent.bytes[0] & 0xF0) == 0x90 && sent.bytes[2] > 0)
            ons.push_back(std::to_string(sent.bytes[1]) + "/" + std::to_string(sent.bytes[2]));
    // Guards the iterators below, which step four entries in: four clicks and at least one more
    // note on.
    ASSERT_GE(ons.size(), 5u);
    // The four beats of the lead-in come first on key 54, the first accented at 127 and the others
    // at 64.
    EXPECT_EQ(std::vector<std::string>(ons.begin(), ons.begin() + 4),
              (std::vector<std::string>{"54/127", "54/64", "54/64", "54/64"}));
    // The click goes on with the measure, whose first beat sounds with the note (its velocity scaled by
    // the track volume).
    EXPECT_NE(std::find_if(ons.begin() + 4, ons.end(), [](const std::string& o) { return o.rfind("60/", 0) == 0; }),
              ons.end());
}

}  // namespace
}  // namespace seqtest
