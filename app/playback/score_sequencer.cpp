/*
 * Turns a score into a run of calls on the play control, either to be played or to be exported.
 * BuildSequence fills the tables of the run, sends the opening state as measure 0, has the play
 * order built and hands its entries one by one to measureLoopEntry. That gives each entry its id,
 * length, signature and tempo, walks the staves with walkStaff and closes the measure with
 * OneMeasToScore. Notes go through playNote and mostly end in emitNote. Times are ticks within the
 * current measure; absTime_ sums the columns before it, and queue_ holds messages due later.
 * Attach must come first, and SetTexts before an export.
 */
#include "app/playback/score_sequencer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "app/playback/sequencer_events.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"

namespace partivona::playback {

namespace {

constexpr std::uint32_t kMetaTag = 0x80000000u;      // top bit of a packed meta event
constexpr std::int32_t kLeadInPlay = 120;            // ticks of the lead-in measure when playing
constexpr std::int32_t kLeadInFirst = 8;
constexpr int kPlayAfterMeasures = 5;                // playback starts once measure id 6 is complete
constexpr int kResetControllerCalls = 22;            // channels 1-16, then 1-6 again
constexpr int kMaxGraces = 10;
constexpr std::uint16_t kTablatureType = 5;          // staff type that is not played

// Header texts: meta type at byte 0, the text's length at byte 14, the text from byte 18.
constexpr std::size_t kMetaTextHeader = 18;
// The length takes two bytes from here, low byte first.
constexpr std::size_t kMetaLengthAt = 14;
constexpr int kMetaText = 1;
constexpr int kMetaCopyright = 2;
constexpr int kMetaTrackName = 3;
constexpr int kMetaLyric = 5;
constexpr const char* kProductMark = "VelquartonPro2";
// Key signature meta event: type, sharps (negative: flats), 0 major. The model keeps no mode.
constexpr std::uint8_t kMetaKeySignature = 0x59;
constexpr std::uint8_t kMajor = 0;
constexpr std::uint8_t kKeySharps = 1;  // the measure's key types
constexpr std::uint8_t kKeyFlats = 2;
constexpr int kMaxKeyAccidentals = 7;

// Microseconds per quarter by whole-number division, so 120 beats a minute give 500000. Zero is
// replaced before the division, which it would otherwise break, and a negative value means that no
// tempo is set and yields the default.
std::int32_t tempoFromBpm(int bpm) {
    if (bpm == 0) bpm = kRepairedBpm;
    return bpm < 0 ? kDefaultTempo : kMicrosPerMinute / bpm;
}

// A meta event's bytes in the control's long-message form.
std::vector<std::uint8_t> metaRecord(int type, std::string_view text) {
    // The bytes between the fields stay zero. Type 1 with the text "abc" gives 21 bytes: 1 at byte
    // 0, 3 at byte 14 and the text in bytes 18 to 20.
    std::vector<std::uint8_t> buffer(kMetaTextHeader + text.size(), 0);
    buffer[0] = static_cast<std::uint8_t>(type & 0xFF);
    buffer[1] = static_cast<std::uint8_t>((type >> 8) & 0xFF);
    // Two bytes hold the length, so a text must stay below 65536 bytes; both callers cut it to
    // 32749 first.
    buffer[kMetaLengthAt] = static_cast<std::uint8_t>(text.size() & 0xFF);
    buffer[kMetaLengthAt + 1] = static_cast<std::uint8_t>((text.size() >> 8) & 0xFF);
    std::copy(text.begin(), text.end(), buffer.begin() + kMetaTextHeader);
    return buffer;
}

bool isTieSymbol(std::uint8_t kind) { return kind == MsgKind::Tie; }

// The later note of a curve of slur shape that joins two notes of one key where the later one starts
// while the earlier still sounds, in its measure or the next: the pieces of one held note with other notes
// of the voice between them (an imported note cut around them), which the key is held over as over a tie.
// Null for any other link.
CKvMsg* heldNoteEnd(CKvSystem& system, const CKvMsg& link) {
    // A curve names its two notes by message id: the start in m_dwLinkID and the end in m_nStem.
    // Either lookup may fail, and the kinds are checked because the ids can name something other
    // than a note.
    if (link.m_nKind != MsgKind::Slur) return nullptr;
    CKvMsg* start = system.GetMsgFromMap(link.m_dwLinkID);
    CKvMsg* end = system.GetMsgFromMap(static_cast<std::uint32_t>(link.m_nStem));
    if (!start || !end || start == end || start->m_nKind != MsgKind::Note || end->m_nKind != MsgKind::Note) return nullptr;
    NoteHead a, b;
    if (!start->GetNoteHead(a) || !end->GetNoteHead(b) || a.key != b.key) return nullptr;
    const CKvMeas* ma = quorbel::measureOfNote(*start);
    const CKvMeas* mb = quorbel::measureOfNote(*end);
    if (!ma || !mb || ma->staff() != mb->staff()) return nullptr;
    const long step = mb->indexInStaff() - ma->indexInStaff();
    if (step != 0 && step != 1) return nullptr;
    // Both times are counted from the start of the first note's measure. With a measure of 1920
    // ticks, a note at 1440 of length 480 sounds until 1920; an end note at 0 of the next measure
    // is also at 1920 and is accepted, while one at 10 is at 1930 and is not. The sums are 64-bit
    // because head lengths can be very large.
    const std::int64_t from = static_cast<std::int64_t>(start->m_wStartTime) + a.offset;
    const std::int64_t soundEnd = from + a.length;
    const std::int64_t to = (step == 1 ? ma->m_nWholeCount : 0) + static_cast<std::int64_t>(end->m_wStartTime) + b.offset;
    return to > from && to <= soundEnd ? end : nullptr;
}

constexpr std::int32_t kRollStepMin = 4;  // ticks of a roll step when a sixty-fourth scales to nothing

// Undotted notated length: 8 quarters for code 0, 4 quarters / 2^(code - 1) otherwise.
std::int64_t undottedLength(int code, std::int64_t quarter) {
    // With 480 ticks to the quarter, code 0 gives 3840, code 1 gives 1920 and code 3 gives 480.
    // The shift is capped at 30, so a stray code cannot shift by more bits than the type has.
    if (code <= 0) return 8 * quarter;
    return (4 * quarter) >> std::min(code - 1, 30);
}

}  // namespace

ScoreSequencer::ScoreSequencer() = default;

ScoreSequencer::~ScoreSequencer() { clearQueue(); }

// Stores the pointers and puts the position and accompaniment state back to the start. The queue
// and the run tables are left to BuildSequence, which returns without a call on the control if
// either pointer is null.
void ScoreSequencer::Attach(CKvDoc* doc, ScorePlayControl* control, short device) {
    doc_ = doc;
    control_ = control;
    device_ = device;
    measure_ = 0;
    staff_ = 0;
    measId_ = 0;
    stop_ = false;
    curChord_ = nullptr;
    rtmMeasure_ = 0;
    accompPosition_ = 0;
    accompActive_ = false;
    speedCode_ = 6;
    fermata_ = false;
}

// A control of another kind turns into a null pointer in the cast, and BuildSequence then does
// nothing.
void ScoreSequencer::Attach(CKvDoc& doc, PlayControl* control, int outputPort) {
    Attach(&doc, dynamic_cast<ScorePlayControl*>(control), static_cast<short>(outputPort));
}

// The texts are converted here, so the lengths that addMetaText writes later count code-page bytes
// and not UTF-8 ones.
void ScoreSequencer::SetTexts(const std::string&, const std::array<std::string, 6>& headerTexts) {
    // Ours: composer, editor, writer, title, copyright; theirs: title, writer, composer, editor, copyright.
    texts_[0] = platform::utf8ToCodePage(headerTexts[2]);
    texts_[1] = platform::utf8ToCodePage(headerTexts[3]);
    texts_[2] = platform::utf8ToCodePage(headerTexts[1]);
    texts_[3] = platform::utf8ToCodePage(headerTexts[0]);
    texts_[4] = platform::utf8ToCodePage(headerTexts[4]);
}

// The flag is looked at between staves and between measures, so the staff being walked is still
// finished. BuildSequence clears it when it begins, which means a request made before a run does
// not stop that run.
void ScoreSequencer::RequestStop() {
    stop_ = true;
    curRtmData_ = nullptr;
}

// Index 0 is the first entry of the play order, and the result counts measures from 1. With the
// order 0, 1, 0, 1 index 2 gives measure 1 again; an index outside the order gives -1.
long ScoreSequencer::PlayedMeasure(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= playOrder_.size()) return -1;
    return playOrder_[static_cast<std::size_t>(index)] + 1L;
}

