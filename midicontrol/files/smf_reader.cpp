#include "midicontrol/files/smf_reader.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "midicontrol/files/left_out.h"
#include "midicontrol/files/midi_file.h"
#include "midicontrol/quantise/quantise.h"
#include "midicontrol/song/score.h"
#include "platform/core/byte_stream.h"
#include "platform/ui/message_box.h"

namespace plindor {
namespace {

const std::string kCantOpenText = "Can't open file!";
const std::string kInvalidSmfText = "Error : Invalid SMF-format file!";
constexpr std::string_view kOwnSignature = "VelquartonPro2";  // text event of files this module wrote
constexpr int kMaxVlqBytes = 4;
constexpr std::uint8_t kMaxSigPower = 7;  // denominators 1-128 fit the measure's byte
constexpr std::size_t kTypicalEventBytes = 3;  // delta time and a note under running status

namespace Meta {
constexpr std::uint8_t Text = 0x01;
constexpr std::uint8_t Copyright = 0x02;
constexpr std::uint8_t TrackName = 0x03;
constexpr std::uint8_t Instrument = 0x04;
constexpr std::uint8_t Lyric = 0x05;
constexpr std::uint8_t Marker = 0x06;
constexpr std::uint8_t ChannelPrefix = 0x20;
constexpr std::uint8_t EndOfTrack = 0x2F;
constexpr std::uint8_t Tempo = 0x51;
constexpr std::uint8_t SmpteOffset = 0x54;
constexpr std::uint8_t TimeSignature = 0x58;
constexpr std::uint8_t KeySignature = 0x59;
}  // namespace Meta

// The data bytes after a system common or real-time status byte (F1-FE but F7 and FF); -1 for the
// undefined ones (F4, F5, F9, FD).
int systemDataBytes(std::uint8_t status) {
    switch (status) {
    case 0xF1:  // time code quarter frame
    case 0xF3:  // song select
        return 1;
    case 0xF2:  // song position
        return 2;
    case 0xF6:  // tune request
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:  // real time
        return 0;
    default: return -1;
    }
}

enum class Vlq { Ok, End, TooLong };

// A variable-length quantity of at most 4 bytes. End: the bytes ran out; TooLong: a fourth byte with
// bit 7 still set.
Vlq readVlq(platform::ByteReader& in, std::uint32_t& value) {
    value = 0;
    for (int k = 0; k < kMaxVlqBytes; ++k) {
        const std::uint8_t b = in.u8();
        if (in.failed()) return Vlq::End;
        value = (value << 7) | (b & 0x7Fu);
        if (!(b & 0x80)) return Vlq::Ok;
    }
    return Vlq::TooLong;
}

// Ticks per quarter note from the header's division word. Division 0 reads as 480. A SMPTE division
// (bit 15 set: minus frames per second in the high byte, ticks per frame in the low byte) becomes
// frames per second x ticks per frame / 2, which keeps real time exact at the default tempo of
// 500000 microseconds per quarter note; the drop-frame rate 29.97 counts as 30.
std::uint16_t ticksPerQuarter(std::uint16_t division) {
    if (division & 0x8000) {
        int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
        if (framesPerSecond == 29) framesPerSecond = 30;
        const int ticks = framesPerSecond * (division & 0xFF) / 2;
        return ticks > 0 ? static_cast<std::uint16_t>(ticks) : static_cast<std::uint16_t>(kDefaultDivision);
    }
    return division ? division : static_cast<std::uint16_t>(kDefaultDivision);
}

struct TimeSigChange {
    std::int64_t tick;
    std::uint8_t numerator;
    std::uint8_t power;                  // denominator = 2^power
    std::optional<std::uint8_t> clocks;  // absent when the event has only two data bytes
};

// While the tracks are read, an event's measure and tick fields hold its absolute tick, and a note
// on's end measure and end tick the absolute tick of its end; placeEvents() turns both into measures
// and ticks once every time signature is known.
void holdTick(std::int32_t& high, std::int32_t& low, std::int64_t tick) {
    high = static_cast<std::int32_t>(tick >> 32);
    low = static_cast<std::int32_t>(static_cast<std::uint32_t>(tick & 0xFFFFFFFF));
}
std::int64_t heldTick(std::int32_t high, std::int32_t low) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32 |
                                     static_cast<std::uint32_t>(low));
}

