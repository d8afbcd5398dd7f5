/*
 * Turns Recomposer files into a CScore or the bytes of a format 1 Standard MIDI File. On both ways
 * readHeader fills a Header, then one Reader plays the tracks in file order, unrolling loops and
 * repeated measures into a list of timed events. A callback places each list in the song or writes
 * it as a chunk before the next track reuses it. Measures, event count and repeat budget are
 * shared by the tracks, so reading must begin with the first, which alone shapes the signatures.
 * The CRecomposer calls return 0, or -1 on failure, memory running out included.
 */
#include "midicontrol/files/recomposer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <new>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "midicontrol/files/left_out.h"
#include "midicontrol/files/midi_file.h"
#include "midicontrol/files/recomposer_format.h"
#include "midicontrol/files/smf_reader.h"
#include "midicontrol/files/smf_writer.h"
#include "midicontrol/quantise/quantise.h"
#include "midicontrol/song/score.h"
#include "platform/core/atomic_file.h"
#include "platform/core/byte_stream.h"
#include "platform/core/rounding.h"
#include "platform/ui/message_box.h"

namespace plindor {
namespace {

using namespace rcp;

bool hasExtension(std::string_view name, std::string_view ext) {
    if (name.size() < ext.size()) return false;
    const std::string_view tail = name.substr(name.size() - ext.size());
    return std::equal(tail.begin(), tail.end(), ext.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view id) {
    return bytes.size() >= id.size() && std::equal(id.begin(), id.end(), bytes.begin(), [](char c, std::uint8_t b) {
               return static_cast<std::uint8_t>(c) == b;
           });
}

struct Header {
    RcpKind kind = RcpKind::Rcp;
    Layout layout = kRcpLayout;
    std::uint16_t timeBase = 48;
    std::int64_t tempo = kDefaultTempo;  // beats per minute
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    int bias = 0;
    int trackCount = 18;
    std::array<std::array<std::uint8_t, kUserExclusiveDataBytes>, kUserExclusives> userExclusive{};
};

// One event of a track, in its own form.
struct RawEvent {
    std::uint8_t command = 0;
    std::uint32_t step = 0;
    std::uint32_t gate = 0;
    std::uint8_t velocity = 0;
    std::uint8_t first = 0;   // first parameter: the gate's low byte
    std::uint8_t second = 0;  // second parameter: the velocity byte
};

// Reads one event of the kind's fixed size; false, with nothing consumed, when less than a whole
// event is left, which also ends a track that has no end command. The longer form differs in order
// too: velocity comes before step and gate, which have 16 bits each.
bool readEvent(platform::ByteReader& in, RcpKind kind, RawEvent& e) {
    if (in.remaining() < eventBytes(kind)) return false;
    e.command = in.u8();
    if (eventBytes(kind) == 4) {
        e.step = in.u8();
        e.gate = in.u8();
        e.velocity = in.u8();
    } else {
        e.velocity = in.u8();
        e.step = in.u16();
        e.gate = in.u16();
    }
    e.first = static_cast<std::uint8_t>(e.gate & 0xFF);
    e.second = e.velocity;
    return true;
}

// A valid G18/G36 track head at `at`: it fits, its size is at least the head and within the file, and
// its events fill it in whole steps.
bool validTrackHead(std::span<const std::uint8_t> bytes, std::size_t at, RcpKind kind) {
    if (at > bytes.size() || bytes.size() - at < trackHeadBytes(kind)) return false;
    platform::ByteReader in(bytes.subspan(at));
    // The low 16 bits alone count as the size, as in readTrack.
    const std::uint32_t size = in.u32() & 0xFFFF;
    return size >= trackHeadBytes(kind) && size <= bytes.size() - at && (size - trackHeadBytes(kind)) % eventBytes(kind) == 0;
}

// False only when the file ends before its first track. Values out of range do not fail the read:
// a zero time base and a tempo outside its limits become the defaults, and a bias above kMaxBias
// becomes 0.
bool readHeader(std::span<const std::uint8_t> bytes, RcpKind kind, Header& h) {
    h.kind = kind;
    if (kind == RcpKind::G18 || kind == RcpKind::G36) {
        // The short layout needs clear evidence: no valid track head where the full layout has its
        // first track, and one where the short layout has it. When both or neither fit, the full
        // layout is taken.
        h.layout = !validTrackHead(bytes, kG36Layout.firstTrackAt, kind) && validTrackHead(bytes, kG36ShortLayout.firstTrackAt, kind)
                       ? kG36ShortLayout
                       : kG36Layout;
    }
    const Layout& l = h.layout;
    if (bytes.size() < l.firstTrackAt) return false;
    const auto at = [&](std::size_t offset) { return bytes[offset]; };
    h.timeBase = static_cast<std::uint16_t>(at(l.timeBaseLowAt) | (at(l.timeBaseHighAt) << 8));
    if (h.timeBase == 0) h.timeBase = kDefaultTimeBase;
    h.tempo = at(l.tempoAt);
    if (h.tempo < kMinTempo || h.tempo > kMaxTempo) h.tempo = kDefaultTempo;
    // A zero passes here; Measures::setSignature ignores a signature with a zero part, so the 4/4
    // it starts with stays.
    h.numerator = at(l.numeratorAt);
    h.denominator = at(l.denominatorAt);
    h.bias = at(l.biasAt) > kMaxBias ? 0 : at(l.biasAt);
    h.trackCount = at(l.trackCountAt) == 36 ? 36 : 18;
    for (std::size_t i = 0; i < kUserExclusives; ++i) {
        const std::size_t data = l.userExclusiveAt + i * kUserExclusiveBytes + kUserExclusiveNameBytes;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(data), kUserExclusiveDataBytes, h.userExclusive[i].begin());
    }
    return true;
}

// A track's interpreted events, in time order.
struct TimedEvent {
    std::int64_t tick;
    MidiShortMsg msg;
    std::int16_t type;
    std::uint32_t longAt;  // system exclusive bytes in TrackEvents::longBytes
    std::uint32_t longSize;
};

// What one track yields. Exclusive messages lie end to end in longBytes, and events refer to them
// by offset, which stays right when the vector grows. One object serves all tracks, so a new field
// must be reset in clear too.
struct TrackEvents {
    bool off = false;
    int channel = -1;
    std::string name;
    std::vector<TimedEvent> events;
    std::vector<std::uint8_t> longBytes;