void ScoreSequencer::clearQueue() { queue_.clear(); }

void ScoreSequencer::freeRunTables() {
    staves_.clear();
    columns_.clear();
    prepared_ = false;
}

// Stretches ticks of the staff's own measure to the column, which is as long as the longest
// measure in it. In a measure of 1440 ticks under a column of 1920, tick 720 becomes 960. The
// fraction is dropped, the result is held to 32 bits, and a measure without length gives 0 instead
// of a division by zero.
std::int32_t ScoreSequencer::scale(std::int64_t ticks) const {
    if (curMeasLength_ <= 0) return 0;
    return platform::clampTo<std::int32_t>(ticks * curColumn_ / curMeasLength_);
}

// Voices count from 1, and 0 or less falls back to voice 1, as more than 8 does to voice 8. The
// mask keeps the result within 0 to 15, which emitNote needs when it indexes tieEnds_.
int ScoreSequencer::channelOf(const CKvStaff& staff, int voice) const {
    const int v = std::clamp(voice, 1, 8) - 1;
    return staff.m_abyChannel[v] & 0x0F;
}

// The time is relative to the measure being built and may lie past its end. The message then waits
// in queue_ while flushQueue and moveQueueOn bring it to the measure it falls in.
void ScoreSequencer::QueueMessage(S track, L time, L message) {
    auto msg = std::make_unique<CKvMidiMsg>();
    msg->m_nTrack = track;
    msg->m_lTime = time;
    msg->m_lMsg = message;
    queue_.push_back(std::move(msg));
}

// Sends what falls due in the current measure and keeps the rest in its old order. In a column of
// 1920 a message at 1900 goes out now, while a note-on at 1920 stays and becomes tick 0 of the
// next measure.
void ScoreSequencer::flushQueue() {
    std::vector<std::unique_ptr<CKvMidiMsg>> later;
    for (auto& msg : queue_) {
        // A note-off on the measure's end is due in it (the score may end there).
        const bool noteOffAtEnd = msg->m_lTime == curColumn_ && (msg->m_lMsg & 0xF0) == 0x80;
        if (msg->m_lTime < curColumn_ || noteOffAtEnd) {
            control_->AddMidiMsg(msg->m_nTrack, static_cast<L>(measId_), msg->m_lTime, msg->m_lMsg, {}, 0);
        } else {
            later.push_back(std::move(msg));
        }
    }
    queue_ = std::move(later);
}

// Counts the waiting messages from the next barline: 2000 in a column of 1920 becomes 80. It has
// to run after the last flush of the measure and before curColumn_ changes, or the times would be
// shifted by the wrong length.
void ScoreSequencer::moveQueueOn() {
    for (auto& msg : queue_)
        if (msg->m_lTime >= curColumn_) msg->m_lTime -= curColumn_;
}

// Goes straight to the control at tick 0 of the current measure, not through queue_. The low 24
// bits carry the tempo and the tag sits above them. lastTempo_ is left as it is, so the caller has
// to set it when the change is to last.
void ScoreSequencer::queueTempo(std::int32_t tempo) {
    control_->AddMidiMsg(0, static_cast<L>(measId_), 0, (tempo & 0xFFFFFF) | kTempoTag, {}, 0);
}

// Sends an event only when the signature differs from keyInForce_. That starts at 0 in each run,
// so a piece without sharps or flats opens with no event.
void ScoreSequencer::queueKeySignature(const CKvMeas& meas) {
    const int count = std::min<int>(meas.m_byKeyCount, kMaxKeyAccidentals);
    const int sharps = meas.m_byKeyType == kKeySharps ? count : (meas.m_byKeyType == kKeyFlats ? -count : 0);
    if (sharps == keyInForce_) return;
    keyInForce_ = sharps;
    // Flats are negative and stored in two's complement: three flats are -3, the byte 0xFD.
    const std::array<std::uint8_t, 3> bytes = {kMetaKeySignature, static_cast<std::uint8_t>(static_cast<std::int8_t>(sharps)),
                                               kMajor};
    control_->AddMidiMsg(0, static_cast<L>(measId_), 0, static_cast<L>(kMetaTag | static_cast<std::uint32_t>(bytes.size())), bytes,
                         static_cast<S>(bytes.size()));
}