std::int32_t clampTicks(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
}

class SmfReader {
public:
    SmfReader(CScore& song, CMidiFile& file) : song_(song), file_(file) {}

    int read(bool postProcess);

private:
    bool readHeader(std::size_t& firstChunk);
    // Reads the events in [begin, end) into track; returns the offset where reading ended. sized: the
    // range is the track's own chunk (not the rest of the file), so room for its events is made at once.
    // start: the absolute tick of the track's first delta time.
    std::size_t readTrack(CTrack& track, std::size_t begin, std::size_t end, bool sized, std::int64_t start);
    // Decodes the event after its status byte and appends it to the track when it makes one; false
    // when the track breaks off inside it.
    bool decode(platform::ByteReader& in, std::uint8_t status, CTrack& track, std::int64_t tick, bool& endOfTrack);
    void pairNote(CTrack& track, std::int64_t tick);
    bool kept(const CMidiEvent& event) const;
    void longEvent(CTrack& track, std::int16_t type, std::uint8_t first, std::span<const std::uint8_t> payload);

    // Measure placement, once every track is read.
    bool advanceTo(std::int64_t tick);
    std::int32_t measLength(std::int32_t m) const { return std::max(1, song_.m_meases[static_cast<std::size_t>(m)]->m_lWholeCount); }
    void placeEvents();

    CScore& song_;
    CMidiFile& file_;
    std::vector<std::int64_t> lastTicks_;  // per track: the tick where its reading ended
    std::vector<TimeSigChange> sigs_;
    std::vector<std::uint8_t> scratch_;
    // Pending note ons of the track being read: made at the first note of the file, cleared per track.
    std::unique_ptr<NoteWorkTable> notes_;
    std::int32_t cursor_ = 0;        // measure of the placement cursor
    std::int64_t cursorStart_ = 0;   // its absolute start tick
    LeftOut leftOut_;
};

bool SmfReader::readHeader(std::size_t& firstChunk) {
    if (!file_.FindHeader()) return false;
    const std::size_t at = file_.m_nHeaderOffset;
    platform::ByteReader in(file_.data());
    in.seek(at);
    SmfHeader header;
    in.bytes(header.id.data(), header.id.size());
    header.length = in.u32be();
    header.format = in.u16be();
    header.tracks = in.u16be();
    header.division = ticksPerQuarter(in.u16be());
    if (in.failed()) return false;
    song_.m_header = header;
    // The header's length is honoured when it ends at the file's end or at another chunk.
    const std::uint64_t end = static_cast<std::uint64_t>(at) + kChunkHeadBytes + header.length;
    const bool trusted = header.length >= kHeaderChunkBytes - kChunkHeadBytes &&
                         (end == file_.size() || (end < file_.size() && file_.IsChunkId(static_cast<std::size_t>(end))));
    firstChunk = trusted ? static_cast<std::size_t>(end) : at + kHeaderChunkBytes;
    return true;
}

