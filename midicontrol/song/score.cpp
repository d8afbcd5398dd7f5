/*
 * Holds a song as tracks of events and a list of measures, and carries out the edits made on it.
 * Track 0 acts as the conductor: it takes tempos, track names and beat markers, while note calls
 * add 1 to the track number given to reach the tracks after it. Tracks and measures are created on
 * demand up to the index asked for. A staging song collects one measure's events; OneMeasToScore
 * stamps them with the measure index, appends them here and empties the staging song. Recorded
 * events have a lock of their own, m_recordLock, beside m_playLock.
 */
#include "midicontrol/song/score.h"

#include <algorithm>

namespace {

constexpr std::int32_t kMaxTrackIndex = 0xFFFF;  // no control names a track past 16 bits
constexpr std::uint8_t kTrackNameMeta = 3;       // first byte of a track-name record
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr int kDrumChannel = 9;
// A marker's beat number is 8 bits: a beat 256 would read as beat 0, the start of a measure.
constexpr int kMaxBeatMarkers = 256;
// Beat markers of a whole song: 65,536 measures of 8 beats. A song that would need more (a file's
// measures of hundreds of beats) keeps each measure's first-beat marker alone: it carries the
// measure's signature, and the other markers write nothing into a file.
constexpr std::size_t kMaxSongBeatMarkers = std::size_t{1} << 19;

// The markers addBeatMarkers gives a measure.
std::size_t beatMarkerCount(const CMeas& meas) {
    if (meas.m_lWholeCount <= 0) return 1;
    const std::int64_t beatLength = std::max(1, meas.m_lBeatCount);
    // Rounds up, so a partial last beat counts: 1000 ticks with a beat of 480 give (1000 + 479) /
    // 480 = 3 markers, at 0, 480 and 960.
    return static_cast<std::size_t>(std::min<std::int64_t>((meas.m_lWholeCount + beatLength - 1) / beatLength, kMaxBeatMarkers));
}

}  // namespace

CScore::CScore(plindor::PlindorContext& context)
    : m_pRecordTrack(std::make_unique<CTrack>(this)), m_pRecordDev(std::make_unique<CRecordMidiDev>(this)) {
    context.resetSongValues();
}

CScore::~CScore() { CloseDevices(); }

// Each device leaves the list before it closes: its last callbacks take this song's locks and look for
// their device in the list.
void CScore::CloseDevices() {
    {
        std::lock_guard lock(m_playLock);
        m_fPlaying = false;
    }
    for (;;) {
        // Declared outside the locked block, so the device is destroyed at the end of the pass,
        // after m_playLock has been released.
        std::unique_ptr<CStrmDev> device;
        {
            std::lock_guard lock(m_playLock);
            if (m_strmDevs.empty()) break;
            device = std::move(m_strmDevs.back());
            m_strmDevs.pop_back();
            for (auto& track : m_tracks)
                if (track->m_pStrmDev == device.get()) track->m_pStrmDev = nullptr;
        }
    }
    if (m_pRecordDev) m_pRecordDev->CloseInput();
}

CTrack* CScore::GetTrack(std::int32_t i) {
    return i >= 0 && i < GetTrackCount() ? m_tracks[static_cast<std::size_t>(i)].get() : nullptr;
}

const CTrack* CScore::GetTrack(std::int32_t i) const {
    return i >= 0 && i < GetTrackCount() ? m_tracks[static_cast<std::size_t>(i)].get() : nullptr;
}

CMeas* CScore::GetMeas(std::int32_t i) {
    return i >= 0 && i < GetMeasNum() ? m_meases[static_cast<std::size_t>(i)].get() : nullptr;
}

const CMeas* CScore::GetMeas(std::int32_t i) const {
    return i >= 0 && i < GetMeasNum() ? m_meases[static_cast<std::size_t>(i)].get() : nullptr;
}

