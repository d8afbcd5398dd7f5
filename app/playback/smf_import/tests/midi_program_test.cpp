// MIDI files in the running program: the program started in process with the MIDI control module registered
// in its data folder, its playback and its MIDI import installed as main() installs them, the play control
// over fake MIDI devices. Files are opened through the application and exported through Save As, as a person
// does; the files other programs wrote are read from the shared folder beside the source tree.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/playback/melody_dialog.h"
#include "app/playback/smf_import/register_midi_import.h"
#include "app/playback/smf_import/smf_import_seams.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/frame_windows.h"
#include "app/shell/tests/program_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/editing/undo_history.h"
#include "engine/import/tests/enc_score_builder.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "midicontrol/controls/plindor_module.h"
#include "midicontrol/files/smf_reader.h"
#include "midicontrol/song/plindor_context.h"
#include "midicontrol/song/score.h"
#include "midicontrol/tests/smf_bytes.h"
#include "platform/midi/midi_layer.h"
#include "platform/testing/fake_midi.h"
#include "platform/testing/manual_clock.h"
#include "platform/ui/command_ids.h"

namespace partivona::testing {
namespace {

using smf_bytes::Bytes;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// How often needle occurs in haystack.
std::size_t countOf(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

// The notes of a measure (those of its beam groups and chords too).
void collectNotes(CKvObject& holder, std::vector<CKvMsg*>& out) {
    for (short i = 0; i < holder.GetMsgNum(); ++i) {
        CKvMsg* m = holder.GetMsg(i);
        if (!m) continue;
        if (m->m_nKind == MsgKind::Beam || m->m_nKind == MsgKind::Chord) collectNotes(*m, out);
        if (m->m_nKind == MsgKind::Note) out.push_back(m);
    }
}
class MidiInTheProgram : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        setenv("PARTIVONA_DATA_DIR", data_.c_str(), 1);
        plindor::resetPlindorContext();
        platform::midi::midiContext().layer = &layer;
        ASSERT_EQ(DllRegisterServer(), platform::com::S_OK);
        registerMidiImport(services, importOps, [] { return nullptr; });
        InstallProgramPlayback(services);
        writeData("Partivona.ini", "[MidiCap]\r\nMidiPort=0\r\nMidiInPort=0\r\n");
        ASSERT_TRUE(start());
    }
    void TearDown() override {
        stop();
        plindor::resetPlindorContext();
        platform::midi::midiContext().reset();
        unsetenv("PARTIVONA_DATA_DIR");
        SetMidiFileRead(0);
        ProgramTest::TearDown();
    }