int SmfReader::read(bool postProcess) {
    std::size_t pos = 0;
    if (!readHeader(pos)) {
        song_.m_nFileError = FileError::NoHeader;
        return -1;
    }
    song_.m_nFileError = FileError::None;
    song_.ResetScore();
    CMeas* first = song_.SelectMeas(0);
    first->SetTimeSign(4, 4, first->m_byClockPerMtr, true);

    // The file's end ends the track loop, whatever count the header declares.
    const std::size_t size = file_.size();
    for (int done = 0; done < song_.m_header.tracks && size - pos >= kChunkHeadBytes;) {
        if (!file_.IsChunkId(pos)) {
            const auto next = file_.Find("MTrk", pos + 1);
            if (!next) break;
            pos = *next;
            continue;
        }
        platform::ByteReader head(file_.data().subspan(pos, kChunkHeadBytes));
        std::array<char, 4> id{};
        head.bytes(id.data(), id.size());
        const std::uint32_t length = head.u32be();
        const std::size_t body = pos + kChunkHeadBytes;
        // A chunk length is trusted when it ends at the file's end or at another chunk id; otherwise a
        // track is read to its end-of-track and the next chunk is looked for from there.
        const std::uint64_t chunkEnd = static_cast<std::uint64_t>(body) + length;
        const bool trusted = chunkEnd == size || (chunkEnd < size && file_.IsChunkId(static_cast<std::size_t>(chunkEnd)));
        if (!file_.HasId(pos, "MTrk")) {
            if (trusted) {
                pos = static_cast<std::size_t>(chunkEnd);
            } else {
                const auto next = file_.Find("MTrk", body);
                if (!next) break;
                pos = *next;
            }
            continue;
        }
        ++done;
        if (song_.m_pEventCtrl) song_.m_pEventCtrl->OutMsg("Loading the track " + std::to_string(done) + " ...");
        CTrack& track = *song_.AddTrack(1);
        track.m_chunkId = id;
        track.m_lChunkLength = length;
        // Format 2 tracks are patterns played one after the other: each starts where the one before ends.
        const std::int64_t start = song_.m_header.format == 2 && !lastTicks_.empty() ? lastTicks_.back() : 0;
        const std::size_t stopped =
            readTrack(track, body, trusted ? static_cast<std::size_t>(chunkEnd) : size, trusted, start);
        lastTicks_.push_back(track.m_llAbsTime);
        if (song_.m_fStop.load()) break;
        pos = trusted ? static_cast<std::size_t>(chunkEnd) : stopped;
    }
    placeEvents();
    if (song_.m_fStop.load()) return -1;
    tellLeftOut(leftOut_);

    if (postProcess) {
        if (song_.GetTrackCount() < 2)
            SplitByChannel(song_);
        else
            MergeConductor(song_);
        DropEmptyTracks(song_);
    }
    song_.m_header.tracks = static_cast<std::uint16_t>(song_.GetTrackCount());
    if (postProcess && !QuantiseSong(song_)) return -1;
    return 0;
}

std::size_t SmfReader::readTrack(CTrack& track, std::size_t begin, std::size_t end, bool sized, std::int64_t start) {
    platform::ByteReader in(file_.data().subspan(begin, end - begin));
    track.m_pFile = &file_;
    track.m_llAbsTime = start;
    FileEvents* const control = song_.m_pEventCtrl;
    const std::size_t total = end - begin;
    if (sized) track.m_events.reserve(total / kTypicalEventBytes);
    if (notes_) notes_->pending.fill(0);
    int lastPercent = -1;
    int running = -1;  // running status: channel statuses only, none at the track's start
    for (;;) {
        std::uint32_t delta = 0;
        const Vlq vlq = readVlq(in, delta);
        if (vlq == Vlq::TooLong) {
            platform::ui::showMessageText(kInvalidSmfText);
            break;
        }
        if (vlq == Vlq::End) break;
        track.m_llAbsTime += delta;
        const std::uint8_t first = in.u8();
        if (in.failed()) break;
        std::uint8_t status = first;
        if (first & 0x80) {
            if (first < 0xF0) running = first;  // system exclusive and meta leave it alone
        } else {
            if (running < 0) break;  // a data byte with no status ends the track
            status = static_cast<std::uint8_t>(running);
            in.seek(in.position() - 1);
        }
        const std::size_t count = track.m_events.size();
        bool endOfTrack = false;
        if (!decode(in, status, track, track.m_llAbsTime, endOfTrack)) break;
        if (track.m_events.size() > count) {
            CMidiEvent& event = track.m_events.back();
            holdTick(event.m_lMeasID, event.m_lTime, track.m_llAbsTime);
            pairNote(track, track.m_llAbsTime);
            if (!kept(event)) track.m_events.pop_back();
        }
        if (endOfTrack) break;
        if (control && total) {
            const int percent = static_cast<int>(in.position() * 100 / total);
            if (percent != lastPercent) {
                lastPercent = percent;
                control->pumpOneMessage();
                control->UpdateProgress(static_cast<std::int16_t>(percent));
            }
        }
        if (song_.m_fStop.load()) break;
    }
    if (track.m_events.capacity() > 2 * track.m_events.size()) track.m_events.shrink_to_fit();  // long events
    track.m_pFile = nullptr;
    if (control) control->UpdateProgress(100);
    return begin + in.position();
}