    void clear() {
        off = false;
        channel = -1;
        name.clear();
        events.clear();
        longBytes.clear();
    }
};

// The measures as the reader makes them: a new one copies the one before it; only the first track
// changes signatures. At most kMaxMeasures.
class Measures {
public:
    struct Measure {
        std::int64_t start;
        std::int32_t length;
        std::uint8_t numerator;
        std::uint8_t denominator;
    };

    explicit Measures(std::uint16_t timeBase) : timeBase_(timeBase) {
        list_.push_back({0, 4 * static_cast<std::int32_t>(timeBase), 4, 4});
    }

    // The measure holding tick, made with every measure before it (`made` tells whether any was);
    // -1 past the last measure a song can hold.
    std::int32_t reach(std::int64_t tick, std::int32_t from, bool& made) {
        made = false;
        // The search only goes forward: a tick before the start of measure from still gives from.
        // Callers pass the measure of their last event, which saves walking the whole list each
        // time.
        std::int32_t m = std::max(0, from);
        for (;;) {
            if (static_cast<std::size_t>(m) >= list_.size()) {
                if (list_.size() >= static_cast<std::size_t>(kMaxMeasures)) return -1;
                const Measure& last = list_.back();
                list_.push_back({last.start + last.length, last.length, last.numerator, last.denominator});
                made = true;
            }
            const Measure& meas = list_[static_cast<std::size_t>(m)];
            if (tick < meas.start + meas.length) return m;
            ++m;
        }
    }

    // As CMeas::SetTimeSign with the length recomputed; for the last measure only (its start stays).
    void setSignature(std::int32_t m, std::uint8_t numerator, std::uint8_t denominator) {
        if (numerator == 0 || denominator == 0) return;
        Measure& meas = list_[static_cast<std::size_t>(m)];
        meas.numerator = numerator;
        meas.denominator = denominator;
        meas.length = lengthOf(numerator, denominator);
    }

    // The length in ticks, with timeBase_ ticks to a quarter note: at 48, 3/4 gives 3 x 48 x 4 / 4
    // = 144, and 6/8 gives 144 too. The lower bound of 1 keeps a measure from being empty when the
    // division drops to 0.
    std::int32_t lengthOf(std::uint8_t numerator, std::uint8_t denominator) const {
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(static_cast<std::int64_t>(numerator) * timeBase_ * 4 / denominator, 1, INT32_MAX));
    }

    const Measure& operator[](std::int32_t m) const { return list_[static_cast<std::size_t>(m)]; }
    std::int32_t count() const { return static_cast<std::int32_t>(list_.size()); }
    bool isLast(std::int32_t m) const { return m + 1 == count(); }

private:
    std::uint16_t timeBase_;
    std::vector<Measure> list_;
};

// Ok also covers a track that is switched off and one that ran past the last measure. The other
// results end the whole read; Cut means there is no room left for a track head.
enum class TrackResult { Ok, Cut, Stopped, TooManyEvents };

// Plays tracks as a sequencer would: a command takes effect at time_, then its step moves the time
// on, and advance gives the note offs and tempo steps due on the way. Thus the events come out in
// time order. Header, events and stop flag are borrowed and must outlive the reader; the last two
// may be null.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, const Header& header, FileEvents* events, const std::atomic<bool>* stop)
        : bytes_(bytes), h_(header), events_(events), stop_(stop), measures_(header.timeBase), pos_(header.layout.firstTrackAt) {}

    TrackResult readTrack(int index, TrackEvents& out);
    const Measures& measures() const { return measures_; }
    const LeftOut& leftOut() const { return leftOut_; }

private:
    struct PendingOff {
        std::int64_t due;
        std::uint64_t order;  // earlier first among offs of one tick
        std::uint8_t channel, key, velocity;
        bool operator>(const PendingOff& o) const { return due != o.due ? due > o.due : order > o.order; }
    };
    struct Loop {
        std::int64_t start;
        std::size_t position;
        std::uint32_t count;
    };
    struct Ramp {
        bool active = false;
        std::int64_t from = 0, to = 0;
        std::uint32_t steps = 0, done = 0;
        std::int64_t next = 0;  // tick of the next step
    };

    bool stopped() const { return stop_ && stop_->load(); }
    bool emit(std::int16_t type, MidiShortMsg msg);
    bool emitExclusive(const std::vector<std::uint8_t>& message);
    void setTime(std::int64_t tick);
    void advance(std::int64_t ticks);
    void strike(int key, std::uint8_t velocity, std::uint32_t gate);
    void dropGivenOffs();
    void lookAhead();
    void sameMeasure(const RawEvent& e);
    void loopEnd(const RawEvent& e);
    std::vector<std::uint8_t> assemble(std::span<const std::uint8_t> bytes, std::uint8_t first, std::uint8_t second) const;
    std::int64_t referenceOf(const RawEvent& e) const;
    void reportProgress();

