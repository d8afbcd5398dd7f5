// Builds Recomposer files for tests from one description, in any of the four kinds: header fields at
// their offsets, user exclusive entries, tracks of events in the kind's event form (RCP and R36 keep
// the low byte of a step or gate: descriptions meant for every kind keep them below 256).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "midicontrol/files/recomposer.h"

namespace rcp_builder {

using Bytes = std::vector<std::uint8_t>;
using plindor::RcpKind;

// One event: a command, its step, and its first (gate) and second (velocity) parameters.
struct Event {
    // Holds a command number or, from note(), a key, so a key must stay below the command values
    // used here.
    std::uint8_t command = 0;
    std::uint16_t step = 0;
    std::uint16_t gate = 0;
    std::uint8_t velocity = 0;
    // Same-measure commands: the index of the event referred to in this track, put in the kind's form.
    std::optional<int> refersTo;
};

// Parameters are narrowed without a check: a second of 256 becomes 0, while 128 stays 128 and
// reaches the file as it is.
inline Event command(std::uint8_t c, int step = 0, int first = 0, int second = 0) {
    Event e;
    e.command = c;
    e.step = static_cast<std::uint16_t>(step);
    e.gate = static_cast<std::uint16_t>(first);
    e.velocity = static_cast<std::uint8_t>(second);
    return e;
}
inline Event note(int key, int step, int gate, int velocity = 100) { return command(static_cast<std::uint8_t>(key), step, gate, velocity); }
inline Event rest(int step) { return note(60, step, 0); }
// The share goes to the gate byte and the steps to the velocity byte; a share of 64 keeps the
// header's tempo and 128 doubles it. The step comes last here, unlike in command().
inline Event tempo(int share, int steps = 0, int step = 0) { return command(0xE7, step, share, steps); }
inline Event loopStart() { return command(0xF9); }
// The count travels in the step field, so a loop end takes no time of its own.
inline Event loopEnd(int count) { return command(0xF8, count); }
inline Event measureEnd() { return command(0xFD); }
inline Event trackEnd() { return command(0xFE); }
// The index counts every event of the track from 0, commands included. It becomes an offset in
// trackBytes, since that depends on the kind's head and event sizes.
inline Event sameMeasure(int index) {
    Event e = command(0xFC);
    e.refersTo = index;
    return e;
}

struct Track {
    std::uint8_t channel = 0;  // 255: off
    std::uint8_t keyShift = 0;
    std::uint8_t stepShift = 0;
    std::string comment;
    std::vector<Event> events;
    bool endCommand = true;                // a track end after the events
    // Replaces just the number written; the events are still written whole, so a test can make the
    // two disagree.
    std::optional<std::uint32_t> size;     // the size field, when not the track's own size
};

inline Track track(std::uint8_t channel, std::string comment, std::vector<Event> events, std::uint8_t keyShift = 0,
                   std::uint8_t stepShift = 0) {
    Track t;
    t.channel = channel;
    t.keyShift = keyShift;
    t.stepShift = stepShift;
    t.comment = std::move(comment);
    t.events = std::move(events);
    return t;
}

struct UserExclusive {
    std::string name;
    Bytes data;  // at most 24 bytes
};

struct Song {
    std::uint16_t timeBase = 48;
    std::uint8_t tempo = 120;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    std::uint8_t key = 0;
    std::uint8_t bias = 0;
    std::uint8_t trackCount = 18;  // the header field; missing tracks are written off
    std::string title = "Test song";
    // Entry i is the one that command 0x90 + i sends.
    std::array<UserExclusive, 8> userExclusive;
    std::vector<Track> tracks;
};

inline const char* fileName(RcpKind kind) {
    switch (kind) {
    case RcpKind::Rcp: return "song.rcp";
    case RcpKind::R36: return "song.r36";
    case RcpKind::G18: return "song.g18";
    case RcpKind::G36: return "song.g36";
    }
    return "";
}

inline bool isOld(RcpKind kind) { return kind == RcpKind::Rcp || kind == RcpKind::R36; }

namespace detail {

// Writes exactly n bytes, cutting a longer text and filling up a shorter one. The buffer must
// already reach at + n.
inline void put(Bytes& b, std::size_t at, const std::string& s, std::size_t n, char fill = ' ') {
    for (std::size_t i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(i < s.size() ? s[i] : fill);
}

inline void le16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Lays out one track: the head with its 36-byte comment, then the events. The body is made first
// because the size in the head counts it.
inline Bytes trackBytes(const Track& t, int number, RcpKind kind) {
    // Size, six single bytes and the comment make 2 + 6 + 36 = 44; the newer kinds have two more
    // bytes after the size.
    const std::size_t head = isOld(kind) ? 44 : 46;
    const std::size_t step = isOld(kind) ? 4 : 6;
    // Works on a copy, and the track end goes last, so the indexes in refersTo stay valid.
    std::vector<Event> events = t.events;
    if (t.endCommand) events.push_back(trackEnd());
    Bytes body;
    for (Event e : events) {
        if (e.refersTo) {
            // Counted from the start of the track: event 3 stands at 44 + 12 = 56 in the old
            // kinds, and at 46 + 18 = 64 in the new.
            const std::uint32_t offset = static_cast<std::uint32_t>(head + step * static_cast<std::size_t>(*e.refersTo));
            switch (kind) {
            case RcpKind::Rcp:
            case RcpKind::R36:
                // Low byte first over both parameters: event 60 is at 284, or 0x11C, giving gate
                // 0x1C and velocity 1.
                e.gate = static_cast<std::uint16_t>(offset & 0xFF);
                e.velocity = static_cast<std::uint8_t>(offset >> 8);
                break;
            case RcpKind::G18: e.gate = static_cast<std::uint16_t>(offset); break;
            // Counts in events rather than bytes: event 0 gives (46 + 242) / 6 = 48 and event 1
            // gives 49, with no remainder.
            case RcpKind::G36: e.gate = static_cast<std::uint16_t>((offset + 242) / 6); break;
            }
        }
        body.push_back(e.command);
        if (isOld(kind)) {
            body.push_back(static_cast<std::uint8_t>(e.step));
            body.push_back(static_cast<std::uint8_t>(e.gate));
            body.push_back(e.velocity);
        } else {
            // In the six-byte form the velocity comes before the step and the gate, which take two
            // bytes each.
            body.push_back(e.velocity);
            le16(body, e.step);
            le16(body, e.gate);
        }
    }
    Bytes out;
    const std::uint32_t size = t.size.value_or(static_cast<std::uint32_t>(head + body.size()));
    le16(out, size);
    if (!isOld(kind)) le16(out, 0);
    out.push_back(static_cast<std::uint8_t>(number));
    out.push_back(0);  // rhythm flag
    out.push_back(t.channel);
    out.push_back(t.keyShift);
    out.push_back(t.stepShift);
    out.push_back(0);  // mode
    Bytes comment(36);
    put(comment, 0, t.comment, 36);
    out.insert(out.end(), comment.begin(), comment.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace detail

// The file's bytes. shortLayout: a G18 or G36 file whose first track stands at 3224 (user exclusives
// at 2840) instead of 3304 (2920).
inline Bytes build(const Song& song, RcpKind kind, bool shortLayout = false) {
    using detail::put;
    Bytes b;
    std::size_t exclusiveAt = 0;
    if (isOld(kind)) {
        // The eight 48-byte exclusive entries from 1030 end at 1414, where the first track begins.
        // Sizing the buffer first lets the fields be written at their offsets.
        b.assign(1414, 0);
        put(b, 0, "RCM-PC98V2.0(C)COME ON MUSIC\r\n", 32, '\0');
        put(b, 32, song.title, 64);
        put(b, 96, "memo", 336);
        // The time base is split: 480 is 0x1E0, so 0xE0 goes here and 1 goes to offset 487.
        b[448] = static_cast<std::uint8_t>(song.timeBase);
        b[449] = song.tempo;
        b[450] = song.numerator;
        b[451] = song.denominator;
        b[452] = song.key;
        b[453] = song.bias;
        put(b, 454, "name one", 12);
        put(b, 470, "name two", 12);
        b[486] = song.trackCount;
        b[487] = static_cast<std::uint8_t>(song.timeBase >> 8);
        exclusiveAt = 1030;
    } else {
        b.assign(shortLayout ? 3224 : 3304, 0);
        put(b, 0, "COME ON MUSIC RECOMPOSER RCP3.0", 32, '\0');
        put(b, 32, song.title, 128);
        put(b, 160, "memo", 360);
        b[520] = song.trackCount;
        b[522] = static_cast<std::uint8_t>(song.timeBase);
        b[523] = static_cast<std::uint8_t>(song.timeBase >> 8);
        b[524] = song.tempo;
        b[526] = song.numerator;
        b[527] = song.denominator;
        b[528] = song.key;
        b[529] = song.bias;
        for (std::size_t i = 0; i < 3; ++i) put(b, 664 + 16 * i, "name", 12);
        exclusiveAt = shortLayout ? 2840 : 2920;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        const UserExclusive& u = song.userExclusive[i];
        put(b, exclusiveAt + 48 * i, u.name, 24);
        // Shorter data leave the rest of the 24 bytes zero, and the reader takes those zeros as
        // part of the message unless an 0xF7 comes first.
        std::copy(u.data.begin(), u.data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(u.data.size(), 24)),
                  b.begin() + static_cast<std::ptrdiff_t>(exclusiveAt + 48 * i + 24));
    }
    // Any header value but 36 gives 18 tracks, and described tracks beyond the count are not
    // written.
    const int count = song.trackCount == 36 ? 36 : 18;
    for (int i = 0; i < count; ++i) {
        const Track off = track(255, "", {});
        const Track& t = static_cast<std::size_t>(i) < song.tracks.size() ? song.tracks[static_cast<std::size_t>(i)] : off;
        // From here on the name hides the function track(), which is why the off track is made
        // above.
        const Bytes track = detail::trackBytes(t, i + 1, kind);
        // Tracks follow one another without a table of positions, so a wrong size field misplaces
        // whatever comes after it.
        b.insert(b.end(), track.begin(), track.end());
    }
    return b;
}

}  // namespace rcp_builder
