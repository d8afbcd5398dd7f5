// Writes the shipped accompaniment patterns and their group files:
//
//   make_rhythms OUTDIR
//
// writes OUTDIR/Rhythm/*.zmf (string 137's folder) and OUTDIR/RhythmGroups/*.rtg (string 120's folder).
// Each pattern is a one-measure score in C with a bass, a chord and a drum staff, saved by the program's
// score file writer; each is read back through the engine's pattern reader before the tool succeeds.
// The output is the same on every run.
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/score_file.h"
#include "engine/editing/kv_doc.h"
#include "engine/harmony/rtm_data.h"
#include "engine/harmony/rtm_grp_info.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

namespace fs = std::filesystem;

constexpr int kQuarter = 3;  // note value codes
constexpr int kEighth = 4;
constexpr int kHalf = 2;
constexpr int kBassProgram = 34;   // fingered electric bass, counted from 1
constexpr int kChordProgram = 5;   // electric piano
constexpr std::uint8_t kBassChannel = 1;
constexpr std::uint8_t kChordChannel = 0;

// One sounding event of a staff: keys (a chord when several), its value code and the length it sounds.
struct Hit {
    std::initializer_list<int> keys;
    int value;
    int ticks;
};

// Height is two units per semitone counted from key 40, not a staff step: key 60 lands at -40 and
// key 36 at 8. The stem is a fixed 28 units upward.
CKvMsg* makeNote(CKvMeas& meas, short x, int key, int value, int ticks) {
    auto* note = new CKvMsg(&meas, POINT{x, -2 * (key - 40)}, MsgKind::Note, 1, static_cast<unsigned short>(value), 1,
                            0, -28, 0, 0, 0);
    // The length goes into two head bytes, low byte first, so it must fit in 16 bits: 480 ticks
    // become 0xE0 and 0x01.
    const auto t = static_cast<std::uint32_t>(ticks);
    const std::uint8_t head[12] = {static_cast<std::uint8_t>(key), 96, 64, 1, static_cast<std::uint8_t>(t),
                                   static_cast<std::uint8_t>(t >> 8), 0, 0, 0, 0, 0, 0};
    note->SetHead(12, head);
    return note;
}

// The hits one after the other across the measure.
void fill(CKvMeas& meas, const std::vector<Hit>& hits) {
    // This 240 is a width in layout units, not the ticks of a quarter. Four hits stand 60 apart,
    // at x 8, 68, 128 and 188. Spacing ignores note values, so the quarter and the half of the
    // waltz bass get equal room. An empty list would divide by zero, so each staff needs at least
    // one hit.
    const short step = static_cast<short>(240 / static_cast<int>(hits.size()));
    short x = 8;
    for (const Hit& hit : hits) {
        CKvMsg* chord = nullptr;
        for (int key : hit.keys) {
            CKvMsg* note = makeNote(meas, x, key, hit.value, hit.ticks);
            if (hit.keys.size() == 1) {
                meas.AddMsg(note, 1);
            } else if (!chord) {
                // The first key turns into the chord, and it is the chord that goes into the
                // measure. Later keys join the chord and are not added to the measure themselves.
                chord = note->CreateChord();
                if (chord) meas.AddMsg(chord, 1);
            } else {
                chord->AddMsgToChord(note);
            }
        }
        // Runs once per chord, after the last key has joined.
        if (chord) chord->ChordKeyOrder();
        // Advances per hit and not per key, so the notes of a chord share one x.
        x = static_cast<short>(x + step);
    }
}

void setStaff(CKvStaff& staff, std::uint8_t channel, std::uint8_t program, const char* name) {
    for (std::uint8_t& c : staff.m_abyChannel) c = channel;
    for (std::uint8_t& p : staff.m_abyProgram) p = program;
    for (std::uint8_t& v : staff.m_abyVolume) v = 100;
    staff.SetStaffNameToMsg(name, "", "", "", 0, 0);
}

// The hits of each staff should fill the measure, as nothing checks their sum: the waltz bass has
// 240 + 480 = 720 ticks, three quarters. The file name is also what the group list and the
// read-back use.
struct Pattern {
    const char* file;
    short numerator;
    std::vector<Hit> bass, chord, drums;
};