void SmfReader::longEvent(CTrack& track, std::int16_t type, std::uint8_t first, std::span<const std::uint8_t> payload) {
    if (payload.size() > kMaxLongMsgBytes - 1) {  // an event cannot hold it whole, and a cut one is wrong
        ++leftOut_.longMessages;
        return;
    }
    scratch_.clear();
    scratch_.push_back(first);
    scratch_.insert(scratch_.end(), payload.begin(), payload.end());
    CMidiEvent& event = track.m_events.emplace_back();
    event.m_nType = type;
    event.SetLongMsg(scratch_, true);
    event.m_lShortMsg = longMsgWord(static_cast<std::uint32_t>(scratch_.size()));
}

bool SmfReader::decode(platform::ByteReader& in, std::uint8_t status, CTrack& track, std::int64_t tick, bool& endOfTrack) {
    const std::uint8_t kind = status & 0xF0;
    if (kind < 0xF0) {
        const bool oneByte = kind == 0xC0 || kind == 0xD0;
        const std::uint8_t d1 = in.u8() & 0x7F;
        const std::uint8_t d2 = oneByte ? 0 : in.u8() & 0x7F;
        if (in.failed()) return false;
        CMidiEvent& event = track.m_events.emplace_back();
        event.m_lShortMsg = packShortMsg(status, d1, d2);
        if (kind == 0x80)
            event.m_nType = MidiType::NoteOff;
        else if (kind == 0x90)
            event.m_nType = d2 == 0 ? MidiType::NoteOff : MidiType::NoteOn;
        else
            event.m_nType = MidiType::Short;
        return true;
    }
    if (status != 0xF0 && status != 0xF7 && status != 0xFF) {  // system common and real time: not stored
        const int dataBytes = systemDataBytes(status);
        if (dataBytes < 0) {
            ++leftOut_.unknownStatus;  // no length is known: the next byte starts the next delta time
            return true;
        }
        return in.skip(static_cast<std::size_t>(dataBytes));
    }
    std::uint8_t metaType = 0;
    if (status == 0xFF) {
        metaType = in.u8();
        if (in.failed()) return false;
    }
    std::uint32_t length = 0;
    if (readVlq(in, length) != Vlq::Ok || length > in.remaining()) return false;  // payload past the track
    const std::span<const std::uint8_t> payload = in.view(length);
    if (status == 0xF0) {
        longEvent(track, MidiType::SysEx, status, payload);
        return true;
    }
    if (status == 0xF7) {
        longEvent(track, MidiType::LongMsg, status, payload);
        return true;
    }
    const auto text = [&] { return std::string(payload.begin(), payload.end()); };
    switch (metaType) {
    case Meta::Text:
        if (text().find(kOwnSignature) != std::string::npos) song_.m_fFileWritten = true;
        break;
    case Meta::Copyright: song_.m_strCopyright = text(); break;
    case Meta::TrackName:
    case Meta::Instrument: track.m_strName = text(); break;
    case Meta::Marker: song_.m_strMarker = text(); break;
    case Meta::ChannelPrefix:
    case Meta::SmpteOffset: break;
    case Meta::EndOfTrack: endOfTrack = true; break;
    case Meta::Tempo:
        if (payload.size() >= 3) {
            CMidiEvent& event = track.m_events.emplace_back();
            event.m_nType = MidiType::Tempo;
            event.m_lShortMsg = tempoMsg((static_cast<std::uint32_t>(payload[0]) << 16) |
                                          (static_cast<std::uint32_t>(payload[1]) << 8) | payload[2]);
        }
        break;
    case Meta::TimeSignature:
        longEvent(track, MidiType::LongMsg, metaType, payload);
        if (payload.size() >= 2 && payload[1] <= kMaxSigPower) {
            std::optional<std::uint8_t> clocks;
            if (payload.size() >= 3) clocks = payload[2];
            sigs_.push_back({tick, payload[0], payload[1], clocks});
        }
        break;
    default: longEvent(track, MidiType::LongMsg, metaType, payload); break;
    }
    return true;
}

