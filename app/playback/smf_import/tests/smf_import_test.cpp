/*
 * Checks the import of MIDI files into a score, from the arithmetic of note values up to whole
 * runs of the import dialog. The plain tests call the duration table, the choice of pieces and the
 * carrying over measures directly. The fixture tests write a small file built from bytes, run the
 * dialog on it and then read the notes, rests, texts and messages out of the measures. Clef and
 * tempo requests are read from the fixture's recording ops object. The runs that fail, are
 * cancelled or read damaged data also check that undo recording is on and the global read switch
 * is off afterwards.
 */
#include <QElapsedTimer>
#include <random>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/playback/smf_import/smf_note_values.h"
#include "app/playback/smf_import/smf_score_builder.h"
#include "app/playback/smf_import/tests/smf_import_fixture.h"
#include "engine/editing/score_file_layout.h"
#include "engine/model/text_records.h"
#include "midicontrol/song/midi_short_msg.h"
#include "platform/core/byte_stream.h"

namespace partivona::smf_import_test {
namespace {

using smf_bytes::cat;

// The note values ------------------------------------------------------------------------------------

TEST(SmfNoteValues, DurationTableIsExactIn32BitsAndNeverZero) {
    // The arguments are the division (ticks a quarter) and the quantisation code. Code 1 is a
    // whole note and each further code halves it, so code 3 is the quarter: 4 * 32767 = 131068 for
    // the whole, 32767 for the quarter.
    const SmfDurations large = makeSmfDurations(0x7FFF, 3);
    EXPECT_EQ(large.of(1), 4 * 0x7FFF) << "a whole note of a large division does not wrap at 16 bits";
    EXPECT_EQ(large.of(3), 0x7FFF);
    EXPECT_EQ(large.minimum, 0x7FFF);
    // With one tick a quarter, an eighth would come to half a tick and be cut to 0 by integer
    // division. The table has to hold at least 1, or a piece could take nothing from the remaining
    // length.
    const SmfDurations tiny = makeSmfDurations(1, 9);
    for (int code = 1; code <= kSmfValueCodes; ++code) EXPECT_GE(tiny.of(code), 1) << code;
    // 1920 ticks halved four times gives 120 for code 5. Code 0 is raised to 1, the whole note.
    EXPECT_EQ(makeSmfDurations(480, 5).minimum, 120);
    EXPECT_EQ(makeSmfDurations(480, 0).minimum, 1920) << "codes out of range are clamped";
}

TEST(SmfNoteValues, PiecesOfARemainingLength) {
    // The remaining length r, the time signature and the quantisation code go in. The expected
    // piece comes out, with the ticks left over for the next choice.
    struct Case {
        const char* name;
        std::int32_t r;
        bool triplet;
        int num, den, quant;
        int code;
        bool dotted;
        std::int32_t length, rest;
    };
    // All rows use 480 ticks a quarter. 1440 is taken whole as a dotted half (960 + 480), while
    // 2160 gives up 1920 and leaves 240. 30 is below the quantisation's 240, so it is rounded up
    // to one eighth and leaves nothing. In 12/8 and 9/8 a half of 960 is split into 720 and 240 to
    // follow the dotted beat, but 6/8 keeps the half. Triplet values are two thirds of the plain
    // ones: 640 for a half, 320 for a quarter, 160 for an eighth.
    const Case cases[] = {
        {"half", 960, false, 4, 4, 3, 2, false, 960, 0},
        {"half and quarter: dotted half", 1440, false, 4, 4, 3, 2, true, 1440, 0},
        {"whole and eighth: whole, rest kept", 2160, false, 4, 4, 5, 1, false, 1920, 240},
        {"shorter than the quantisation: its value", 30, false, 4, 4, 4, 4, false, 240, 0},
        {"12/8 half: dotted quarter first", 960, false, 12, 8, 4, 3, true, 720, 240},
        {"12/8 half and eighth: dotted quarter first", 1200, false, 12, 8, 4, 3, true, 720, 480},
        {"9/8 half: dotted quarter first", 960, false, 9, 8, 4, 3, true, 720, 240},
        {"6/8 half: a half", 960, false, 6, 8, 4, 2, false, 960, 0},
        {"12/8 triplet half: no compound rule", 640, true, 12, 8, 4, 2, false, 640, 0},
        {"triplet eighth", 160, true, 4, 4, 5, 4, false, 160, 0},
        {"triplet quarter", 320, true, 4, 4, 5, 3, false, 320, 0},
    };
    for (const Case& c : cases) {
        const SmfPiece p = chooseSmfPiece(makeSmfDurations(480, c.quant), c.r, c.triplet, c.num, c.den);
        EXPECT_EQ(p.code, c.code) << c.name;
        EXPECT_EQ(p.dotted, c.dotted) << c.name;
        EXPECT_EQ(p.length, c.length) << c.name;
        EXPECT_EQ(p.rest, c.rest) << c.name;
    }
}

// Every remaining length ends in pieces of at least one tick, also for a tiny division with triplets.
TEST(SmfNoteValues, RepeatedChoicesAlwaysEnd) {
    // The small divisions are the ones where values, and their two thirds for triplets, round down
    // towards zero. The lengths run past a whole note, and 12/8 brings the dotted-beat rule into
    // play as well.
    for (std::int32_t division : {1, 2, 3, 5, 96, 480}) {
        for (int quant = 1; quant <= kSmfValueCodes; ++quant) {
            const SmfDurations table = makeSmfDurations(division, quant);
            for (bool triplet : {false, true}) {
                for (std::int32_t r0 = 1; r0 <= 4 * division + 7; ++r0) {
                    std::int32_t r = r0;
                    int pieces = 0;
                    while (r > 0) {
                        const SmfPiece p = chooseSmfPiece(table, r, triplet, 12, 8);
                        ASSERT_GE(p.length, 1);
                        // A rest that did not shrink would keep this loop running for good. ASSERT
                        // leaves the test at that point, so such an error shows as a failure and
                        // not as a hang.
                        ASSERT_LT(p.rest, r) << division << " " << quant << " " << r0;
                        ASSERT_GE(p.rest, 0);
                        r = p.rest;
                        ++pieces;
                    }
                    // Each piece takes at least one tick, so there cannot be more pieces than
                    // ticks.
                    EXPECT_LE(pieces, r0);
                }
            }
        }
    }
}

// The dialog on small files ----------------------------------------------------------------------------

struct NoteView {
    std::uint8_t kind;
    // The same codes as in the duration table: 2 is a half, 3 a quarter, 4 an eighth.
    std::uint16_t code;
    std::uint8_t dots;
    // Ticks from the start of the measure, not of the song.
    std::int16_t start;
    bool operator==(const NoteView&) const = default;
};
// Used by the test library to print a mismatch. The 8-bit fields are cast to int because a stream
// would write them as characters.
std::ostream& operator<<(std::ostream& out, const NoteView& v) {
    return out << "{kind " << int(v.kind) << " code " << v.code << " dots " << int(v.dots) << " at " << v.start << "}";
}
// A measure that does not exist gives an empty list, so the comparison fails instead of following
// a null pointer.
std::vector<NoteView> viewOf(CKvMeas* meas) {
    std::vector<NoteView> out;
    if (!meas) return out;
    // The list holds rests as well as notes, which lets the tests check how the end of a measure
    // is filled.
    for (CKvMsg* m : SmfImport::notesOf(*meas)) out.push_back({m->m_nKind, m->m_wType, m->m_byDots, m->m_wStartTime});
    return out;
}
constexpr std::uint8_t N = MsgKind::Note;
constexpr std::uint8_t R = MsgKind::Rest;

TEST_F(SmfImport, HalfNotesAndDottedHalvesUnderQuarterQuantisation) {
    // Two halves of 960 fill the first measure of 1920. The 1440 of the third note leaves 480 in
    // the second, which must appear as a quarter rest at 1440.
    const std::string path = write("values.mid", smfOf(480, {melody(0, {{60, 960}, {62, 960}, {64, 1440}})}));
    ASSERT_EQ(import(path, 3), platform::ui::IDOK);
    EXPECT_EQ(doc.mainSystem()->m_nTimeBase, 480u);
    EXPECT_EQ(viewOf(meas(0, 0)), (std::vector<NoteView>{{N, 2, 0, 0}, {N, 2, 0, 960}}));
    EXPECT_EQ(viewOf(meas(0, 1)), (std::vector<NoteView>{{N, 2, 1, 0}, {R, 3, 0, 1440}}));
    NoteHead head;
    ASSERT_TRUE(notesOf(*meas(0, 1))[0]->GetNoteHead(head));
    EXPECT_EQ(head.key, 64);
    EXPECT_EQ(head.velocity, 100);
    EXPECT_EQ(head.velocity2, 64);
    EXPECT_EQ(head.length, 1440u);
    EXPECT_EQ(doc.m_bUndoOn, 1) << "undo recording back on";
    EXPECT_EQ(GetMidiFileRead(), 0);
}

TEST_F(SmfImport, TwelveEightHalfNoteIsADottedQuarterTiedToTheRest) {
    // The second argument of timeSig is a power of two: 3 stands for 2^3 = 8. An eighth is 240
    // ticks here, so a measure lasts 12 * 240 = 2880.
    const std::string path = write("twelve.mid", smfOf(480, {cat({timeSig(12, 3), melody(0, {{67, 960}, {65, 1920}})})}));
    ASSERT_EQ(import(path, 4), platform::ui::IDOK);
    ASSERT_EQ(meas(0, 0)->m_nBeats, 12);
    ASSERT_EQ(meas(0, 0)->m_nBeatUnit, 8);
    const std::vector<CKvMsg*> notes = notesOf(*meas(0, 0));
    // At least two, because the following note of 1920 ticks starts at 960 and puts its own pieces
    // into the same measure. The two checked here are the 720 and 240 of the first note.
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(viewOf(meas(0, 0))[0], (NoteView{N, 3, 1, 0}));
    EXPECT_EQ(viewOf(meas(0, 0))[1], (NoteView{N, 4, 0, 720}));
    EXPECT_TRUE(notes[0]->m_wFlags & MsgFlag::TieStart) << "the pieces of one note are tied";
    EXPECT_TRUE(notes[1]->m_wFlags & MsgFlag::TieEnd);
    NoteHead head;
    ASSERT_TRUE(notes[0]->GetNoteHead(head));
    // The head's length is that of its own piece, 720, and not the 960 of the whole note. The tie
    // flags carry the connection.
    EXPECT_EQ(head.length, 720u) << "a piece that is followed sounds its own value";
}

TEST_F(SmfImport, MoreTracksGiveStavesAndChannelTenADrumStaff) {
    // Channels are counted from 0 in the file, so 9 is the tenth channel, the one General MIDI
    // gives to drums.
    const std::string path = write("tracks.mid", smfOf(480, {melody(0, {{60, 480}}), melody(9, {{38, 480}}),
                                                             melody(2, {{64, 480}})}));
    ASSERT_EQ(import(path), platform::ui::IDOK);
    ASSERT_EQ(doc.mainSystem()->GetStaffNum(), 3);
    // A staff has eight channel entries, and the import sets all of them to the channel of its
    // track.
    for (int v = 0; v < 8; ++v) {
        EXPECT_EQ(staff(1)->m_abyChannel[v], 9);
        EXPECT_EQ(staff(2)->m_abyChannel[v], 2);
    }
    EXPECT_EQ(ops.clefs, (std::vector<std::pair<short, int>>{{1, 8}}));
    for (short s = 0; s < 3; ++s) EXPECT_EQ(viewOf(meas(s, 0)).front(), (NoteView{N, 3, 0, 0})) << s;
}

TEST_F(SmfImport, LowTracksGetTheBassClef) {
    // The first track has 76 and 74 on the high side and 50 on the low side, so it keeps its clef.
    // The second has 40, 45 and 50 against 80, so staff 1 is the only one for which a clef is
    // requested.
    const std::string path = write("bass.mid", smfOf(480, {melody(0, {{64, 480}, {76, 480}, {50, 480}, {74, 480}}),
                                                           melody(1, {{40, 480}, {45, 480}, {50, 480}, {80, 480}})}));
    ASSERT_EQ(import(path), platform::ui::IDOK);
    EXPECT_EQ(ops.clefs, (std::vector<std::pair<short, int>>{{1, 2}})) << "2 high against 1 low keeps the treble";
}

TEST_F(SmfImport, LyricBeforeItsNoteIsAttachedWhenTheNoteArrives) {
    // Both orders at one tick are covered: "la" comes before its note-on, "li" after it. The blank
    // that follows "li" must neither replace it nor be added as a text of its own.
    const Bytes track = cat({lyric(0, "la"), noteOn(0, 0, 60), noteOff(480, 0, 60), noteOn(0, 0, 62), lyric(0, "li"),
                             lyric(0, " "), noteOff(480, 0, 62)});
    const std::string path = write("lyrics.mid", smfOf(480, {track}));
    ASSERT_EQ(import(path), platform::ui::IDOK);
    const std::vector<CKvMsg*> notes = notesOf(*meas(0, 0));
    ASSERT_GE(notes.size(), 2u);
    const auto textsOf = [](CKvMsg& note) {
        std::vector<std::u16string> out;
        for (CKvMsg* l : ofKind(note, MsgKind::Text)) {
            const auto record = quorbel::readLyricRecord(l->head());
            // A record that cannot be read shows up as "?" in the list, so the comparison fails
            // visibly and nothing empty is dereferenced.
            out.push_back(record ? record->text : u"?");
            EXPECT_EQ(l->m_nX, 0) << "placed from the note";
        }
        return out;
    };
    EXPECT_EQ(textsOf(*notes[0]), std::vector<std::u16string>{u"la"});
    EXPECT_EQ(textsOf(*notes[1]), std::vector<std::u16string>{u"li"}) << "a single blank is no lyric";
    EXPECT_EQ(quorbel::lyricLineY(*meas(0, 0), 0), 20);
    EXPECT_EQ(quorbel::lyricLineY(*meas(0, 0), 7), 160);
}

TEST_F(SmfImport, ProgramAtTheStartSetsTheInstrumentLaterOnesStay) {
    // The track is on channel 0, so the controller sent on channel 1 is the one to be dropped. The
    // first note fills 1920 ticks, which puts the second program change at the start of the second
    // measure.
    const Bytes track = cat({program(0, 0, 40), control(0, 0, 7, 100), control(0, 0, 10, 30), control(0, 1, 7, 5),
                             melody(0, {{60, 1920}}), program(0, 0, 20), melody(0, {{62, 1920}}), tempo(400000)});
    const std::string path = write("program.mid", smfOf(480, {track}));
    ASSERT_EQ(import(path), platform::ui::IDOK);
    // The staff counts programs from 1, so the file's 40 is stored as 41 in each of its eight
    // entries.
    for (int v = 0; v < 8; ++v) EXPECT_EQ(staff(0)->m_abyProgram[v], 41);
    std::vector<std::uint32_t> first, second;
    // A kept message stores its packed status and data bytes in m_dwLinkID.
    for (CKvMsg* m : ofKind(*meas(0, 0), MsgKind::MidiShort)) first.push_back(m->m_dwLinkID);
    for (CKvMsg* m : ofKind(*meas(0, 1), MsgKind::MidiShort)) second.push_back(m->m_dwLinkID);
    EXPECT_EQ(first, (std::vector<std::uint32_t>{packShortMsg(0xB0, 7, 100), packShortMsg(0xB0, 10, 30)}))
        << "no program symbol; another channel's message is not kept";
    // The kept message holds the file's own number, 20, without the one added for the staff. The
    // tempo event after the last note does not appear here because it is no short message.
    EXPECT_EQ(second, std::vector<std::uint32_t>{packShortMsg(0xC0, 20, 0)});

    // A separate step after the import: it takes controller 7 as volume and 10 as pan from the
    // messages kept in the first measure and puts them on the staff.
    applyFirstMeasureVolumePan(doc);
    for (int v = 0; v < 8; ++v) {
        EXPECT_EQ(staff(0)->m_abyVolume[v], 100);
        EXPECT_EQ(staff(0)->m_abyPan[v], 30);
    }
}

TEST_F(SmfImport, TempoEventsBecomeMetronomeMarksOnTheFirstStaff) {
    // The tempo is given in microseconds a quarter: 60,000,000 / 500,000 = 120 beats a minute.
    const std::string path = write("tempo.mid", smfOf(480, {cat({tempo(500000), melody(0, {{60, 1920}})}),
                                                            melody(1, {{48, 1920}})}));
    ASSERT_EQ(import(path), platform::ui::IDOK);
    EXPECT_EQ(ops.tempos, std::vector<int>{120});
    const auto marks = ofKind(*meas(0, 0), MsgKind::Metronome);
    ASSERT_EQ(marks.size(), 1u);
    // Y grows downwards, so a mark above the top line, which lies four line spaces up, has a
    // smaller value than -4 line spaces.
    EXPECT_LT(marks[0]->m_nY, -4 * doc.m_nLineSpace) << "above the staff's top line, not over the notes";
    EXPECT_TRUE(ofKind(*meas(1, 0), MsgKind::Metronome).empty());
}

// An imported file (two tracks with ties across the bar, lyrics, controllers and tempo) saves, reads back
// and saves again: the read numbers the symbols afresh, and from the second save on the bytes are fixed.
TEST_F(SmfImport, ImportedScoreSavesReadsAndSavesTheSameBytes) {
    // Both tracks last 4800 ticks, two and a half measures. The note of 1440 runs from 720 to 2160
    // and so crosses the bar at 1920; the last note of each track crosses the one at 3840. These
    // are the ties the file has to carry.
    const Bytes melodyTrack = cat({tempo(500000), control(0, 0, 7, 90), lyric(0, "la"),
                                   melody(0, {{60, 720}, {62, 1440}, {64, 240}, {65, 2400}})});
    const std::string path = write("round.mid", smfOf(480, {melodyTrack, melody(1, {{48, 1920}, {43, 2880}})}));
    ASSERT_EQ(import(path), platform::ui::IDOK);
    const auto save = [](CKvDoc& d) {
        platform::ByteWriter out;
        EXPECT_EQ(d.Save(out), 1);
        return out.take();
    };
    const auto reloadAndSave = [&](const std::vector<std::uint8_t>& bytes) {
        CKvDoc loaded;
        // The version is set before Load, and the question about rebuilding the pages is answered
        // with no in code, so that loading needs no user.
        loaded.m_nLoadVersion = quorbel::kScoreFileVersion;
        loaded.askRebuildPages_ = [] { return false; };
        platform::ByteReader in(bytes);
        EXPECT_EQ(loaded.Load(in, 3, 0), 1);
        return save(loaded);
    };
    const auto first = save(doc);
    const auto second = reloadAndSave(first);
    const auto third = reloadAndSave(second);
    // Two empty results would compare equal, so emptiness is ruled out first.
    ASSERT_FALSE(second.empty());
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not both byte lists.
    EXPECT_TRUE(third == second) << second.size() << " then " << third.size() << " bytes";
    EXPECT_TRUE(reloadAndSave(third) == third);
}

// A note-on kept as a MIDI message carries its note-off to where the note ends, over measures of any length.
TEST(SmfNoteValues, NoteOffIsCarriedOverTheFollowingMeasures) {
    const std::int32_t lengths[] = {1920, 0, 1440, 1920};
    using Place = std::optional<std::pair<std::int32_t, std::int32_t>>;
    // The arguments are the measure lengths, the measure the offset counts from, and the offset in
    // ticks. The result is the measure reached and the tick in it, or nothing.
    EXPECT_EQ(carryOverMeasures(lengths, 0, 480), (Place{{0, 480}}));
    EXPECT_EQ(carryOverMeasures(lengths, 0, 1920), (Place{{2, 0}})) << "a measure of length 0 is passed over";
    // 3400 - 1920 = 1480, nothing for the empty measure, then 1480 - 1440 = 40, which falls in
    // measure 3.
    EXPECT_EQ(carryOverMeasures(lengths, 0, 3400), (Place{{3, 40}}));
    EXPECT_EQ(carryOverMeasures(lengths, 2, 1440 + 1919), (Place{{3, 1919}}));
    // A measure's end belongs to the next one. 1920 ticks into the last measure is therefore
    // already outside, while 1919 is its last valid tick.
    EXPECT_EQ(carryOverMeasures(lengths, 2, 1440 + 1920), Place{}) << "beyond the last measure";
    // A starting measure past the end or below 0 gives no place, even for an offset of 0.
    EXPECT_EQ(carryOverMeasures(lengths, 4, 0), Place{});
    EXPECT_EQ(carryOverMeasures(lengths, -1, 0), Place{});
}

TEST_F(SmfImport, LoadFailureEndsWithCancel) {
    // The header chunk breaks off inside its length field, so the read fails before there is any
    // track.
    const std::string path = write("broken.mid", Bytes{'M', 'T', 'h', 'd', 0, 0});
    EXPECT_EQ(import(path), platform::ui::IDCANCEL);
    EXPECT_EQ(doc.mainSystem()->GetStaffNum(), 1);
    EXPECT_EQ(doc.m_bUndoOn, 1);
    EXPECT_EQ(GetMidiFileRead(), 0);
    EXPECT_EQ(import((fs::temp_directory_path() / "partivona_no_such.mid").string()), platform::ui::IDCANCEL);
}

// A long file: many notes on many tracks, so that the read and the build both pump many times.
Bytes longFile() {
    std::vector<Bytes> tracks;
    for (int t = 0; t < 4; ++t) {
        std::vector<std::pair<int, std::uint32_t>> notes;
        // The keys stay within 48 to 83, and the lengths go round 120, 180 and 240 ticks.
        for (int i = 0; i < 400; ++i) notes.emplace_back(48 + (i * 7 + t) % 36, 120 + 60 * (i % 3));
        tracks.push_back(melody(t, notes));
    }
    return smfOf(480, tracks);
}

TEST_F(SmfImport, CancelDuringTheReadOrTheBuildEndsWithCancel) {
    const std::string path = write("long.mid", longFile());
    // Reading comes first because both rounds share one document: its check for a single staff
    // could not hold once a build had added staves.
    for (const CDlgSMFRead::State when : {CDlgSMFRead::State::Reading, CDlgSMFRead::State::Building}) {
        SCOPED_TRACE(when == CDlgSMFRead::State::Reading ? "reading" : "building");
        // Set again for each round, so that the check at the end does not depend on what the round
        // before left behind.
        doc.m_bUndoOn = 1;
        bool clicked = false;
        CDlgSMFRead::State seen = CDlgSMFRead::State::Idle;
        const int result = import(path, 5, [&](CDlgSMFRead& dialog) {
            QObject::connect(dialog.progressBar(), &QProgressBar::valueChanged, &dialog, [&, d = &dialog](int) {
                // The bar can change many times in one state. The flag lets one click through, and
                // changes in the other state are ignored.
                if (clicked || d->state() != when) return;
                clicked = true;
                seen = d->state();
                // The click arrives as the user's would: through the pump of the running step.
                QMetaObject::invokeMethod(d->cancelButton(), &QPushButton::click, Qt::QueuedConnection);
            });
        });
        EXPECT_TRUE(clicked);
        EXPECT_EQ(seen, when);
        EXPECT_EQ(result, platform::ui::IDCANCEL);
        EXPECT_EQ(doc.m_bUndoOn, 1);
        EXPECT_EQ(GetMidiFileRead(), 0);
        if (when == CDlgSMFRead::State::Reading) {
            EXPECT_EQ(doc.mainSystem()->GetStaffNum(), 1) << "the build never started";
        }
    }
}

// Files at the edges of what the read accepts, and damaged copies of a busy file: every import ends, with
// IDOK or IDCANCEL, and leaves undo recording and the read switch as they were.
TEST_F(SmfImport, EdgeAndDamagedFilesEndCleanly) {
    // With division 1 a quarter is a single tick, so these lengths of 1 to 3 ticks sit at the
    // lower limit of the table.
    const Bytes triplets = melody(0, {{60, 1}, {61, 1}, {62, 1}, {63, 2}, {64, 3}});
    const Bytes busy = cat({timeSig(12, 3), lyric(0, "a"), melody(0, {{60, 100}, {62, 333}, {64, 1000}, {65, 7}}),
                            program(0, 0, 5), control(0, 0, 7, 90), lyric(5, "b"), melody(0, {{67, 2000}})});
    struct Edge {
        const char* name;
        Bytes file;
    };
    // The rows push one number each to a limit. For example, 255/128 at 96 ticks a quarter makes
    // measures of 255 * 3 = 765 ticks, so the note of 9000 is spread over twelve of them. A
    // denominator power of 30 would mean 2^30, far outside a 16-bit field.
    const std::vector<Edge> edges = {
        {"division 1, triplet-like lengths", smfOf(1, {triplets})},
        {"division 3", smfOf(3, {triplets, melody(1, {{40, 7}})})},
        {"largest division", smfOf(0x7FFF, {melody(0, {{60, 0x7FFF * 3}, {62, 0x7FFF * 5}})})},
        {"numerator 0", smfOf(480, {cat({timeSig(0, 2), melody(0, {{60, 480}})})})},
        {"numerator 255 over a 128th", smfOf(96, {cat({timeSig(255, 7), melody(0, {{60, 9000}})})})},
        {"denominator power 30", smfOf(96, {cat({timeSig(4, 30), melody(0, {{60, 400}})})})},
        {"tempo 0", smfOf(96, {melody(0, {{60, 96}})}, tempo(0))},
        {"no tracks", smf_bytes::header(1, 0, 96)},
        {"only a conductor", smfOf(96, {})},
    };
    for (const Edge& e : edges) {
        // Each file gets a fresh document, but its three quantisations are imported into the same
        // one. The second and third runs therefore also meet a document that an import has already
        // been through.
        CKvDoc target;
        testing_doc::setGeometry(target);
        ASSERT_EQ(target.CreateDocument(1, 1, 1, 4, 4), 1);
        target.m_bUndoOn = 1;
        for (int quant : {1, 5, 9}) {
            const int r = importInto(target, write("edge.mid", e.file), quant, [](CDlgSMFRead&) {});
            EXPECT_TRUE(r == platform::ui::IDOK || r == platform::ui::IDCANCEL) << e.name;
            EXPECT_EQ(target.m_bUndoOn, 1) << e.name;
            EXPECT_EQ(GetMidiFileRead(), 0) << e.name;
        }
    }
    const Bytes good = smfOf(96, {busy, melody(9, {{36, 50}, {38, 700}})}, tempo(300000));
    // The fixed seed makes the same damage in each run, so the index printed with a failure is
    // enough to find the case again.
    std::mt19937 random(20261213);
    for (int i = 0; i < 120; ++i) {
        Bytes damaged = good;
        const int changes = 1 + static_cast<int>(random() % 4);
        // The first 14 bytes are the header chunk: 8 for its name and length, 6 for its data. They
        // stay whole so that the file is accepted as MIDI and the damage lands in the tracks.
        for (int k = 0; k < changes; ++k)
            damaged[14 + random() % (damaged.size() - 14)] = static_cast<std::uint8_t>(random());
        // About one file in four is also cut short, at the earliest right behind the header.
        if (random() % 4 == 0) damaged.resize(14 + random() % (damaged.size() - 14));
        CKvDoc target;
        testing_doc::setGeometry(target);
        ASSERT_EQ(target.CreateDocument(1, 1, 1, 4, 4), 1);
        target.m_bUndoOn = 1;
        const int r = importInto(target, write("damaged.mid", damaged), 5, [](CDlgSMFRead&) {});
        ASSERT_TRUE(r == platform::ui::IDOK || r == platform::ui::IDCANCEL) << i;
        ASSERT_EQ(target.m_bUndoOn, 1) << i;
        ASSERT_EQ(GetMidiFileRead(), 0) << i;
    }
}

// The bar repaints at once on each change of its value, and the read and the build report 0 to 100 for
// every track: over a file of 1,000 short tracks the bar changes with the time the run takes (a change when
// the build starts, then at most one a 20th of a second), not with every track.
TEST_F(SmfImport, ProgressOfManyTracksFollowsTheTime) {
    std::vector<Bytes> tracks;
    // The 1000 tracks go round the 16 MIDI channels.
    for (int t = 0; t < 1000; ++t) tracks.push_back(melody(t % 16, {{60, 480}}));
    const std::string path = write("tracks.mid", smfOf(480, tracks));
    int changes = 0;
    QElapsedTimer clock;
    clock.start();
    const int result = import(path, 5, [&](CDlgSMFRead& dialog) {
        QObject::connect(dialog.progressBar(), &QProgressBar::valueChanged, &dialog, [&](int) { ++changes; });
    });
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(result, platform::ui::IDOK);
    // One change for each 50 ms, with three to spare: a run of one second may change the bar 23
    // times. Reporting each track would give far more than that.
    EXPECT_LE(changes, 2 + elapsed / 50 + 1) << "in " << elapsed << " ms";
}

TEST_F(SmfImport, StatusAndProgressFollowTheRun) {
    const std::string path = write("status.mid", smfOf(480, {melody(0, {{60, 480}})}));
    std::vector<QString> texts;
    const int result = import(path, 5, [&](CDlgSMFRead& dialog) {
        // The status text is copied at each change of the bar, so the text expected below must
        // already be set when the bar moves during the build of track 1.
        QObject::connect(dialog.progressBar(), &QProgressBar::valueChanged, &dialog,
                         [&, d = &dialog](int) { texts.push_back(d->statusText()->text()); });
        EXPECT_EQ(dialog.progressBar()->maximum(), 100);
        EXPECT_EQ(dialog.m_varlFile.controlId(), CDlgSMFRead::IDC_FILE_CONTROL);
    });
    EXPECT_EQ(result, platform::ui::IDOK);
    EXPECT_NE(std::find(texts.begin(), texts.end(), QString("Building the score: track 1")), texts.end());
}

}  // namespace
}  // namespace partivona::smf_import_test
