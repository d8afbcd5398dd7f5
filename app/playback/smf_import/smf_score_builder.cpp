/*
 * Builds the score from the quantised events of a CVarlFile. Build first fits staves, measures,
 * time signatures and keys to the file, then goes through each track's events and inserts notes,
 * rests, plain MIDI messages, tempo marks and lyrics, and last ties the split notes and picks bass
 * clefs. The steps hand their results on in members: the measure lengths and durations place the
 * symbols, while the pairs to tie and the counts of low and high keys are gathered during the
 * tracks and used after them.
 */
#include "app/playback/smf_import/smf_score_builder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "app/playback/smf_import/smf_import_seams.h"
#include "app/playback/varl_wrappers.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/memory_records.h"
#include "engine/model/note_time.h"
#include "engine/model/text_records.h"
#include "midicontrol/song/midi_short_msg.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"
#include "platform/ui/string_table.h"

namespace partivona {
namespace {

using S = CVarlFile::S;
using L = CVarlFile::L;

constexpr std::int32_t kMeasXUnits = 256;  // x of a measure child: 1/256 of the measure's width
constexpr std::uint8_t kBassClef = 2;
constexpr int kLowKey = 54;   // notes below count for the bass clef
constexpr int kHighKey = 72;  // notes above count against it
constexpr std::uint8_t kLyricMeta = 5;
constexpr std::uint16_t kLyricFont = 1;
constexpr std::int16_t kLyricSize = 12;
constexpr int kLyricLines = 8;
constexpr std::int16_t kLyricLineStep = 20;  // page units between the default lyric lines
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kVolumeController = 7;
constexpr std::uint8_t kPanController = 10;
constexpr std::uint16_t kTripletWord = 3 | (2 << 8);  // three in the time of two
constexpr int kMaxSymbolCode = 8;                     // the engine's shortest value (a 128th)
// Decision: a metronome mark stands three line spaces above the staff's top line (the import gives it no
// height of its own; at 0 it would sit on the bottom line over the notes).
constexpr int kTempoMarkLineSpaces = -7;
// The metronome mark of a tempo event: a quarter-note beat and the mark's fixed settings.
constexpr int kTempoBeatUnit = 2;
constexpr std::array<std::uint8_t, 5> kTempoFont = {1, 0, 9, 0, 0};
constexpr int kTempoFlags = 5;
constexpr int kTempoMode = 10;
constexpr std::uint32_t kMicrosPerMinute = 60000000;
// A key signature meta event as the file control gives it: type 0x59, then sharps (negative: flats) and
// 0 major or 1 minor.
constexpr std::uint8_t kKeySignatureMeta = 0x59;
constexpr std::int32_t kKeySignatureBytes = 3;
constexpr int kMaxKeyAccidentals = 7;
constexpr std::uint8_t kKeySharps = 1;  // the engine's key types
constexpr std::uint8_t kKeyFlats = 2;

// Undo recording off for the build, back to what it was on every exit.
class UndoOff {
public:
    explicit UndoOff(CKvDoc& doc) : doc_(doc), saved_(doc.m_bUndoOn) { doc_.m_bUndoOn = 0; }
    ~UndoOff() { doc_.m_bUndoOn = saved_; }
    UndoOff(const UndoOff&) = delete;
    UndoOff& operator=(const UndoOff&) = delete;

private:
    CKvDoc& doc_;
    int saved_;
};

bool isNoteRest(const CKvMsg& m) { return m.m_nKind == MsgKind::Note || m.m_nKind == MsgKind::Rest; }

// The note or rest of a measure whose start time is time, searched from the last symbol back (into beam
// groups and chords).
CKvMsg* findAtTime(CKvObject& holder, std::int32_t time) {
    // An empty holder starts at -1 and gives null. A chord is matched by its own start time and
    // returned whole.
    for (short i = static_cast<short>(holder.GetMsgNum() - 1); i >= 0; --i) {
        CKvMsg* m = holder.GetMsg(i);
        if (!m) continue;
        if (m->m_nKind == MsgKind::Beam) {
            if (CKvMsg* inner = findAtTime(*m, time)) return inner;
        } else if ((isNoteRest(*m) || m->m_nKind == MsgKind::Chord) && m->m_wStartTime == time) {
            return m;
        }
    }
    return nullptr;
}

// Equal means the same packed message and the same x. As x has only 256 steps to a measure, two
// ticks that fall on one step count as the same place.
bool hasMessageAt(CKvMeas& meas, std::uint32_t message, std::int16_t x) {
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        const CKvMsg* m = meas.GetMsg(i);
        if (m && m->m_nKind == MsgKind::MidiShort && m->m_dwLinkID == message && m->m_nX == x) return true;
    }
    return false;
}

// length must not be 0; the callers take it from ParamAt. Tick 480 of 1920 gives 64, and a time
// past the end stays at 256, the right edge.
std::int16_t xOf(std::int32_t time, std::int32_t length) {
    const std::int64_t x = static_cast<std::int64_t>(time) * kMeasXUnits / length;
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(x, 0, kMeasXUnits));
}