// Pairs the event just appended to the track.
void SmfReader::pairNote(CTrack& track, std::int64_t tick) {
    const CMidiEvent& event = track.m_events.back();
    if (event.m_nType != MidiType::NoteOn && event.m_nType != MidiType::NoteOff) return;
    const int channel = msgChannel(event.m_lShortMsg);
    const int key = msgData1(event.m_lShortMsg);
    if (!notes_) notes_ = std::make_unique<NoteWorkTable>();
    NoteWorkTable& table = *notes_;
    const std::size_t slot = NoteWorkTable::slot(channel, key);
    if (table.pending[slot]) {
        const auto index = static_cast<std::size_t>(table.eventIndex[slot]);
        CMidiEvent& on = track.m_events[index];
        // A second note on of the key ends the first with a release of velocity 0.
        on.m_lReleaseMsg = event.m_nType == MidiType::NoteOff ? event.m_lShortMsg : noteOffMsg(channel, key, 0);
        on.m_lDuration = clampTicks(tick - table.onTick[slot]);
        on.m_nStatus |= MidiStatus::EndKnown;
        holdTick(on.m_lEndMeasID, on.m_lEndTime, tick);
        table.pending[slot] = 0;
    }
    if (event.m_nType == MidiType::NoteOn) {
        table.pending[slot] = 1;
        table.eventIndex[slot] = track.GetEventNum() - 1;
        table.onTick[slot] = tick;
    }
}

bool SmfReader::kept(const CMidiEvent& event) const {
    if (event.m_nType == MidiType::BeatMarker) return false;
    // In a file this module wrote, its own meta events are made again from the song; lyrics and key
    // signatures (which the song does not hold) stay.
    if (event.m_nType == MidiType::LongMsg && song_.m_fFileWritten) {
        const auto bytes = event.GetLongMsg();
        return !bytes.empty() && (bytes[0] == Meta::Lyric || bytes[0] == Meta::KeySignature);
    }
    return true;
}

bool SmfReader::advanceTo(std::int64_t tick) {
    while (tick >= cursorStart_ + measLength(cursor_)) {
        if (cursor_ + 1 >= kMaxMeasures) return false;
        cursorStart_ += measLength(cursor_);
        ++cursor_;
        song_.SelectMeas(cursor_);  // a new measure copies the one before it
    }
    return true;
}

