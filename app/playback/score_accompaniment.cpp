// Accompaniment of chord symbols that carry a rhythm pattern: the pattern plays with the current chord,
// measure by measure, on the tracks after the staves' (staff count + 1 + channel).
#include <algorithm>

#include "app/playback/score_sequencer.h"
#include "app/playback/sequencer_events.h"
#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace partivona::playback {

namespace {

constexpr int kVolumeController = 7;

// Calls f for every chord symbol of the measure, on notes and rests or free, in the measure's order.
template <typename F> void forEachChordSymbol(CKvMeas& meas, F&& f) {
    // Looks one level down only: a message that is itself a chord symbol goes to f directly, any
    // other has its own messages searched. Null entries are skipped.
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* msg = meas.GetMsg(i);
        if (!msg) continue;
        if (auto* chord = dynamic_cast<CChordSymbol*>(msg)) {
            f(*chord);
            continue;
        }
        for (short j = 0; j < msg->GetMsgNum(); ++j)
            if (auto* chord = dynamic_cast<CChordSymbol*>(msg->GetMsg(j))) f(*chord);
    }
}

}  // namespace

// Returns null both for a chord without a rhythm and for one whose pattern isn't loaded. Callers
// take null to mean that the chord changes the harmony while the current pattern goes on.
const CRtmData* ScoreSequencer::patternOf(const CChordSymbol& chord) {
    if (!chord.m_pRhythm || !chord.m_pRhythm->m_RtmData.isLoaded()) return nullptr;
    return &chord.m_pRhythm->m_RtmData;
}

// Each channel gets its own track behind the staves' tracks: with 3 staves, channel 9 goes to
// track 3 + 1 + 9 = 13. Without a document the staff count is taken as 0.
ScoreSequencer::S ScoreSequencer::accompanimentTrack(int channel) const {
    const int staves = doc_ && doc_->mainSystem() ? doc_->mainSystem()->GetStaffNum() : 0;
    return static_cast<S>(staves + 1 + (channel & 0x0F));
}

void ScoreSequencer::SendRhythmVolumes(const CRtmData* data, int measure, int time, int direct) {
    if (!data || !control_) return;
    // Queued volumes go into the file and need no open device; only direct sends do.
    if (direct && !control_->IsOpen(device_)) return;
    for (const RtmStaffInfo& entry : data->staffInfos()) {
        int volume = entry.volume;
        // Only direct sends are scaled here; queued ones keep the pattern's own volume. At 150
        // percent a volume of 100 becomes 150, which the cap below brings down to 127.
        if (direct) volume = volume * options_.volumePercent / 100;
        const std::int32_t msg = packShort(0xB0 | (entry.channel & 0x0F), kVolumeController, std::min(volume, 127));
        if (direct)
            control_->DirectMidiOut(device_, msg, {}, 0, 0);
        else
            control_->AddMidiMsg(accompanimentTrack(entry.channel), measure, time, msg, {}, 0);
    }
}

void ScoreSequencer::sendPatternPrograms(const CRtmData& data, int direct) {
    if (!control_) return;
    if (direct && !control_->IsOpen(device_)) return;
    for (const RtmStaffInfo& entry : data.staffInfos()) {
        // Programs are stored from 1 to 128 and sent as 0 to 127. An entry outside that range
        // sends no program change, so its channel keeps the sound it has.
        if (entry.program < 1 || entry.program > 128) continue;
        const std::int32_t msg = packShort(0xC0 | (entry.channel & 0x0F), entry.program - 1, 0);
        if (direct)
            control_->DirectMidiOut(device_, msg, {}, 0, 0);
        else
            control_->AddMidiMsg(accompanimentTrack(entry.channel), 0, 0, msg, {}, 0);
    }
}