    std::span<const std::uint8_t> bytes_;
    const Header& h_;
    FileEvents* events_;
    const std::atomic<bool>* stop_;
    Measures measures_;
    std::size_t pos_;             // the next track head
    std::size_t commands_ = 0;    // interpreted in the file so far
    std::size_t eventCount_ = 0;  // made in the file so far
    std::size_t lookedAhead_ = 0; // events read ahead in the file so far
    LeftOut leftOut_;

    // The track being read.
    TrackEvents* out_ = nullptr;
    // Over the track's bytes with the head included, because same-measure references count from
    // the start of the head.
    platform::ByteReader in_;
    bool firstTrack_ = false;
    std::uint8_t channel_ = 0;
    std::int64_t time_ = 0;
    std::int32_t measure_ = 0;
    bool madeMeasure_ = false;
    bool pastLastMeasure_ = false;
    bool tooMany_ = false;
    std::priority_queue<PendingOff, std::vector<PendingOff>, std::greater<>> offs_;
    std::uint64_t offOrder_ = 0;
    // By key: the order of its pending note off, offOrder_ + 1 at the push; 0 when none is pending.
    // A queued off whose order is not its key's was given before its time and is passed over.
    std::array<std::uint64_t, 128> pendingOrder_{};
    std::array<std::uint8_t, 128> soundingVelocity_{};
    std::array<Loop, kMaxLoopLevels> loops_{};
    std::size_t loopDepth_ = 0;
    std::optional<std::size_t> returnTo_;  // inside a same-measure reference: where it was met
    std::int64_t tempo_ = 500000;          // microseconds per quarter note
    Ramp ramp_;
    int lastPercent_ = -1;
};

bool Reader::emit(std::int16_t type, MidiShortMsg msg) {
    // The count runs over all tracks and includes note offs and tempo steps. Passing the bound
    // sets tooMany_, which ends the loops in advance and readTrack and fails the read.
    if (++eventCount_ > kMaxEvents) {
        tooMany_ = true;
        return false;
    }
    out_->events.push_back({time_, msg, type, 0, 0});
    return true;
}

bool Reader::emitExclusive(const std::vector<std::uint8_t>& message) {
    if (!emit(MidiType::SysEx, longMsgWord(static_cast<std::uint32_t>(message.size())))) return false;
    TimedEvent& e = out_->events.back();
    e.longAt = static_cast<std::uint32_t>(out_->longBytes.size());
    e.longSize = static_cast<std::uint32_t>(message.size());
    out_->longBytes.insert(out_->longBytes.end(), message.begin(), message.end());
    return true;
}

// Moves the time and finds its measure, making measures as needed. Past the last one possible,
// measure_ stays as it was and pastLastMeasure_ is set; callers test that flag before they emit.
void Reader::setTime(std::int64_t tick) {
    time_ = tick;
    bool made = false;
    const std::int32_t m = measures_.reach(time_, measure_, made);
    if (m < 0) {
        pastLastMeasure_ = true;
        return;
    }
    measure_ = m;
    // Gathered over one advance: a note off on the way may already make the measure that the final
    // setTime merely finds, and lookAhead must still run for it.
    madeMeasure_ = madeMeasure_ || made;
}

// A note of the track's channel now, released gate ticks later. A key that still sounds is released
// first: its pending note off would otherwise end the new note early.
void Reader::strike(int key, std::uint8_t velocity, std::uint32_t gate) {
    const auto slot = static_cast<std::size_t>(key);
    // Key 60 struck at tick 0 with gate 96 and again at tick 48 gets its off at 48, just before
    // the new on. The old entry, due at 96, stays queued, but its order no longer matches the
    // key's, so dropGivenOffs discards it.
    if (pendingOrder_[slot]) {
        pendingOrder_[slot] = 0;
        emit(MidiType::NoteOff, noteOffMsg(channel_, key, soundingVelocity_[slot]));
    }
    emit(MidiType::NoteOn, noteOnMsg(channel_, key, velocity));
    // The entry takes offOrder_ before the increment and pendingOrder_ the value after it. A live
    // entry therefore has its order + 1 in pendingOrder_, and 0 is left to mean that none is
    // pending.
    offs_.push({time_ + gate, offOrder_, channel_, static_cast<std::uint8_t>(key), velocity});
    pendingOrder_[slot] = ++offOrder_;
    soundingVelocity_[slot] = velocity;
}

// Clears outdated entries from the top only; deeper ones go when they come up. It has to run
// before the top is used, or a key struck again would be released at its former time.
void Reader::dropGivenOffs() {
    while (!offs_.empty() && pendingOrder_[offs_.top().key] != offs_.top().order + 1) offs_.pop();
}

// Gives whatever falls due up to and including the target, in time order. An off due at the target
// thus precedes the command played there, so a note ending where the same key starts again is
// released first. The time is set before each emit, which stamps events with time_.
void Reader::advance(std::int64_t ticks) {
    const std::int64_t target = time_ + ticks;
    madeMeasure_ = false;
    while (!pastLastMeasure_ && !tooMany_) {
        dropGivenOffs();
        const std::int64_t rampAt = ramp_.active ? ramp_.next : INT64_MAX;
        const std::int64_t offAt = offs_.empty() ? INT64_MAX : offs_.top().due;
        const std::int64_t next = std::min(rampAt, offAt);
        if (next > target) break;
        setTime(next);
        if (pastLastMeasure_) return;
        if (rampAt <= offAt) {
            ++ramp_.done;
            // The last step has done equal to steps and lands exactly on the target: 500000 to
            // 400000 in 4 steps gives 475000, 450000, 425000 and 400000.
            tempo_ = ramp_.from + (ramp_.to - ramp_.from) * ramp_.done / ramp_.steps;
            ramp_.next += kRampTicks;
            ramp_.active = ramp_.done < ramp_.steps;
            emit(MidiType::Tempo, tempoMsg(static_cast<std::uint32_t>(tempo_)));
        } else {
            const PendingOff off = offs_.top();
            offs_.pop();
            pendingOrder_[off.key] = 0;
            emit(MidiType::NoteOff, noteOffMsg(off.channel, off.key, off.velocity));
        }
    }
    if (pastLastMeasure_) return;
    setTime(target);
    if (firstTrack_ && madeMeasure_ && !pastLastMeasure_) lookAhead();
}