// Sent at tick 0 of measure 0 on track 0. The packed value holds the record's size less one, while
// the last argument holds the full size: three bytes of text give 20 and 21.
void ScoreSequencer::addMetaText(int type, const std::string& text) {
    // The full length, not its low byte: a long text neither overflows nor is cut.
    const std::size_t length = std::min<std::size_t>(text.size(), std::numeric_limits<S>::max() - kMetaTextHeader);
    const std::vector<std::uint8_t> buffer = metaRecord(type, std::string_view(text).substr(0, length));
    control_->AddMidiMsg(0, 0, 0, static_cast<L>(kMetaTag | static_cast<std::uint32_t>(length + kMetaTextHeader - 1)),
                         buffer, static_cast<S>(buffer.size()));
}

// The title goes out as the track name even when it is empty, whereas the other texts are left out
// when they are.
void ScoreSequencer::WriteSequenceHeaderTexts() {
    if (!control_) return;
    const std::string& composer = texts_[0];
    const std::string& editor = texts_[1];
    const std::string& writer = texts_[2];
    const std::string& title = texts_[3];
    const std::string& copyright = texts_[4];
    addMetaText(kMetaTrackName, title);
    if (!composer.empty()) addMetaText(kMetaText, "#Composer=" + composer);
    if (!writer.empty()) addMetaText(kMetaText, "#Writer=" + writer);
    if (!editor.empty()) addMetaText(kMetaText, "#Editer=" + editor);
    if (!copyright.empty()) addMetaText(kMetaCopyright, copyright);
    addMetaText(kMetaText, kProductMark);
}

void ScoreSequencer::WriteTrackNames() {
    if (!doc_ || !control_) return;
    CKvSystem* system = doc_->mainSystem();
    if (!system) return;
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        CKvStaff* staff = system->GetStaff(s);
        if (!staff) continue;
        // Starts out as all zeros, so a staff for which nothing is written into it reads as
        // unnamed and is passed over.
        std::array<char, kStaffNameChars> name{};
        int style = 0, type = 0;
        staff->GetStaffNameFromMsg(name.data(), nullptr, nullptr, nullptr, style, type);
        // The search stops at the end of the array, so a name that fills it without a closing zero
        // is still read within bounds.
        const std::size_t length = ::strnlen(name.data(), name.size());
        if (length == 0) continue;
        // This call takes the file track itself, hence the added 1; AddMidiMsg takes the staff
        // index and adds it on its own side.
        control_->SetTrackName(static_cast<S>(s + 1), std::span(reinterpret_cast<const std::uint8_t*>(name.data()), length),
                               static_cast<S>(length));
    }
}

void ScoreSequencer::SetStaffVolumes() {
    if (!doc_ || !control_) return;
    CKvSystem* system = doc_->mainSystem();
    if (!system) return;
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        const CKvStaff* staff = system->GetStaff(s);
        if (!staff) continue;
        const int channel = channelOf(*staff, 1);
        const int volume = staff->m_abyVolume[0] & 0x7F;
        // A percussion staff has its volume applied to the channel as well, so 64 gives 50
        // percent. Other channels stay at 100, and their level comes from the track volume alone.
        const int percent = channel == kPercussionChannel ? volume * 100 / 127 : 100;
        control_->SetChannelVol(static_cast<S>(channel), static_cast<S>(percent));
        control_->SetTrackVol(static_cast<S>(s + 1), static_cast<S>(volume));
        // Controller 7 is channel volume. It is set to full here, so that the level is left to the
        // two calls above.
        control_->AddMidiMsg(s, 0, 0, packShort(0xB0 | channel, 7, 127), {}, 0);
    }
}

// With direct set, the programs go to the open device at once; otherwise they are put into measure
// 0 of the sequence.
void ScoreSequencer::SendProgramChanges(int direct) {
    if (!doc_ || !control_) return;
    if (direct && !control_->IsOpen(device_)) return;
    CKvSystem* system = doc_->mainSystem();
    if (!system) return;
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        const CKvStaff* staff = system->GetStaff(s);
        if (!staff) continue;
        const int program = staff->m_abyProgram[0];
        // Programs are stored from 1 to 128 and sent as 0 to 127. Another value, such as 0, means
        // that the staff sends no program change.
        if (program < 1 || program > 128) continue;
        const std::int32_t msg = packShort(0xC0 | channelOf(*staff, 1), program - 1, 0);
        if (direct)
            control_->DirectMidiOut(device_, msg, {}, 0, 0);
        else
            control_->AddMidiMsg(s, 0, 0, msg, {}, 0);
    }
}