std::int16_t startOf(std::int32_t time) { return static_cast<std::int16_t>(std::clamp<std::int32_t>(time, 0, INT16_MAX)); }

}  // namespace

SmfScoreBuilder::SmfScoreBuilder(CKvDoc& doc, CVarlFile& file, SmfImportOps& ops, SmfBuildHost& host, int quantCode)
    : doc_(doc), file_(file), ops_(ops), host_(host), quantCode_(quantCode) {}

void SmfScoreBuilder::ShowProgress(std::int64_t done, std::int64_t total) {
    const int percent = total > 0 ? static_cast<int>(100 * done / total) : 0;
    if (percent != lastProgress_) host_.SetProgress(percent);
    lastProgress_ = percent;
}

// The tracks need the tables of PrepareStavesAndMeasures, TieNotes needs the pairs of all the
// tracks and ChooseClefs their key counts. A cancel returns at once and takes nothing back that is
// already inserted.
SmfBuildResult SmfScoreBuilder::Build() {
    UndoOff undoOff(doc_);
    tiePairs_.clear();
    leftOut_ = 0;
    if (const SmfBuildResult prepared = PrepareStavesAndMeasures(); prepared != SmfBuildResult::Built) return prepared;
    for (short track = 0; track < static_cast<short>(tracks_.size()); ++track)
        if (!BuildTrack(track)) return SmfBuildResult::Cancelled;
    if (!TieNotes()) return SmfBuildResult::Cancelled;
    ChooseClefs();
    tiePairs_.clear();
    openTies_.clear();
    return SmfBuildResult::Built;
}

bool SmfScoreBuilder::HasRoom(const CKvObject& holder, int symbols) const {
    return holder.GetMsgNum() + symbols <= static_cast<int>(kMaxRecordHandles);
}