// Works in two passes: the first queues programs and volumes of the score's first pattern, the
// second finds the chord, transposition and pattern in force at the start measure. The flags are
// cleared before the option is tested, so a run without accompaniment leaves it inactive.
void ScoreSequencer::accompanimentSetUp(long start, bool forPlay) {
    accompActive_ = false;
    rtmMeasure_ = 0;
    accompPosition_ = 0;
    if (!options_.accompaniment) return;
    CKvSystem* system = doc_->mainSystem();
    const int staves = system->GetStaffNum();
    const long measures = static_cast<long>(columns_.size());
    // 1. The first chord symbol of the score with a pattern.
    bool found = false;
    for (long m = 0; m < measures && !found; ++m)
        for (int s = 0; s < staves && !found; ++s)
            if (CKvMeas* meas = system->GetMeas(static_cast<short>(s), static_cast<short>(m)))
                forEachChordSymbol(*meas, [&](CChordSymbol& chord) {
                    const CRtmData* data = patternOf(chord);
                    // The walk over a measure can't be stopped from inside, so found also keeps
                    // later chords of the same measure from sending their patterns.
                    if (found || !data) return;
                    found = true;
                    accompActive_ = true;
                    sendPatternPrograms(*data, 0);
                    SendRhythmVolumes(data, 0, 0, 0);
                });
    // 2. The chords before the start measure.
    for (long m = 0; m < start && m < measures; ++m)
        for (int s = 0; s < staves; ++s)
            if (CKvMeas* meas = system->GetMeas(static_cast<short>(s), static_cast<short>(m)))
                forEachChordSymbol(*meas, [&](CChordSymbol& chord) {
                    // Later chords overwrite earlier ones, so the last one visited before the
                    // start wins. Chord and pattern are kept separately: a chord without a pattern
                    // replaces only the harmony.
                    curChord_ = &chord;
                    accompTranspose_ = seams_->StaffTransposition(*system->GetStaff(static_cast<short>(s)), s);
                    if (const CRtmData* data = patternOf(chord)) curRtmData_ = data;
                });
    // When starting further in, playback sends the carried pattern's settings straight to the
    // device, while other runs queue them.
    if (start > 0 && curRtmData_) {
        accompActive_ = true;
        sendPatternPrograms(*curRtmData_, forPlay ? 1 : 0);
        SendRhythmVolumes(curRtmData_, 0, 0, forPlay ? 1 : 0);
    }
}

void ScoreSequencer::accompanimentChord(int staffIndex, CChordSymbol& chord, std::int32_t time) {
    if (!options_.accompaniment) return;
    CKvStaff* staff = doc_->mainSystem()->GetStaff(static_cast<short>(staffIndex));
    // Chords on two staves of one measure: the accompaniment never moves back.
    time = std::max(time, accompPosition_);
    // The stretch up to this chord must be played before the members below change, as it still
    // belongs to the previous chord, transposition and pattern. If time was raised to the current
    // position, the stretch is empty and only the chord changes.
    playPatternStretch(accompPosition_, time);
    curChord_ = &chord;
    accompTranspose_ = staff ? seams_->StaffTransposition(*staff, staffIndex) : 0;
    if (const CRtmData* data = patternOf(chord)) {
        accompActive_ = true;
        curRtmData_ = data;
        // A new pattern begins with its first measure, but a chord in mid-measure enters it at the
        // matching place, since stretches are measured from the start of the score's measure.
        rtmMeasure_ = 0;
        sendPatternPrograms(*data, 0);
        // The volumes at the chord's position, in ticks.
        SendRhythmVolumes(data, static_cast<int>(measId_), accompPosition_, 0);
    }
    accompPosition_ = time;
}

// Plays what remains after the measure's last chord, or the whole measure if it had none, then
// steps to the next pattern measure. With 4 pattern measures, index 3 wraps to 0.
void ScoreSequencer::accompanimentMeasureEnd() {
    if (options_.accompaniment && accompActive_ && curRtmData_) {
        playPatternStretch(accompPosition_, curColumn_);
        const int count = curRtmData_->measureCount();
        if (count > 0) rtmMeasure_ = (rtmMeasure_ + 1) % count;
    }
    // Positions count from the measure's start, so this reset is needed even when nothing was
    // played.
    accompPosition_ = 0;
}