// Builds the whole sequence in one call, for playing or for export. Everything up to the measure
// loop belongs to measure 0, the lead-in, and so the loop's measures have ids from 1. The return
// statements for a missing document, control, staff or measure come before the first call on the
// control, which is then left as it was.
void ScoreSequencer::BuildSequence(int forPlayArg, int countIn) {
    const bool forPlay = forPlayArg != 0;
    playing_ = false;
    if (!doc_ || !control_) return;
    CKvSystem* system = doc_->mainSystem();
    if (!system) return;
    const int staffCount = system->GetStaffNum();
    long measureCount = 0;
    for (int s = 0; s < staffCount; ++s)
        if (const CKvStaff* staff = system->GetStaff(static_cast<short>(s)))
            measureCount = std::max(measureCount, staff->GetMeasNum());
    if (staffCount <= 0 || measureCount <= 0) return;
    // The tables are taken before the control is touched, so running out of memory leaves any
    // earlier playback alone.
    try {
        staves_.assign(static_cast<std::size_t>(staffCount), StaffRun{});
        columns_.assign(static_cast<std::size_t>(measureCount), 0);
    } catch (const std::bad_alloc&) {
        freeRunTables();
        return;
    }
    prepared_ = true;
    stop_ = false;
    speedCode_ = 6;
    fermata_ = false;
    rampStart_ = -1;
    rampEnd_ = -1;
    rampPercent_ = 100;
    arpOffset_ = 0;
    for (int s = 0; s < staffCount; ++s)
        if (const CKvStaff* staff = system->GetStaff(static_cast<short>(s)))
            staves_[static_cast<std::size_t>(s)].transposition = seams_->StaffTransposition(*staff, s);

    // 1-2.
    const long start = std::clamp<long>(doc_->m_nCurMeasNo > 0 ? doc_->m_nCurMeasNo - 1 : 0, 0, measureCount - 1);
    control_->EnableTickPlay(static_cast<S>(countIn != 0));
    // The control is stopped and its buffer reset before new messages go in, and the queue is
    // emptied so that no note of an earlier run sounds in this one.
    control_->PlayStop();
    control_->ResetBuffer();
    clearQueue();

    // 3. Column lengths, in the run's table.
    for (int s = 0; s < staffCount; ++s) {
        const CKvStaff* staff = system->GetStaff(static_cast<short>(s));
        if (!staff) continue;
        // Staves may have different numbers of measures and different lengths. The column takes
        // the longest, for instance 1920 from staves of 1440 and 1920, and scale() then fits the
        // shorter ones to it.
        for (long m = 0; m < staff->GetMeasNum(); ++m)
            if (const CKvMeas* meas = staff->GetMeas(m))
                columns_[static_cast<std::size_t>(m)] =
                    std::max<std::int32_t>(columns_[static_cast<std::size_t>(m)], meas->m_nWholeCount);
    }

    // 4.
    const bool open = control_->IsOpen(device_) != 0;
    if (open)
        for (int s = 0; s < staffCount; ++s)
            if (const CKvStaff* staff = system->GetStaff(static_cast<short>(s)))
                for (int v = 1; v <= 8; ++v) control_->SetStrmDevToTrack(static_cast<S>(channelOf(*staff, v)), device_);
    // 5.
    control_->SetTimeDiv(static_cast<S>(std::clamp<std::uint32_t>(system->m_nTimeBase, 1, 0x7FFF)));
    // 6.
    CKvMeas* startMeas = system->GetMeas(0, static_cast<short>(start));
    // A count-in makes measure 0 a full measure with the length and signature of the starting one.
    if (countIn && startMeas) {
        control_->SetPlayTimeToMeas(0, columns_[static_cast<std::size_t>(start)]);
        control_->SetPakToMeas(0, startMeas->m_nBeats, startMeas->m_nBeatUnit);
    } else {
        control_->SetPlayTimeToMeas(0, kLeadInFirst);
        control_->SetPlayTimeToMeas(0, forPlay ? kLeadInPlay : 0);
        // An export's lead-in has no length: it states the first measure's signature, so that the file holds
        // one signature at its start.
        if (!forPlay && startMeas) control_->SetPakToMeas(0, startMeas->m_nBeats, startMeas->m_nBeatUnit);
        else control_->SetPakToMeas(0, 4, 4);
    }
    // 7-9.
    SetStaffVolumes();
    // The pan, controller 10, goes into measure 0 and also to the device at once. Only the channel
    // of voice 1 is set.
    for (int s = 0; s < staffCount; ++s) {
        const CKvStaff* staff = system->GetStaff(static_cast<short>(s));
        if (!staff) continue;
        const std::int32_t pan = packShort(0xB0 | channelOf(*staff, 1), 10, staff->m_abyPan[0]);
        control_->AddMidiMsg(static_cast<S>(s), 0, 0, pan, {}, 0);
        control_->DirectMidiOut(device_, pan, {}, 0, 0);
    }
    SendProgramChanges(0);
    // 10.
    if (forPlay)
        for (int i = 1; i <= kResetControllerCalls; ++i)
            control_->DirectMidiOut(device_, packShort(0xB0 | (i % 16), 121, 64), {}, 0, 0);
    // 11.
    for (auto& row : tieEnds_) row.fill(-1);
    // What is carried from measure to measure starts afresh: ids of held notes, the signature in
    // force and the last tempo sent. Left over from another run, they would swallow a note-on or
    // suppress a needed event.
    heldInto_.clear();
    keyInForce_ = 0;
    lastTempo_ = kDefaultTempo;
    measId_ = 0;
    curChord_ = nullptr;
    control_->SetNextPlayMeasID(0, 0);
    tempo_ = -1;
    // 12.
    std::int32_t tempoBefore = -1;
    // Fills playOrder_, which the measure loop and the held-note test read. If tempoBefore is
    // still negative afterwards, the opening tempo comes from the starting measure.
    buildPlayOrder(start, measureCount, tempoBefore);
    playCursor_ = 0;
    // 13.
    if (!forPlay) {
        WriteSequenceHeaderTexts();
        WriteTrackNames();
    }
    // 14.
    tempo_ = tempoBefore >= 0 ? tempoBefore : (startMeas ? tempoFromBpm(startMeas->m_nTempo) : kDefaultTempo);
    // The opening tempo is part of measure 0 and is remembered as the last one sent, so the first
    // measure repeats it only if its own tempo differs.
    control_->AddMidiMsg(0, 0, 0, (tempo_ & 0xFFFFFF) | kTempoTag, {}, 0);
    lastTempo_ = tempo_;
    // 15.
    for (int s = 0; s < staffCount; ++s)
        if (const CKvStaff* staff = system->GetStaff(static_cast<short>(s)))
            control_->SetMuteTrack(static_cast<S>(s), static_cast<S>((staff->m_abyPlayFlag[0] & 0x0F) != 1));
    // 16.
    if (open) {
        std::array<bool, 16> used{};
        for (int s = 0; s < staffCount; ++s)
            if (const CKvStaff* staff = system->GetStaff(static_cast<short>(s)))
                used[static_cast<std::size_t>(channelOf(*staff, 1))] = true;
        // A channel counts as used when voice 1 of some staff plays on it; those got their volume
        // from SetStaffVolumes. The remaining ones take the volume of the options.
        for (int c = 0; c < 16; ++c) {
            if (used[static_cast<std::size_t>(c)]) continue;
            control_->SetChannelVol(static_cast<S>(c), static_cast<S>(options_.volumePercent));
            if (curRtmData_ && options_.accompaniment) SendRhythmVolumes(curRtmData_, 1, 0, 0);
        }
    }
    // 17. Whether any measure holds a metronome mark.
    hasMetronome_ = false;
    // Every loop tests the flag, so the search ends at the first mark. Together with the matching
    // option, a mark anywhere in the score switches off the measures' own tempos in
    // measureLoopEntry.
    for (int s = 0; s < staffCount && !hasMetronome_; ++s)
        if (CKvStaff* staff = system->GetStaff(static_cast<short>(s)))
            for (long m = 0; m < staff->GetMeasNum() && !hasMetronome_; ++m)
                if (CKvMeas* meas = staff->GetMeas(m))
                    for (short i = 0; i < meas->GetMsgNum() && !hasMetronome_; ++i)
                        if (const CKvMsg* msg = meas->GetMsg(i)) hasMetronome_ = msg->m_nKind == MsgKind::Metronome;
    // 18.
    accompanimentSetUp(start, forPlay);
    // 19.
    control_->OneMeasToScore(0);
    // 20.
    bool started = false;
    absTime_ = 0;
    for (std::size_t entry = 0; entry < playOrder_.size(); ++entry) {
        measureLoopEntry(entry, started, forPlay);
        if (stop_) break;
    }
    // 21.
    if (forPlay && !started && !stop_) {
        // The measure loop starts playback only after the sixth measure, so a run of five or fewer
        // begins to play here, once all of it has been handed over.
        control_->SetStrmDevToTrack(-1, device_);
        control_->PlayStart();
        CKvCtrlTool::m_fPlaying = 1;
        playing_ = true;
    }
    // 22.
    freeRunTables();
}