// The length of the coming measure by its events' steps, up to the measure end that closes a
// measure of some length; another length than the current measure's picks a signature for it.
void Reader::lookAhead() {
    const std::int32_t current = measures_[measure_].length;
    const std::int64_t limit = std::max<std::int64_t>(current, measures_.lengthOf(6, 4));
    // A second reader leaves the track's own position alone. It goes straight through the bytes:
    // loops are not repeated and references not followed.
    platform::ByteReader ahead(in_.data());
    ahead.seek(in_.position());
    std::int64_t sum = 0;
    bool closed = false;
    RawEvent e;
    // One limit holds for this measure, the other for the whole file. When either runs out, the
    // measure counts as not closed and keeps its copied signature.
    for (std::size_t n = 0; n < kMaxLookAheadEvents && lookedAhead_ < kLookAheadBudget && readEvent(ahead, h_.kind, e); ++n) {
        ++lookedAhead_;
        const Command c = commandOf(e.command);
        if (c == Command::TrackEnd) return;
        // A measure end met before any step belongs to the measure just left, since the last step
        // moves the time on before that command is read.
        if (c == Command::MeasureEnd && sum > 0) {
            closed = true;
            break;
        }
        if (advancesTime(c)) sum += e.step;
        if (sum > limit) return;  // matches no signature and differs from the current one
    }
    if (!closed || sum == current || !measures_.isLast(measure_)) return;
    for (const auto& [numerator, denominator] : kLookAheadSignatures) {
        // Signatures of equal length cannot be told apart by ticks: at 48 ticks per quarter, 144
        // fits both 3/4 and 6/8. The first match in the list wins.
        if (measures_.lengthOf(numerator, denominator) != sum) continue;
        measures_.setSignature(measure_, numerator, denominator);
        setTime(time_);  // a shorter measure may end before the time
        return;
    }
}

// Builds a whole message, adding the start and end bytes itself and replacing placeholders on the
// way: the event's two parameters, cut to 7 bits, the track's channel and the checksum. The result
// has at least two bytes, which writeTrack needs when it leaves out the first.
std::vector<std::uint8_t> Reader::assemble(std::span<const std::uint8_t> bytes, std::uint8_t first, std::uint8_t second) const {
    std::vector<std::uint8_t> message{kExclusiveStart};
    if (!bytes.empty() && bytes.front() == kExclusiveStart) bytes = bytes.subspan(1);
    unsigned sum = 0;
    bool summing = false;
    for (const std::uint8_t b : bytes) {
        if (b == kExclusiveEnd) break;
        std::uint8_t v = b;
        switch (b) {
        case kFirstParameter: v = first & 0x7F; break;
        case kSecondParameter: v = second & 0x7F; break;
        case kChannelByte: v = channel_; break;
        case kChecksumStart:
            summing = true;
            sum = 0;
            continue;
        case kChecksum:
            // Brings sum plus checksum to a multiple of 128: a sum of 66 gives 62. The outer
            // remainder turns 128 into 0 when the sum is already a multiple.
            v = static_cast<std::uint8_t>((128 - sum % 128) % 128);
            summing = false;
            break;
        default: break;
        }
        message.push_back(v);
        if (summing) sum += v;
    }
    message.push_back(kExclusiveEnd);
    return message;
}

// The offset in the track of the measure a same-measure command refers to.
std::int64_t Reader::referenceOf(const RawEvent& e) const {
    // The 4-byte forms join velocity as high and gate as low byte, rounded down to a multiple of
    // 4: 0x01 and 0x32 give 306, cut to 304. G18 rounds down to an offset that leaves 4 when
    // divided by 6, so 253 becomes 250. G36 counts in events of 6 bytes: 60 becomes 118, with the
    // same remainder.
    switch (h_.kind) {
    case RcpKind::Rcp:
    case RcpKind::R36: return ((static_cast<std::int64_t>(e.second) << 8) | e.first) & ~std::int64_t{3};
    case RcpKind::G18: return static_cast<std::int64_t>(e.gate) - (static_cast<std::int64_t>(e.gate) + 2) % 6;
    case RcpKind::G36: return static_cast<std::int64_t>(e.gate) * 6 - 242;
    }
    return -1;
}

// Jumps to the measure referred to and keeps the place to come back to at its end. As returnTo_
// holds one place, a reference met while another is played is ignored. A target that is itself a
// reference is followed to the measure behind it, with no stop at the places between.
void Reader::sameMeasure(const RawEvent& e) {
    if (returnTo_ || commands_ > kRepeatBudget) return;
    const std::size_t head = trackHeadBytes(h_.kind);
    std::array<std::int64_t, kMaxSameMeasureChain> seen{};
    std::int64_t target = referenceOf(e);
    for (std::size_t hops = 0;; ++hops) {
        // Refuses targets inside the head and negative ones, which G36 gives for gates of 40 or
        // less. It also ensures a whole event at the target, so the readEvent below cannot fail.
        if (target < static_cast<std::int64_t>(head) || static_cast<std::size_t>(target) + eventBytes(h_.kind) > in_.size()) return;
        if (hops == seen.size() || std::find(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(hops), target) !=
                                       seen.begin() + static_cast<std::ptrdiff_t>(hops))
            return;  // a chain that comes back to a place
        seen[hops] = target;
        platform::ByteReader at(in_.data());
        at.seek(static_cast<std::size_t>(target));
        RawEvent next;
        readEvent(at, h_.kind, next);
        if (commandOf(next.command) != Command::SameMeasure) break;
        target = referenceOf(next);
    }
    // This is the place after the command, so the return does not meet the same reference again.
    returnTo_ = in_.position();
    in_.seek(static_cast<std::size_t>(target));
}

