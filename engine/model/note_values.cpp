/*
 * Turns tick lengths into written note values and uses them to fill voices with rests and to cut
 * notes at bar lines. Two searches choose a value: calcNoteRestKind rounds to a grid and may
 * settle on a value longer than the length, while noteKindForLength takes the longest value that
 * fits and adds dots. fillRest works backward from the end of the measure, makeRests forward
 * through the gaps beat by beat. splitNote builds its pieces through placePiece, notePiece and
 * copyNoteMsg, then joins them with tiePieces. Every created message is owned here until
 * addToMeasure or addMember accepts it, so a refused one must be deleted here.
 */
#include "engine/model/note_values.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/model/engine_error.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page_links.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "engine/model/note_time.h"
#include "platform/core/rounding.h"

namespace quorbel {
namespace {

constexpr int kShortestRest = 7;       // ticks; shorter remainders stay unfilled
constexpr int kBreveQuarters = 8;
// Caps only the gaps found between messages; makeRests still appends the gap at the end of the
// measure on top of these.
constexpr int kMaxGaps = 100;
constexpr short kDefaultGridExponent = 5;  // MakeRests grid 0: sixteenths
// Used when less than a beat of room is left, so that short remainders are not rounded away by the
// coarser default grid.
constexpr short kFineGrid = 64;
constexpr int kMaxDots = 3;
constexpr std::uint16_t kGraceSize = 12;   // 75 % of the normal 16
constexpr std::uint16_t kNormalSize = 16;
constexpr std::uint8_t kSlashMark = 79;    // the letter O in the mark font

std::uint32_t quarterOf(const CKvObject& object) {
    return object.m_pSystem ? object.m_pSystem->m_nTimeBase : kDefaultQuarter;
}

int lineSpaceOf(const CKvObject& object) {
    return object.m_pSystem ? pageDocLineSpace(object.m_pSystem->m_pDoc) : 0;
}

// A new rest of the voice and value, not yet in a measure.
std::unique_ptr<CKvMsg> newRest(CKvMeas& meas, std::uint8_t voice, int value) {
    // The value must be set before CalcPlayTime, because the play time has to belong to this rest
    // and not to a fresh message.
    auto rest = std::make_unique<CKvMsg>(&meas);
    rest->m_nKind = MsgKind::Rest;
    rest->m_nVoice = voice;
    rest->m_wType = static_cast<std::uint16_t>(value);
    rest->m_nY = platform::wrap16(-2 * lineSpaceOf(meas));  // middle line
    rest->CalcPlayTime();
    return rest;
}

// The measure after meas on its staff, or null.
CKvMeas* nextMeasure(CKvMeas& meas) {
    CKvStaff* staff = meas.staff();
    if (!staff) return nullptr;
    // The bound i + 1 keeps the last measure out of the search, so it yields null, as does a
    // measure the staff does not hold.
    for (long i = 0; i + 1 < staff->GetMeasNum(); ++i)
        if (staff->GetMeas(i) == &meas) return staff->GetMeas(i + 1);
    return nullptr;
}

// One piece of a split note: a copy of src with the value and dots of length.
std::unique_ptr<CKvMsg> notePiece(CKvMeas& meas, const CKvMsg& src, int length, int x) {
    auto piece = std::make_unique<CKvMsg>(&meas);
    // The copy brings over the value, dots and play time of the whole source note, so all three
    // are replaced below for the piece. CalcPlayTime has to come after the new value and dots, and
    // the note head then takes its length from that result.
    copyNoteMsg(*piece, src);
    int value = 0;
    int dots = 0;
    noteKindForLength(length, quarterOf(meas), value, dots);
    piece->m_wType = static_cast<std::uint16_t>(value);
    piece->m_byDots = static_cast<std::uint8_t>(dots);
    piece->m_wValue = 0;
    piece->CalcPlayTime();
    piece->m_nX = platform::wrap16(x);
    NoteHead head;
    if (piece->GetNoteHead(head)) {
        head.length = piece->m_wPlayTime;
        piece->SetNoteHead(head);
    }
    return piece;
}

// Places one piece of length (a note or a whole chord) into meas; the piece placed, null when none.
CKvMsg* placePiece(CKvMeas& meas, CKvMsg& symbol, int length, int x) {
    if (symbol.m_nKind == MsgKind::Chord) {
        auto chord = notePiece(meas, symbol, length, x);
        chord->m_nKind = MsgKind::Chord;
        CKvMsg* placed = chord.get();
        // The raw pointer is kept because release() gives up ownership before the outcome is
        // known. On refusal nobody else holds the message and it is deleted here. The chord goes
        // in before its members, which are then attached to the placed chord.
        if (!addToMeasure(meas, chord.release(), 1)) {
            delete placed;
            return nullptr;
        }
        for (short i = 0; i < symbol.GetMsgNum(); ++i) {
            CKvMsg* member = symbol.GetMsg(i);
            if (!member) {
                --i;
                continue;
            }
            auto copy = notePiece(meas, *member, length, x);
            copy->m_wFlags |= MsgFlag::InChord;
            CKvMsg* raw = copy.get();
            // A refused member is dropped and the chord stays. The piece then has fewer members
            // than its neighbour, and tiePieces leaves the two untied.
            if (addMember(*placed, copy.release(), 1, 1) < 0) delete raw;
        }
        return placed;
    }
    auto piece = notePiece(meas, symbol, length, x);
    CKvMsg* raw = piece.get();
    if (!addToMeasure(meas, piece.release(), 1)) {
        delete raw;
        return nullptr;
    }
    return raw;
}

// Ties one piece to the next: a note to a note, a chord member by member when both have as many members.
void tiePieces(CKvMsg* left, CKvMsg* right) {
    if (!left || !right || !left->m_pSystem) return;
    CKvDoc* doc = left->m_pSystem->m_pDoc;
    if (left->m_nKind == MsgKind::Note && right->m_nKind == MsgKind::Note) {
        docTieNotes(doc, *left, *right);
        return;
    }
    // Members are paired by index, so chords of different size are left untied rather than tied to
    // the wrong notes. A note next to a chord is not tied either.
    if (left->m_nKind != MsgKind::Chord || right->m_nKind != MsgKind::Chord || left->GetMsgNum() != right->GetMsgNum())
        return;
    for (short i = 0; i < left->GetMsgNum(); ++i) {
        CKvMsg* a = left->GetMsg(i);
        CKvMsg* b = right->GetMsg(i);
        if (a && b) docTieNotes(doc, *a, *b);
    }
}

}  // namespace

// With a quarter of 480 the entries from 1 on are 1920, 960, 480, 240, 120, 60, 30, 15 and 7;
// halving drops the fraction. Entry 0 stays 0, which is why searches start at 1. Entries are 16
// bits wide, so a whole note above 65535 ticks wraps.
DurationTable durationTable(std::uint32_t quarter) {
    DurationTable table{};
    std::uint32_t length = 4 * quarter;
    for (int v = 1; v < kNoteValueCount; ++v) {
        table[static_cast<std::size_t>(v)] = platform::wrapU16(length);
        length >>= 1;
    }
    return table;
}

// Leaves msg untouched when it returns -1, so a caller can go on using its template. That happens
// for a grid of 0 or less, for a length that rounds to 0, and when the search ends at the last
// table entry or finds nothing.
short calcNoteRestKind(CKvMsg& msg, std::uint32_t quarter, std::uint32_t length, short grid) {
    if (grid <= 0) return -1;
    const std::int64_t unit = static_cast<std::int64_t>(4 * quarter) / grid;
    std::int64_t rest = length;
    // Rounds to the nearest grid step: with a quarter of 480 and grid 16 the step is 120, so 700
    // becomes 720. A grid finer than one tick gives a step of 0, and the length is then used as it
    // is.
    if (unit > 0) rest = (rest + unit / 2) / unit * unit;
    if (rest == 0) return -1;
    const DurationTable table = durationTable(quarter);
    int value = 0;
    std::int64_t t = 0;
    for (int v = 1; v < kNoteValueCount; ++v) {
        t = table[static_cast<std::size_t>(v)];
        // Takes the first value whose three quarters lie below the length. For 720 ticks the half
        // fails (720 < 720) and the quarter passes (360 < 720), leaving 240, which is one dot. For
        // 840 the half already passes, so the result is a plain half and the remainder is
        // negative.
        if (t - t / 4 < rest) {
            value = v;
            break;
        }
    }
    if (value == 0 || value == kNoteValueCount - 1) return -1;
    rest -= t;
    const std::int64_t half = t / 2;
    int dots = 0;
    if (half != 0 && half <= rest) {
        dots = 1;
        if (half / 2 <= rest - half && half >= 2) dots = 2;
    }
    msg.m_wType = static_cast<std::uint16_t>(value);
    msg.m_byDots = static_cast<std::uint8_t>(dots);
    return 1;
}

// Halves down from the breve until a value fits, then adds dots while they fit. With a quarter of
// 480, a length of 840 stops at 480 with 360 over: 240 and 120 both fit, giving a double-dotted
// quarter. What dots cannot express is dropped: 1200 gives a plain half, since its dot would need
// 480 and only 240 are left.
void noteKindForLength(int length, std::uint32_t quarter, int& value, int& dots) {
    value = 0;
    dots = 0;
    int v = static_cast<int>(kBreveQuarters * quarter);
    while (v > 0) {
        if (v == length) return;
        if (v < length) {
            const int rest = length - v;
            int h = v / 2;
            int sum = h;
            if (h > rest) return;
            while (true) {
                ++dots;
                if (dots == kMaxDots || sum + h / 2 > rest) return;
                h /= 2;
                sum += h;
            }
        }
        ++value;
        v /= 2;
    }
}

void fillRest(CKvMeas& meas, std::uint8_t voice) {
    const std::uint32_t quarter = quarterOf(meas);
    const int whole = meas.m_nWholeCount;
    // Voice 0 runs through all voices; any other number makes the loop run once, for that voice.
    for (int v = voice ? voice : 1; v <= (voice ? voice : kVoiceCount); ++v) {
        long remaining = unfilledTime(meas, static_cast<std::uint8_t>(v), false);
        // A remainder equal to the whole measure means the voice is empty, and such a voice gets
        // no rests.
        if (remaining < 1 || remaining == whole) continue;
        long end = whole;
        while (remaining >= kShortestRest) {
            long r = static_cast<long>(kBreveQuarters * quarter);
            int value = 0;
            // Finds the longest plain value that fits. With a quarter of 480 and 1440 of 1920
            // ticks open, the first pass places a half rest at 960 and the second a quarter rest
            // at 480, so the longer rests stand nearer the bar line.
            while (r > remaining && r > 0) {
                r >>= 1;
                ++value;
            }
            // Reached with a quarter of 0; without this exit nothing would be subtracted from
            // remaining and the loop would not end.
            if (r <= 0) break;
            std::unique_ptr<CKvMsg> rest;
            try {
                rest = newRest(meas, static_cast<std::uint8_t>(v), value);
            } catch (const std::bad_alloc&) {
                ReportEngineError(kEngineErrorOutOfMemory);
                return;
            }
            const long start = end - r;
            rest->m_wStartTime = platform::wrap16(start);
            rest->m_wOrgStartTime = platform::wrap16(start);
            // Decision: the rest takes the x of its start time, standing in for the re-spacing of the
            // measure's notes that follows a fill.
            rest->m_nX = platform::wrap16(whole > 0 ? start * kMeasXUnits / whole : 0);
            CKvMsg* raw = rest.release();
            if (!addToMeasure(meas, raw, 1)) {
                delete raw;
                return;
            }
            end = start;
            remaining -= r;
        }
    }
    meas.NoteSpaceOrder(0, 1, 0, 1);
}

short makeRests(CKvMeas& meas, std::uint8_t voice, std::uint32_t quarter, short grid) {
    if (grid == 0) grid = kDefaultGridExponent;
    std::vector<std::pair<int, int>> gaps;
    int end = 0;
    resetIteration(meas, 0, 1, 0, 0);
    for (short i = 0; CKvMsg* msg = nextIterated(meas, i);) {
        if ((msg->m_nKind != MsgKind::Note && msg->m_nKind != MsgKind::Rest) || msg->m_nVoice != voice) continue;
        const int start = msg->m_wStartTime;
        if (start > end && static_cast<int>(gaps.size()) < kMaxGaps) gaps.emplace_back(end, start);
        // Keeps the latest end so far, so a short note lying inside a longer one does not open a
        // false gap after it.
        end = std::max(end, start + msg->m_wPlayTime);
    }
    // A voice without a gap between its messages is left alone, even when it stops before the bar
    // line; the end is filled only once another gap exists.
    if (gaps.empty()) return 1;
    const int beats = meas.m_nBeats > 0 ? meas.m_nBeats : 1;
    const int unit = meas.m_nBeatUnit > 0 ? meas.m_nBeatUnit : 4;
    // In 6/8 with a quarter of 480 this gives 6 * 480 * 4 / 8 = 1440 ticks, and a beat of 240. The
    // minimum beat of 2 keeps the divisions below away from 0.
    const int total = static_cast<int>(beats * quarter * 4 / static_cast<std::uint32_t>(unit));
    if (end < total) gaps.emplace_back(end, total);
    const int beat = std::max(total / beats, 2);
    // The parameter is one more than the power of two: 5 gives 1 << 4 = 16. The clamp keeps the
    // shift inside a short.
    const short defaultGrid = static_cast<short>(1 << std::clamp<int>(grid - 1, 0, 14));
    for (const auto& [g0, g1] : gaps) {
        std::unique_ptr<CKvMsg> tmpl;
        try {
            tmpl = newRest(meas, voice, 0);
        } catch (const std::bad_alloc&) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return 0;
        }
        // Starts at the beat nearest to the gap's start, which can lie on either side of it: with
        // a beat of 480, 300 goes to 480 and 200 to 0. A final stretch of a quarter beat or less
        // gets no rest.
        int pos = (g0 + beat / 2) / beat * beat;
        while (pos + beat / 4 < g1) {
            // Asked again on every pass, since each inserted rest changes how much of the voice is
            // taken.
            const int room = total - meas.GetCurWholeCount(voice, -1);
            if (room <= 0) break;
            int length = beat;
            short pieceGrid = defaultGrid;
            if (room < beat) {
                length = room;
                pieceGrid = kFineGrid;
            }
            // Each piece starts where it sounds (the template carries the running position).
            tmpl->m_wStartTime = platform::wrap16(pos);
            tmpl->m_wOrgStartTime = platform::wrap16(pos);
            tmpl->m_nX = platform::wrap16(total > 0 ? pos * kMeasXUnits / total : 0);
            if (calcNoteRestKind(*tmpl, quarter, static_cast<std::uint32_t>(length), pieceGrid) > 0) {
                tmpl->CalcPlayTime();
                // The template stays owned by this loop and is reused for the next beat, so the
                // start times are set again on the message that was actually inserted.
                if (CKvMsg* inserted = meas.InsertNewMsg(*tmpl)) {
                    inserted->m_wStartTime = tmpl->m_wStartTime;
                    inserted->m_wOrgStartTime = tmpl->m_wOrgStartTime;
                }
            }
            // Advances even when no value was found or nothing was inserted, which guarantees that
            // the loop ends.
            pos += length;
        }
    }
    return 1;
}