// Builds one measure of the play order. The control knows measures by measId_, which grows by 1
// per entry, while measure_ is the place in the score: the order 0, 1, 0 has the ids 1, 2, 3.
// Length, signature and tempo are set before the staves are walked, and the measure is handed over
// after them.
void ScoreSequencer::measureLoopEntry(std::size_t entry, bool& started, bool forPlay) {
    CKvSystem* system = doc_->mainSystem();
    const long m = playOrder_[entry];
    playCursor_ = entry;
    if (stop_) return;
    // True for the first entry and wherever the order does not go on to the following measure, as
    // at a repeat.
    const bool jump = entry == 0 || playOrder_[entry - 1] + 1 != m;
    expressionMeasureBegins(jump, entry == 0);
    ++measId_;
    measure_ = m;
    CKvMeas* first = system->GetMeas(0, static_cast<short>(m));
    curColumn_ = (m >= 0 && static_cast<std::size_t>(m) < columns_.size()) ? columns_[static_cast<std::size_t>(m)] : 0;
    curMeasLength_ = first ? first->m_nWholeCount : 0;
    // 5. The pickup: the smallest time missing over all staves.
    if (first) {
        // Starts at the largest value, so the smallest over the staves wins: one staff that is
        // full keeps the measure at its full length.
        long missing = std::numeric_limits<long>::max();
        for (short s = 0; s < system->GetStaffNum(); ++s)
            if (CKvMeas* meas = system->GetMeas(s, static_cast<short>(m))) missing = std::min(missing, meas->GetPeakupMeasTime(1));
        std::int32_t length = first->m_nWholeCount;
        if (first->m_nWholeCount > 0 && missing > 0 && missing < first->m_nWholeCount) {
            // With a first-staff measure of 1920 ticks, 1440 missing and a column of 1920, the
            // measure plays 480. Should the division come to 0, the full length set above stays.
            const std::int64_t played = static_cast<std::int64_t>(first->m_nWholeCount - missing) * curColumn_ / first->m_nWholeCount;
            if (played > 0) length = static_cast<std::int32_t>(played);
        } else {
            length = curColumn_;
        }
        control_->SetPlayTimeToMeas(static_cast<L>(measId_), length);
        control_->SetPakToMeas(static_cast<S>(measId_), first->m_nBeats, first->m_nBeatUnit);
        if (!forPlay) queueKeySignature(*first);
        // 6. Tempo of the measure (metronome marks take over through the expression seam).
        if (!(hasMetronome_ && options_.tempoFromMetronome)) {
            // A negative tempo means that the measure sets none, and the one in force goes on. The
            // next test keeps an unchanged tempo from being sent again.
            if (first->m_nTempo >= 0) tempo_ = tempoFromBpm(first->m_nTempo);
            if (tempo_ >= 0 && tempo_ != lastTempo_) {
                queueTempo(tempo_);
                lastTempo_ = tempo_;
            }
        }
    }
    // 1. A running tempo ramp at the measure's start.
    rampBeforeNote(0);
    // 7. A fermata of the previous measure that no later note ended.
    if (fermata_) {
        fermata_ = false;
        queueTempo(lastTempo_);
    }
    // 8.
    flushQueue();
    accompPosition_ = 0;
    // 9. Staves from the last to the first.
    if (curColumn_ > 0 && curMeasLength_ > 0) {
        for (int s = system->GetStaffNum() - 1; s >= 0; --s) {
            // A stop leaves here before OneMeasToScore, so the unfinished measure is not handed
            // over.
            if (stop_) return;
            walkStaff(s, m, forPlay);
            // Sends what this staff has queued for the current measure while the measure is still
            // open.
            flushQueue();
        }
        // 10.
        accompanimentMeasureEnd();
    }
    // 11-12.
    moveQueueOn();
    // Closes the measure for the control, so all its messages must have been sent by now;
    // moveQueueOn has just moved the remaining ones to the next.
    control_->OneMeasToScore(static_cast<L>(measId_));
    // 13.
    if (!started && forPlay && measId_ > kPlayAfterMeasures) {
        // Playback begins with six measures handed over, and the loop goes on building the rest
        // behind it.
        control_->SetStrmDevToTrack(-1, device_);
        control_->PlayStart();
        CKvCtrlTool::m_fPlaying = 1;
        playing_ = true;
        started = true;
    }
    // 14.
    expressionMeasureEnds(m);
    // From here on absTime_ is the start of the next column. tieEnds_ is kept on this running
    // count, which lets a note be compared with one held from an earlier measure.
    absTime_ += curColumn_;
    // A ramp that ends exactly on the barline is kept for the start of the next measure, since the
    // test is strict.
    if (rampEnd_ >= 0 && rampEnd_ < absTime_) rampEnd_ = -1;
}

