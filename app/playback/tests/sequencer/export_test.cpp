// The export through the real play control (the control module over fake MIDI devices): the file it
// writes is read back by the module's own reader, without post-processing.
#include <fstream>
#include <iterator>

#include "app/playback/dispatch_play_control.h"
#include "app/playback/tests/sequencer/sequencer_fixture.h"
#include "midicontrol/controls/tests/controls_fixture.h"
#include "midicontrol/files/smf_reader.h"

namespace seqtest {
namespace {

using controltest::Controls;

struct ExportThroughControl : Controls {
    // (measure, tick, key, velocity, duration) of every note on of the file's channel tracks.
    static std::vector<std::array<std::int32_t, 5>> notes(CScore& song) {
        std::vector<std::array<std::int32_t, 5>> out;
        for (std::int32_t t = 1; t < song.GetTrackCount(); ++t)
            for (const CMidiEvent& e : song.GetTrack(t)->m_events)
                if (e.m_nType == MidiType::NoteOn)
                    out.push_back({e.m_lMeasID, e.m_lTime, static_cast<std::int32_t>((e.m_lShortMsg >> 8) & 0x7F),
                                   static_cast<std::int32_t>((e.m_lShortMsg >> 16) & 0x7F), e.m_lDuration});
        return out;
    }
    static std::string bytesOf(const std::string& path) {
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
    lyric->SetHead(static_cast<short>(sakura.size()), reinterpret_cast<const std::uint8_t*>(sakura.data()));

    partivona::playback::ScoreSequencer seq;
    seq.Attach(&score.doc, &play, 0);
    seq.SetTexts("", {"Song", "", "Composer", "", "(c) Me", ""});
    seq.BuildSequence(0, 0);
    const std::string path = (data / "out.mid").string();
    ASSERT_TRUE(play.SaveFile(path));
    EXPECT_FALSE(play.SaveFile((data / "no" / "such" / "x.mid").string()));

    const std::string bytes = bytesOf(path);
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

}  // namespace
}  // namespace seqtest