CTrack* CScore::MakeTrack(std::int32_t i) {
    if (i < 0 || i > kMaxTrackIndex) return nullptr;
    // Fills the gap as well: asking for track 5 of a song with 2 tracks adds 4, indexes 2 to 5.
    if (i >= GetTrackCount()) AddTrack(i + 1 - GetTrackCount());
    return GetTrack(i);
}

// New measures take the signature and length of the current measure, not of the last one, but
// their beat length is the division: after a 6/8 measure of 1440 ticks at division 480 the beat is
// 480, not 240. The last measure is returned even when the limit stopped the additions.
CMeas* CScore::AddMeas(std::int32_t n) {
    for (std::int32_t k = 0; k < n && GetMeasNum() < kMaxMeasures; ++k) {
        auto meas = std::make_unique<CMeas>(this);
        if (m_pCurMeas) {
            meas->CopySignature(*m_pCurMeas);
            meas->m_lBeatCount = std::max(1, GetDivision());
        }
        m_meases.push_back(std::move(meas));
    }
    return m_meases.empty() ? nullptr : m_meases.back().get();
}

CMeas* CScore::SelectMeas(std::int32_t i) {
    if (i < 0 || i >= kMaxMeasures) return nullptr;
    // The old current measure is still selected here, so the measures added copy its signature.
    if (i >= GetMeasNum()) AddMeas(i + 1 - GetMeasNum());
    m_pCurMeas = GetMeas(i);
    m_lCurMeasID = i;
    return m_pCurMeas;
}

CTrack* CScore::AddTrack(std::int32_t n) {
    for (std::int32_t k = 0; k < n; ++k) {
        auto track = std::make_unique<CTrack>(this);
        if (!m_tracks.empty()) track->m_pStrmDev = m_tracks.back()->m_pStrmDev;
        m_tracks.push_back(std::move(track));
    }
    return m_tracks.empty() ? nullptr : m_tracks.back().get();
}

void CScore::clearTracksAndMeasures() {
    m_tracks.clear();
    m_meases.clear();
    m_pCurMeas = nullptr;
    m_lCurMeasID = 0;
}

void CScore::ResetScore() {
    std::lock_guard lock(m_playLock);
    clearTracksAndMeasures();
    m_playOrder.clear();
}

// Adds an event at the current measure and returns it for the caller to complete, or null when the
// track index is outside 0 to 0xFFFF. Use the pointer at once, since adding another event may move
// the track's events.
CMidiEvent* CScore::stage(std::int32_t track, std::int16_t type, MidiShortMsg msg, std::int32_t tick) {
    CTrack* target = MakeTrack(track);
    if (!target) return nullptr;
    CMidiEvent e;
    e.m_nType = type;
    e.m_lShortMsg = msg;
    e.m_lMeasID = m_lCurMeasID;
    e.m_lTime = tick;
    return &target->AddEvent(std::move(e));
}

void CScore::AddMidiMsg(std::int16_t nTrackID, std::int32_t lTime, MidiShortMsg lShortMsg,
                        std::span<const std::uint8_t> longMsg) {
    const bool tempo = msgTag(lShortMsg) == MidiTag::Tempo;
    const bool trackName = msgTag(lShortMsg) == MidiTag::Long && !longMsg.empty() && longMsg[0] == kTrackNameMeta;
    // Without bytes the type is Short even for a tempo, so the tag of the message word is what
    // tells them apart.
    CMidiEvent* e = stage(tempo || trackName ? 0 : nTrackID + 1, longMsg.empty() ? MidiType::Short : MidiType::LongMsg,
                          lShortMsg, lTime);
    if (e && !longMsg.empty()) e->SetLongMsg(longMsg, false);
}

void CScore::AddNoteOn(std::int16_t nTrack, std::int16_t nChannel, std::int32_t lTime, std::int32_t lDelay,
                       std::int16_t nKey, std::int16_t nVelocity, std::int32_t lDuration) {
    // Only the tick is raised to 0; a negative delay is kept. The end stays unknown, so SortEvents
    // leaves such note ons at one place in creation order.
    if (CMidiEvent* e = stage(nTrack + 1, MidiType::NoteOn, noteOnMsg(nChannel, nKey, nVelocity), std::max(lTime, 0))) {
        e->m_lDelay = lDelay;
        e->m_lDuration = lDuration;
    }
}