// Sends one staff's symbols of one measure in the order the measure lists them. A repeat sign can
// move the walk to an earlier measure, so source and meas may change on the way while the messages
// still go to the current measId_.
void ScoreSequencer::walkStaff(int staffIndex, long m, bool forPlay) {
    CKvSystem* system = doc_->mainSystem();
    CKvStaff* staff = system->GetStaff(static_cast<short>(staffIndex));
    if (!staff || staff->m_byStaffType == kTablatureType) return;
    // A measure after a two-measure repeat sign plays the measure two before it.
    long source = measureRepeatSource(staffIndex, m);
    CKvMeas* meas = staff->GetMeas(source);
    if (!meas || meas->m_nWholeCount <= 0) return;
    staff_ = staffIndex;
    // Scaling uses this staff's own measure length, stretched over the column.
    const std::int32_t savedLength = curMeasLength_;
    curMeasLength_ = meas->m_nWholeCount;
    meas->ResetGetNextMsg(0, 1, 1, 0);
    short index = 0;
    while (CKvMsg* msg = meas->GetNextMsg(index)) {
        const std::int32_t time = scale(std::max<std::int32_t>(0, msg->m_wStartTime));
        beforeStaffSymbol(staffIndex, *msg, time, false);
        switch (msg->m_nKind) {
        case MsgKind::Note:
            // Lyrics go into an export only.
            if (!forPlay) sendLyrics(*msg, time);
            // The first note right of a fermata puts the tempo back.
            if (fermata_ && msg->m_nX > fermataX_ && !(msg->m_wFlags & MsgFlag::Grace)) {
                // The hold ends by horizontal position and not by time, so the note must stand to
                // the right of the fermata; grace notes do not end it.
                fermata_ = false;
                queueTempoAt(std::min(time, curColumn_), lastTempo_);
            }
            // A tremolo that has been sounded elsewhere skips playNote, so its legato spans are
            // counted here. Without that a span beginning or ending on it would upset the count
            // for the notes after it.
            if (msg->IsTremoloNote() && tremoloNote(staffIndex, *msg)) {
                bool carries = false;
                trackLegato(staves_[static_cast<std::size_t>(staffIndex)], *msg, carries);
                break;
            }
            playNote(staffIndex, *msg, time);
            break;
        case MsgKind::Rest:
            if (!forPlay) sendLyrics(*msg, time);
            break;
        case MsgKind::Metronome:
        case MsgKind::Mark:
        case MsgKind::RolledChord:
        case MsgKind::OctaveLine:
        case MsgKind::Hairpin:
        case MsgKind::Dynamic:
        case MsgKind::Slide1:
        case MsgKind::Slide2:
        case MsgKind::Slide3:
        case MsgKind::Slide4:
            expressionSymbol(staffIndex, *msg, time, false);
            break;
        case MsgKind::MeasRepeat: {
            // The iteration goes on over the measure it repeats instead of the rest of this one.
            const long back = msg->m_wType == 1 ? 1 : (msg->m_wType == 3 ? 2 : 0);
            // Type 1 goes back one measure and type 3 two; other types, or a target before the
            // first measure, leave the walk where it is.
            CKvMeas* repeated = back && source - back >= 0 ? staff->GetMeas(source - back) : nullptr;
            if (!repeated || repeated->m_nWholeCount <= 0) break;
            // Moving source lets signs follow one another: if measure 5 repeats 4 and 4 repeats 3,
            // the walk ends up in 3. Each step goes back by at least one and stops at 0, so it
            // cannot go round for ever.
            source -= back;
            meas = repeated;
            // Without the new length, scale() would place the repeated notes by the measure that
            // holds the sign.
            curMeasLength_ = meas->m_nWholeCount;
            meas->ResetGetNextMsg(0, 1, 1, 0);
            index = 0;
            break;
        }
        case MsgKind::MidiShort:
            sendShortMessageSymbol(staffIndex, *msg, time);
            break;
        case MsgKind::MidiEvent2:
            sendLongMessageSymbol(*msg, time);
            break;
        case MsgKind::ChordSymbol:
            if (auto* chord = dynamic_cast<CChordSymbol*>(msg)) {
                // The walk lists a chord symbol on a note by itself: it takes its note's time.
                if (const auto* owner = dynamic_cast<const CKvMsg*>(msg->m_pParent); owner && owner->isNoteRestChord()) {
                    accompanimentChord(staffIndex, *chord, scale(std::max<std::int32_t>(0, owner->m_wStartTime)));
                    break;
                }
                // A free chord symbol: its x snapped to the beat grid of the measure.
                const int beats = meas->m_nBeats;
                // Even beats make two parts, other multiples of three make three, and the rest one
                // part per beat: 4 and 6 give 2, 9 gives 3, 5 gives 5. No beats give one part,
                // which keeps the step from dividing by zero.
                const int parts = beats > 0 && beats % 2 == 0 ? 2 : (beats > 0 && beats % 3 == 0 ? 3 : std::max(1, beats));
                const int step = kMeasXUnits / parts;
                const int x = std::clamp<int>(msg->m_nX, 0, kMeasXUnits);
                // Rounds to the nearest grid point, halves upwards: with a step of 500, 240 goes
                // to 0 and 250 to 500.
                const int snapped = step * ((x + step / 2) / step);
                // The position is already a share of the whole measure, so it is turned into
                // column ticks directly and not through scale().
                const std::int32_t at = static_cast<std::int32_t>(static_cast<std::int64_t>(snapped) * curColumn_ / kMeasXUnits);
                accompanimentChord(staffIndex, *chord, at);
            }
            break;
        default:
            break;
        }
    }
    // Gives back the length that measureLoopEntry took from the first staff, for whatever follows
    // in this measure.
    curMeasLength_ = savedLength;
}

// Sends each text attached to a note or rest as a lyric at the owner's time, on track 0.
void ScoreSequencer::sendLyrics(CKvMsg& owner, std::int32_t time) {
    for (short i = 0; i < owner.GetMsgNum(); ++i) {
        const CKvMsg* child = owner.GetMsg(i);
        if (!child || child->m_nKind != MsgKind::Text) continue;
        // The text ends at the first zero byte, or at the end of the data if there is none.
        const auto head = child->head();
        const auto end = std::find(head.begin(), head.end(), std::uint8_t{0});
        const std::string text(head.begin(), end);
        const std::size_t length = std::min<std::size_t>(text.size(), std::numeric_limits<S>::max() - kMetaTextHeader);
        // The lyric in the same record as the header texts: type at 0, length at 14, text from 18.
        const std::vector<std::uint8_t> buffer = metaRecord(kMetaLyric, std::string_view(text).substr(0, length));
        control_->AddMidiMsg(0, static_cast<L>(measId_), time,
                             static_cast<L>(kMetaTag | static_cast<std::uint32_t>(length + kMetaTextHeader - 1)), buffer,
                             static_cast<S>(buffer.size()));
    }
}

// The stored status keeps its kind but takes the channel of the staff's voice: 0xB3 on a voice
// with channel 5 is sent as 0xB5. Data bytes are masked to seven bits, and those that are absent
// count as 0.
void ScoreSequencer::sendShortMessageSymbol(int staffIndex, const CKvMsg& symbol, std::int32_t time) {
    const CKvStaff* staff = doc_->mainSystem()->GetStaff(static_cast<short>(staffIndex));
    const auto head = symbol.head();
    if (!staff || head.empty()) return;
    const int c = channelOf(*staff, symbol.m_nVoice);
    const int status = head[0];
    const int d1 = head.size() > 1 ? head[1] & 0x7F : 0;
    const int d2 = head.size() > 2 ? head[2] & 0x7F : 0;
    const S track = static_cast<S>(staffIndex);
    if ((status & 0xF0) == 0x90)
        control_->AddNoteOn(track, static_cast<S>(c), static_cast<L>(measId_), time, 0, static_cast<S>(d1), static_cast<S>(d2), 0);
    else if ((status & 0xF0) == 0x80)
        control_->AddNoteOff(track, static_cast<S>(c), static_cast<L>(measId_), time, static_cast<S>(d1), static_cast<S>(d2));
    else
        control_->AddMidiMsg(track, static_cast<L>(measId_), time, packShort((status & 0xF0) | c, d1, d2), {}, 0);
}