// The order matters: the size is checked first, staves are added before the measures are counted
// on staff 0, and the channels are known before the key signatures, which pass over percussion
// staves.
SmfBuildResult SmfScoreBuilder::PrepareStavesAndMeasures() {
    CKvSystem* system = doc_.mainSystem();
    if (!system) return SmfBuildResult::TooLarge;
    const S trackCount = std::max<S>(file_.GetTrackNum(), 0);
    const L measCount = std::max<L>(file_.GetMeasNum(), 0);
    tracks_.assign(static_cast<std::size_t>(trackCount), TrackState{});
    openTies_.assign(static_cast<std::size_t>(trackCount), {});
    // A file whose staves and measures the engine cannot hold is refused before anything is allocated.
    if (measCount > INT16_MAX ||
        doc_.CreateNewScoreEnable(std::max<S>(trackCount, system->GetStaffNum()), static_cast<short>(measCount)) != -1)
        return SmfBuildResult::TooLarge;
    if (trackCount > system->GetStaffNum() && !doc_.AddStaff(static_cast<short>(trackCount - system->GetStaffNum()), -1))
        return SmfBuildResult::TooLarge;
    const CKvStaff* first = system->GetStaff(0);
    const long have = first ? first->GetMeasNum() : 0;
    if (measCount > have && !doc_.AddMeas(static_cast<LONG>(measCount - have), -1)) return SmfBuildResult::TooLarge;

    // The division becomes the system's time base, so that the file's ticks go into start times
    // and lengths unconverted.
    division_ = std::max<S>(file_.GetSMFDeltaTime(), 1);
    system->m_nTimeBase = static_cast<std::uint32_t>(division_);
    durations_ = makeSmfDurations(division_, quantCode_);
    measures_.assign(static_cast<std::size_t>(measCount), MeasParam{});
    lengths_.assign(static_cast<std::size_t>(measCount), 0);
    for (L i = 0; i < measCount; ++i) {
        S numerator = 0, denominator = 0, keySign = 0, clocks = 0, mi = 0;
        L whole = 0;
        file_.GetMeasParam(i, &numerator, &denominator, &whole, &keySign, &clocks, &mi);
        MeasParam& p = measures_[static_cast<std::size_t>(i)];
        // A measure with an unusable time signature keeps length 0: ParamAt then gives null for
        // it, and its notes, tempos and key changes are left out. 255 is the most that the byte
        // arguments of SetPakToMeas hold.
        if (numerator <= 0 || denominator <= 0 || numerator > UINT8_MAX || denominator > UINT8_MAX) continue;
        p.numerator = numerator;
        p.denominator = denominator;
        // At division 480, 6/8 gives 480 * 6 * 4 / 8 = 1440 ticks.
        p.length = static_cast<std::int32_t>(static_cast<std::int64_t>(division_) * numerator * 4 / denominator);
        lengths_[static_cast<std::size_t>(i)] = p.length;
        const std::string num = std::to_string(numerator);
        const std::string den = std::to_string(denominator);
        doc_.SetPakToMeas(i, 0, static_cast<std::uint8_t>(numerator), static_cast<std::uint8_t>(denominator),
                          num.c_str(), den.c_str(), 1, 0, 1, 1);
    }

    channels_.assign(static_cast<std::size_t>(trackCount), 0);
    for (S t = 0; t < trackCount; ++t) {
        // A channel outside 0 to 15 is brought into the range, so that -1 reads as channel 0.
        // OtherShortMessage later takes only messages of this channel.
        const S channel = std::clamp<S>(file_.GetChannelID(t), 0, 15);
        channels_[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(channel);
        CKvStaff* staff = system->GetStaff(t);
        if (!staff) continue;
        std::fill(std::begin(staff->m_abyChannel), std::end(staff->m_abyChannel), static_cast<std::uint8_t>(channel));
        if (channel == kPercussionChannel) ops_.SetClefType(*staff, kPercussionClef);
    }
    ApplyKeySignatures();
    return SmfBuildResult::Built;
}

// Collects the key changes of all the tracks, reduces them to one for each measure and writes each
// as a span over the staves of the tracks, percussion excepted. A key signature on one track thus
// holds for the others too.
void SmfScoreBuilder::ApplyKeySignatures() {
    struct KeyChange {
        std::int32_t meas = 0;
        int sharps = 0;
    };
    std::vector<KeyChange> changes;
    const S trackCount = static_cast<S>(tracks_.size());
    for (S t = 0; t < trackCount; ++t) {
        const L count = file_.GetEventNum(t);
        for (L e = 0; e < count; ++e) {
            if (file_.GetLongEventSize(t, e) != kKeySignatureBytes) continue;
            std::array<std::uint8_t, kKeySignatureBytes> bytes{};
            file_.GetLongEvent(t, e, bytes);
            if (bytes[0] != kKeySignatureMeta) continue;
            L shortMsg = 0, release = 0, duration = 0;
            S meas = 0, beat = 0, time = 0, delay = 0, type = 0, longSize = 0, reserved = 0;
            file_.GetMidiEvent(t, e, &shortMsg, &release, &duration, &meas, &beat, &time, &delay, &type, {}, &longSize,
                               &reserved);
            // Flats come as a negative byte: 0xFD is read as -3, three flats.
            const int sharps = static_cast<std::int8_t>(bytes[1]);
            if (type != MidiType::LongMsg || !ParamAt(meas) || std::abs(sharps) > kMaxKeyAccidentals) continue;
            changes.push_back({meas, sharps});
        }
    }
    // In measure order; of several in one measure the last read holds, and one that keeps the key in force
    // changes nothing (a file without key signatures reads as C major).
    std::stable_sort(changes.begin(), changes.end(), [](const KeyChange& a, const KeyChange& b) { return a.meas < b.meas; });
    std::vector<KeyChange> keys;
    int inForce = 0;
    // Example: 2 sharps in measure 0, 2 again in measure 4 and 1 flat in measure 8 leave two
    // entries, (0, 2) and (8, -1). Of 20 measures, the first key then covers 0 to 7 and the second
    // 8 to 19.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (i + 1 < changes.size() && changes[i + 1].meas == changes[i].meas) continue;
        if (changes[i].sharps == inForce) continue;
        inForce = changes[i].sharps;
        keys.push_back(changes[i]);
    }
    CKvSystem* system = doc_.mainSystem();
    const auto measCount = static_cast<std::int32_t>(measures_.size());
    for (S t = 0; t < trackCount; ++t) {
        CKvStaff* staff = system ? system->GetStaff(t) : nullptr;
        if (!staff || channels_[static_cast<std::size_t>(t)] == kPercussionChannel) continue;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::int32_t until = i + 1 < keys.size() ? keys[i + 1].meas : measCount;
            const int sharps = keys[i].sharps;
            const std::uint8_t keyType = sharps > 0 ? kKeySharps : (sharps < 0 ? kKeyFlats : 0);
            staff->ChangeKeySignature(keys[i].meas, until - 1, keyType, std::abs(sharps), 0, 0);
        }
    }
}