void ScoreSequencer::playPatternStretch(std::int32_t from, std::int32_t to) {
    if (!accompActive_ || !curRtmData_ || !curChord_ || curColumn_ <= 0 || from >= to) return;
    if (curRtmData_->measureCount() <= 0) return;
    // The pattern's play data are filled by the conversion; the pattern is the chord symbol's own.
    auto* data = const_cast<CRtmData*>(curRtmData_);
    // Scales ticks so that one pattern measure fills the whole column: in a column of 1920 ticks,
    // 480 becomes a quarter of kRtmMeasureUnits. The 64-bit product avoids overflow. Adjoining
    // stretches round their shared boundary alike.
    const int a = static_cast<int>(static_cast<std::int64_t>(from) * kRtmMeasureUnits / curColumn_);
    const int b = static_cast<int>(static_cast<std::int64_t>(to) * kRtmMeasureUnits / curColumn_);
    const int count = data->ConvertToPlayData(curChord_, a, b, rtmMeasure_);
    const auto& entries = data->playData();
    const L id = static_cast<L>(measId_);
    for (int i = 0; i < count && static_cast<std::size_t>(i) < entries.size(); ++i) {
        const tagMidiMsg& e = entries[static_cast<std::size_t>(i)];
        // Entry starts count from the beginning of the measure, not of the stretch, so from isn't
        // added.
        const std::int32_t t = static_cast<std::int32_t>(static_cast<std::int64_t>(e.start) * curColumn_ / kRtmMeasureUnits);
        const int channel = e.channel & 0x0F;
        const S track = accompanimentTrack(channel);
        // A key of 0 marks an entry that isn't a note; its value then holds a packed MIDI message
        // instead of a length.
        if (e.key != 0) {
            // Percussion keys select instruments rather than pitches, so they aren't transposed.
            // Other keys pushed out of range are dropped: 120 raised by 12 gives 132 and stays
            // silent.
            const int key = e.key + (channel == kPercussionChannel ? 0 : accompTranspose_);
            if (key < 0 || key > 127) continue;
            const std::int32_t length = static_cast<std::int32_t>(static_cast<std::int64_t>(e.value) * curColumn_ / kRtmMeasureUnits);
            control_->AddNoteOn(track, static_cast<S>(channel), id, t, 0, static_cast<S>(key), e.velocity, length);
            // The note-off never falls past the measure: in a column of 1920, a note at 1800
            // lasting 240 is released at 1920.
            control_->AddNoteOff(track, static_cast<S>(channel), id, std::min(t + length, curColumn_), static_cast<S>(key),
                                 e.offVelocity);
        } else {
            // The message goes out on the channel of its pattern staff, as the notes do.
            std::int32_t msg = static_cast<std::int32_t>(e.value & 0xFFFFFF);
            // Only channel messages, status 0x80 to 0xEF, carry a channel in the low four bits:
            // 0xB3 on channel 5 becomes 0xB5. For system messages those bits are part of the
            // status and must stay.
            if ((msg & 0xF0) >= 0x80 && (msg & 0xF0) < 0xF0) msg = (msg & ~0x0F) | channel;
            if ((msg & 0xF0) == 0xB0 && ((msg >> 8) & 0x7F) == kVolumeController) {
                // Volume changes inside the pattern follow the volume option too: 100 at 80
                // percent becomes 80. Only the third byte is replaced; status and controller
                // number are kept.
                const int v = std::min(((msg >> 16) & 0x7F) * options_.volumePercent / 100, 127);
                msg = (msg & 0xFFFF) | (v << 16);
            }
            control_->AddMidiMsg(track, id, t, msg, {}, 0);
        }
    }
}

}  // namespace partivona::playback