void CScore::AddNoteOff(std::int16_t nTrack, std::int16_t nChannel, std::int32_t lTime, std::int16_t nKey,
                        std::int16_t nRelease) {
    stage(nTrack + 1, MidiType::NoteOff, noteOffMsg(nChannel, nKey, nRelease), lTime);
}

CMidiEvent CScore::beatMarker(std::int32_t m, int beat, std::int32_t tick, const CMeas& meas) {
    CMidiEvent e;
    e.m_nType = MidiType::BeatMarker;
    e.m_lShortMsg = beatMarkerMsg(m, beat);
    e.m_lReleaseMsg = (static_cast<MidiShortMsg>(meas.m_byPakUp) << 16) | meas.m_byPakDown;
    e.m_lMeasID = m;
    e.m_lTime = tick;
    e.m_byBeatID = static_cast<std::uint8_t>(beat);
    return e;
}

void CScore::addBeatMarkers(CTrack& track, std::int32_t m, const CMeas& meas) {
    const std::int32_t beatLength = std::max(1, meas.m_lBeatCount);
    int beat = 0;
    // Beat 0 is written even for a measure of length 0 or less. The 64-bit tick keeps the step
    // past the last beat from overflowing.
    for (std::int64_t tick = 0; beat == 0 || (tick < meas.m_lWholeCount && beat < kMaxBeatMarkers); tick += beatLength, ++beat)
        track.AddEvent(beatMarker(m, beat, static_cast<std::int32_t>(tick), meas));
}

void CScore::OneMeasToScore(CScore& staging, std::int32_t m) {
    std::lock_guard lock(m_playLock);
    const CMeas* meas = SelectMeas(m);
    if (!meas) return;
    if (staging.m_tracks.empty()) staging.AddTrack(1);
    CTrack& conductor = *staging.m_tracks[0];
    addBeatMarkers(conductor, m, *meas);
    plindor::PlindorContext& context = plindor::plindorContext();
    for (std::int32_t i = 0; i < staging.GetTrackCount(); ++i) {
        CTrack& from = *staging.m_tracks[static_cast<std::size_t>(i)];
        from.SortEvents();
        CTrack* to = MakeTrack(i);
        if (!to) break;
        for (CMidiEvent& e : from.m_events) {
            e.m_lMeasID = m;
            to->AddEvent(e);
        }
    }
    // Serial numbers decide order only between events at one place of one measure, so the next
    // staged measure can count from 0 again.
    context.eventSerial.store(0, std::memory_order_relaxed);
    staging.ResetScore();
}

void CScore::AddPlayOrder(std::int32_t m) {
    std::lock_guard lock(m_playLock);
    m_playOrder.push_back(m);
}

void CScore::RemoveLastPlayOrder() {
    std::lock_guard lock(m_playLock);
    if (!m_playOrder.empty()) m_playOrder.pop_back();
}

void CScore::SetTimeDiv(std::int16_t nDeltaTime) {
    std::lock_guard lock(m_playLock);
    m_header.division = static_cast<std::uint16_t>(nDeltaTime);
}

namespace {

// Measure m of the song, made with every missing one before it (the current measure stays).
CMeas* makeMeas(CScore& song, std::int32_t m) {
    if (m < 0 || m >= kMaxMeasures) return nullptr;
    if (m >= song.GetMeasNum()) song.AddMeas(m + 1 - song.GetMeasNum());
    return song.GetMeas(m);
}

}  // namespace

// Sets the signature without changing the length, so the beat comes from the length already held:
// 1440 ticks in 3/4 give 480, but the default 1920 give 640. Call SetPlayTimeToMeas first, as it
// leaves the beat alone.
void CScore::SetPakToMeas(std::int32_t m, std::int16_t nPakUp, std::int16_t nPakDown) {
    std::lock_guard lock(m_playLock);
    if (CMeas* meas = makeMeas(*this, m))
        meas->SetTimeSign(static_cast<std::uint8_t>(nPakUp), static_cast<std::uint8_t>(nPakDown), 1, false);
}