CKvMeas* SmfScoreBuilder::MeasAt(short track, std::int32_t meas) const {
    const CKvSystem* system = doc_.mainSystem();
    const CKvStaff* staff = system ? system->GetStaff(track) : nullptr;
    return staff && meas >= 0 ? staff->GetMeas(meas) : nullptr;
}

// A result that is not null has a length above 0, so callers may divide by it. Null stands both
// for an index outside the file's measures and for a measure without a usable time signature.
const SmfScoreBuilder::MeasParam* SmfScoreBuilder::ParamAt(std::int32_t meas) const {
    if (meas < 0 || static_cast<std::size_t>(meas) >= measures_.size()) return nullptr;
    const MeasParam& p = measures_[static_cast<std::size_t>(meas)];
    return p.length > 0 ? &p : nullptr;
}

bool SmfScoreBuilder::BuildTrack(short track) {
    host_.SetStatusText(platform::ui::formatString(IDS_SMF_READING_TRACK, "Building the score: track %d", {track + 1LL}));
    const L count = file_.GetEventNum(track);
    lastProgress_ = -1;
    for (L e = 0; e < count; ++e) {
        if (host_.PumpAndCancelled()) return false;
        ShowProgress(e, count);
        // An event that cannot be made the current one is tried as a lyric, as Lyric reads it by
        // index instead of through the current event.
        if (file_.SetCurrentEvent(track, e) != 1) {
            Lyric(track, e);
            continue;
        }
        switch (file_.GetnType()) {
        case MidiType::NoteOn:
        case MidiType::Filler:
            NoteOrRest(track);
            break;
        case MidiType::Short:
            OtherShortMessage(track, file_.GetlMeasID(), file_.GetnTimeID(),
                              static_cast<std::uint32_t>(file_.GetlShortMsg()),
                              static_cast<std::int32_t>(file_.GetnEndTime()) + file_.GetnEndDelay());
            break;
        case MidiType::Tempo:
            Tempo(file_.GetlMeasID(), file_.GetnTimeID(), static_cast<std::uint32_t>(file_.GetlShortMsg()));
            break;
        default:
            break;
        }
    }
    return true;
}