// loop.count is the number of the pass just ended: with a step of 3 the ends see 1, 2 and 3, and
// the third closes the loop. Steps of 0 and 1 both play it once. A loop marked endless is also
// played once, since the read must come to an end.
void Reader::loopEnd(const RawEvent& e) {
    if (loopDepth_ == 0) return;  // an end without a start
    Loop& loop = loops_[loopDepth_ - 1];
    const std::uint32_t count = e.step;
    const bool endless = count == kEndlessLoop && (h_.kind == RcpKind::Rcp || h_.kind == RcpKind::R36);
    // The time since the loop's start at the header tempo, against 600 seconds: ticks x 60 > 600 x tempo x time base.
    const bool tooLong = (time_ - loop.start) * 60 > kMaxLoopSeconds * h_.tempo * h_.timeBase;
    // At 120 beats per minute and 48 ticks per quarter, the time limit is passed after 57,600
    // ticks. It is tested only here, so the pass under way is always played out.
    if (endless || loop.count >= count || tooLong || commands_ > kRepeatBudget) {
        --loopDepth_;
        return;
    }
    ++loop.count;
    in_.seek(loop.position);
}

void Reader::reportProgress() {
    if (!events_ || in_.size() == 0) return;
    // Loops and references move the position back, so the percentage can fall. It stops at 99
    // because readTrack sends 100 once the track is done.
    const int percent = static_cast<int>(std::min<std::size_t>(99, in_.position() * 100 / in_.size()));
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    events_->pumpOneMessage();
    events_->UpdateProgress(static_cast<std::int16_t>(percent));
}