// The packed word comes as stored in m_dwLinkID and the bytes go along unchanged, cut at 32767
// because the size argument has 16 bits.
void ScoreSequencer::sendLongMessageSymbol(const CKvMsg& symbol, std::int32_t time) {
    const auto head = symbol.head();
    const std::size_t size = std::min<std::size_t>(head.size(), std::numeric_limits<S>::max());
    control_->AddMidiMsg(0, static_cast<L>(measId_), time, static_cast<L>(symbol.m_dwLinkID), head.first(size),
                         static_cast<S>(size));
}

// For a slur from A over B to C, A raises the count to 1, B finds it open, and C reports legato
// itself while closing it. All three therefore get their full play time in playNote.
void ScoreSequencer::trackLegato(StaffRun& run, CKvMsg& note, bool& carriesLegato) {
    // Legato spans: a span starts on the note that carries it and ends on the note its end id names. A
    // curve that holds a key over notes is no span.
    CKvSystem* system = doc_->mainSystem();
    for (short i = 0; i < note.GetMsgNum(); ++i) {
        const CKvMsg* child = note.GetMsg(i);
        if (child && child->m_nKind == MsgKind::Slur && !heldNoteEnd(*system, *child)) {
            carriesLegato = true;
            ++run.openLegato;
            run.legatoEnds.push_back(static_cast<std::uint32_t>(child->m_nStem));
        }
    }
    if (auto it = std::find(run.legatoEnds.begin(), run.legatoEnds.end(), note.m_dwMsgID); it != run.legatoEnds.end()) {
        carriesLegato = true;
        run.legatoEnds.erase(it);
        run.openLegato = std::max(0, run.openLegato - 1);
    }
}

// Works out how one note sounds and passes it to a trill, an ornament or emitNote. The time
// argument is not used: the start is taken again from the note together with its head's offset.
// The steps depend on their order, since graces and rolls move the begin that the ramp and the
// later calls work with.
void ScoreSequencer::playNote(int staffIndex, CKvMsg& note, std::int32_t) {
    CKvSystem* system = doc_->mainSystem();
    CKvStaff* staff = system->GetStaff(static_cast<short>(staffIndex));
    StaffRun& run = staves_[static_cast<std::size_t>(staffIndex)];
    bool carriesLegato = false;
    // Comes before the voice options can return, so that a silenced note still opens and closes
    // its spans.
    trackLegato(run, note, carriesLegato);
    // The voice option; while recording, the recorded voice of the recorded staff is silent.
    const int voice = note.m_nVoice == 0 ? 1 : note.m_nVoice;
    // On the recorded staff every voice but the recorded one sounds; on the others, a voice set in
    // the options is the only one heard. Voice 0 counts as 1 in the note, and also in the option
    // on the recorded staff.
    if (options_.recordingStaff == staffIndex) {
        if (voice == (options_.voice == 0 ? 1 : options_.voice)) return;
    } else if (options_.voice != 0 && options_.voice != voice) {
        return;
    }
    // Grace notes wait in the run until the note they lead to; beyond ten they are dropped.
    if (note.m_wFlags & MsgFlag::Grace) {
        if (static_cast<int>(run.graces.size()) < kMaxGraces) run.graces.push_back(&note);
        return;
    }
    NoteHead head;
    if (!note.GetNoteHead(head) || head.velocity == 0) return;
    const int channel = channelOf(*staff, voice);
    // The shift is kept apart from the key because the grace notes below need the same one.
    const int keyShift = run.transposition + octaveShiftFor(run, note);
    const int key = head.key + keyShift;
    // Taken before the range check, so the graces of a note that is out of range are not passed on
    // to the next one. The clear() makes the moved-from vector certainly empty.
    const std::vector<CKvMsg*> graces = std::move(run.graces);
    run.graces.clear();
    // A key pushed out of range is not played.
    if (key < 0 || key > 127) return;
    // An articulation belongs to the notes at its note's x; a note elsewhere ends it.
    if (run.artX >= 0 && note.m_nX != run.artX) {
        run.artX = -1;
        run.artVelocity = 0;
        run.artPercent = 100;
    }
    int velocity = head.velocity;
    // A dynamic replaces the written velocity, so it has to come before the articulation, which
    // adds to the result: written 80, dynamic 64 and an articulation of 20 give 84.
    if (options_.dynamics && run.dynamicVelocity >= 0) velocity = run.dynamicVelocity;
    if (run.artX >= 0) velocity += run.artVelocity;
    velocity = std::clamp(velocity, 0, 127);
    // A head's velocity bytes are MIDI data only up to 127; a file may hold any byte there.
    const int release = std::clamp<int>(head.velocity2, 0, 127);
    const S track = static_cast<S>(staffIndex);
    const L id = static_cast<L>(measId_);
    // A negative offset can pull the note forward, but not past the start of the measure.
    const std::int64_t start = std::max<std::int64_t>(0, static_cast<std::int64_t>(note.m_wStartTime) + static_cast<std::int32_t>(head.offset));
    std::int32_t begin = scale(start);
    // Kept because grace notes move begin, while a rolled chord compares the starts as they were
    // before.
    const std::int32_t ownBegin = begin;
    const bool legato = carriesLegato || run.openLegato > 0;
    // Under a slur the note lasts its full play time, which joins it to the next; otherwise the
    // length of its head counts.
    std::int32_t length = scale(legato ? note.m_wPlayTime : head.length);
    const std::uint32_t tpq = system->m_nTimeBase;
    // An articulation overrides both lengths with a share of the undotted value: 50 percent of a
    // quarter of 480 ticks is 240.
    if (run.artX >= 0 && run.artPercent != 100)
        length = scale(undottedLength(note.m_wType, tpq) * run.artPercent / 100);
    // 1. Grace notes, each a sixty-fourth before the note.
    if (!graces.empty() && static_cast<int>(note.m_wType) <= speedCode_) {
        // At 480 ticks to the quarter this is 30; below 16 the division would give 0, and 3 is
        // used.
        const std::int32_t graceTicks = tpq / 16 > 0 ? static_cast<std::int32_t>(tpq / 16) : 3;
        const std::int32_t graceLength = scale(graceTicks);
        for (CKvMsg* grace : graces) {
            NoteHead g;
            if (!grace->GetNoteHead(g) || g.velocity == 0) continue;
            const int gKey = g.key + keyShift;
            if (gKey < 0 || gKey > 127) continue;
            control_->AddNoteOn(track, static_cast<S>(channel), id, begin, 0, static_cast<S>(gKey),
                                static_cast<S>(std::clamp<int>(g.velocity, 0, 127)), graceLength);
            control_->AddNoteOff(track, static_cast<S>(channel), id, begin + graceLength, static_cast<S>(gKey),
                                 static_cast<S>(std::clamp<int>(g.velocity2, 0, 127)));
            // The graces take their time from the note: at 480 with length 480, two graces of 30
            // ticks start at 480 and 510, and the note follows at 540 with length 420. The cut is
            // made only while the note is longer than a grace, so its length stays above zero.
            begin += graceLength;
            if (graceLength < length) length -= graceLength;
        }
    }
    // 2. A rolled chord staggers the notes that start with its first one by a sixty-fourth each.
    if (run.arpeggio) {
        std::int32_t step = scale(tpq / 16);
        if (step <= 0) step = kRollStepMin;
        if (run.arpStart < 0) run.arpStart = ownBegin;
        // The first note after the sign fixes the start of the roll, and a note starting elsewhere
        // ends it.
        if (ownBegin != run.arpStart) {
            run.arpeggio = false;
        } else {
            // The offset is raised before the length is cut, so the notes start apart but end
            // together. With a step of 30 and lengths of 480, three notes begin at 0, 30 and 60,
            // last 450, 420 and 390, and all end at 450.
            begin = run.arpStart + arpOffset_;
            arpOffset_ += step;
            length = std::max<std::int32_t>(1, length - arpOffset_);
        }
    }
    rampBeforeNote(begin);
    // A local copy, as curves that hold the key add tie flags below without changing the note in
    // the score.
    auto tieFlags = static_cast<std::uint16_t>(note.m_wFlags & (MsgFlag::TieStart | MsgFlag::TieEnd));
    // A tie start sends no note-off unless its tie symbol is missing.
    int tieSymbols = 0;
    for (short i = 0; i < note.GetMsgNum(); ++i) {
        const CKvMsg* child = note.GetMsg(i);
        if (!child) continue;
        if (isTieSymbol(child->m_nKind)) ++tieSymbols;
        // A curve holding the key over notes: its start sends no note-off when its end plays in this
        // measure or the next one played; its end then sends no note-on.
        if (child->m_dwLinkID != note.m_dwMsgID) continue;
        CKvMsg* end = heldNoteEnd(*system, *child);
        if (!end) continue;
        const CKvMeas* endMeas = quorbel::measureOfNote(*end);
        const CKvMeas* ownMeas = quorbel::measureOfNote(note);
        // The play order decides, not the place in the score. With the order 0, 1, 0, 1, 2, a
        // curve from measure 1 into 2 holds the key the second time only; on the first pass
        // measure 0 comes next and the note ends normally.
        const bool playsNext = endMeas == ownMeas ||
                               (playCursor_ + 1 < playOrder_.size() && playOrder_[playCursor_ + 1] == endMeas->indexInStaff() &&
                                playOrder_[playCursor_] == ownMeas->indexInStaff());
        if (!playsNext) continue;
        tieFlags |= MsgFlag::TieStart;
        // Counts the curve as a tie symbol; otherwise the tie would pass for one without its
        // symbol, and emitNote would send the note-off after all.
        ++tieSymbols;
        // Tells the later note, by its id, that the key is already down.
        heldInto_.push_back(end->m_dwMsgID);
    }
    // The id is taken out when it is found, so it serves one playing of the note, and a repeat of
    // it strikes again.
    if (const auto held = std::find(heldInto_.begin(), heldInto_.end(), note.m_dwMsgID); held != heldInto_.end()) {
        heldInto_.erase(held);
        tieFlags |= MsgFlag::TieEnd;
    }
    const bool tieMissing = tieSymbols == 0;
    // 6. Trills and ornaments sound in place of the note.
    if (trilled(run, note, head.key)) {
        // The end by the written play time, given to the trill besides the length, which an
        // articulation, graces or a roll may have shortened.
        const std::int64_t notatedEnd = scale(static_cast<std::int64_t>(note.m_wStartTime) + note.m_wPlayTime + static_cast<std::int32_t>(head.offset));
        playTrill(staffIndex, run, channel, key, velocity, release, begin, length, notatedEnd, tieFlags, tieMissing);
        return;
    }
    if (playOrnament(staffIndex, note, channel, key, velocity, release, begin, length, tieFlags, tieMissing)) return;
    emitNote(staffIndex, channel, key, velocity, release, begin, length, tieFlags, tieMissing);
}