// Cuts one event into notated pieces that follow each other in the measure. t is the start of the
// current piece and r the length still to write; chooseSmfPiece keeps every rest below r, so the
// loop ends. An event whose end is not after its start inserts nothing.
void SmfScoreBuilder::NoteOrRest(short track) {
    const std::int32_t measIndex = file_.GetlMeasID();
    std::int32_t t = file_.GetnTimeID();
    const std::int32_t endTime = file_.GetnEndTime();
    const std::int32_t endDelay = file_.GetnEndDelay();
    const std::int32_t delay = file_.GetnDelay();
    const auto status = static_cast<std::uint32_t>(file_.GetlStatus());
    const auto message = static_cast<std::uint32_t>(file_.GetlShortMsg());
    const auto release = static_cast<std::uint32_t>(file_.GetlReleaseMsg());
    const MeasParam* param = ParamAt(measIndex);
    CKvMeas* meas = MeasAt(track, measIndex);
    if (!param || !meas) return;  // a measure of length 0 takes nothing
    const bool isRest = (status & MidiStatus::Filler) != 0;
    const bool triplet = (status & MidiStatus::Triplet) != 0;
    TrackState& state = tracks_[static_cast<std::size_t>(track)];
    CKvStaff* staff = meas->staff();

    std::int32_t r = endTime - t;
    bool firstPiece = true;
    while (r > 0) {
        SmfPiece piece = chooseSmfPiece(durations_, r, triplet, param->numerator, param->denominator);
        // The low byte is the value code, bit 8 the dot: a dotted quarter is 3 | 256 = 259. Code 9
        // is written as 8, but the piece keeps its own length in ticks.
        const auto value = static_cast<unsigned short>(std::min(piece.code, kMaxSymbolCode) | (piece.dotted ? 1 << 8 : 0));
        CKvMsg proto(meas, POINT{xOf(t, param->length), 0}, isRest ? MsgKind::Rest : MsgKind::Note, 1, value, 1, 0, 0,
                     triplet ? kTripletWord : 0, 0, 0);
        proto.m_wStartTime = startOf(t);
        if (!isRest) {
            // The sound left from this piece's start. At division 480, in 4/4 with a minimum of
            // 120, a note from 0 to 1200 with an end delay of -20 sounds for 1180: the half takes
            // 960 of them, and the eighth at 960 gets the last 220. With -300 only 900 are left,
            // less than the half, so its rest is dropped and no eighth follows.
            std::int32_t play = std::max(endTime + endDelay - delay - t, 0);
            if (piece.rest > 0) {
                if (play >= piece.length + 1) play = piece.length;
                else piece.rest = 0;  // the sound ends within this piece
            }
            const std::uint8_t key = msgData1(message);
            // Four bytes from the messages, then play and delay as 32-bit values with the low byte
            // first: a play of 960 (0x3C0) is stored as C0 03 00 00.
            const std::array<std::uint8_t, kNoteHeadBytes> head = {
                key, msgData2(message), msgData2(release), msgChannel(message),
                static_cast<std::uint8_t>(play), static_cast<std::uint8_t>(play >> 8),
                static_cast<std::uint8_t>(play >> 16), static_cast<std::uint8_t>(play >> 24),
                static_cast<std::uint8_t>(delay), static_cast<std::uint8_t>(delay >> 8),
                static_cast<std::uint8_t>(delay >> 16), static_cast<std::uint8_t>(delay >> 24)};
            proto.SetHead(static_cast<short>(head.size()), head.data());
            // The key is placed by the clef the measure has now, so the percussion clef is set
            // beforehand. A bass clef is chosen only after all the notes are in; SetClefType then
            // re-places them.
            proto.SetParamFromMidiKey(meas->m_byClef, key, staff);
            proto.CorrectKeySign();
            if (key < kLowKey) ++state.lowKeys;
            if (key > kHighKey) ++state.highKeys;
        }
        if (!HasRoom(*meas, 2)) {
            // A full measure ends the event here; it counts once, however many pieces were still
            // to come.
            ++leftOut_;
            return;
        }
        CKvMsg* inserted = doc_.InsertNewNoteMsg(track, measIndex, &proto, 3, 1, 0, 1, nullptr, 1, 1);
        if (!inserted) {
            // A note the engine refuses goes in as plain note-on and note-off messages running to
            // the end of its sound, so the pieces after it are not needed. A refused rest is left
            // out.
            if (!isRest) OtherShortMessage(track, measIndex, t, message, endTime + endDelay);
            return;
        }
        // Lyrics read before their note wait for this call. A rest takes them too, as the call
        // comes before the test for rests.
        AttachPendingTo(track, *meas, *inserted, measIndex, t);
        if (!isRest) {
            // The first piece of an event continues the note of its key left open before (status 0x02); the
            // further pieces continue the one before them.
            std::uint32_t& open = openTies_[static_cast<std::size_t>(track)][msgData1(message) & 0x7F];
            // Only ids are kept, not pointers: TieNotes looks both up again when all the tracks
            // are in. A first piece without the Continues bit starts a new note, even if one of
            // its key was left open.
            if (open != 0 && (!firstPiece || (status & MidiStatus::Continues))) tiePairs_.emplace_back(open, inserted->m_dwMsgID);
            // Stays open while a piece is to follow or the event is marked TiedOn; 0 closes the
            // key, so that the next note of it is not tied back.
            open = piece.rest > 0 || (status & MidiStatus::TiedOn) ? inserted->m_dwMsgID : 0;
        }
        firstPiece = false;
        t += piece.length;
        r = piece.rest;
    }
}