// Reads the track at pos_ and moves pos_ to the next head. The state of a track is reset here,
// while measures_, the counters and leftOut_ run on through the file, so calls must follow file
// order. A track past the last measure returns Ok with the events made until then.
TrackResult Reader::readTrack(int index, TrackEvents& out) {
    out.clear();
    const std::size_t head = trackHeadBytes(h_.kind);
    if (pos_ > bytes_.size() || bytes_.size() - pos_ < head) return TrackResult::Cut;
    platform::ByteReader headIn(bytes_.subspan(pos_, head));
    const std::uint32_t size = trackSizeBytes(h_.kind) == 2 ? headIn.u16() : headIn.u32() & 0xFFFF;
    headIn.skip(2);  // track number, rhythm flag
    std::uint8_t channel = headIn.u8();
    const std::uint8_t keyShiftByte = headIn.u8();
    const std::uint8_t stepShift = std::min(headIn.u8(), kMaxStepShift);
    headIn.skip(1);  // mode
    std::string comment = headIn.fixedString(kCommentBytes);
    comment.erase(comment.find_last_not_of(' ') + 1);
    out.name = comment;
    // The track's bytes: never past the file; a size below the head leaves only the head.
    const std::size_t start = pos_;
    const std::size_t length = size < head ? head : std::min<std::size_t>(size, bytes_.size() - start);
    // Moved before the return below, so a track switched off is passed over as well. It may now
    // lie past the end of the file, which the first test of the next call catches.
    pos_ = start + std::max<std::size_t>(size, head);
    if (channel == kChannelOff) {
        out.off = true;
        if (events_) events_->UpdateProgress(100);
        return TrackResult::Ok;
    }
    channel = std::min<std::uint8_t>(channel, 15);
    out.channel = channel;
    // A byte above kKeyShiftWraps has 128 taken off, which makes values under 128 a shift
    // downwards. The header's bias is added for each track.
    const int keyShift = (keyShiftByte > kKeyShiftWraps ? keyShiftByte - 128 : keyShiftByte) + h_.bias;

    out_ = &out;
    in_ = platform::ByteReader(bytes_.subspan(start, length));
    in_.seek(head);
    firstTrack_ = index == 0;
    channel_ = channel;
    time_ = 0;
    measure_ = 0;
    pastLastMeasure_ = false;
    offs_ = {};
    pendingOrder_.fill(0);
    loopDepth_ = 0;
    returnTo_.reset();
    ramp_ = {};
    lastPercent_ = -1;
    // Beats per minute become microseconds per quarter note: 120 gives 500000. It is set even when
    // no event follows, because a tempo ramp starts from it.
    tempo_ = 60000000 / h_.tempo;
    if (measures_.isLast(0)) measures_.setSignature(0, h_.numerator, h_.denominator);  // the same for every track
    if (h_.tempo != kDefaultTempo) emit(MidiType::Tempo, tempoMsg(static_cast<std::uint32_t>(tempo_)));
    advance(stepShift);

    RawEvent e;
    while (!pastLastMeasure_ && !tooMany_) {
        if (stopped()) return TrackResult::Stopped;
        if (!readEvent(in_, h_.kind, e)) break;
        // Repeated commands count each time they are played, over the whole file. This bounds
        // nested loops, whose passes multiply: beyond kRepeatBudget, loopEnd and sameMeasure let
        // the track run straight on.
        ++commands_;
        const Command command = commandOf(e.command);
        switch (command) {
        case Command::Note: {
            const int key = e.command + keyShift;
            const std::uint8_t velocity = e.velocity & 0x7F;
            // A note without gate or velocity, or shifted out of 0-127, is not struck, but its
            // step still counts below.
            if (e.gate > 0 && key >= 0 && key <= 127 && velocity > 0) strike(key, velocity, e.gate);
            break;
        }
        case Command::UserExclusive:
            emitExclusive(assemble(h_.userExclusive[static_cast<std::size_t>(e.command - 0x90)], e.first, e.second));
            break;
        case Command::ChannelExclusive: {
            std::vector<std::uint8_t> data{e.first, e.second};
            RawEvent more;
            // peek is a copy that replaces in_ only after a continuation, so the first event of
            // another kind stays unread for the main loop. Continuations beyond
            // kMaxInlineExclusive are still consumed, without their bytes.
            for (platform::ByteReader peek = in_; readEvent(peek, h_.kind, more) && more.command == kContinuation; in_ = peek) {
                if (data.size() < kMaxInlineExclusive) data.insert(data.end(), {more.first, more.second});
            }
            data.resize(std::min(data.size(), kMaxInlineExclusive));
            emitExclusive(assemble(data, e.first, e.second));
            break;
        }
        case Command::DeviceExclusive: {
            const std::uint8_t maker = e.command == 0xDE ? 0x41 : 0x43;
            const std::array<std::uint8_t, 4> body = {0, 0, static_cast<std::uint8_t>(e.first & 0x7F),
                                                      static_cast<std::uint8_t>(e.second & 0x7F)};
            unsigned sum = 0;
            for (const std::uint8_t b : body) sum += b;
            emitExclusive({kExclusiveStart, maker, 0x10, 0x16, 0x12, body[0], body[1], body[2], body[3],
                           static_cast<std::uint8_t>((128 - sum % 128) % 128), kExclusiveEnd});
            break;
        }
        case Command::Tempo: {
            const std::int64_t share = e.first ? e.first : kTempoShareOne;
            // The share divides the scale, so a larger one means a faster tempo, and a zero counts
            // as kTempoShareOne. The upper bound is the most that the three bytes of a tempo event
            // hold.
            const std::int64_t target = std::clamp<std::int64_t>(kTempoScale / (share * h_.tempo), 1, 0xFFFFFF);
            if (e.second == 0) {
                ramp_.active = false;
                tempo_ = target;
                emit(MidiType::Tempo, tempoMsg(static_cast<std::uint32_t>(tempo_)));
            } else {
                // Nothing is emitted here. The first step is due at the present time, so the next
                // advance gives it, and the others follow kRampTicks apart. Starting from tempo_
                // lets a new ramp take over in the middle of another.
                ramp_ = {true, tempo_, target, e.second, 0, time_};
            }
            break;
        }
        case Command::Control:
            emit(MidiType::Short, packShortMsg(static_cast<std::uint8_t>(0xB0 | channel), e.first & 0x7F, e.second & 0x7F));
            break;
        case Command::Program:
            emit(MidiType::Short, packShortMsg(static_cast<std::uint8_t>(0xC0 | channel), e.first & 0x7F, 0));
            break;
        case Command::PitchBend:
            emit(MidiType::Short, packShortMsg(static_cast<std::uint8_t>(0xE0 | channel), e.first & 0x7F, e.second & 0x7F));
            break;
        case Command::LoopStart:
            // The position is already behind the start command, so a repeat does not open the loop
            // again. The count of 1 is the first pass.
            if (loopDepth_ < loops_.size()) loops_[loopDepth_++] = {time_, in_.position(), 1};
            break;
        case Command::LoopEnd: loopEnd(e); break;
        case Command::SameMeasure: sameMeasure(e); break;
        case Command::MeasureEnd:
            // Outside a reference this command changes nothing here: measures are made from the
            // tick count in setTime.
            if (returnTo_) {
                in_.seek(*returnTo_);
                returnTo_.reset();
            }
            break;
        case Command::TrackEnd: break;
        case Command::Skipped:
        case Command::Ignored: break;
        }
        // The breaks above leave only the switch; this one leaves the loop, before the step is
        // added.
        if (command == Command::TrackEnd) break;
        if (advancesTime(command)) advance(e.step);
        reportProgress();
    }
    // Note offs still pending sound out at their time.
    for (dropGivenOffs(); !offs_.empty() && !pastLastMeasure_ && !tooMany_; dropGivenOffs()) advance(offs_.top().due - time_);
    if (tooMany_) return TrackResult::TooManyEvents;
    if (pastLastMeasure_) ++leftOut_.tracksPastLastMeasure;
    if (events_) events_->UpdateProgress(100);
    return TrackResult::Ok;
}

// Reads every track, handing each to `take`; the result of the first track that fails.
template <typename Take>
TrackResult readTracks(const Header& header, FileEvents* events, const std::atomic<bool>* stop, Reader& reader, Take&& take) {
    TrackEvents track;
    for (int i = 0; i < header.trackCount; ++i) {
        if (events) events->OutMsg("Loading the track " + std::to_string(i + 1) + " ...");
        const TrackResult r = reader.readTrack(i, track);
        if (r != TrackResult::Ok) return r;
        take(track);
        // Tested again after take, so a stop asked for during the last track still counts.
        if (stop && stop->load()) return TrackResult::Stopped;
    }
    return TrackResult::Ok;
}

// The song's measures made like the reader's.
void syncMeasures(CScore& song, const Measures& measures) {
    // Missing measures are made first, then those whose signature or length differs are set. This
    // must run before placeTrack, which looks up the song's measures by the reader's numbers.
    for (std::int32_t m = song.GetMeasNum(); m < measures.count(); ++m) song.SelectMeas(m);
    for (std::int32_t m = 0; m < measures.count(); ++m) {
        CMeas& meas = *song.GetMeas(m);
        if (meas.m_byPakUp != measures[m].numerator || meas.m_byPakDown != measures[m].denominator ||
            meas.m_lWholeCount != measures[m].length)
            meas.SetTimeSign(measures[m].numerator, measures[m].denominator, meas.m_byClockPerMtr, true);
    }
}