void CScore::SetPlayTimeToMeas(std::int32_t m, std::int32_t lWholeCount) {
    std::lock_guard lock(m_playLock);
    if (CMeas* meas = makeMeas(*this, m)) meas->SetLength(lWholeCount);
}

void CScore::SetTrackName(std::int16_t nTrackID, std::span<const std::uint8_t> name) {
    std::lock_guard lock(m_playLock);
    CTrack* track = MakeTrack(nTrackID);
    if (!track) return;
    const auto zero = std::find(name.begin(), name.end(), std::uint8_t{0});
    track->m_strName.assign(name.begin(), zero);
}

void CScore::SetTrackVol(std::int16_t nTrackID, std::int16_t nVol) {
    std::lock_guard lock(m_playLock);
    if (CTrack* track = MakeTrack(nTrackID)) track->m_nVolume = nVol;
}

void CScore::SetMuteTrack(std::int16_t nTrackID, std::int16_t bIsMute) {
    std::lock_guard lock(m_playLock);
    // Shifted past the conductor like the note calls, so 0 addresses track 1; SetTrackName and
    // SetTrackVol take the track index as it is.
    if (CTrack* track = MakeTrack(nTrackID + 1)) track->m_nMute = bIsMute;
}

void CScore::AddSongBeatMarkers() {
    CTrack* conductor = MakeTrack(0);
    std::size_t markers = 0;
    for (const auto& meas : m_meases) markers += beatMarkerCount(*meas);
    // Decided for the whole song before any marker is added: 3000 measures of 200 beats would need
    // 600,000, above the limit of 524,288, so 3000 are written.
    const bool firstBeatsOnly = markers > kMaxSongBeatMarkers;
    conductor->m_events.reserve(conductor->m_events.size() + (firstBeatsOnly ? m_meases.size() : markers));
    for (std::int32_t m = 0; m < GetMeasNum(); ++m) {
        const CMeas& meas = *m_meases[static_cast<std::size_t>(m)];
        if (firstBeatsOnly)
            conductor->AddEvent(beatMarker(m, 0, 0, meas));
        else
            addBeatMarkers(*conductor, m, meas);
    }
    // The markers were appended behind events already in the track; sorting moves them ahead of
    // other events at the same place.
    conductor->SortEvents();
}

void CScore::MoveConductorAside() {
    if (m_tracks.empty()) return;
    CTrack& conductor = *m_tracks[0];
    conductor.SortEvents();
    CTrack& aside = *AddTrack(1);
    aside.m_events = conductor.m_events;
    aside.m_strName = conductor.m_strName;
    aside.m_nVolume = conductor.m_nVolume;
    conductor.RemoveAll();
}

// Collects the answers of ProgIsUsed and KeyIsUsed afresh. ChangeProg and the Add methods do not
// update them, so run this again after such edits.
void CScore::AnalySMF() {
    m_drumUsed.fill(0);
    m_progUsed.fill(0);
    for (const auto& track : m_tracks) {
        for (const CMidiEvent& e : track->m_events) {
            const MidiShortMsg msg = e.m_lShortMsg;
            // Tempo, marker and long-message words use their low bits for other data, which could
            // look like a status byte.
            if (msgTag(msg) != MidiTag::Short) continue;
            if (e.IsNoteOn() && msgChannel(msg) == kDrumChannel) m_drumUsed[msgData1(msg) & 0x7F] = 1;
            if ((msgStatus(msg) & 0xF0) == kProgramChange && msgStatus(msg) != (kProgramChange | kDrumChannel))
                m_progUsed[msgData1(msg) & 0x7F] = 1;
        }
    }
}

bool CScore::ProgIsUsed(std::int16_t nProgID) const {
    return nProgID >= 0 && nProgID < 128 && m_progUsed[static_cast<std::size_t>(nProgID)] != 0;
}