bool writePattern(const Pattern& p, const fs::path& folder) {
    CKvDoc doc;
    doc.m_pFileInfo->usableWidth_ = 628;
    doc.m_pFileInfo->usableHeight_ = 953;
    if (!doc.CreateDocument(3, 1, 1, p.numerator, 4)) return false;
    CKvSystem& system = *doc.mainSystem();
    // Staff 0 is the chord and staff 1 the bass, although Pattern lists the bass first. The fill
    // calls below must keep the same staff numbers.
    setStaff(*system.GetStaff(0), kChordChannel, kChordProgram, "Chord");
    setStaff(*system.GetStaff(1), kBassChannel, kBassProgram, "Bass");
    setStaff(*system.GetStaff(2), kPercussionChannel, 1, "Drums");
    fill(*system.GetMeas(0, 0), p.chord);
    fill(*system.GetMeas(1, 0), p.bass);
    fill(*system.GetMeas(2, 0), p.drums);
    partivona::ScoreFileBlocks blocks;
    return partivona::SaveScoreFile((folder / p.file).string(), partivona::ScoreFileType::Zmf, blocks, doc);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_rhythms OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path rhythms = out / kDefaultRhythmFolder;
    std::error_code ec;
    // A folder that already exists is no error, so the tool can be run again over its own output.
    fs::create_directories(rhythms, ec);
    quorbel::resetEngineContext();

    const int q = 240;  // ticks of a quarter
    const Hit c3{{48}, kQuarter, q};
    const Hit g2{{43}, kQuarter, q};
    const Hit triad{{60, 64, 67}, kQuarter, q};
    // Two keys in one hit, so fill() makes a chord of the drum and the hi-hat.
    const Hit kickHat{{36, 42}, kEighth, q / 2};
    const Hit snareHat{{38, 42}, kEighth, q / 2};
    const Hit hat{{42}, kEighth, q / 2};
    const std::vector<Pattern> patterns = {
        {"pop_8beat.zmf", 4, {c3, g2, c3, g2}, {triad, triad, triad, triad},
         {kickHat, hat, snareHat, hat, kickHat, hat, snareHat, hat}},
        {"pop_ballad.zmf", 4, {{{36}, kHalf, 2 * q}, {{43}, kHalf, 2 * q}}, {{{60, 64, 67, 72}, kHalf, 2 * q}, {{60, 64, 67}, kHalf, 2 * q}},
         {{{36}, kQuarter, q}, {{42}, kQuarter, q}, {{38}, kQuarter, q}, {{42}, kQuarter, q}}},
        {"waltz.zmf", 3, {c3, {{55}, kHalf, 2 * q}}, {{{48}, kQuarter, q}, triad, triad},
         {{{36}, kQuarter, q}, {{42}, kQuarter, q}, {{42}, kQuarter, q}}},
        {"rock_8beat.zmf", 4,
         {{{36}, kEighth, q / 2}, {{36}, kEighth, q / 2}, {{36}, kEighth, q / 2}, {{36}, kEighth, q / 2},
          {{43}, kEighth, q / 2}, {{43}, kEighth, q / 2}, {{36}, kEighth, q / 2}, {{36}, kEighth, q / 2}},
         {{{60, 67, 72}, kHalf, 2 * q}, {{60, 67, 72}, kHalf, 2 * q}},
         {kickHat, hat, snareHat, kickHat, kickHat, hat, snareHat, hat}},
    };
    int failures = 0;
    // A failed pattern is counted and the loop goes on, so one run reports every pattern that
    // could not be written.
    for (const Pattern& p : patterns)
        if (!writePattern(p, rhythms)) {
            std::fprintf(stderr, "make_rhythms: cannot write %s\n", p.file);
            ++failures;
        }

    CRtmGrpInfoProc groups;
    const std::vector<std::pair<const char*, std::vector<RHYTHM_INFO>>> groupList = {
        {"Pop", {{"8 Beat", "pop_8beat.zmf"}, {"Ballad", "pop_ballad.zmf"}}},
        {"Waltz", {{"Waltz", "waltz.zmf"}}},
        {"Pop/Rock", {{"Rock 8 Beat", "rock_8beat.zmf"}}},
    };
    for (const auto& [name, entries] : groupList) {
        auto group = std::make_unique<CRtmGrpInfo>();
        group->m_strGroupName = name;
        // The group takes ownership of its entries, so each one is copied out of the constant
        // list.
        for (const RHYTHM_INFO& e : entries) group->AddRtmInfo(std::make_unique<RHYTHM_INFO>(e));
        groups.AddGroupInfo(std::move(group));
    }
    if (!groups.WriteGroupInfos((out / kDefaultRhythmGroupFolder).string())) ++failures;

    // Every pattern reads back through the engine.
    quorbel::engineContext().globals.szCurDirectory = out.string();
    for (const Pattern& p : patterns) {
        CRtmData data;
        // At least ten events are required. The waltz has the fewest notes and still passes, with
        // 2 in the bass, 7 in the chords and 3 in the drums.
        if (!data.ReadRtmData("", {p.file, p.file}) || data.events().size() <= 9) {
            std::fprintf(stderr, "make_rhythms: %s does not read back\n", p.file);
            ++failures;
        } else {
            std::printf("%s: %zu events, %zu staves, starts", p.file, data.events().size(), data.staffInfos().size());
            for (const tagMidiMsg& e : data.events())
                if (e.key) std::printf(" %u", static_cast<unsigned>(e.start));
            std::printf("\n");
        }
    }
    // Clears the current directory set for the read-back along with the rest of the shared
    // context.
    quorbel::resetEngineContext();
    // A pattern that was neither written nor read back counts twice, which does no harm because
    // only zero or not zero matters.
    return failures ? 1 : 0;
}
