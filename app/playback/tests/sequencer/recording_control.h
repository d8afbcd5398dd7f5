// A play control that records every call as text ("Name(arg,arg,...)") and keeps the long buffers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/playback/score_play_control.h"

namespace seqtest {

// Turns what the sequencer sends to its play control into data that tests can compare. The
// overrides write one line of text through log() into calls, so a position in calls gives the
// order of sending; IsOpen is the exception and leaves no line. AddMidiMsg also copies a long
// buffer into longs, tied to its line by index, because the text shows just the size. Tests set
// open and onMeasure before a run and read the result through with() and indexOf().
class RecordingControl : public partivona::ScorePlayControl {
public:
    struct Long {
        std::size_t call;  // index into calls
        std::int32_t meas, time, value;
        std::vector<std::uint8_t> bytes;
    };

    void SetTickParam(const std::array<std::int16_t, 7>&) override { log("SetTickParam"); }
    void PlayStop() override { log("PlayStop"); }
    void ResetBuffer() override { log("ResetBuffer"); }
    void AddMetaEvent(int type, const std::string& bytes) override { log("AddMetaEvent", type, bytes.size()); }
    bool SaveFile(const std::string&) override { log("SaveFile"); return true; }

    void AddMidiMsg(S track, L meas, L time, L msg, std::span<const std::uint8_t> longMsg, S size) override {
        // Runs before log(), so calls.size() is the index this message's own line is about to get.
        // The size is clamped to the span: a negative size copies nothing, and 30 for a 22-byte
        // span copies 22.
        if (!longMsg.empty())
            longs.push_back({calls.size(), meas, time, msg, {longMsg.begin(), longMsg.begin() + std::min<std::size_t>(longMsg.size(), static_cast<std::size_t>(std::max<S>(size, 0)))}});
        log("AddMidiMsg", track, meas, time, hex(msg), size);
    }
    void AddNoteOn(S track, S ch, L meas, L time, L delay, S key, S vel, L dur) override {
        log("AddNoteOn", track, ch, meas, time, delay, key, vel, dur);
    }
    void AddNoteOff(S track, S ch, L meas, L time, S key, S rel) override { log("AddNoteOff", track, ch, meas, time, key, rel); }
    void PlayStart() override { log("PlayStart"); }
    void SetNextPlayMeasID(L a, L b) override { log("SetNextPlayMeasID", a, b); }
    void SetPakToMeas(S m, S up, S down) override { log("SetPakToMeas", m, up, down); }
    S SetStrmDevToTrack(S t, S d) override { log("SetStrmDevToTrack", t, d); return 0; }
    void SetTimeDiv(S d) override { log("SetTimeDiv", d); }
    // Not logged, so a comparison of the whole list does not depend on how often the sequencer
    // asks.
    S IsOpen(S) override { return open ? 1 : 0; }
    void SetPlayTimeToMeas(L m, L len) override { log("SetPlayTimeToMeas", m, len); }
    void OneMeasToScore(L m) override {
        log("OneMeasToScore", m);
        // Comes after log(), so a callback that stops the run still leaves this measure's line in
        // calls.
        if (onMeasure) onMeasure(m);
    }
    void DirectMidiOut(S dev, L msg, std::span<const std::uint8_t>, S size, S time) override {
        log("DirectMidiOut", dev, hex(msg), size, time);
    }
    void SetMuteTrack(S t, S mute) override { log("SetMuteTrack", t, mute); }
    void SetChannelVol(S c, S per) override { log("SetChannelVol", c, per); }
    void SetTrackVol(S t, S v) override { log("SetTrackVol", t, v); }
    void SetTrackName(S t, std::span<const std::uint8_t> name, S size) override {
        log("SetTrackName", t, std::string(name.begin(), name.begin() + std::clamp<S>(size, 0, static_cast<S>(name.size()))));
    }
    void EnableTickPlay(S e) override { log("EnableTickPlay", e); }

    // Calls whose text starts with prefix.
    std::vector<std::string> with(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // Index of the first call equal to text; -1 when none.
    long indexOf(const std::string& text) const {
        const auto it = std::find(calls.begin(), calls.end(), text);
        return it == calls.end() ? -1 : static_cast<long>(it - calls.begin());
    }

    static std::string hex(std::int32_t v) {
        std::ostringstream s;
        // The unsigned cast prints a negative message as its 32-bit pattern, -1 as 0xFFFFFFFF.
        // Leading zeros are dropped, so expected texts must drop them too: 0x107A120, not
        // 0x0107A120.
        s << "0x" << std::hex << std::uppercase << static_cast<std::uint32_t>(v);
        return s.str();
    }

    std::vector<std::string> calls;
    std::vector<Long> longs;
    bool open = true;
    std::function<void(L)> onMeasure;

private:
    template <typename... A> void log(const char* name, const A&... args) {
        std::ostringstream s;
        s << name << '(';
        // Zero for the first argument alone, so the arguments 1 and 2 give "(1,2)" and none give
        // "()".
        int i = 0;
        ((s << (i++ ? "," : "") << args), ...);
        s << ')';
        calls.push_back(s.str());
    }
};

}  // namespace seqtest