// Takes the messages that are not written as notes, and the notes that the engine refused.
// Messages of a channel other than the staff's own are passed over without counting in leftOut_.
void SmfScoreBuilder::OtherShortMessage(short track, std::int32_t measIndex, std::int32_t time, std::uint32_t message,
                                        std::int32_t endTime) {
    CKvSystem* system = doc_.mainSystem();
    CKvStaff* staff = system ? system->GetStaff(track) : nullptr;
    if (!staff || (staff->m_abyChannel[0] & 0x0F) != msgChannel(message)) return;
    const std::uint8_t kind = msgStatus(message) & 0xF0;
    // A program change in the first measure sets the timbre of every voice of the staff, counted
    // from 1: program 0 becomes 1. Later ones stay in their measure as symbols.
    if (kind == kProgramChange && measIndex == 0) {
        for (int v = 0; v < quorbel::kVoiceCount; ++v)
            doc_.SetTimbre(track, static_cast<unsigned char>(v), static_cast<unsigned char>(msgData1(message) + 1));
        return;
    }
    const MeasParam* param = ParamAt(measIndex);
    CKvMeas* meas = MeasAt(track, measIndex);
    if (!param || !meas) return;
    // The packed message goes into m_dwLinkID, which hasMessageAt and applyFirstMeasureVolumePan
    // read back, and once more as three bytes into the head.
    const auto add = [&](CKvMeas& into, std::uint32_t value, std::int16_t x) {
        if (!HasRoom(into, 1)) {
            ++leftOut_;
            return;
        }
        CKvMsg symbol(&into);
        symbol.m_nKind = MsgKind::MidiShort;
        symbol.m_wType = 1;
        symbol.m_nVoice = 0;
        symbol.m_nX = x;
        symbol.m_dwLinkID = value;
        const std::array<std::uint8_t, 3> bytes = {msgStatus(value), msgData1(value), msgData2(value)};
        symbol.SetHead(static_cast<short>(bytes.size()), bytes.data());
        doc_.AddMsg(&into, &symbol, 1, 0);
    };
    const std::int16_t x = xOf(time, param->length);
    if (kind != kNoteOn) {
        add(*meas, message, x);
        return;
    }
    // When the same note-on already stands at this x, neither it nor its note-off is added again.
    if (hasMessageAt(*meas, message, x)) return;
    add(*meas, message, x);
    // The note's end, counted from the start of its measure and carried over the following measures.
    const std::uint32_t off = packShortMsg(static_cast<std::uint8_t>(kNoteOff | msgChannel(message)), msgData1(message),
                                           msgData2(message));
    // In measures of 1440 ticks an end of 3000 falls two measures on, at tick 120. An end before
    // the start of the measure counts as 0.
    const auto end = carryOverMeasures(lengths_, measIndex, std::max(endTime, 0));
    if (!end) return;  // beyond the last measure
    const MeasParam* p = ParamAt(end->first);
    if (CKvMeas* m = MeasAt(track, end->first); m && p) add(*m, off, xOf(end->second, p->length));
}

