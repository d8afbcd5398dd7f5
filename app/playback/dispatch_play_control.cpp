/*
 * Turns each call of the score's play interface into a dispatch call on a bound control. Calls
 * without a result go through PV_CALL, which drops any failure, while those with a result check
 * for a control and for success themselves. Byte data is passed as a pointer and a count, and the
 * count is first limited to the bytes that are really there. Header texts are packed into a long
 * message and take the same path as other MIDI messages.
 */
#include "app/playback/dispatch_play_control.h"

#include <algorithm>
#include <vector>

#include "midicontrol/controls/varl_interface.h"
#include "platform/com/control.h"

namespace partivona {

namespace {

namespace play = varl::play;
using platform::com::ByteBuffer;

constexpr std::size_t kMetaTextHeader = 18;  // meta type at byte 0, length at 14, text from 18
constexpr std::size_t kMetaLengthAt = 14;
constexpr std::uint32_t kMetaTag = 0x80000000u;

// The control only reads these bytes; the count passed never exceeds them.
ByteBuffer bytes(std::span<const std::uint8_t> data) {
    // The cast is needed because ByteBuffer holds a pointer to non-const bytes. The size is capped
    // so that it fits the signed 32-bit length.
    return {const_cast<std::uint8_t*>(data.data()),
            static_cast<std::int32_t>(std::min<std::size_t>(data.size(), INT32_MAX))};
}

}  // namespace

// The do-while form makes the macro a single statement, so it can follow an unbraced if, as it
// does in SetTrackName.
#define PV_CALL(...) \
    do { \
        if (control_) platform::com::Call(*control_, __VA_ARGS__); \
    } while (0)

void DispatchPlayControl::SetTickParam(const std::array<std::int16_t, 7>& v) {
    PV_CALL(play::SetTickParam, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
}
void DispatchPlayControl::PlayStop() { PV_CALL(play::PlayStop); }
void DispatchPlayControl::ResetBuffer() { PV_CALL(play::ResetBuffer); }

void DispatchPlayControl::AddMetaEvent(int type, const std::string& text) {
    // Capping the text keeps header and text together within 32767 bytes, so the buffer size still
    // fits a signed 16-bit argument.
    const std::size_t length = std::min<std::size_t>(text.size(), INT16_MAX - kMetaTextHeader);
    std::vector<std::uint8_t> buffer(kMetaTextHeader + length, 0);
    // Type and length are stored low byte first, and the header bytes not set here stay zero. A
    // text of 5 bytes gives a buffer of 23 bytes with 5 at byte 14.
    buffer[0] = static_cast<std::uint8_t>(type & 0xFF);
    buffer[1] = static_cast<std::uint8_t>((type >> 8) & 0xFF);
    buffer[kMetaLengthAt] = static_cast<std::uint8_t>(length & 0xFF);
    buffer[kMetaLengthAt + 1] = static_cast<std::uint8_t>((length >> 8) & 0xFF);
    std::copy_n(text.begin(), length, buffer.begin() + kMetaTextHeader);
    // The low bits of the message carry the buffer size less one: for that 5-byte text they hold
    // 22, giving 0x80000016.
    AddMidiMsg(0, 0, 0, static_cast<L>(kMetaTag | static_cast<std::uint32_t>(length + kMetaTextHeader - 1)), buffer,
               static_cast<S>(buffer.size()));
}

bool DispatchPlayControl::SaveFile(const std::string& path) {
    if (!control_) return false;
    const auto result = platform::com::Call(*control_, play::SaveFile, path);
    // Success needs both a dispatch that worked and a result of 0 from the control.
    return result.ok() && result.value == 0;
}

void DispatchPlayControl::AddMidiMsg(S track, L meas, L time, L msg, std::span<const std::uint8_t> longMsg, S size) {
    // A negative size becomes 0 and a size beyond the span becomes the span's length: size 8 with
    // 5 bytes passes 5. The control therefore never gets a count larger than the data.
    const S count = static_cast<S>(std::clamp<std::size_t>(static_cast<std::size_t>(std::max<S>(size, 0)), 0, longMsg.size()));
    PV_CALL(play::AddMidiMsg, track, meas, time, msg, bytes(longMsg), count);
}
void DispatchPlayControl::AddNoteOn(S track, S ch, L meas, L time, L delay, S key, S vel, L dur) {
    PV_CALL(play::AddNoteOn, track, ch, meas, time, delay, key, vel, dur);
}
void DispatchPlayControl::AddNoteOff(S track, S ch, L meas, L time, S key, S rel) {
    PV_CALL(play::AddNoteOff, track, ch, meas, time, key, rel);
}
void DispatchPlayControl::PlayStart() { PV_CALL(play::PlayStart); }
void DispatchPlayControl::SetNextPlayMeasID(L a, L b) { PV_CALL(play::SetNextPlayMeasID, a, b); }
void DispatchPlayControl::SetPakToMeas(S m, S up, S down) { PV_CALL(play::SetPakToMeas, m, up, down); }
DispatchPlayControl::S DispatchPlayControl::SetStrmDevToTrack(S track, S dev) {
    // Without a control, or after a failed call, the result is 0, which a caller cannot tell from
    // a 0 returned by the control.
    if (!control_) return 0;
    const auto r = platform::com::Call(*control_, play::SetStrmDevToTrack, track, dev);
    return r.ok() ? r.value : S{0};
}
void DispatchPlayControl::SetTimeDiv(S d) { PV_CALL(play::SetTimeDiv, d); }
DispatchPlayControl::S DispatchPlayControl::IsOpen(S dev) {
    if (!control_) return 0;
    const auto r = platform::com::Call(*control_, play::IsOpen, dev);
    return r.ok() ? r.value : S{0};
}
void DispatchPlayControl::SetPlayTimeToMeas(L m, L length) { PV_CALL(play::SetPlayTimeToMeas, m, length); }
void DispatchPlayControl::OneMeasToScore(L m) { PV_CALL(play::OneMeasToScore, m); }
void DispatchPlayControl::DirectMidiOut(S dev, L msg, std::span<const std::uint8_t> longMsg, S size, S time) {
    // The same limit as in AddMidiMsg: at least 0 and at most the bytes in the span.
    const S count = static_cast<S>(std::clamp<std::size_t>(static_cast<std::size_t>(std::max<S>(size, 0)), 0, longMsg.size()));
    PV_CALL(play::DirectMidiOut, dev, msg, bytes(longMsg), count, time);
}
void DispatchPlayControl::SetMuteTrack(S t, S mute) { PV_CALL(play::SetMuteTrack, t, mute); }
void DispatchPlayControl::SetChannelVol(S c, S per) { PV_CALL(play::SetChannelVol, c, per); }
void DispatchPlayControl::SetTrackVol(S t, S v) { PV_CALL(play::SetTrackVol, t, v); }
void DispatchPlayControl::SetTrackName(S t, std::span<const std::uint8_t> name, S size) {
    const S count = static_cast<S>(std::clamp<std::size_t>(name.size(), 0, static_cast<std::size_t>(std::max<S>(size, 0))));
    // An empty name, or a size of zero or less, makes no call at all, so the track's name is left
    // as it was.
    if (count > 0) PV_CALL(play::SetTrackName, t, bytes(name), count);
}
void DispatchPlayControl::EnableTickPlay(S e) { PV_CALL(play::EnableTickPlay, e); }

#undef PV_CALL

}  // namespace partivona