// One track's events into the song's track: measure, tick and beat of each, notes paired.
void placeTrack(CScore& song, const Measures& measures, const TrackEvents& in, CTrack& track, NoteWorkTable& table) {
    track.m_strName = in.name;
    if (in.off) return;
    track.m_nSplitChannel = static_cast<std::int16_t>(in.channel);
    track.m_events.reserve(in.events.size());
    // The table is shared by the tracks; a note left pending would otherwise be paired through an
    // event index of the track before.
    table.pending.fill(0);
    std::int32_t m = 0;
    for (const TimedEvent& t : in.events) {
        while (m + 1 < measures.count() && t.tick >= measures[m + 1].start) ++m;
        CMidiEvent& e = track.m_events.emplace_back();
        e.m_nType = t.type;
        e.m_lShortMsg = t.msg;
        e.m_lMeasID = m;
        // Times count from the start of the measure: with measures of 192 ticks, tick 200 is time
        // 8 of measure 1.
        e.m_lTime = static_cast<std::int32_t>(t.tick - measures[m].start);
        e.m_byBeatID = static_cast<std::uint8_t>(e.m_lTime / std::max(1, song.GetMeas(m)->m_lBeatCount));
        if (t.type == MidiType::SysEx) e.SetLongMsg(std::span(in.longBytes).subspan(t.longAt, t.longSize), true);
        if (t.type != MidiType::NoteOn && t.type != MidiType::NoteOff) continue;
        const std::size_t slot = NoteWorkTable::slot(msgChannel(t.msg), msgData1(t.msg));
        // A second note on also closes the pending one, with a release velocity of 0. The earlier
        // event is found by index, which stays valid if the vector grows.
        if (table.pending[slot]) {
            CMidiEvent& on = track.m_events[static_cast<std::size_t>(table.eventIndex[slot])];
            on.m_lReleaseMsg = t.type == MidiType::NoteOff ? t.msg : noteOffMsg(msgChannel(t.msg), msgData1(t.msg), 0);
            on.m_lDuration = platform::clampTo<std::int32_t>(t.tick - table.onTick[slot]);
            on.m_lEndMeasID = e.m_lMeasID;
            on.m_lEndTime = e.m_lTime;
            on.m_nStatus |= MidiStatus::EndKnown;
            table.pending[slot] = 0;
        }
        if (t.type == MidiType::NoteOn) {
            table.pending[slot] = 1;
            table.eventIndex[slot] = track.GetEventNum() - 1;
            table.onTick[slot] = t.tick;
        }
    }
}

// One track as a Standard MIDI File chunk; false when two events lie further apart than a delta can say.
bool writeTrack(const TrackEvents& in, platform::ByteWriter& out) {
    out.bytes("MTrk", 4);
    // The length is known only at the end, where the zero is patched; the field's own 4 bytes are
    // not counted.
    const std::size_t lengthAt = out.size();
    out.u32be(0);
    std::int64_t last = 0;
    for (const TimedEvent& t : in.events) {
        const std::int64_t delta = t.tick - last;
        if (delta < 0 || delta > kMaxDeltaTime) return false;
        writeVlq(out, static_cast<std::uint32_t>(delta));
        last = t.tick;
        switch (t.type) {
        case MidiType::Tempo: {
            const std::uint32_t tempo = tempoOf(t.msg);
            out.bytes(std::array<std::uint8_t, 6>{0xFF, 0x51, 3, static_cast<std::uint8_t>(tempo >> 16),
                                                  static_cast<std::uint8_t>(tempo >> 8), static_cast<std::uint8_t>(tempo)});
            break;
        }
        case MidiType::SysEx:
            // The file form puts the length of the rest after the start byte, end byte included: a
            // stored message of 11 bytes is written with length 10, and its own start byte is
            // skipped.
            out.u8(kExclusiveStart);
            writeVlq(out, t.longSize - 1);
            out.bytes(std::span(in.longBytes).subspan(t.longAt + 1, t.longSize - 1));
            break;
        default: {
            const std::uint8_t status = msgStatus(t.msg);
            out.u8(status);
            out.u8(msgData1(t.msg));
            // A program change has one data byte; notes, control changes and pitch bends, the
            // other messages made here, have two. Another kind with one, such as channel pressure,
            // would have to be added to this test.
            if ((status & 0xF0) != 0xC0) out.u8(msgData2(t.msg));
            break;
        }
        }
    }
    // The end of track comes three ticks after the last event. Its delta takes one byte, so
    // convert finds the last track's delta 4 bytes before the end.
    out.bytes(std::array<std::uint8_t, 4>{0x03, 0xFF, 0x2F, 0x00});
    out.patchU32be(lengthAt, static_cast<std::uint32_t>(out.size() - lengthAt - 4));
    return true;
}