// The marks go on the first staff, whichever track holds the event. A tempo of 0 microseconds is
// passed over, as the beats are found by dividing by it.
void SmfScoreBuilder::Tempo(std::int32_t measIndex, std::int32_t time, std::uint32_t message) {
    const std::uint32_t micros = tempoOf(message);
    const MeasParam* param = ParamAt(measIndex);
    CKvMeas* meas = MeasAt(0, measIndex);
    if (micros == 0 || !param || !meas || !ops_.available(SmfImportOp::SetTempoSign)) return;
    if (!HasRoom(*meas, 1)) {
        ++leftOut_;
        return;
    }
    // Whole beats only, the fraction is cut off: 500000 microseconds give 120, 700000 give 85.
    const auto bpm = static_cast<int>(kMicrosPerMinute / micros);
    CKvMsg mark(meas);
    mark.m_nKind = MsgKind::Metronome;
    mark.m_nX = xOf(time, param->length);
    mark.m_nY = platform::wrap16(kTempoMarkLineSpaces * doc_.m_nLineSpace);
    if (ops_.SetTempoSign(doc_, mark, kTempoBeatUnit, bpm, bpm, kTempoFont, kTempoFlags, kTempoMode) != 1) return;
    doc_.AddMsg(meas, &mark, 1, 0);
}

// Reads the event by its index, as it is not the current event. The text goes to the note already
// standing at its place, or waits in pending until NoteOrRest inserts one.
void SmfScoreBuilder::Lyric(short track, std::int32_t event) {
    const L size = file_.GetLongEventSize(track, event);
    if (size < 2 || static_cast<std::size_t>(size) > quorbel::kMaxHeadBytes) return;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file_.GetLongEvent(track, event, bytes);
    L shortMsg = 0, release = 0, duration = 0;
    S meas = 0, beat = 0, time = 0, delay = 0, type = 0, longSize = 0, reserved = 0;
    file_.GetMidiEvent(track, event, &shortMsg, &release, &duration, &meas, &beat, &time, &delay, &type, {}, &longSize,
                       &reserved);
    if (type != MidiType::LongMsg || bytes[0] != kLyricMeta) return;
    std::string text(bytes.begin() + 1, bytes.end());
    if (text == " ") return;
    TrackState& state = tracks_[static_cast<std::size_t>(track)];
    CKvMeas* holder = MeasAt(track, meas);
    if (CKvMsg* note = holder ? findAtTime(*holder, time) : nullptr) {
        std::vector<std::string> texts;
        // Waiting texts go first and take the upper lines; the new one takes the line after them.
        for (PendingLyric& p : state.pending) texts.push_back(std::move(p.text));
        state.pending.clear();
        texts.push_back(std::move(text));
        AttachLyrics(*holder, *note, texts);
        return;
    }
    // Kept for the note that is still to come; lyrics of an older place give way first.
    std::erase_if(state.pending, [&](const PendingLyric& p) { return p.meas != meas || p.time != time; });
    // A full list loses its oldest text, so that a long run of lyrics without a note stays
    // bounded.
    if (state.pending.size() >= kMaxPendingLyrics) state.pending.erase(state.pending.begin());
    state.pending.push_back(PendingLyric{std::move(text), meas, time});
}

// A text is due when its place is at or before that of the inserted symbol: one at tick 0 goes to
// a note at tick 240 of the same measure if nothing was inserted in between.
void SmfScoreBuilder::AttachPendingTo(short track, CKvMeas& meas, CKvMsg& note, std::int32_t measIndex,
                                      std::int32_t time) {
    TrackState& state = tracks_[static_cast<std::size_t>(track)];
    if (state.pending.empty()) return;
    std::vector<std::string> texts;
    // erase_if calls the test once for each element, so a text may be moved out while it decides;
    // only entries about to be erased lose theirs.
    std::erase_if(state.pending, [&](PendingLyric& p) {
        const bool due = p.meas < measIndex || (p.meas == measIndex && p.time <= time);
        if (due) texts.push_back(std::move(p.text));
        return due;
    });
    if (!texts.empty()) AttachLyrics(meas, note, texts);
}