void splitNote(CKvMeas& meas, CKvMsg& symbol, int& x) {
    if (symbol.m_nKind != MsgKind::Note && symbol.m_nKind != MsgKind::Chord) return;
    symbol.CalcPlayTime();
    const int start = symbol.m_wStartTime;
    const int whole = meas.m_nWholeCount;
    if (start < 0 || start >= whole) return;
    // The first piece reaches the bar line whatever the symbol's length, so the symbol must really
    // overflow. With measures of 1920, a start at 1440 and a length of 2880, the pieces are 480,
    // 1920 and 480.
    const int first = whole - start;
    CKvMsg* previous = placePiece(meas, symbol, first, x++);
    int overflow = static_cast<int>(symbol.m_wPlayTime) - first;
    CKvMeas* at = &meas;
    while (overflow > 0) {
        at = nextMeasure(*at);
        // Past the last measure of the staff the remaining length is dropped.
        if (!at) break;
        const int piece = std::min<int>(at->m_nWholeCount, overflow);
        if (piece <= 0) break;
        CKvMsg* placed = placePiece(*at, symbol, piece, 0);
        // A piece that could not be placed is null and breaks the chain: neither the tie to it nor
        // the one from it is made.
        tiePieces(previous, placed);
        previous = placed;
        overflow -= at->m_nWholeCount;
    }
}