void tellTooManyEvents() {
    static_assert(kMaxEvents == 2097152, "the message states the bound");
    platform::ui::showMessageText("The file is not read: its loops and repeats would make more than 2,097,152 events.",
                                  platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
}

// After a track ran past the last measure a song can hold: the song ends with the last measure its
// events reach, not with measures made for what was left out.
void keepMeasuresInUse(CScore& song) {
    // Starting at 1 keeps a measure even in a song without events.
    std::size_t used = 1;
    for (const auto& track : song.m_tracks) {
        for (const CMidiEvent& e : track->m_events) {
            used = std::max(used, static_cast<std::size_t>(e.m_lMeasID) + 1);
            if (e.m_nStatus & MidiStatus::EndKnown) used = std::max(used, static_cast<std::size_t>(e.m_lEndMeasID) + 1);
        }
    }
    if (used >= song.m_meases.size()) return;
    song.m_meases.resize(used);
    // The measure selected before may be among those removed, so the last one left is selected.
    song.SelectMeas(static_cast<std::int32_t>(used) - 1);
}

int load(CScore& song, std::span<const std::uint8_t> bytes, std::string_view fileName, bool postProcess) {
    const std::optional<RcpKind> kind = RecognizeRecomposer(bytes, fileName);
    if (!kind) return -1;
    song.m_fStop.store(false);
    Header header;
    if (!readHeader(bytes, *kind, header)) return -1;
    song.m_nFileError = FileError::None;
    song.m_header.tracks = static_cast<std::uint16_t>(header.trackCount);
    song.m_header.division = header.timeBase;
    // Recognition and header come before the reset, so bytes of another kind leave the score as it
    // was. A later failure leaves the tracks placed so far.
    song.ResetScore();
    CMeas* first = song.SelectMeas(0);
    first->SetTimeSign(4, 4, first->m_byClockPerMtr, true);
    Reader reader(bytes, header, song.m_pEventCtrl, &song.m_fStop);
    const auto table = std::make_unique<NoteWorkTable>();
    const TrackResult r = readTracks(header, song.m_pEventCtrl, &song.m_fStop, reader, [&](const TrackEvents& t) {
        syncMeasures(song, reader.measures());
        placeTrack(song, reader.measures(), t, *song.AddTrack(1), *table);
    });
    if (r == TrackResult::TooManyEvents) tellTooManyEvents();
    if (r != TrackResult::Ok) return -1;
    if (reader.leftOut().tracksPastLastMeasure) keepMeasuresInUse(song);
    tellLeftOut(reader.leftOut());
    if (postProcess && !QuantiseSong(song)) return -1;
    return 0;
}

// Writes one chunk for each track, with those switched off as empty chunks, so the count in the
// header holds. After a failed writeTrack no further chunk is written, though reading goes on, and
// the result is -1.
int convert(std::span<const std::uint8_t> bytes, std::string_view fileName, platform::ByteWriter& out, FileEvents* events,
            const std::atomic<bool>* stop) {
    const std::optional<RcpKind> kind = RecognizeRecomposer(bytes, fileName);
    if (!kind) return -1;
    Header header;
    if (!readHeader(bytes, *kind, header)) return -1;
    out.bytes("MThd", 4);
    out.u32be(kHeaderChunkBytes - kChunkHeadBytes);
    out.u16be(1);
    out.u16be(static_cast<std::uint16_t>(header.trackCount));
    out.u16be(header.timeBase);
    Reader reader(bytes, header, events, stop);
    bool written = true;
    const TrackResult r = readTracks(header, events, stop, reader, [&](const TrackEvents& t) { written = written && writeTrack(t, out); });
    if (r == TrackResult::TooManyEvents) tellTooManyEvents();
    if (r != TrackResult::Ok || !written) return -1;
    out.patchU8(out.size() - 4, 0);  // the last track ends with its last event
    tellLeftOut(reader.leftOut());
    return 0;
}

}  // namespace

std::optional<RcpKind> RecognizeRecomposer(std::span<const std::uint8_t> bytes, std::string_view fileName) {
    if (bytes.size() < kIdBytes + kRcpTitleBytes) return std::nullopt;
    // The id tells only the family; the extension picks the kind, with Rcp or G36 for any other
    // name.
    if (startsWith(bytes, kRcpId)) return hasExtension(fileName, ".r36") ? RcpKind::R36 : RcpKind::Rcp;
    if (startsWith(bytes, kG36Id)) return hasExtension(fileName, ".g18") ? RcpKind::G18 : RcpKind::G36;
    return std::nullopt;
}

int CRecomposer::LoadFile(CScore& song, std::span<const std::uint8_t> bytes, std::string_view fileName, bool postProcess) {
    try {
        return load(song, bytes, fileName, postProcess);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int CRecomposer::LoadFile(CScore& song, const std::string& path, bool postProcess) {
    song.m_fStop.store(false);
    try {
        CMidiFile file;
        if (!file.Open(path)) {
            song.m_nFileError = FileError::OpenFailed;
            return -1;
        }
        return load(song, file.data(), path, postProcess);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int CRecomposer::RcpToMidi(std::span<const std::uint8_t> bytes, std::string_view fileName, platform::ByteWriter& out,
                           FileEvents* events, const std::atomic<bool>* stop) {
    try {
        return convert(bytes, fileName, out, events, stop);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int CRecomposer::RcpToMidi(const std::string& source, const std::string& target, FileEvents* events,
                           const std::atomic<bool>* stop) {
    try {
        CMidiFile file;
        if (!file.Open(source)) return -1;
        platform::ByteWriter out;
        // The conversion is complete in memory before the target is written, so a failure here
        // leaves the target untouched.
        if (convert(file.data(), source, out, events, stop) != 0) return -1;
        return platform::writeFileAtomically(target, out.buffer()) ? 0 : -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int LoadSequenceFile(CScore& song, const std::string& path, bool postProcess) {
    CMidiFile file;
    try {
        if (!file.Open(path)) return LoadFile(song, path, postProcess);  // its message and file error
        // The bytes already read go on to the reader that fits. file is declared outside the try
        // because the last line needs it too, and it must outlive the spans over its bytes.
        if (RecognizeRecomposer(file.data(), path)) return CRecomposer().LoadFile(song, file.data(), path, postProcess);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return LoadFile(song, file, postProcess);
}

}  // namespace plindor
