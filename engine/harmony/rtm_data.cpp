#include <algorithm>

#include "engine/harmony/rtm_data.h"

#include "engine/harmony/chord_root_bass.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/kv_staff.h"
#include "platform/core/byte_stream.h"

namespace {

constexpr std::uint32_t kRecordSizeExtra = 24;  // the size word counts 4 bytes more than the record holds
constexpr int kOctave = 12;
constexpr int kLowestKey = 0;
constexpr int kHighestKey = 127;
constexpr int kBassOctaveLimit = 5;     // pattern roots below this octave take the slash bass
constexpr int kSeventhOctave = 6;       // pattern roots from this octave on take the chord's seventh
constexpr int kThirdPc = 4;
constexpr int kFifthPc = 7;

int intoKeyRange(std::int64_t key) {
    if (key < kLowestKey) key += kOctave * ((kLowestKey - key + kOctave - 1) / kOctave);
    if (key > kHighestKey) key -= kOctave * ((key - kHighestKey + kOctave - 1) / kOctave);
    return static_cast<int>(key);
}

void writeEvent(platform::ByteWriter& out, const tagMidiMsg& e) {
    out.u8(0);
    out.u8(e.key);
    out.u8(e.velocity);
    out.u8(e.staff);
    out.u32(0);
    out.u32(e.value);
    out.u16(e.start);
    out.u8(e.offVelocity);
    out.u8(e.channel);
}

// Reads one entry of `size` bytes; fields past the entry's end stay zero.
tagMidiMsg readEvent(platform::ByteReader& in, std::size_t size) {
    std::uint8_t raw[kMidiMsgBytes] = {};
    const std::size_t used = std::min(size, kMidiMsgBytes);
    in.bytes(raw, used);
    in.skip(size - used);
    tagMidiMsg e;
    e.key = raw[1];
    e.velocity = raw[2];
    e.staff = raw[3];
    e.value = static_cast<std::uint32_t>(raw[8] | raw[9] << 8 | raw[10] << 16) | static_cast<std::uint32_t>(raw[11]) << 24;
    e.start = static_cast<std::uint16_t>(raw[12] | raw[13] << 8);
    e.offVelocity = raw[14];
    e.channel = raw[15];
    return e;
}

RtmStaffInfo readStaff(platform::ByteReader& in, std::size_t size) {
    std::uint8_t raw[kRtmStaffBytes] = {};
    const std::size_t used = std::min(size, kRtmStaffBytes);
    in.bytes(raw, used);
    in.skip(size - used);
    RtmStaffInfo s;
    s.volume = raw[0];
    s.channel = raw[1];
    s.bankMsb = raw[2];
    s.program = raw[3];
    s.keyOffset = static_cast<std::int16_t>(raw[4] | raw[5] << 8);
    return s;
}

}  // namespace

CRtmData& CRtmData::operator=(const CRtmData& src) {
    if (this == &src) return *this;
    DeleteAllEvents();
    m_nMeasNum = src.m_nMeasNum;
    m_nMeasLength = src.m_nMeasLength;
    m_bLoaded = src.m_bLoaded;
    m_arrEvents = src.m_arrEvents;
    m_arrStaffInfo = src.m_arrStaffInfo;
    return *this;
}

void CRtmData::DeleteAllEvents() {
    m_arrPlayData.clear();
    m_arrEvents.clear();
    m_arrStaffInfo.clear();
}

int CRtmData::GetRealMidiKey(const CChordSymbol* pChord, int key, int) const {
    if (!pChord) return intoKeyRange(key);
    // Pattern keys are MIDI keys; anything else is first moved into their range.
    key = intoKeyRange(key);
    const int octave = key / kOctave;
    int pc = key % kOctave;
    const CChordSurfixInfo& steps = pChord->m_Surfix.m_Info;
    const int bass = pChord->m_nBassNo;
    const bool hasBass = bass >= 1 && static_cast<std::size_t>(bass) < kChordBassCount;
    if (hasBass && octave < kBassOctaveLimit) {
        if (pc == 0) return intoKeyRange(octave * kOctave + kBassSemitones[static_cast<std::size_t>(bass)]);
    } else if (pc == 0 && octave >= kSeventhOctave && steps.GetSize() >= 3) {
        pc = steps.GetAt(0) + steps.GetAt(1) + steps.GetAt(2) - kOctave;
    }
    if (pc == kThirdPc && steps.GetSize() >= 1)
        pc = steps.GetAt(0);
    else if (pc == kFifthPc && steps.GetSize() >= 2)
        pc = steps.GetAt(0) + steps.GetAt(1);
    const int root = pChord->m_nRootNo;
    const int rootPc =
        root >= 0 && static_cast<std::size_t>(root) < kChordRootCount ? kRootSemitones[static_cast<std::size_t>(root)] : 0;
    // Mend: the key is not wrapped in 8 bits but moved by octaves into the MIDI range.
    return intoKeyRange((octave - 1) * kOctave + rootPc + pc);
}