void SmfReader::placeEvents() {
    // The measures cover the ticks before the end of the longest track. A track that ends on a bar line
    // opens no measure after it for the releases of its last notes: those are placed at the end of the
    // last measure. Any other event at that end (a note, a time signature) opens its measure.
    std::int64_t lastTick = 0;
    for (const std::int64_t t : lastTicks_) lastTick = std::max(lastTick, t);
    std::int64_t covered = std::max<std::int64_t>(lastTick - 1, 0);
    for (const auto& trackPtr : song_.m_tracks) {
        for (auto e = trackPtr->m_events.rbegin(); e != trackPtr->m_events.rend(); ++e) {
            if (heldTick(e->m_lMeasID, e->m_lTime) < lastTick) break;
            if (e->m_nType != MidiType::NoteOff) covered = lastTick;
        }
    }
    for (const TimeSigChange& sig : sigs_)
        if (sig.tick >= lastTick) covered = lastTick;
    // The time signatures in time order (ties in track order), each setting the measure in which it falls.
    std::stable_sort(sigs_.begin(), sigs_.end(),
                     [](const TimeSigChange& a, const TimeSigChange& b) { return a.tick < b.tick; });
    for (const TimeSigChange& sig : sigs_) {
        if (!advanceTo(sig.tick)) break;
        CMeas& meas = *song_.m_meases[static_cast<std::size_t>(cursor_)];
        meas.SetTimeSign(sig.numerator, static_cast<std::uint8_t>(1u << sig.power),
                         sig.clocks.value_or(meas.m_byClockPerMtr), true);
    }
    const bool allCovered = advanceTo(covered);

    std::vector<std::int64_t> starts(static_cast<std::size_t>(song_.GetMeasNum()));
    std::int64_t mapEnd = 0;
    for (std::int32_t m = 0; m < song_.GetMeasNum(); ++m) {
        starts[static_cast<std::size_t>(m)] = mapEnd;
        mapEnd += measLength(m);
    }
    // Ticks from mapEnd on are left out unless every measure could be made: then the only such tick is
    // the end of the longest track (releases only), and it is the end of the last measure.
    const auto placeable = [&](std::int64_t tick) { return tick < mapEnd || (allCovered && tick == lastTick); };
    // The measure that holds tick, looked for from measure `from` on (tick is not before its start):
    // a track's ticks rise, and a note ends where it starts or later. The end of the last measure is
    // in the last measure.
    const auto measureFrom = [&](std::size_t from, std::int64_t tick) {
        if (from + 1 == starts.size() || tick < starts[from + 1]) return from;
        if (from + 2 == starts.size() || tick < starts[from + 2]) return from + 1;
        return static_cast<std::size_t>(std::upper_bound(starts.begin() + static_cast<std::ptrdiff_t>(from + 2), starts.end(), tick) -
                                        starts.begin() - 1);
    };

    for (const auto& trackPtr : song_.m_tracks) {
        CTrack& track = *trackPtr;
        // A track that runs past the last measure a song can hold ends there.
        std::size_t keep = track.m_events.size();
        std::size_t m = 0;
        for (std::size_t k = 0; k < keep; ++k) {
            CMidiEvent& e = track.m_events[k];
            const std::int64_t tick = heldTick(e.m_lMeasID, e.m_lTime);
            if (!placeable(tick)) {
                keep = k;
                leftOut_.pastLastMeasure += track.m_events.size() - k;
                break;
            }
            m = measureFrom(m, tick);
            e.m_lMeasID = static_cast<std::int32_t>(m);
            e.m_lTime = static_cast<std::int32_t>(tick - starts[m]);
            e.m_byBeatID = static_cast<std::uint8_t>(e.m_lTime / std::max(1, song_.m_meases[m]->m_lBeatCount));
        }
        track.m_events.erase(track.m_events.begin() + static_cast<std::ptrdiff_t>(keep), track.m_events.end());
        for (std::size_t k = 0; k < keep; ++k) {
            CMidiEvent& e = track.m_events[k];
            if (!(e.m_nStatus & MidiStatus::EndKnown)) continue;
            const std::int64_t end = heldTick(e.m_lEndMeasID, e.m_lEndTime);
            if (!placeable(end)) {  // its end was not read: the note stays open
                e.m_nStatus &= static_cast<std::uint16_t>(~MidiStatus::EndKnown);
                e.m_lReleaseMsg = 0;
                e.m_lDuration = 0;
                e.m_lEndMeasID = 0;
                e.m_lEndTime = 0;
                continue;
            }
            const std::size_t endMeas = measureFrom(static_cast<std::size_t>(e.m_lMeasID), end);
            e.m_lEndMeasID = static_cast<std::int32_t>(endMeas);
            e.m_lEndTime = static_cast<std::int32_t>(end - starts[endMeas]);
        }
    }
    const auto measureOf = [&](std::int64_t tick) { return measureFrom(0, tick); };
    if (!allCovered) {
        // A track ran past the last measure a song can hold and was not read there: the song ends with
        // the last measure its events reach, not with measures made for what was left out.
        std::size_t used = 1;
        for (const auto& trackPtr : song_.m_tracks) {
            for (const CMidiEvent& e : trackPtr->m_events) {
                used = std::max(used, static_cast<std::size_t>(e.m_lMeasID) + 1);
                if (e.m_nStatus & MidiStatus::EndKnown) used = std::max(used, static_cast<std::size_t>(e.m_lEndMeasID) + 1);
            }
        }
        for (const std::int64_t t : lastTicks_)
            if (t < mapEnd) used = std::max(used, measureOf(t) + 1);
        song_.m_pCurMeas = nullptr;
        song_.m_meases.resize(used);
        starts.resize(used);
        mapEnd = starts.back() + measLength(static_cast<std::int32_t>(used) - 1);
    }
    if (!lastTicks_.empty()) song_.SelectMeas(static_cast<std::int32_t>(measureOf(std::min(lastTicks_.back(), mapEnd - 1))));
}

}  // namespace