    fs::path write(const std::string& name, const Bytes& bytes) {
        const fs::path path = root_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Opens the file as File > Open does.
    CDravelDoc* open(const fs::path& path) {
        chooser.answers.push_back({path.string()});
        const std::size_t before = app->documents().size();
        app->DispatchCommand(platform::ui::ID_FILE_OPEN);
        settle();
        return app->documents().size() > before ? app->documents().back().get() : nullptr;
    }
    // Saves the active document as path with File > Save As.
    bool saveAs(const fs::path& path) {
        chooser.answers.push_back({path.string()});
        app->DispatchCommand(platform::ui::ID_FILE_SAVE_AS);
        settle();
        return fs::exists(path);
    }

    SmfImportOps importOps;  // the engine's own operations
    platform::ManualClock clock;
    platform::midi::FakeMidiSink sink{clock, {"Out A"}};
    platform::midi::FakeMidiInput input{clock, {"In A"}};
    platform::midi::MidiLayer layer{{&sink, &input}, clock};
};

// Key type, key count, beats and beat unit of a measure.
using KeyAndTime = std::array<int, 4>;
KeyAndTime keyAndTime(const CKvMeas& meas) { return {meas.m_byKeyType, meas.m_byKeyCount, meas.m_nBeats, meas.m_nBeatUnit}; }
constexpr KeyAndTime kGInThreeFour = {1, 1, 3, 4};  // one sharp

// Key, pitch and written accidental of every note of a staff, in order.
using Spelled = std::vector<std::array<int, 2>>;
Spelled spelledNotes(CKvStaff& staff) {
    Spelled out;
    for (long m = 0; m < staff.GetMeasNum(); ++m) {
        std::vector<CKvMsg*> notes;
        collectNotes(*staff.GetMeas(m), notes);
        for (CKvMsg* n : notes) out.push_back({n->GetMidiKey(), n->m_byAccidental & quorbel::Accidental::CodeMask});
    }
    return out;
}

// The sample minuet (G major, 3/4, two named and unnamed staves) saved as a MIDI file and opened again: the
// file states one time signature, the key and the staff's name, and the score comes back in its key and
// time with every note spelled as before (an F sharp takes no accidental in G).
TEST_F(MidiInTheProgram, AScoreInGAndThreeFourComesBackInItsKeyAndTime) {
    CDravelDoc* doc = open(kSample);
    ASSERT_NE(doc, nullptr);
    CKvSystem& system = *doc->engine().mainSystem();
    ASSERT_EQ(system.GetStaffNum(), 2);
    const CKvMeas& first = *system.GetMeas(0, 0);
    ASSERT_EQ(keyAndTime(first), kGInThreeFour)
        << "the sample is no longer a minuet in G in 3/4";
    ASSERT_EQ(doc->engine().GetStaffName(0, 0), "Piano");
    const std::array<Spelled, 2> spelled = {spelledNotes(*system.GetStaff(0)), spelledNotes(*system.GetStaff(1))};

    ASSERT_TRUE(saveAs(root_ / "minuet.mid"));
    const std::string bytes = readAll(root_ / "minuet.mid");
    EXPECT_EQ(countOf(bytes, "\xFF\x58\x04"), 1u) << "one time signature";
    EXPECT_EQ(countOf(bytes, std::string("\xFF\x58\x04\x03\x02", 5)), 1u) << "3/4";
    EXPECT_EQ(countOf(bytes, "\xFF\x59"), 1u) << "one key signature";
    EXPECT_EQ(countOf(bytes, std::string("\xFF\x59\x02\x01\x00", 5)), 1u) << "G major";
    EXPECT_EQ(countOf(bytes, "\xFF\x03\x05Piano"), 1u) << "the staff's name as its track's name";

    CDravelDoc* back = open(root_ / "minuet.mid");
    ASSERT_NE(back, nullptr);
    CKvSystem& read = *back->engine().mainSystem();
    ASSERT_EQ(read.GetStaffNum(), 2);
    for (short s = 0; s < 2; ++s) {
        CKvStaff& staff = *read.GetStaff(s);
        EXPECT_EQ(staff.GetMeasNum(), system.GetStaff(s)->GetMeasNum()) << "staff " << s;
        for (long m = 0; m < staff.GetMeasNum(); ++m) {
            const CKvMeas& meas = *staff.GetMeas(m);
            EXPECT_EQ(keyAndTime(meas), kGInThreeFour)
                << "staff " << s << " measure " << m;
        }
        EXPECT_EQ(spelledNotes(staff), spelled[static_cast<std::size_t>(s)]) << "staff " << s;
    }
    EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
}

// A format-1 file of 480 ticks a quarter: a conductor track, then the given tracks.
Bytes smfOf(const std::vector<Bytes>& tracks) {
    Bytes out = smf_bytes::header(1, static_cast<std::uint16_t>(tracks.size() + 1), 480);
    const Bytes conductor = smf_bytes::track({});
    out.insert(out.end(), conductor.begin(), conductor.end());
    for (const Bytes& t : tracks) {
        const Bytes chunk = smf_bytes::track(t);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}
// A quarter note of key on channel 0 after delta ticks.
Bytes quarter(std::uint32_t delta, std::uint8_t key) {
    return smf_bytes::cat({smf_bytes::ev(delta, {0x90, key, 100}), smf_bytes::ev(480, {0x80, key, 64})});
}

// What a person meets opening files that are not plain MIDI files: a ".midi" file opens as MIDI; a file
// that is not MIDI at all is refused with a message naming it.
TEST_F(MidiInTheProgram, FilesThatAreNoScoresAreRefusedWithAReason) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool opens;
        std::string message;  // a part of the one message shown; empty: none
    };
    const std::string text = "This is a letter, not a MIDI file.\n";
    const Case cases[] = {
        {"song.midi", smfOf({smf_bytes::cat({quarter(0, 60), quarter(0, 62)})}), true, ""},
        {"letter.mid", Bytes(text.begin(), text.end()), false, "\"letter.mid\" cannot be read as a Standard MIDI File"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.shown.clear();
        CDravelDoc* doc = open(write(c.name, c.bytes));
        EXPECT_EQ(doc != nullptr, c.opens);
        if (doc) {
            EXPECT_EQ(doc->fileType(), DocType::Midi);
            EXPECT_EQ(spelledNotes(*doc->engine().mainSystem()->GetStaff(0)), (Spelled{{60, 0}, {62, 0}}));
        }
        if (c.message.empty()) {
            EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
        } else {
            ASSERT_EQ(presenter.shown.size(), 1u);
            EXPECT_NE(presenter.shown[0].text.find(c.message), std::string::npos) << presenter.shown[0].text;
        }
    }
}

// Opened as a person opens them: two parts of notes become two staves, whether in one file of two tracks
// played together or one after the other, and the score ends with the music: a file whose notes end on a
// bar line has no measure after it. The files other programs wrote are read when they are beside the
// source tree.
TEST_F(MidiInTheProgram, PartsBecomeStavesAndTheScoreEndsWithTheMusic) {
    struct Case {
        std::string name;
        Bytes bytes;  // empty: the file of another program
        std::vector<std::size_t> notesPerStaff;  // of the staves that hold notes
        long measures;
    };
    Bytes fourQuarters;
    for (const std::uint8_t key : {60, 62, 64, 65}) {
        const Bytes q = quarter(0, key);
        fourQuarters.insert(fourQuarters.end(), q.begin(), q.end());
    }
    std::vector<Case> cases = {{"bar-line.mid", smfOf({fourQuarters}), {4}, 1}};
    const fs::path folder = fs::path(PARTIVONA_SOURCE_DIR) / ".." / "shared" / "outside-files" / "midi";
    const bool outside = fs::is_directory(folder);
    if (outside) {
        // Two scales of eight quarter notes from the second beat on, division 96: together they end in
        // the third measure; one after the other, in the fifth.
        cases.push_back({"test-2-tracks-type-0.mid", {}, {8, 8}, 3});
        cases.push_back({"test-2-tracks-type-1.mid", {}, {8, 8}, 3});
        cases.push_back({"test-2-tracks-type-2.mid", {}, {8, 8}, 5});
        cases.push_back({"test-illegal-message-f1-xx.mid", {}, {8}, 2});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.shown.clear();
        CDravelDoc* doc = open(c.bytes.empty() ? folder / c.name : write(c.name, c.bytes));
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
        CKvSystem& system = *doc->engine().mainSystem();
        std::vector<std::size_t> notesPerStaff;
        for (short s = 0; s < system.GetStaffNum(); ++s) {
            CKvStaff& staff = *system.GetStaff(s);
            EXPECT_EQ(staff.GetMeasNum(), c.measures) << "staff " << s;
            std::vector<CKvMsg*> notes;
            for (long m = 0; m < staff.GetMeasNum(); ++m) collectNotes(*staff.GetMeas(m), notes);
            if (!notes.empty()) notesPerStaff.push_back(notes.size());
        }
        EXPECT_EQ(notesPerStaff, c.notesPerStaff);
    }
    if (!outside) GTEST_SKIP() << "no outside files at " << folder.string();
}

// How many note-ons (of velocity above 0) and note-offs (0x80, or a note-on of velocity 0) a Standard MIDI
// File holds.
std::pair<std::size_t, std::size_t> noteEventCounts(const std::string& bytes) {
    std::size_t out = 0, offs = 0;
    const auto at = [&](std::size_t i) { return i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0u; };
    const auto vlq = [&](std::size_t& i) {
        std::uint32_t v = 0;
        for (int n = 0; n < 4 && i < bytes.size(); ++n) {
            const unsigned b = at(i++);
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        return v;
    };
    for (std::size_t p = bytes.find("MTrk"); p != std::string::npos; p = bytes.find("MTrk", p + 4)) {
        const std::size_t end = std::min<std::size_t>(bytes.size(), p + 8 + ((at(p + 4) << 24) | (at(p + 5) << 16) | (at(p + 6) << 8) | at(p + 7)));
        std::size_t i = p + 8;
        unsigned running = 0;
        while (i < end) {
            vlq(i);
            unsigned status = at(i);
            if (status == 0xFF) {
                i += 2;
                i += vlq(i);
                continue;
            }
            if (status == 0xF0 || status == 0xF7) {
                ++i;
                i += vlq(i);
                continue;
            }
            if (status & 0x80) ++i;
            else status = running;
            running = status;
            const unsigned kind = status & 0xF0;
            const std::size_t data = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
            if (kind == 0x90 && at(i + 1) > 0) ++out;
            if (kind == 0x80 || (kind == 0x90 && at(i + 1) == 0)) ++offs;
            i += data;
        }
        p = end - 4;
    }
    return {out, offs};
}

std::size_t noteOnCount(const std::string& bytes) { return noteEventCounts(bytes).first; }

// A long note read from a file is written as tied pieces and sounds once: played out again (exported
// through Save As), the file holds as many note-ons as it was read with. Notes held into the next measure
// while other notes start over them (their pieces stand apart, with notes between), and one note of nine
// measures. The file of 128 long notes another program wrote is read when it is beside the source tree.
TEST_F(MidiInTheProgram, ATiedLongNoteSoundsOnce) {
    struct Case {
        std::string name;
        Bytes bytes;  // empty: the file of another program
        std::size_t noteOns;
    };
    // Twelve measures of four notes: the first of each is held into the next measure while the others
    // start over it.
    std::vector<std::pair<std::uint32_t, Bytes>> at;  // (tick, message)
    for (std::uint32_t m = 0; m < 12; ++m) {
        const std::uint32_t t = 1920 * m;
        const auto key = static_cast<std::uint8_t>(36 + 2 * m);
        at.push_back({t, {0x90, key, 100}});
        at.push_back({t + 2400, {0x80, key, 64}});
        for (const std::uint8_t k : {64, 67, 72}) {
            const std::uint32_t on = t + 480 * static_cast<std::uint32_t>(k == 64 ? 1 : k == 67 ? 2 : 3);
            at.push_back({on, {0x90, k, 100}});
            at.push_back({on + 480, {0x80, k, 64}});
        }
    }
    std::stable_sort(at.begin(), at.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Bytes held;
    std::uint32_t last = 0;
    for (const auto& [tick, message] : at) {
        const Bytes e = smf_bytes::ev(tick - last, message);
        held.insert(held.end(), e.begin(), e.end());
        last = tick;
    }
    const Bytes longNote = smf_bytes::cat({smf_bytes::ev(960, {0x90, 60, 100}), smf_bytes::ev(9 * 1920, {0x80, 60, 64})});
    std::vector<Case> cases = {{"held.mid", smfOf({held}), 12 * 4}, {"long-note.mid", smfOf({longNote}), 1}};
    const fs::path folder = fs::path(PARTIVONA_SOURCE_DIR) / ".." / "shared" / "outside-files" / "midi";
    const bool outside = fs::is_directory(folder);
    if (outside) cases.push_back({"test-all-gm-sounds.mid", {}, 512});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDravelDoc* doc = open(c.bytes.empty() ? folder / c.name : write(c.name, c.bytes));
        ASSERT_NE(doc, nullptr);
        const fs::path out = root_ / (c.name + ".out.mid");
        ASSERT_TRUE(saveAs(out));
        EXPECT_EQ(noteOnCount(readAll(out)), c.noteOns);
    }
    if (!outside) GTEST_SKIP() << "no outside files at " << folder.string();
}

// The ties of an Encore file are drawn and held: each tie the file names joins its two notes with a tie
// symbol, and played out again (exported through Save As) the tied pair sounds once, every note-off ending
// a sounding note. A small file with a tie inside a measure and one over the bar line, and the file another
// program wrote when it is beside the source tree.
TEST_F(MidiInTheProgram, TiesOfAnEncoreFileBindTheirNotesAndSoundOnce) {
    using enctest::note;
    // Measure 1: a half note tied to the quarter after it, a quarter tied into measure 2; measure 2: the
    // tied quarter, a quarter and a half note. Staff positions: y 6, 4 and 8 give three keys.
    enctest::EncFixture small;
    small.tracks = {enctest::plainTrack("Piano", 1)};
    small.pages = {enctest::PageDesc{}};
    small.systems = {enctest::plainSystem(0, 0, 2, 40, {200})};
    for (int m = 0; m < 2; ++m) {
        enctest::MeasDesc d;
        d.meas = enctest::plainMeasure(400, 20);
        small.measures.push_back(d);
    }
    small.measures[0].symbols = {
        note({.x = 40, .y = 6, .value = 2, .byParam1 = 1}), note({.x = 200, .y = 6, .value = 3, .byParam1 = 2}),
        note({.x = 300, .y = 4, .value = 3, .byParam1 = 1}), enctest::tie(0, 0, 40, 200, 6, 2),
        enctest::tie(0, 0, 300, 20, 4, 2, 1)};
    small.measures[1].symbols = {note({.x = 20, .y = 4, .value = 3, .byParam1 = 2}), note({.x = 120, .y = 8, .value = 3}),
                                 note({.x = 220, .y = 6, .value = 2})};
    enctest::finish(small);
    const std::vector<std::uint8_t> bytes = enctest::build(small, enctest::Order::Little).bytes;
    struct Case {
        std::string name;
        Bytes bytes;                                        // empty: the file of another program
        std::vector<std::array<int, 4>> ties;               // (measure, x order) of each tie's start and end
        std::size_t noteOns;                                // 0: not checked
    };
    std::vector<Case> cases = {{"ties.enc", Bytes(bytes.begin(), bytes.end()), {{0, 0, 0, 1}, {0, 2, 1, 0}}, 4}};
    const fs::path folder = fs::path(PARTIVONA_SOURCE_DIR) / ".." / "shared" / "outside-files" / "enc";
    const bool outside = fs::is_directory(folder);
    if (outside) cases.push_back({"atraing.enc", {}, {}, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDravelDoc* doc = open(c.bytes.empty() ? folder / c.name : write(c.name, c.bytes));
        ASSERT_NE(doc, nullptr);
        CKvSystem& system = *doc->engine().mainSystem();
        // Every note, with its measure and its place among its measure's notes in x order.
        std::map<const CKvMsg*, std::array<int, 2>> place;
        std::vector<CKvMsg*> all;
        for (short g = 0; g < system.GetStaffNum(); ++g) {
            CKvStaff& staff = *system.GetStaff(g);
            for (long m = 0; m < staff.GetMeasNum(); ++m) {
                std::vector<CKvMsg*> notes;
                collectNotes(*staff.GetMeas(m), notes);
                std::stable_sort(notes.begin(), notes.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
                for (std::size_t i = 0; i < notes.size(); ++i) place[notes[i]] = {static_cast<int>(m), static_cast<int>(i)};
                all.insert(all.end(), notes.begin(), notes.end());
            }
        }
        std::size_t starts = 0, unbound = 0;
        std::vector<std::array<int, 4>> ties;
        for (CKvMsg* n : all) {
            if (!(n->m_wFlags & MsgFlag::TieStart)) continue;
            ++starts;
            const short i = n->GetTieIndex(1);
            const CKvMsg* end = i >= 0 ? system.GetMsgFromMap(static_cast<std::uint32_t>(n->GetMsg(i)->m_nStem)) : nullptr;
            if (!end || !place.count(end)) {
                ++unbound;
                continue;
            }
            EXPECT_EQ(end->m_nY, n->m_nY) << "a tie joins two notes of one staff position";
            ties.push_back({place[n][0], place[n][1], place[end][0], place[end][1]});
        }
        EXPECT_GT(starts, 0u);
        EXPECT_EQ(unbound, 0u) << "of " << starts << " tie starts";
        if (!c.ties.empty()) {
            EXPECT_EQ(ties, c.ties);
        }
        const fs::path out = root_ / (c.name + ".out.mid");
        ASSERT_TRUE(saveAs(out));
        const auto [ons, offs] = noteEventCounts(readAll(out));
        EXPECT_EQ(offs, ons) << "every note-off ends a sounding note";
        if (c.noteOns) {
            EXPECT_EQ(ons, c.noteOns);
        }
    }
    if (!outside) GTEST_SKIP() << "no outside files at " << folder.string();
}

// A file of 10,000 tracks of which one holds notes: the score has a staff for what the tracks hold, the
// notes, and opens without a message.
TEST_F(MidiInTheProgram, EmptyTracksMakeNoStaves) {
    std::vector<Bytes> tracks(10'000 - 1);  // after the empty first track
    tracks[4'000] = smf_bytes::cat({quarter(0, 60), quarter(0, 62)});
    CDravelDoc* doc = open(write("empty-tracks.mid", smfOf(tracks)));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
    CKvSystem& system = *doc->engine().mainSystem();
    ASSERT_EQ(system.GetStaffNum(), 1);
    EXPECT_EQ(spelledNotes(*system.GetStaff(0)), (Spelled{{60, 0}, {62, 0}}));
}

// A short file dense with pitch bends (3,840 in four measures): what a measure cannot hold is left out and
// the user is told; the score then saves and opens again with its notes.
TEST_F(MidiInTheProgram, AMeasureTooFullForTheScoreFileIsCutAndTheScoreSaves) {
    Bytes events;
    for (int m = 0; m < 4; ++m) {
        const Bytes note = smf_bytes::ev(0, {0x90, 64, 100});
        events.insert(events.end(), note.begin(), note.end());
        for (int i = 0; i < 960; ++i) {
            const auto value = static_cast<std::uint8_t>(i % 128);
            const Bytes bend = smf_bytes::ev(i == 0 ? 0 : 2, {0xE0, value, 0x40});
            events.insert(events.end(), bend.begin(), bend.end());
        }
        const Bytes off = smf_bytes::ev(1920 - 2 * 959, {0x80, 64, 64});
        events.insert(events.end(), off.begin(), off.end());
    }
    CDravelDoc* doc = open(write("bends.mid", smfOf({events})));
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_NE(presenter.shown[0].text.find("events of the file were left out"), std::string::npos) << presenter.shown[0].text;
    const Spelled notes = spelledNotes(*doc->engine().mainSystem()->GetStaff(0));
    EXPECT_EQ(notes, Spelled(4, {64, 0}));

    presenter.shown.clear();
    ASSERT_TRUE(saveAs(root_ / "bends.zmf"));
    EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
    stop();  // the saved document holds that path: the score is read in a program started again
    ASSERT_TRUE(start());
    CDravelDoc* back = open(root_ / "bends.zmf");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
    EXPECT_EQ(spelledNotes(*back->engine().mainSystem()->GetStaff(0)), notes);
}

}  // namespace
}  // namespace partivona::testing