bool CScore::KeyIsUsed(std::int16_t nKey) const {
    return nKey >= 0 && nKey < 128 && m_drumUsed[static_cast<std::size_t>(nKey)] != 0;
}

// Channel 3 with program 40 removes the 0xC3 program changes and that channel's control changes
// from every track, volume and pan included, then adds a single program change to 40 at measure
// index 1, tick 0.
void CScore::ChangeProg(std::int16_t nChannel, std::int16_t nProgID) {
    const std::uint8_t channel = static_cast<std::uint8_t>(nChannel & 0x0F);
    // Only channel messages (tag 0): a tempo whose low byte looks like a program change stays.
    const auto replaced = [channel](const CMidiEvent& e) {
        return e.m_nType == MidiType::Short && msgTag(e.m_lShortMsg) == MidiTag::Short &&
               (msgStatus(e.m_lShortMsg) == (kProgramChange | channel) ||
                msgStatus(e.m_lShortMsg) == (kControlChange | channel));
    };
    for (auto& track : m_tracks) std::erase_if(track->m_events, replaced);
    CTrack* target = MakeTrack(GetTrackCount() >= 2 ? 1 : 0);
    CMidiEvent e;
    e.m_nType = MidiType::Short;
    e.m_lShortMsg = packShortMsg(static_cast<std::uint8_t>(kProgramChange | channel),
                                 static_cast<std::uint8_t>(nProgID & 0x7F), 0);
    e.m_lMeasID = 1;
    e.m_lTime = 0;
    target->AddEvent(std::move(e));
    target->SortEvents();
}

std::int16_t CScore::GetChannelID(std::int32_t nTrackID) const {
    const CTrack* track = GetTrack(nTrackID);
    if (!track) return -1;
    // A split channel of 0 or more wins over the notes; else the first note on in stored order
    // decides, and a track without one gives -1.
    if (track->m_nSplitChannel >= 0) return track->m_nSplitChannel;
    for (const CMidiEvent& e : track->m_events)
        if (e.IsNoteOn()) return msgChannel(e.m_lShortMsg);
    return -1;
}

// The play order, the stream devices and the record side are not moved.
void CScore::MoveSong(CScore& source) {
    if (&source == this) return;
    clearTracksAndMeasures();
    m_tracks = std::move(source.m_tracks);
    m_meases = std::move(source.m_meases);
    // The moved objects still name the source as their song; CMeas::division(), for one, would go
    // on reading the source's division.
    for (auto& track : m_tracks) track->m_pScore = this;
    for (auto& meas : m_meases) meas->m_pScore = this;
    m_header = source.m_header;
    m_drumUsed = source.m_drumUsed;
    m_progUsed = source.m_progUsed;
    m_nQuantNote = source.m_nQuantNote;
    m_hMainWnd = source.m_hMainWnd;
    m_fPlaying = source.m_fPlaying;
    m_fEnd = source.m_fEnd;
    m_fStop.store(source.m_fStop.load());
    m_fFileWritten = source.m_fFileWritten;
    m_llMeasStartTick = source.m_llMeasStartTick;
    m_lCurMeasID = source.m_lCurMeasID;
    m_pCurMeas = GetMeas(m_lCurMeasID);
    // Also resets the source's current-measure pointer, which refers to a measure this song now
    // owns.
    source.clearTracksAndMeasures();
}

void CScore::DeleteBuffer(std::int16_t nBufferNum) {
    std::lock_guard lock(m_recordLock);
    auto& events = m_pRecordTrack->m_events;
    // -1 asks for all events, other negative numbers for none, and the next line cuts a number
    // above the buffer's size. With 10 events, 4 drops the first four and 300 drops all ten.
    const std::size_t wanted = nBufferNum == -1 ? events.size() : static_cast<std::size_t>(std::max<std::int16_t>(nBufferNum, 0));
    const std::size_t n = std::min(wanted, events.size());
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(n));
    m_pRecordDev->ReArm();
}