int LoadFile(CScore& song, CMidiFile& file, bool postProcess) {
    song.m_fFileWritten = false;
    song.m_fStop.store(false);
    try {
        SmfReader reader(song, file);
        return reader.read(postProcess);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int LoadFile(CScore& song, const std::string& path, bool postProcess) {
    song.m_fFileWritten = false;
    song.m_fStop.store(false);
    CMidiFile file;
    try {
        if (!file.Open(path)) {
            platform::ui::showMessageText(kCantOpenText);
            song.m_nFileError = FileError::OpenFailed;
            return -1;
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return LoadFile(song, file, postProcess);
}

void SplitByChannel(CScore& song) {
    if (song.GetTrackCount() < 1) return;
    CTrack& source = *song.m_tracks[0];
    std::array<std::vector<CMidiEvent>, 16> byChannel;
    std::vector<CMidiEvent> rest;
    for (CMidiEvent& e : source.m_events) {
        if (isChannelMsg(e.m_lShortMsg))
            byChannel[msgChannel(e.m_lShortMsg)].push_back(std::move(e));
        else
            rest.push_back(std::move(e));
    }
    source.m_events = std::move(rest);
    const std::int32_t firstNew = song.GetTrackCount();
    for (std::size_t channel = 0; channel < byChannel.size(); ++channel) {
        if (byChannel[channel].empty()) continue;
        CTrack& track = *song.AddTrack(1);
        track.m_events = std::move(byChannel[channel]);
        track.m_nSplitChannel = static_cast<std::int16_t>(channel);
    }
    if (song.GetTrackCount() == firstNew) return;
    // The first channel track goes back into track 0.
    CTrack& merged = *song.m_tracks[static_cast<std::size_t>(firstNew)];
    for (CMidiEvent& e : merged.m_events) source.m_events.push_back(std::move(e));
    source.SortEvents();
    source.m_nSplitChannel = merged.m_nSplitChannel;
    song.m_tracks.erase(song.m_tracks.begin() + firstNew);
}

void DropEmptyTracks(CScore& song) {
    auto& tracks = song.m_tracks;
    const auto holdsEvents = [](const auto& track) { return track && track->GetEventNum() > 0; };
    if (std::none_of(tracks.begin(), tracks.end(), holdsEvents)) {
        if (tracks.size() > 1) tracks.erase(tracks.begin() + 1, tracks.end());
        return;
    }
    std::erase_if(tracks, [&](const auto& track) { return !holdsEvents(track); });
}

void MergeConductor(CScore& song) {
    if (song.GetTrackCount() < 2) return;
    CTrack& conductor = *song.m_tracks[0];
    // A first track with notes is a part of its own, not a conductor.
    if (std::any_of(conductor.m_events.begin(), conductor.m_events.end(), [](const CMidiEvent& e) { return e.IsNoteOn(); }))
        return;
    CTrack& first = *song.m_tracks[1];
    for (CMidiEvent& e : conductor.m_events) first.m_events.push_back(std::move(e));
    first.SortEvents();
    song.m_tracks.erase(song.m_tracks.begin());
}

}  // namespace plindor
