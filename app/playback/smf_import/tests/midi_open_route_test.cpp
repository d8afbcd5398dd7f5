// The program's open route for MIDI files, whole: the program started headless with the MIDI control
// module registered in its data folder and the import installed as main() installs it, a file written by
// the MIDI module's own writer, opened through the application. The score that comes back is the real
// engine's: pages and blocks, staves with their clefs and staff-name places, measures laid out, notes,
// lyrics and metronome marks.
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QImage>

#include "app/playback/smf_import/register_midi_import.h"
#include "app/playback/smf_import/smf_import_seams.h"
#include "app/shell/app_context.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/frame_windows.h"
#include "app/shell/tests/program_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/text_records.h"
#include "engine/render/score_view.h"
#include "midicontrol/controls/plindor_module.h"
#include "midicontrol/files/smf_writer.h"
#include "midicontrol/song/midi_short_msg.h"
#include "midicontrol/song/plindor_context.h"
#include "midicontrol/song/score.h"
#include "midicontrol/tests/random_song.h"
#include "platform/core/byte_stream.h"
#include "platform/core/codepage.h"
#include "platform/gdi/qt_device.h"
#include "platform/ui/message_box.h"

namespace partivona::testing {
namespace {

constexpr std::int32_t kDivision = 480;
constexpr std::int32_t kBar = 4 * kDivision;  // a 4/4 measure
constexpr int kMeasures = 8;
constexpr std::uint32_t kFirstTempo = 600000;   // 100 beats a minute
constexpr std::uint32_t kSecondTempo = 500000;  // 120 from measure 3 on
constexpr std::uint8_t kBassClef = 2;
constexpr std::uint8_t kTrebleClef = 1;

// One part of the song: its channel, its notes (key, start tick from the song's start, length) and the
// syllables sung on its notes, one a note from the first.
struct Part {
    int channel = 0;
    std::vector<std::array<std::int32_t, 3>> notes;
    std::vector<std::string> words;
};

// A song over kMeasures 4/4 measures with two tempos, written by the module's writer: each part a track.
std::vector<std::uint8_t> writeSong(const std::vector<Part>& parts) {
    plindor::PlindorContext& context = plindor::plindorContext();
    context.reset();
    CScore& play = context.playSong();
    CScore& staging = context.stagingSong();
    for (int m = 0; m < kMeasures; ++m) {
        const std::int32_t start = m * kBar;
        play.SetPlayTimeToMeas(m, kBar);
        play.SetPakToMeas(m, 4, 4);
        staging.SelectMeas(0);
        if (m == 0) staging.AddMidiMsg(0, 0, tempoMsg(kFirstTempo), {});
        if (m == 2) staging.AddMidiMsg(0, 0, tempoMsg(kSecondTempo), {});
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const Part& part = parts[p];
            const auto track = static_cast<std::int16_t>(p);
            const auto channel = static_cast<std::int16_t>(part.channel);
            for (std::size_t n = 0; n < part.notes.size(); ++n) {
                const auto [key, at, length] = part.notes[n];
                const auto k = static_cast<std::int16_t>(key);
                if (at >= start && at < start + kBar) {
                    if (n < part.words.size()) {
                        const auto record = random_song::textRecord(5, part.words[n]);
                        staging.AddMidiMsg(track, at - start, longMsgWord(static_cast<std::uint32_t>(record.size())), record);
                    }
                    staging.AddNoteOn(track, channel, at - start, 0, k, 100, length);
                }
                // A release at a bar line belongs to the next measure.
                if (at + length >= start && at + length < start + kBar) staging.AddNoteOff(track, channel, at + length - start, k, 0);
            }
        }
        play.OneMeasToScore(staging, m);
    }
    platform::ByteWriter out;
    EXPECT_EQ(plindor::WriteSmf(play, out), 0);
    std::vector<std::uint8_t> bytes = out.take();
    context.reset();
    return bytes;
}

// A tune of quarter and half notes with a syllable on each note.
Part melodyPart() {
    Part part;
    const std::vector<std::pair<int, int>> tune = {{60, 1}, {60, 1}, {67, 1}, {67, 1}, {69, 1}, {69, 1}, {67, 2},
                                                   {65, 1}, {65, 1}, {64, 1}, {64, 1}, {62, 1}, {62, 1}, {60, 2},
                                                   {67, 1}, {67, 1}, {65, 1}, {65, 1}, {64, 1}, {64, 1}, {62, 2},
                                                   {67, 1}, {67, 1}, {65, 1}, {65, 1}, {64, 1}, {64, 1}, {62, 2}};
    part.words = {"Twin-", "kle", "twin-", "kle", "lit-",  "tle", "star,", "how",   "I",    "won-",
                  "der",   "what", "you",  "are.", "Up",   "a-",  "bove",  "the",   "world", "so",
                  "high,", "like", "a",    "dia-", "mond", "in",  "the",   "sky."};
    std::int32_t at = 0;
    for (const auto& [key, quarters] : tune) {
        part.notes.push_back({key, at, quarters * kDivision});
        at += quarters * kDivision;
    }
    return part;
}

// Half notes low enough for the bass clef.
Part bassPart(int channel) {
    Part part;
    part.channel = channel;
    const int keys[] = {48, 43, 45, 41, 41, 36, 43, 36, 48, 43, 45, 41, 41, 36, 43, 36};
    for (int i = 0; i < 16; ++i) part.notes.push_back({keys[i], i * 2 * kDivision, 2 * kDivision});
    return part;
}

// Quarter notes on one key in every measure.
Part steadyPart(int channel, int key) {
    Part part;
    part.channel = channel;
    for (int i = 0; i < 4 * kMeasures; ++i) part.notes.push_back({key, i * kDivision, kDivision});
    return part;
}

class MidiOpenRoute : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        setenv("PARTIVONA_DATA_DIR", data_.c_str(), 1);
        plindor::resetPlindorContext();
        platform::ui::uiContext().presenter = &presenter;
        ASSERT_EQ(DllRegisterServer(), platform::com::S_OK);
        registerMidiImport(services, importOps, [] { return nullptr; });
    }
    void TearDown() override {
        ProgramTest::TearDown();
        plindor::resetPlindorContext();
        unsetenv("PARTIVONA_DATA_DIR");
        SetMidiFileRead(0);
    }

    fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = root_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        // Kept for a look at the program with it (partivona --screenshot) when a folder is named.
        if (const char* look = std::getenv("PARTIVONA_LOOK_DIR")) fs::copy_file(path, fs::path(look) / name, fs::copy_options::overwrite_existing);
        return path;
    }

    SmfImportOps importOps;  // the engine's own operations
};

