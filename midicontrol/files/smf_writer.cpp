/*
 * Serialises a song into the bytes of a Standard MIDI File, in memory first and then to disk in
 * one step. The writer puts out a header, then one chunk per track, where each event is encoded
 * into a scratch buffer and copied behind its delta time. An event's tick comes from its measure's
 * start plus its played time, so the measure table is built before the first track. The last time
 * signature written is kept in the shared context, so it carries over from track to track. Writing
 * also changes the song: empty tracks go, markers are copied and events are sorted.
 */
#include "midicontrol/files/smf_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>
#include <vector>

#include "midicontrol/files/midi_file.h"
#include "midicontrol/song/score.h"
#include "platform/core/atomic_file.h"
#include "platform/core/byte_stream.h"
#include "platform/core/rounding.h"

namespace plindor {
namespace {

constexpr std::uint8_t kMeta = 0xFF;
constexpr std::uint8_t kMetaTrackName = 0x03;
constexpr std::uint8_t kMetaLyric = 0x05;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kMetaTimeSignature = 0x58;
constexpr std::uint8_t kMetaKeySignature = 0x59;
constexpr std::uint8_t kSysEx = 0xF0;
constexpr std::uint8_t kSysExEscape = 0xF7;
constexpr std::uint8_t kClocksPerClick = 24;         // 0x18 in every time signature written
constexpr std::uint8_t kThirtySecondsPerQuarter = 8;
constexpr std::array<std::uint8_t, 4> kEndOfTrack = {0x03, 0xFF, 0x2F, 0x00};  // 3 ticks after the last event

// The program's meta text record (first byte 1, 2, 3 or 5): byte count at 14-15, text from 18.
constexpr std::size_t kTextRecordCountAt = 14;
constexpr std::size_t kTextRecordTextAt = 18;
// Any other record is written as a lyric: byte count at 12, text from 16.
constexpr std::size_t kOtherRecordCountAt = 12;
constexpr std::size_t kOtherRecordTextAt = 16;

// type, length, then the bytes; the length as a variable-length quantity.
void writeWithLength(platform::ByteWriter& out, std::span<const std::uint8_t> data) {
    writeVlq(out, static_cast<std::uint32_t>(data.size()));
    out.bytes(data);
}

// n bytes of a record from offset `at`, never past the record's end.
std::span<const std::uint8_t> recordText(std::span<const std::uint8_t> record, std::size_t at, std::size_t n) {
    // subspan needs an offset within the span, so a record that ends before its text gives an
    // empty text. A 20-byte record that claims 10 bytes from offset 18 gives 2.
    if (record.size() <= at) return {};
    return record.subspan(at, std::min(n, record.size() - at));
}

// Serves a single write: measureStart() reads starts_, which must hold at least one entry, and
// write() fills it only after the header is out.
class SmfWriter {
public:
    SmfWriter(CScore& song, PlindorContext& context) : song_(song), context_(context) {}
    int write(platform::ByteWriter& out);

private:
    void encode(const CTrack& track, const CMidiEvent& e, platform::ByteWriter& out);
    void encodeLong(const CMidiEvent& e, platform::ByteWriter& out);
    void encodeTimeSignature(const CMidiEvent& e, platform::ByteWriter& out);
    void encodeChannel(const CTrack& track, MidiShortMsg msg, platform::ByteWriter& out);
    std::int64_t measureStart(std::int32_t m) const;