bool SmfScoreBuilder::AttachLyrics(CKvMeas& meas, CKvMsg& note, std::vector<std::string>& texts) {
    // A measure without lyric lines gets eight, at 20, 40 and so on up to 160, each a 16-bit value
    // with the low byte first. A measure that has them keeps its own.
    if (!quorbel::lyricLineY(meas, 0)) {
        std::array<std::uint8_t, 2 * kLyricLines> lines{};
        for (int i = 0; i < kLyricLines; ++i) {
            const auto y = static_cast<std::uint16_t>(kLyricLineStep * (i + 1));
            lines[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(y);
            lines[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(y >> 8);
        }
        meas.SetHead(static_cast<short>(lines.size()), lines.data());
    }
    for (std::size_t line = 0; line < texts.size() && line < static_cast<std::size_t>(kLyricLines); ++line) {
        quorbel::LyricRecord record;
        record.font = kLyricFont;
        record.size = kLyricSize;
        record.text = platform::codePageToUtf16(texts[line]);
        const std::vector<std::uint8_t> head = quorbel::writeLyricRecord(record);
        CKvMsg lyric(&note);
        lyric.m_nKind = MsgKind::Text;
        lyric.m_nX = 0;  // placed from its note, as every symbol a note holds: right under it
        // The number of the line, not a height; the heights stand in the measure's head.
        lyric.m_nY = static_cast<std::int16_t>(line);
        lyric.m_nVoice = note.m_nVoice;
        lyric.SetHead(static_cast<short>(std::min<std::size_t>(head.size(), quorbel::kMaxHeadBytes)), head.data());
        if (!doc_.AddMsg(&note, &lyric, 1, 0)) {
            // The texts after this one are given up; both callers ignore the result and the build
            // goes on.
            host_.ReportNoLyricMemory();
            return false;
        }
    }
    return true;
}

// Runs after all the tracks, so that both ends of a pair are in the score. The ids are turned back
// into symbols here, and a pair with an end that is not found is passed over.
bool SmfScoreBuilder::TieNotes() {
    host_.SetStatusText(platform::ui::formatString(IDS_SMF_TYING_NOTES, "Tying the notes", {}));
    CKvSystem* system = doc_.mainSystem();
    const std::int16_t* shape = doc_.m_CtrlTool.proportions_ + CKvCtrlTool::kTieShapeFirst;
    lastProgress_ = -1;
    for (std::size_t i = 0; i < tiePairs_.size(); ++i) {
        if (host_.PumpAndCancelled()) return false;
        ShowProgress(static_cast<std::int64_t>(i), static_cast<std::int64_t>(tiePairs_.size()));
        CKvMsg* start = system ? system->GetMsgFromMap(tiePairs_[i].first) : nullptr;
        CKvMsg* end = system ? system->GetMsgFromMap(tiePairs_[i].second) : nullptr;
        // Pieces with notes of their voice between them are joined by a curve of slur shape; playback
        // holds the key over it (the second piece starts while the first still sounds).
        if (start && end) doc_.BindNoteByTie(start, end, shape[2], shape[1], shape[0], 1, 0, 0);
    }
    return true;
}

// Only a majority of low keys changes the clef: 12 low against 3 high gives the bass clef, 5
// against 5 keeps the old one. Keys 54 to 72 count for neither side, and a note cut into three
// pieces counts three times.
void SmfScoreBuilder::ChooseClefs() {
    CKvSystem* system = doc_.mainSystem();
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        CKvStaff* staff = system ? system->GetStaff(static_cast<short>(t)) : nullptr;
        if (!staff || channels_[t] == kPercussionChannel) continue;
        if (tracks_[t].lowKeys > tracks_[t].highKeys) ops_.SetClefType(*staff, kBassClef);
    }
}

// Reads the plain messages standing in measure 0 and copies volume and pan into the staff's own
// settings, for all its voices. The messages stay in place. Of several for one controller the last
// in the measure holds.
void applyFirstMeasureVolumePan(CKvDoc& doc) {
    CKvSystem* system = doc.mainSystem();
    if (!system) return;
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        CKvStaff* staff = system->GetStaff(s);
        CKvMeas* first = staff ? staff->GetMeas(0) : nullptr;
        if (!first) continue;
        for (short i = 0; i < first->GetMsgNum(); ++i) {
            const CKvMsg* m = first->GetMsg(i);
            if (!m || m->m_nKind != MsgKind::MidiShort) continue;
            const std::uint32_t value = m->m_dwLinkID;
            if ((msgStatus(value) & 0xF0) != kControlChange) continue;
            std::uint8_t* target = msgData1(value) == kVolumeController ? staff->m_abyVolume
                                   : msgData1(value) == kPanController  ? staff->m_abyPan
                                                                        : nullptr;
            if (target) std::fill(target, target + quorbel::kVoiceCount, static_cast<std::uint8_t>(msgData2(value) & 0x7F));
        }
    }
}

}  // namespace partivona