int isGraceNote(const CKvMsg& msg) {
    return (msg.m_nKind == MsgKind::Note || msg.m_nKind == MsgKind::Chord) && (msg.m_wFlags & MsgFlag::Grace) ? 1 : 0;
}

void makeGraceNote(CKvMsg& msg) {
    // Must be read before the flag is flipped, because everything below depends on the direction
    // of the change.
    const bool becomesGrace = (msg.m_wFlags & MsgFlag::Grace) == 0;
    msg.m_wFlags ^= MsgFlag::Grace;
    const bool slashed = msg.m_pSystem && pageDocSlashedGrace(msg.m_pSystem->m_pDoc) == 1;
    if (msg.m_nKind == MsgKind::Note) {
        if (becomesGrace) {
            msg.m_wSize = kGraceSize;
            // The former start times are overwritten, and toggling back resets only size and mark.
            // For a chord just the mark changes; its size, start times and members are not touched
            // here.
            msg.m_wStartTime = 0;
            msg.m_wOrgStartTime = 0;
            if (slashed) msg.m_byMark1 = kSlashMark;
        } else {
            msg.m_wSize = kNormalSize;
            msg.m_byMark1 = 0;
        }
    } else if (msg.m_nKind == MsgKind::Chord) {
        msg.m_byMark1 = becomesGrace && slashed ? kSlashMark : 0;
    }
    msg.ChangeNoteDirection(1, 1);
}