    // Not const, because write() drops, extends and sorts the song's tracks.
    CScore& song_;
    PlindorContext& context_;
    std::vector<std::int64_t> starts_;  // start tick of each measure, and the end of the last
    std::int64_t lengthPastEnd_ = 0;    // length of measures past the song's last one
};

std::int64_t SmfWriter::measureStart(std::int32_t m) const {
    if (m <= 0) return 0;
    const std::size_t known = starts_.size() - 1;
    if (static_cast<std::size_t>(m) <= known) return starts_[static_cast<std::size_t>(m)];
    // Measures past the table are extrapolated. With two measures of 1920 ticks the table is 0,
    // 1920, 3840, and measure 4 starts at 3840 + 2 x 1920 = 7680.
    return starts_.back() + (static_cast<std::int64_t>(m) - static_cast<std::int64_t>(known)) * lengthPastEnd_;
}

void SmfWriter::encodeLong(const CMidiEvent& e, platform::ByteWriter& out) {
    const std::span<const std::uint8_t> bytes = e.GetLongMsg();
    if (bytes.empty()) return;
    const std::uint8_t first = bytes[0];
    const std::span<const std::uint8_t> rest = bytes.subspan(1);
    if (e.IsRawLongMsg()) {  // as read: status (F0, F7) or meta type, then the payload
        // System exclusive events carry their own status byte; any other first byte is a meta type
        // and needs FF before it.
        if (first != kSysEx && first != kSysExEscape) out.u8(kMeta);
        out.u8(first);
        writeWithLength(out, rest);
        return;
    }
    switch (first) {
    case 1:
    case 2:
    case 3:
    case 5: {
        std::size_t n = 0;
        // Both count bytes must be present before they are read, low byte first: 05 01 means 261.
        // A shorter record still goes out, as a text of length 0.
        if (bytes.size() >= kTextRecordCountAt + 2)
            n = static_cast<std::size_t>(bytes[kTextRecordCountAt] | (bytes[kTextRecordCountAt + 1] << 8));
        out.u8(kMeta);
        out.u8(first);
        writeWithLength(out, recordText(bytes, kTextRecordTextAt, n));
        return;
    }
    case kMetaTimeSignature:
    case kMetaKeySignature:
        out.u8(kMeta);
        out.u8(first);
        writeWithLength(out, rest);
        return;
    case kSysEx:
        out.u8(first);
        writeWithLength(out, rest);
        return;
    default: {
        // The count here is a single byte, so at most 255 bytes of text are written.
        const std::size_t n = bytes.size() > kOtherRecordCountAt ? bytes[kOtherRecordCountAt] : 0;
        out.u8(kMeta);
        out.u8(kMetaLyric);
        writeWithLength(out, recordText(bytes, kOtherRecordTextAt, n));
        return;
    }
    }
}

// A time signature at a measure's first beat marker, when it differs from the last one written.
void SmfWriter::encodeTimeSignature(const CMidiEvent& e, platform::ByteWriter& out) {
    // Copied markers share the beat marker tag and reach this point too; the type test keeps them
    // from being written. Beats after the first state nothing new.
    if (e.m_nType != MidiType::BeatMarker || markerBeat(e.m_lShortMsg) != 0) return;
    const auto numerator = static_cast<std::uint8_t>((e.m_lReleaseMsg >> 16) & 0xFF);
    const auto denominator = static_cast<std::uint8_t>(e.m_lReleaseMsg & 0xFF);
    if (numerator == 0 || denominator == 0) return;  // no signature to state
    if (numerator == context_.lastWrittenPakUp && denominator == context_.lastWrittenPakDown) return;
    context_.lastWrittenPakUp = numerator;
    context_.lastWrittenPakDown = denominator;
    // The file stores the denominator as an exponent of two: 8 has bit width 4 and gives 3. A
    // denominator of 6 gives 2, which reads back as 4.
    const auto power = static_cast<std::uint8_t>(std::bit_width(denominator) - 1);  // a power of two, or the one below
    const std::array<std::uint8_t, 7> bytes = {kMeta, kMetaTimeSignature, 4, numerator, power, kClocksPerClick,
                                               kThirtySecondsPerQuarter};
    out.bytes(bytes);
}

void SmfWriter::encodeChannel(const CTrack& track, MidiShortMsg msg, platform::ByteWriter& out) {
    const std::uint8_t status = msgStatus(msg);
    // Anything but a channel message writes nothing, and the caller then skips the event.
    if (status < 0x80 || status >= 0xF0) return;
    const std::uint8_t kind = status & 0xF0;
    const std::uint8_t d1 = msgData1(msg) & 0x7F;
    std::uint8_t d2 = msgData2(msg) & 0x7F;
    // Velocity 0 is a release and stays 0. Full volume skips the scaling, which would otherwise
    // turn velocity 100 into 99. At volume 64, velocity 100 becomes 50, and velocity 1 is held at
    // 1.
    if (kind == 0x90 && d2 != 0 && track.m_nVolume != 127) {
        // Velocity x volume / 128; a note on never becomes a release (velocity 0).
        const int volume = std::clamp<int>(track.m_nVolume, 0, 127);
        d2 = static_cast<std::uint8_t>(std::max(1, d2 * volume / 128));
    } else if (kind == 0xB0 && d1 == 7) {
        // Controller 7 is scaled by its channel's percentage, a negative one counting as 0: 101 at
        // 50 percent is 50.5 and rounds to 51. Percentages above 100 can raise the value, hence
        // the cap at 127.
        const std::int64_t percent = std::max<std::int16_t>(context_.channelVolume[status & 0x0F], 0);
        d2 = static_cast<std::uint8_t>(std::min<std::int64_t>(127, platform::divRoundHalfAway(d2 * percent, 100)));
    }
    out.u8(status);
    out.u8(d1);
    // Program change and channel pressure have one data byte; a second would be taken for the
    // start of the next event.
    if (kind != 0xC0 && kind != 0xD0) out.u8(d2);
}

void SmfWriter::encode(const CTrack& track, const CMidiEvent& e, platform::ByteWriter& out) {
    switch (msgTag(e.m_lShortMsg)) {
    case MidiTag::Long: encodeLong(e, out); return;
    case MidiTag::Tempo: {
        // The low 24 bits go out high byte first: 500000 becomes 07 A1 20.
        const std::uint32_t tempo = tempoOf(e.m_lShortMsg);
        const std::array<std::uint8_t, 6> bytes = {kMeta, kMetaTempo, 3, static_cast<std::uint8_t>(tempo >> 16),
                                                   static_cast<std::uint8_t>(tempo >> 8), static_cast<std::uint8_t>(tempo)};
        out.bytes(bytes);
        return;
    }
    case MidiTag::BeatMarker: encodeTimeSignature(e, out); return;
    case MidiTag::Short: encodeChannel(track, e.m_lShortMsg, out); return;
    default: return;
    }
}

int SmfWriter::write(platform::ByteWriter& out) {
    song_.m_fStop.store(false);
    // Zero never passes the checks in encodeTimeSignature(), so the first valid marker always
    // differs and is written.
    context_.lastWrittenPakUp = 0;
    context_.lastWrittenPakDown = 0;

    // Must come before the track count is taken and before the first and last tracks are picked
    // below.
    std::erase_if(song_.m_tracks, [](const std::unique_ptr<CTrack>& t) { return t->m_events.empty(); });
    const std::size_t trackCount = song_.m_tracks.size();
    song_.m_header.tracks = static_cast<std::uint16_t>(trackCount);
    out.bytes(song_.m_header.id.data(), song_.m_header.id.size());
    out.u32be(kHeaderChunkBytes - kChunkHeadBytes);
    out.u16be(trackCount > 1 ? std::uint16_t{1} : song_.m_header.format);  // several tracks: format 1
    out.u16be(static_cast<std::uint16_t>(trackCount));
    out.u16be(song_.m_header.division);
    // A song without events yields a header alone and counts as success; the code below needs at
    // least one track.
    if (trackCount == 0) return 0;

    // Copies of the last track's beat markers in track 0; they write nothing.
    std::vector<CMidiEvent> copies;
    // Gathered apart before being added, since with a single track the last track is also track 0
    // and would grow while being iterated.
    for (const CMidiEvent& e : song_.m_tracks.back()->m_events) {
        if (msgTag(e.m_lShortMsg) != MidiTag::BeatMarker) continue;
        copies.push_back(e);
        copies.back().m_nType = MidiType::CopiedMarker;
    }
    for (CMidiEvent& e : copies) song_.m_tracks[0]->AddEvent(std::move(e));

    starts_.assign(1, 0);
    for (const auto& meas : song_.m_meases) starts_.push_back(starts_.back() + meas->m_lWholeCount);
    // Without measures, each one counts as four times the division: 1920 ticks at 480.
    lengthPastEnd_ = song_.m_meases.empty() ? 4 * static_cast<std::int64_t>(song_.GetDivision())
                                            : song_.m_meases.back()->m_lWholeCount;

    platform::ByteWriter event;
    for (const auto& trackPtr : song_.m_tracks) {
        CTrack& track = *trackPtr;
        // Delta times need the events in order, so the sort follows the adding of the copies.
        track.SortEvents();
        out.bytes("MTrk", 4);
        track.m_lLengthFieldPos = out.size();
        // A placeholder; the length is known only once the body is written, and is patched in
        // afterwards.
        out.u32be(0);
        const std::size_t body = out.size();
        std::int64_t written = 0;  // tick of the last event written
        // A channel track's name first; the first track's is the song title, one of its records.
        if (&track != song_.m_tracks.front().get() && !track.m_strName.empty()) {
            // Delta 0 places the name at the track's start, so the tick count stays 0.
            out.u8(0);
            out.u8(kMeta);
            out.u8(kMetaTrackName);
            writeWithLength(out, std::span(reinterpret_cast<const std::uint8_t*>(track.m_strName.data()),
                                           std::min(track.m_strName.size(), kMaxLongMsgBytes)));
        }
        for (const CMidiEvent& e : track.m_events) {
            event.clear();
            encode(track, e, event);
            // Encoding comes before the delta time because an event that writes nothing must not
            // leave one behind. Its time is not lost: the tick count stands still and the next
            // delta covers the gap.
            if (event.size() == 0) continue;
            // An event sorted after one that plays later goes out at that event's time.
            const std::int64_t delta = std::max<std::int64_t>(0, measureStart(e.m_lMeasID) + e.playedTime() - written);
            if (delta > kMaxDeltaTime) return -1;
            writeVlq(out, static_cast<std::uint32_t>(delta));
            out.bytes(event.buffer().data(), event.size());
            // Advances by what was written, not to the event's own tick. After tick 480, an event
            // at 470 gets delta 0, and one at 500 then gets 20.
            written += delta;
        }
        out.bytes(kEndOfTrack);
        if (out.size() - body > UINT32_MAX) return -1;
        out.patchU32be(track.m_lLengthFieldPos, static_cast<std::uint32_t>(out.size() - body));
    }
    // The end-of-track bytes are the last four in the buffer, so this overwrites their delta of 3.
    out.patchU8(out.size() - kEndOfTrack.size(), 0);  // the last track ends with its last event
    return 0;
}

}  // namespace

// Seven bits per byte, high group first, with the top bit set on every byte but the last: 480
// becomes 83 60. Groups are collected from the low end and put out in reverse; five are enough for
// 32 bits, and 0 still gives one byte.
void writeVlq(platform::ByteWriter& out, std::uint32_t v) {
    std::array<std::uint8_t, 5> groups{};
    std::size_t n = 0;
    groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
    while (v >>= 7) groups[n++] = static_cast<std::uint8_t>((v & 0x7F) | 0x80);
    while (n) out.u8(groups[--n]);
}

// Returns 0 or -1. After a failure, out may hold part of a file and the song keeps the changes
// made so far.
int WriteSmf(CScore& song, platform::ByteWriter& out) {
    try {
        SmfWriter writer(song, plindorContext());
        return writer.write(out);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int SaveFile(CScore& song, const std::string& path) {
    try {
        platform::ByteWriter out;
        // The file is touched only once the whole song is encoded, so a failed encoding leaves
        // whatever is at path as it was.
        if (WriteSmf(song, out) != 0) return -1;
        return platform::writeFileAtomically(path, out.buffer()) ? 0 : -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // namespace plindor