int CRtmData::ConvertToPlayData(const CChordSymbol* pChord, int from, int to, int measure) {
    if (m_arrEvents.empty() || from >= to || !pChord) return 0;
    m_arrPlayData.clear();
    const std::int64_t shift = measure > 0 ? static_cast<std::int64_t>(measure) * kRtmMeasureUnits : 0;
    const std::int64_t first = from + shift;
    const std::int64_t end = to + shift;
    for (const tagMidiMsg& event : m_arrEvents) {
        // Mend: starts are unsigned, so measures 32 to 63 of a pattern play.
        const std::int64_t t = event.start;
        if (t < first || t >= end) continue;
        // Mend: an event whose staff has no record cannot be given a channel; it is skipped.
        if (event.staff >= m_arrStaffInfo.size()) continue;
        const RtmStaffInfo& staff = m_arrStaffInfo[event.staff];
        tagMidiMsg play = event;
        play.channel = staff.channel;
        if (play.key != 0 && play.channel != kPercussionChannel) {
            const int offset = static_cast<std::int8_t>(staff.keyOffset & 0xFF);
            play.key = static_cast<std::uint8_t>(intoKeyRange(GetRealMidiKey(pChord, play.key) + offset));
        } else if (play.key != 0) {
            // Mend: a drum key keeps its instrument, but a byte above 127 is no MIDI key.
            play.key = static_cast<std::uint8_t>(intoKeyRange(play.key));
        }
        play.start = static_cast<std::uint16_t>(t - shift);  // 16 bits, as stored
        m_arrPlayData.push_back(play);
    }
    return static_cast<int>(m_arrPlayData.size());
}

int CRtmData::WriteToMem(platform::ByteWriter& out) const {
    const auto events = static_cast<std::uint32_t>(m_arrEvents.size());
    const auto staves = static_cast<std::uint16_t>(std::min<std::size_t>(m_arrStaffInfo.size(), 0xFFFF));
    out.u32(static_cast<std::uint32_t>(kMidiMsgBytes) * events + static_cast<std::uint32_t>(kRtmStaffBytes) * staves +
            kRecordSizeExtra);
    out.u16(kRtmRecordVersion);
    out.i16(m_nMeasNum);
    out.i16(m_nMeasLength);
    out.u32(events);
    out.u16(static_cast<std::uint16_t>(kMidiMsgBytes));
    for (const tagMidiMsg& e : m_arrEvents) writeEvent(out, e);
    out.u16(staves);
    out.u16(static_cast<std::uint16_t>(kRtmStaffBytes));
    for (std::size_t i = 0; i < staves; ++i) {
        const RtmStaffInfo& s = m_arrStaffInfo[i];
        out.u8(s.volume);
        out.u8(s.channel);
        out.u8(s.bankMsb);
        out.u8(s.program);
        out.i16(s.keyOffset);
    }
    return 1;
}

int CRtmData::ReadFromMem(platform::ByteReader& in) {
    DeleteAllEvents();
    in.u32();  // size: not trusted, the fields are read one by one
    in.u16();  // version
    const std::int16_t measures = in.i16();
    const std::int16_t length = in.i16();
    const std::uint32_t events = in.u32();
    const std::uint16_t eventSize = in.u16();
    if (in.failed()) return 0;
    // Mend: a count is bounded by the bytes left, and entries of size 0 cannot hold events.
    if (events > 0 && (eventSize == 0 || events > in.remaining() / eventSize)) {
        in.fail();
        return 0;
    }
    m_arrEvents.reserve(events);
    for (std::uint32_t i = 0; i < events; ++i) m_arrEvents.push_back(readEvent(in, eventSize));
    const std::uint16_t staves = in.u16();
    const std::uint16_t staffSize = in.u16();
    if (in.failed() || (staves > 0 && (staffSize == 0 || staves > in.remaining() / staffSize))) {
        in.fail();
        DeleteAllEvents();
        return 0;
    }
    m_arrStaffInfo.reserve(staves);
    for (std::uint16_t i = 0; i < staves; ++i) m_arrStaffInfo.push_back(readStaff(in, staffSize));
    if (in.failed()) {
        DeleteAllEvents();
        return 0;
    }
    m_nMeasNum = measures;
    m_nMeasLength = length;
    m_bLoaded = 1;
    return 1;
}