// The notes and rests of a measure in their order (members of beam groups in place of the group).
std::vector<CKvMsg*> notesOf(CKvObject& holder) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < holder.GetMsgNum(); ++i) {
        CKvMsg* m = holder.GetMsg(i);
        if (!m) continue;
        if (m->m_nKind == MsgKind::Beam) {
            const auto inner = notesOf(*m);
            out.insert(out.end(), inner.begin(), inner.end());
        } else if (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Rest) {
            out.push_back(m);
        }
    }
    return out;
}

std::vector<CKvMsg*> ofKind(CKvObject& holder, std::uint8_t kind) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < holder.GetMsgNum(); ++i)
        if (CKvMsg* m = holder.GetMsg(i); m && m->m_nKind == kind) out.push_back(m);
    return out;
}

TEST_F(MidiOpenRoute, OpensAMidiFileAsALaidOutScore) {
    struct Case {
        const char* name;
        std::vector<Part> parts;
        int blocksPerPage;        // 8 staves a page
        std::uint16_t staffSize;  // millimetres: smaller beyond eight staves
        std::vector<std::uint8_t> clefs;
    };
    std::vector<Part> nine;
    for (int c = 0; c < 8; ++c) nine.push_back(steadyPart(c, 60 + c));
    nine.push_back(steadyPart(9, 38));  // the drum channel
    const Case cases[] = {
        {"song.mid", {melodyPart(), bassPart(1)}, 4, 6, {kTrebleClef, kBassClef}},
        {"band.RMI", nine, 1, 5, {1, 1, 1, 1, 1, 1, 1, 1, kPercussionClef}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshFolders();  // with the module registered again
        const fs::path path = write(c.name, writeSong(c.parts));
        ASSERT_TRUE(start());
        CDravelDoc* doc = app->OpenDocumentFile(path.string());
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
        EXPECT_EQ(GetMidiFileRead(), 0);
        CKvDoc& score = doc->engine();
        EXPECT_EQ(doc->fileType(), DocType::Midi);
        EXPECT_EQ(score.IsImportedFromMidi(), 1);
        EXPECT_EQ(score.m_bUndoOn, 1);
        EXPECT_EQ(score.m_CtrlTool.pageValues_[2], c.staffSize);

        // Staves with their clefs, each with every measure.
        CKvSystem& system = *score.mainSystem();
        ASSERT_EQ(system.GetStaffNum(), static_cast<short>(c.parts.size()));
        for (short s = 0; s < system.GetStaffNum(); ++s) {
            CKvStaff& staff = *system.GetStaff(s);
            EXPECT_EQ(staff.GetMeasNum(), kMeasures) << "staff " << s;
            EXPECT_EQ(staff.m_byClef, c.clefs[static_cast<std::size_t>(s)]) << "staff " << s;
            for (long m = 0; m < staff.GetMeasNum(); ++m) EXPECT_EQ(staff.GetMeas(m)->m_byClef, staff.m_byClef);
        }

        // Pages of at most blocksPerPage blocks that show every measure once, in order; the first block of each
        // page has a staff-name place per staff and is moved right; the measure boundaries of every block rise
        // to its width.
        EXPECT_EQ(score.m_pFileInfo->blocksPerPage_, c.blocksPerPage);
        long next = 0;
        int firstLeft = -1;
        for (short p = 0; p < score.GetPageNum(); ++p) {
            CKvPage& page = *score.GetPage(p);
            ASSERT_GE(page.GetBlockNum(), 1) << "page " << p;
            EXPECT_LE(page.GetBlockNum(), c.blocksPerPage) << "page " << p;
            for (short b = 0; b < page.GetBlockNum(); ++b) {
                CKvBlock& block = *page.GetBlock(b);
                EXPECT_EQ(block.m_nFirstMeas, next) << "page " << p << " block " << b;
                next += block.m_nMeasNum;
                ASSERT_EQ(block.m_arrMeasX.size(), static_cast<std::size_t>(block.m_nMeasNum) + 1);
                for (int i = 0; i < block.m_nMeasNum; ++i)
                    EXPECT_LT(block.m_arrMeasX[static_cast<std::size_t>(i)], block.m_arrMeasX[static_cast<std::size_t>(i) + 1]);
                EXPECT_EQ(block.m_arrMeasX.back(), block.m_rcBlock.right - block.m_rcBlock.left);
            }
            CKvBlock& first = *page.GetBlock(0);
            EXPECT_EQ(first.m_arrStaffNamePt.size(), static_cast<std::size_t>(system.GetStaffNum())) << "page " << p;
            // The brace (none for unjoined staves) moves every page's first block alike: the staves have no
            // names to make room for.
            if (firstLeft < 0) firstLeft = first.m_rcBlock.left;
            EXPECT_EQ(first.m_rcBlock.left, firstLeft) << "page " << p;
        }
        EXPECT_EQ(next, kMeasures);

        // Notes at their keys in the first measure of the first staff, left to right.
        const std::vector<CKvMsg*> firstNotes = notesOf(*system.GetStaff(0)->GetMeas(0));
        ASSERT_EQ(firstNotes.size(), 4u);
        for (std::size_t i = 0; i < firstNotes.size(); ++i) {
            EXPECT_EQ(firstNotes[i]->m_nKind, MsgKind::Note);
            EXPECT_EQ(firstNotes[i]->GetMidiKey(), c.parts[0].notes[i][0]);
            if (i > 0) {
                EXPECT_GT(firstNotes[i]->m_nX, firstNotes[i - 1]->m_nX);
            }
        }
        // Metronome marks from the two tempo events, on the first staff where they fall.
        struct Mark {
            long meas;
            std::uint32_t bpm;
        };
        std::vector<Mark> marks;
        for (long m = 0; m < kMeasures; ++m)
            for (CKvMsg* mark : ofKind(*system.GetStaff(0)->GetMeas(m), MsgKind::Metronome))
                marks.push_back({m, mark->m_dwLinkID});
        ASSERT_EQ(marks.size(), 2u);
        EXPECT_EQ(marks[0].meas, 0);
        EXPECT_EQ(marks[0].bpm, 100u);
        EXPECT_EQ(marks[1].meas, 2);
        EXPECT_EQ(marks[1].bpm, 120u);
        // Lyrics on the sung notes.
        if (!c.parts[0].words.empty()) {
            std::vector<std::string> sung;
            for (long m = 0; m < kMeasures; ++m)
                for (CKvMsg* note : notesOf(*system.GetStaff(0)->GetMeas(m)))
                    for (CKvMsg* syllable : ofKind(*note, MsgKind::Text)) {
                        const auto record = quorbel::readLyricRecord(syllable->head());
                        sung.push_back(record ? platform::utf16ToUtf8(record->text) : "?");
                    }
            EXPECT_EQ(sung, c.parts[0].words);
        }

        // Nothing is edited yet: after the idle passes closing asks nothing.
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(doc->IsModified());
        presenter.shown.clear();
        EXPECT_TRUE(doc->SaveModified());
        EXPECT_TRUE(presenter.shown.empty());
        stop();
    }
}

// The opened song drawn as the score view draws its page, saved as a PNG (in PARTIVONA_LOOK_DIR when set):
// the melody's notes spread over each measure and its syllables side by side, none over the next.
TEST_F(MidiOpenRoute, LyricsOverABassAreDrawnApart) {
    const fs::path path = write("lyrics_over_bass.mid", writeSong({melodyPart(), bassPart(1)}));
    ASSERT_TRUE(start());
    CDravelDoc* doc = app->OpenDocumentFile(path.string());
    ASSERT_NE(doc, nullptr);
    CKvDoc& score = doc->engine();
    CKvPage& page = *score.GetPage(0);
    const CKvFileInfo& info = *score.m_pFileInfo;
    const int width = info.leftMargin_ + info.usableWidth_ + info.rightMargin_;
    const int height = info.topMargin_ + info.usableHeight_ + info.bottomMargin_;
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(width, height, false);
    bitmap->fill(RGB(255, 255, 255));
    auto dc = platform::gdi::makeImageDC(*appContext().fonts, bitmap, doc->m_nDisplayDpiX, doc->m_nDisplayDpiY);
    CScoreView& view = doc->renderer();
    ASSERT_EQ(view.KvOpen(dc.get(), &score, 0, 0), 1);
    view.KvSetExpandTimes(100, 100, 100, 100);
    view.KvDrawPage(page, CRect(0, 0, width, height), 0);
    view.KvClose();
    const QImage image = platform::gdi::imageOf(*bitmap);
    const char* look = std::getenv("PARTIVONA_LOOK_DIR");
    const fs::path out = fs::path(look ? look : root_.c_str()) / "midi_open_lyrics_over_bass.png";
    EXPECT_TRUE(image.save(QString::fromStdString(out.string())));

    CKvSystem& system = *score.mainSystem();
    for (short b = 0; b < page.GetBlockNum(); ++b) {
        CKvBlock& block = *page.GetBlock(b);
        for (int c = 0; c < block.m_nMeasNum; ++c) {
            CKvMeas& meas = *system.GetStaff(0)->GetMeas(block.m_nFirstMeas + c);
            const std::vector<CKvMsg*> notes = notesOf(meas);
            ASSERT_GE(notes.size(), 2u);
            // From the first note to the last: more than two fifths of the measure's width.
            const int spread = meas.GetRealPosX(notes.back()) - meas.GetRealPosX(notes.front());
            EXPECT_GT(5 * spread, 2 * meas.m_nRealWidth) << "block " << b << " measure " << c;
        }
        // The syllables of the block's row in drawing order: each ends before the next begins.
        int previousRight = INT_MIN;
        int drawn = 0;
        for (int c = 0; c < block.m_nMeasNum; ++c) {
            for (CKvMsg* note : notesOf(*system.GetStaff(0)->GetMeas(block.m_nFirstMeas + c))) {
                for (CKvMsg* syllable : ofKind(*note, MsgKind::Text)) {
                    ASSERT_FALSE(syllable->m_arrCtrlPoint.empty()) << "not drawn";
                    const CRect extent = *syllable->m_arrCtrlPoint[0];
                    const int left = syllable->m_nX2 + extent.left;
                    EXPECT_LE(previousRight, left) << "block " << b << " measure " << c;
                    previousRight = syllable->m_nX2 + extent.right;
                    ++drawn;
                }
            }
        }
        EXPECT_GT(drawn, 0) << "block " << b;
    }
}

}  // namespace
}  // namespace partivona::testing