// Fields not listed keep the value dst had; m_wValue is one, which is why notePiece sets it
// itself. The system pointer is shared, not duplicated. A new note field in CKvMsg needs a line
// here to survive splitting.
void copyNoteMsg(CKvMsg& dst, const CKvMsg& src) {
    dst.m_pSystem = src.m_pSystem;
    dst.m_clrColor = src.m_clrColor;
    dst.m_nX = src.m_nX;
    dst.m_nY = src.m_nY;
    dst.m_nX2 = src.m_nX2;
    dst.m_nY2 = src.m_nY2;
    dst.m_wSize = src.m_wSize;
    dst.m_nKind = src.m_nKind;
    dst.m_wStyle = src.m_wStyle;  // head type
    dst.m_wType = src.m_wType;
    dst.m_nVoice = src.m_nVoice;
    dst.m_wOrgStartTime = src.m_wOrgStartTime;
    dst.m_wFlags = src.m_wFlags;
    dst.m_nStem = src.m_nStem;
    dst.m_wPlayTime = src.m_wPlayTime;
    dst.m_wStartTime = src.m_wStartTime;
    dst.m_byMark1 = src.m_byMark1;
    dst.m_byMark2 = src.m_byMark2;
    dst.m_byAccidental = src.m_byAccidental;
    dst.m_byDots = src.m_byDots;
    dst.m_wLayoutA = src.m_wLayoutA;
    dst.m_wLayoutB = src.m_wLayoutB;
    dst.m_wLayoutC = src.m_wLayoutC;
    dst.m_wLayoutD = src.m_wLayoutD;
    dst.m_bSelected = src.m_bSelected;
    dst.SetHead(static_cast<short>(src.headSize()), src.head().data());
}

}  // namespace quorbel