// Sends the note-on and note-off of one sounding note. In a tied chain the first note sends only
// its note-on, those in the middle neither, and the last only its note-off. The key must lie in 0
// to 127 and the channel in 0 to 15, because both index tieEnds_.
void ScoreSequencer::emitNote(int staffIndex, int channel, int key, int velocity, int release, std::int32_t begin,
                              std::int32_t length, std::uint16_t tieFlags, bool tieMissing) {
    const S track = static_cast<S>(staffIndex);
    const L id = static_cast<L>(measId_);
    // 3. Ties: a tie end continues the note before it.
    const bool tieStart = tieFlags & MsgFlag::TieStart;
    const bool tieEnd = tieFlags & MsgFlag::TieEnd;
    // The absolute tick at which the last tie end on this channel and key stops, or -1 for none.
    // It is set at the bottom of this method, from the end before it is cut to the column.
    auto& tieEnd64 = tieEnds_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(key)];
    if (!tieEnd) {
        // A new note on a key that is still held would be cut short by the held note's late
        // note-off, so it starts one tick after it. With absTime_ 1920 and a held end of 2400, a
        // note at 240 moves to 481, though not past the column; its length stays the same.
        if (begin < curColumn_ && tieEnd64 > absTime_ + begin)
            begin = static_cast<std::int32_t>(std::min<std::int64_t>(tieEnd64 - absTime_ + 1, curColumn_));
        control_->AddNoteOn(track, static_cast<S>(channel), id, std::min(begin, curColumn_), 0, static_cast<S>(key),
                            static_cast<S>(velocity), 0);
    }
    // 4. The end in 64 bits: a note head's length reaches 2^31 - 1 ticks. A negative length ends the note
    // where it starts, never before its note-on.
    const std::int64_t end = static_cast<std::int64_t>(begin) + std::max<std::int32_t>(length, 0);
    // The note-off is kept within the column, so a long note stops at the barline unless a tie
    // carries it on.
    if (!tieStart || tieMissing)
        control_->AddNoteOff(track, static_cast<S>(channel), id, static_cast<std::int32_t>(std::min<std::int64_t>(end, curColumn_)),
                             static_cast<S>(key), static_cast<S>(release));
    // 5.
    if (tieEnd && begin < curColumn_) tieEnd64 = absTime_ + end;
}

}  // namespace partivona::playback
