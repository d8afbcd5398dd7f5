// Encore notes, rests and the marks stored with a note.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/editing/drum_table.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/symbol_sizes.h"
#include "engine/import/enc_convert.h"
#include "engine/import/enc_doc.h"
#include "engine/import/enc_symbol_values.h"
#include "engine/import/import_support.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_values.h"
#include "platform/core/byte_stream.h"
#include "platform/core/logfont.h"
#include "platform/core/rounding.h"

using platform::wrap16;
using platform::wrapU16;

namespace quorbel::enc {

const std::array<std::pair<std::uint8_t, std::uint8_t>, 48> kMarkCodes = {{
    {0, 37},  {1, 38},  {2, 39},  {4, 25},  {5, 26},  {6, 27},  {7, 28},  {8, 31},  {9, 40},  {10, 33},
    {11, 34}, {12, 35}, {13, 42}, {14, 43}, {15, 44}, {16, 45}, {17, 46}, {18, 13}, {19, 2},  {20, 3},
    {21, 4},  {22, 9},  {23, 10}, {24, 11}, {25, 12}, {26, 1},  {27, 15}, {28, 16}, {29, 14}, {30, 14},
    {31, 16}, {32, 29}, {33, 30}, {34, 7},  {35, 8},  {36, 19}, {37, 20}, {38, 5},  {39, 6},  {40, 21},
    {41, 22}, {42, 17}, {43, 18}, {44, 23}, {45, 24}, {46, 32}, {48, 15}, {70, 41},
}};

std::optional<std::uint8_t> nativeMarkCode(int encoreCode) {
    const auto it = std::lower_bound(kMarkCodes.begin(), kMarkCodes.end(), encoreCode,
                                     [](const auto& pair, int code) { return pair.first < code; });
    if (it == kMarkCodes.end() || it->first != encoreCode) return std::nullopt;
    return it->second;
}

std::uint32_t symbolColor(const CEncDoc& enc, std::uint16_t wColor) {
    constexpr std::size_t kFirstEntry = 78;
    constexpr std::size_t kEntryBytes = 4;
    constexpr std::size_t kEntries = 24;
    const std::size_t index = wColor & 0xFF;
    if (index >= kEntries) return 0;
    const std::size_t at = kFirstEntry + index * kEntryBytes;
    if (at + kEntryBytes > enc.m_byColor.size()) return 0;
    const std::uint32_t entry = enc.m_byColor[at] | (enc.m_byColor[at + 1] << 8) | (enc.m_byColor[at + 2] << 16) |
                                (std::uint32_t{enc.m_byColor[at + 3]} << 24);
    return EncColorToRGB(entry);
}

}  // namespace quorbel::enc

using namespace quorbel;
using namespace quorbel::enc;

namespace {

// Note data offsets.
constexpr std::size_t kX = 0;
constexpr std::size_t kY = 2;
constexpr std::size_t kTuplet = 3;
constexpr std::size_t kDot = 4;
constexpr std::size_t kKeyNo = 5;
constexpr std::size_t kDuration = 6;
constexpr std::size_t kVelocity = 8;
constexpr std::size_t kRelease = 9;
constexpr std::size_t kStemHeight = 10;
constexpr std::size_t kAccidental = 11;
constexpr std::size_t kUpMark = 14;
constexpr std::size_t kUpMarkPos = 15;
constexpr std::size_t kDownMark = 16;
constexpr std::size_t kDownMarkPos = 17;
// A note's data holds its fields through the accidental; the mark bytes after them are there only in files
// whose notes carry marks (a file of version 3 stores 14 bytes).
constexpr std::size_t kNoteFieldBytes = kAccidental + 1;
constexpr std::size_t kRestDataBytes = 3;
constexpr std::size_t kMultiRestCount = 5;

constexpr std::uint8_t kMultiMeasRestKind = 33;  // '!'
constexpr std::uint16_t kStemFlag = 64;
constexpr std::uint32_t kPlacementWord = 0x40000;
// In quarter staff spaces: the dot offset until the document's mark offsets are set (CKvDoc::UpdateNoteMarkPos
// keeps the offset new notes take), and the accidental column gap, which no document setting holds.
constexpr int kDotOffsetFactor = 2;
constexpr int kAccidentalGapFactor = 1;

constexpr std::array<std::uint16_t, 10> kHeadShapes = {1, 4, 11, 21, 2, 6, 25, 3, 5, 0};

std::uint16_t headShape(std::uint8_t byKind) {
    const std::size_t h = byKind >> 4;
    return h < kHeadShapes.size() ? kHeadShapes[h] : 1;
}

struct SpecialMark {
    std::uint8_t code;
    std::uint8_t kind;
};
constexpr std::array<SpecialMark, 7> kSpecialMarks = {{
    {3, MsgKind::Slide3}, {65, MsgKind::Slide1}, {66, MsgKind::Slide2}, {67, MsgKind::Slide4},
    {68, MsgKind::CircleUp}, {69, MsgKind::CircleDown}, {74, MsgKind::BigCircleDown},
}};

std::optional<std::uint8_t> specialKind(int code) {
    for (const SpecialMark& m : kSpecialMarks)
        if (m.code == code) return m.kind;
    return std::nullopt;
}

// How much the stem of value v shortens: {normal note, slashed grace note, other grace note}.
int stemShortening(int value, bool grace, bool slashed) {
    struct Row {
        int normal, slashed, grace;
    };
    Row row{0, 0, 0};
    switch (value) {
    case 6: row = {1, 2, 1}; break;
    case 7: row = {3, 4, 2}; break;
    case 8: row = {4, 6, 3}; break;
    default: break;
    }
    if (!grace) return row.normal;
    return slashed ? row.slashed : row.grace;
}

// The tuplet word and dots shared by notes and rests.
void tupletAndDots(CKvMsg& proto, std::uint8_t byTuplet, std::uint8_t byDot, std::int32_t s) {
    proto.m_wValue = static_cast<std::uint16_t>((byTuplet & 15) * 256 + (byTuplet >> 4));
    if (byDot & 3) {
        proto.m_byDots = static_cast<std::uint8_t>(byDot & 3);
        const EngineContext& context = engineContext();
        proto.m_wLayoutC = context.markOffsetsSet ? wrapU16(context.defaultDotOffset)
                                                  : wrapU16(std::int64_t{s >> 2} * kDotOffsetFactor);
    }
}

void initPrototype(CKvMsg& proto, std::uint8_t kind, std::uint8_t voice) {
    proto.m_nKind = kind;
    proto.m_nVoice = static_cast<std::uint8_t>(voice + 1);
    proto.m_wSize = kNormalDisplay;
    proto.m_dwLinkID = kPlacementWord;
    proto.m_wFlags = 0;
    proto.SetHead(0, nullptr);
}

// Whether a beam group of voice v on the symbol's staff in the file's measure spans Encore x.
bool beamedAt(const CEncMeas& e, const CEncSymbol& symbol, std::uint8_t v, std::int32_t x) {
    for (const auto& beam : e.m_arrSymKind4) {
        if (beam->byStaff != symbol.byStaff || beam->WhatIsVoice() != v) continue;
        for (std::size_t i = 0; i < beam->byKind; ++i) {
            const auto first = beam->dataI16(kBeamEntryStart + i * kBeamEntryBytes);
            const auto last = beam->dataI16(kBeamEntryStart + i * kBeamEntryBytes + 2);
            if (!first || !last) break;
            if (x >= std::min(*first, *last) && x <= std::max(*first, *last)) return true;
        }
    }
    return false;
}

// Whether voice v of the symbol's staff holds nothing at Encore x in the file's measure: no note or rest of
// that voice there, and no beam group of that voice across it.
bool voiceFreeAt(const CEncMeas& e, const CEncSymbol& symbol, std::uint8_t v, std::int32_t x) {
    for (const auto& other : e.m_arrSymNote) {
        if (other.get() == &symbol || other->byStaff != symbol.byStaff || other->WhatIsVoice() != v) continue;
        if (const auto ox = other->dataU16(kX); ox && *ox == x) return false;
    }
    return !beamedAt(e, symbol, v, x);
}

// InsertNoteMsg, and when the score refuses the symbol in its own voice (a second head on one staff position,
// a rest on a chord), in another voice of the staff that is free at its x, with its own stem: first the voice
// that the last moved symbol of the same staff and file voice took, so that tied pieces and the members of a
// beam group stay together, then the next voices in turn. A moved symbol is recorded for its ties and beam
// group. Null when no voice takes it.
CKvMsg* insertInFreeVoice(CKvMeas& meas, CKvMsg& proto, CEncDoc& enc, CEncMeas& e, const CEncSymbol& symbol,
                          std::uint8_t voice) {
    if (CKvMsg* msg = meas.InsertNoteMsg(proto, 0, 0)) return msg;
    const auto x = symbol.dataU16(kX);
    if (!x) return nullptr;
    const auto key = static_cast<std::uint16_t>((symbol.byStaff << 8) | voice);
    std::vector<std::uint8_t> order;  // file voices, 0-based
    if (const auto last = enc.m_lastMovedVoice.find(key); last != enc.m_lastMovedVoice.end())
        order.push_back(static_cast<std::uint8_t>(last->second - 1));
    for (std::uint8_t step = 1; step <= kMaxVoiceIndex; ++step)
        order.push_back(static_cast<std::uint8_t>((voice + step) % (kMaxVoiceIndex + 1)));
    for (const std::uint8_t v : order) {
        if (v == voice || !voiceFreeAt(e, symbol, v, *x)) continue;
        proto.m_nVoice = static_cast<std::uint8_t>(v + 1);
        if (CKvMsg* msg = meas.InsertNoteMsg(proto, 0, 0)) {
            e.m_movedSymbols.push_back({&symbol, proto.m_nVoice});
            enc.m_lastMovedVoice[key] = proto.m_nVoice;
            return msg;
        }
    }
    return nullptr;
}

// The note of engine voice v at measure x and y, also inside chords and beam groups.
CKvMsg* noteAt(CKvObject& parent, std::uint8_t v, short x, short y) {
    for (short i = 0; i < parent.GetMsgNum(); ++i) {
        CKvMsg* m = parent.GetMsg(i);
        if (!m) continue;
        if (m->m_nKind == MsgKind::Note && m->m_nVoice == v && m->m_nX == x && m->m_nY == y) return m;
        if (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam)
            if (CKvMsg* n = noteAt(*m, v, x, y)) return n;
    }
    return nullptr;
}

// The notes of engine voice v in parent, also inside chords and beam groups.
void notesOfVoice(CKvObject& parent, std::uint8_t v, std::vector<CKvMsg*>& out) {
    for (short i = 0; i < parent.GetMsgNum(); ++i) {
        CKvMsg* m = parent.GetMsg(i);
        if (!m) continue;
        if (m->m_nKind == MsgKind::Note && m->m_nVoice == v) out.push_back(m);
        if (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam) notesOfVoice(*m, v, out);
    }
}

void setStemFlag(CKvMsg& note, bool on) {
    note.m_wFlags = static_cast<std::uint16_t>(on ? (note.m_wFlags | kStemFlag) : (note.m_wFlags & ~kStemFlag));
}

int addChildMark(CKvMsg& note, CKvMsg& mark) {
    CKvDoc* doc = note.m_pSystem ? note.m_pSystem->m_pDoc : nullptr;
    if (!doc) return 0;
    return doc->AddMsg(&note, &mark, 1, 0) ? 1 : 0;
}

// Half the width of mark code t's glyph in the document's symbol size table.
int glyphHalfWidth(const CKvDoc& doc, std::uint8_t t) {
    if (t < 1 || t > SymbolEntry::MarkCount) return 0;
    return doc.SymbolSize(SymbolEntry::Marks + t - 1).cx / 2;
}

}  // namespace

int EncNoteUpToKvcNoteUp(CKvMsg& note, const CEncSymbol& symbol) {
    CKvDoc* doc = note.m_pSystem ? note.m_pSystem->m_pDoc : nullptr;
    if (!doc) return 0;
    // A note whose data ends before its mark bytes has no up mark.
    if (!symbol.dataI8(kUpMarkPos)) return 1;
    const int c = *symbol.dataU8(kUpMark);
    const int q = *symbol.dataI8(kUpMarkPos);
    const std::int32_t h = static_cast<std::int16_t>(doc->m_nLineSpace) >> 1;
    const bool placementNegative = static_cast<std::int32_t>(note.m_dwLinkID) < 0;
    CKvMsg mark(&note);
    mark.m_nVoice = note.m_nVoice;
    if (c == 3 || c == 65 || c == 66) {
        mark.m_nKind = *specialKind(c);
        mark.m_nX = wrap16(note.m_nStem < 0 ? h : 0);
        mark.m_nY = wrap16(-std::int64_t{q} * h);
    } else if (c == 67) {
        mark.m_nKind = MsgKind::Slide4;
        mark.m_nX = wrap16(placementNegative ? h : -h);
        mark.m_nY = wrap16(-std::int64_t{q} * h);
    } else if (c == 68 || c == 69 || c == 74) {
        mark.m_nKind = *specialKind(c);
        mark.m_nX = wrap16(placementNegative ? h : 0);
        mark.m_nY = wrap16(-(std::int64_t{q} + 1) * h);
    } else {
        const auto code = nativeMarkCode(c);
        if (!code) return 1;
        mark.m_nKind = MsgKind::Mark;
        mark.m_wStyle = *code;
        const int head = doc->GetHeadWidth(&note);
        const int w = note.m_nStem < 1 && note.m_wType >= 2 ? head : head / 2;
        mark.m_nX = wrap16(w - glyphHalfWidth(*doc, *code));
        std::int64_t y = -(std::int64_t{q} + 1) * h;
        if (c == 48) y += h;
        mark.m_nY = wrap16(y);
    }
    return addChildMark(note, mark);
}

int EncNoteDownToKvcNoteDown(CKvMsg& note, const CEncSymbol& symbol) {
    CKvDoc* doc = note.m_pSystem ? note.m_pSystem->m_pDoc : nullptr;
    if (!doc) return 0;
    if (!symbol.dataI8(kDownMarkPos)) return 1;
    const int c = *symbol.dataU8(kDownMark);
    const int q = *symbol.dataI8(kDownMarkPos);
    const std::int32_t s = static_cast<std::int16_t>(doc->m_nLineSpace);
    const std::int32_t h = s >> 1;
    const bool placementNegative = static_cast<std::int32_t>(note.m_dwLinkID) < 0;
    CKvMsg mark(&note);
    mark.m_nVoice = note.m_nVoice;
    if (c == 68 || c == 69 || c == 74) {
        mark.m_nKind = *specialKind(c);
        mark.m_nX = wrap16(placementNegative ? h : 0);
        mark.m_nY = wrap16((std::int64_t{q} + 1) * h);
    } else if (c == 3 || c == 65 || c == 66 || c == 67) {
        mark.m_nKind = *specialKind(c);
        if (note.m_wType > 1) mark.m_nX = wrap16(placementNegative ? h : -h);
        else mark.m_nX = 2;
        mark.m_nY = wrap16((std::int64_t{q} - (c == 65 ? 2 : 1)) * h);
    } else {
        const auto code = nativeMarkCode(c);
        if (!code) return 1;
        mark.m_nKind = MsgKind::Mark;
        mark.m_wStyle = *code;
        const int half = glyphHalfWidth(*doc, *code);
        mark.m_nX = wrap16(note.m_nStem >= 1 && note.m_wType >= 2 ? -half : doc->GetHeadWidth(&note) / 2 - half);
        std::int64_t y = (std::int64_t{q} + 1) * h;
        if (*code == 30) y += 4 * s / 3;
        if (*code == 16) y += s;
        mark.m_nY = wrap16(y);
    }
    return addChildMark(note, mark);
}

int EncToKVC_Note(CKvDoc& doc, CEncDoc& enc, CEncMeas& encMeas, const CEncSymbol& symbol, CKvMeas& meas,
                  std::uint8_t voice) {
    if (voice > kMaxVoiceIndex) return 1;
    if (!doc.mainSystem()) throw InvalidArgument("EncToKVC_Note: the document has no system");
    if (symbol.m_pData.size() < kNoteFieldBytes) return 1;
    const std::int32_t s = static_cast<std::int16_t>(doc.m_nLineSpace);
    const auto u8 = [&](std::size_t at) { return *symbol.dataU8(at); };
    const std::uint8_t stemByte = u8(kStemHeight);
    const std::uint8_t accidental = u8(kAccidental);
    const bool grace = (symbol.byParam1 & 0x20) != 0;
    const bool slashed = grace && (symbol.byParam2 & 0x04) != 0;
    const int value = symbol.byKind & 15;

    CKvMsg proto(static_cast<CKvObject*>(&meas));
    initPrototype(proto, MsgKind::Note, voice);
    proto.m_nX = meas.AbsXToMeasX(wrap16(std::int64_t{encMeas.m_Meas.byPakArea} + *symbol.dataU16(kX)), MsgKind::Note);
    proto.m_nY = heightY(s, *symbol.dataI8(kY));
    proto.m_clrColor = symbolColor(enc, symbol.wColor);
    proto.m_wType = static_cast<std::uint16_t>(value);
    proto.m_wStyle = headShape(symbol.byKind);
    proto.m_byAccidental = static_cast<std::uint8_t>(accidental & 7);
    tupletAndDots(proto, u8(kTuplet), u8(kDot), s);
    EngineContext& context = engineContext();
    context.accidentalGap = wrap16(std::int64_t{s >> 2} * kAccidentalGapFactor);
    context.pInsertedChord = nullptr;
    doc.m_pHitBeam = nullptr;
    doc.m_pHitChord = nullptr;

    CKvMsg* note = insertInFreeVoice(meas, proto, enc, encMeas, symbol, voice);
    if (!note) {
        ++enc.m_nLeftOutNotes;
        return 1;
    }
    CKvMsg* chord = context.pInsertedChord;

    const int length = stemByte & 63;
    const int shortened = std::max(0, length - stemShortening(value, grace, slashed));
    note->m_dwReserved = static_cast<std::uint32_t>((stemByte & 0xC0) + shortened);
    note->m_wStyle = headShape(symbol.byKind);
    if (grace) {
        if (!(note->m_wFlags & MsgFlag::Grace)) makeGraceNote(*note);
        note->m_wSize = kGraceDisplay;
        if (slashed) note->m_wType = 4;
    }
    if (symbol.byParam1 & 0x01) note->m_wFlags |= MsgFlag::TieStart;
    if (symbol.byParam1 & 0x02) note->m_wFlags |= MsgFlag::TieEnd;

    const int force = grace ? 1 : 0;
    const std::int32_t h = s >> 1;
    const bool down = (stemByte & 0x80) != 0;
    if (symbol.byParam1 & 0x10) {
        note->ChangeNoteDirection(down ? 2 : 1, force);
    } else if (!chord) {
        note->ChangeNoteDirection(down ? 2 : 1, force);
        if (down) {
            if (length) {
                note->m_nStem = h * shortened;
                setStemFlag(*note, (stemByte & 0x40) != 0);
            } else {
                setStemFlag(*note, true);
            }
        } else {
            note->m_nStem = -h * shortened;
            if (length) setStemFlag(*note, (stemByte & 0x40) != 0);
            else setStemFlag(*note, true);
        }
    } else if (chord->GetMsgNum() > 0) {
        chord->ChangeNoteDirection(down ? 2 : 1, force);
        chord->ChordCtrlPointMove();
        // The member the stem starts from: the lowest note for a stem down, the highest for a stem up (the
        // engine keeps chord members by y, not in the order they came).
        CKvMsg* b = nullptr;
        for (short i = 0; i < chord->GetMsgNum(); ++i) {
            CKvMsg* n = chord->GetMsg(i);
            if (n && (!b || (down ? n->m_nY > b->m_nY : n->m_nY < b->m_nY))) b = n;
        }
        if (b) {
            const int bStem = static_cast<int>(b->m_dwReserved & 63);
            for (short i = 0; i < chord->GetMsgNum(); ++i) {
                CKvMsg* n = chord->GetMsg(i);
                if (!n) continue;
                if (bStem) {
                    const std::int64_t d = std::int64_t{b->m_nY} - n->m_nY;
                    n->m_nStem = static_cast<std::int32_t>(down ? d + std::int64_t{bStem} * h : d - std::int64_t{bStem} * h);
                    setStemFlag(*n, (b->m_dwReserved & 0x40) != 0);
                } else {
                    setStemFlag(*n, true);
                }
            }
        }
    }

    // Finishing: the accidental and its offset.
    note->m_wLayoutA = wrapU16(note->m_nStem);
    note->m_byAccidental = static_cast<std::uint8_t>(accidental & 7);
    std::int64_t offset = std::int64_t{(accidental >> 3) & 7} * h + 1;
    if (accidental & 0x40) offset += doc.GetHeadWidth(note);
    if (accidental & 0x80) offset -= doc.GetHeadWidth(note);
    if (grace) offset /= 2;
    note->m_wLayoutD = wrapU16(offset);

    const std::uint8_t dot = u8(kDot);
    if ((dot & 0x80) && !EncNoteUpToKvcNoteUp(*note, symbol)) return 0;
    if ((dot & 0x40) && !EncNoteDownToKvcNoteDown(*note, symbol)) return 0;

    // The MIDI head: the key from the position (on a drum staff byKeyNo), velocity, release, duration.
    std::span<std::uint8_t> head = note->head();
    if (head.size() >= kNoteHeadBytes) {
        const CKvStaff* staff = meas.staff();
        if (staff && staff->m_byStaffType == kDrumStaffType) head[0] = u8(kKeyNo);
        head[1] = u8(kVelocity);
        head[2] = u8(kRelease);
        const std::uint16_t duration = *symbol.dataU16(kDuration);
        head[4] = static_cast<std::uint8_t>(duration & 0xFF);
        head[5] = static_cast<std::uint8_t>(duration >> 8);
        head[6] = 0;
        head[7] = 0;
    }
    return 1;
}

int EncToKVC_Rest(CKvDoc& doc, CEncDoc& enc, CEncMeas& encMeas, const CEncSymbol& symbol, CKvMeas& meas,
                  std::uint8_t voice) {
    if (voice > kMaxVoiceIndex) return 1;
    CKvSystem* system = doc.mainSystem();
    if (!system) throw InvalidArgument("EncToKVC_Rest: the document has no system");
    const std::int32_t s = static_cast<std::int16_t>(doc.m_nLineSpace);
    if (symbol.byKind == kMultiMeasRestKind) {
        const auto count = symbol.dataU8(kMultiRestCount);
        if (!count) return 1;
        const auto& field = enc.m_Title.wField;
        const std::int32_t span = MulDiv(256, field[39], 100);
        CKvMsg* rest = nullptr;
        try {
            rest = new CKvMsg(static_cast<CKvObject*>(&meas));
        } catch (const std::bad_alloc&) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return 0;
        }
        std::unique_ptr<CKvMsg> owned(rest);
        rest->m_nKind = MsgKind::MultiMeasRest;
        rest->m_wType = *count;
        rest->m_nX = wrap16((256 - span) / 2);
        rest->m_nX2 = wrap16((256 - span) / 2 + span);
        rest->m_nY = 16;
        rest->m_nY2 = 16;
        rest->m_clrColor = 0;
        // The rest-number font: height, weight, italic, underline and face from the title block.
        LOGFONTA font{};
        font.lfHeight = field[31] * 4 / 3;
        font.lfWeight = (field[32] & 1) ? 700 : 300;
        font.lfItalic = (field[32] & 2) ? 1 : 0;
        font.lfUnderline = (field[32] & 4) ? 1 : 0;
        if (field[30] < enc.m_saFontName.size()) {
            const std::string& face = enc.m_saFontName[field[30]];
            std::memcpy(font.lfFaceName, face.data(), std::min(face.size(), sizeof font.lfFaceName - 1));
        }
        platform::ByteWriter head;
        platform::writeLogFont(head, font);
        rest->SetHead(static_cast<short>(head.size()), head.buffer().data());
        if (meas.AddMsg(rest, 1) != 1) return 1;
        owned.release();
        return 1;
    }
    if (symbol.m_pData.size() < kRestDataBytes) return 1;
    CKvMsg proto(static_cast<CKvObject*>(&meas));
    initPrototype(proto, MsgKind::Rest, voice);
    proto.m_nX = meas.AbsXToMeasX(wrap16(std::int64_t{encMeas.m_Meas.byPakArea} + *symbol.dataU16(kX)), MsgKind::Rest);
    const std::int16_t y = heightY(s, *symbol.dataI8(kY));
    proto.m_nY = y;
    proto.m_clrColor = symbolColor(enc, symbol.wColor);
    proto.m_wType = symbol.byKind;
    tupletAndDots(proto, symbol.dataU8(kTuplet).value_or(0), symbol.dataU8(kDot).value_or(0), s);
    if (CKvMsg* rest = insertInFreeVoice(meas, proto, enc, encMeas, symbol, voice)) rest->m_nY = rest->m_wType >= 4 ? wrap16(std::int64_t{y} + (s >> 1)) : y;
    else ++enc.m_nLeftOutRests;
    return 1;
}

namespace quorbel::enc {

CKvMsg* movedTieStart(const CEncMeas& e, const CEncSymbol& tie, CKvMeas& meas, std::int32_t s) {
    const auto tx = tie.dataI16(0);
    const auto ty = tie.dataI8(4);
    if (!tx || !ty) return nullptr;
    CKvMsg* best = nullptr;
    std::int32_t bestDistance = 0;
    for (const CEncMeas::MovedSymbol& moved : e.m_movedSymbols) {
        const CEncSymbol& symbol = *moved.symbol;
        if (symbol.byStaff != tie.byStaff || symbol.WhatIsVoice() != tie.WhatIsVoice()) continue;
        const auto x = symbol.dataU16(kX);
        const auto y = symbol.dataI8(kY);
        if (!x || !y || *y != *ty || !(symbol.byParam1 & 0x01)) continue;
        const short mx = meas.AbsXToMeasX(wrap16(std::int64_t{e.m_Meas.byPakArea} + *x), MsgKind::Note);
        CKvMsg* note = noteAt(meas, moved.voice, mx, heightY(s, *y));
        if (!note || !(note->m_wFlags & MsgFlag::TieStart) || note->GetTieIndex(1) >= 0) continue;
        const std::int32_t distance = std::abs(std::int32_t{*x} - *tx);
        if (!best || distance < bestDistance) {
            best = note;
            bestDistance = distance;
        }
    }
    return best;
}

CKvMsg* noteAtPlace(CKvMeas& meas, std::uint8_t v, std::int32_t x, std::int16_t y) {
    if (CKvMsg* note = meas.GetNoteMsg(POINT{x, y}, v)) return note;
    return noteAt(meas, v, meas.AbsXToMeasX(wrap16(x), MsgKind::Note), y);
}

CKvMsg* untiedTieStartInColumn(CKvMeas& meas, std::uint8_t v, short x, short y) {
    std::vector<CKvMsg*> notes;
    notesOfVoice(meas, v, notes);
    CKvMsg* best = nullptr;
    for (CKvMsg* n : notes) {
        if (n->m_nX != x || !(n->m_wFlags & MsgFlag::TieStart) || n->GetTieIndex(1) >= 0) continue;
        if (!best || std::abs(n->m_nY - y) < std::abs(best->m_nY - y)) best = n;
    }
    return best;
}

CKvMsg* bindFileTie(CKvDoc& doc, CKvMsg& start, CKvMeas& startMeas, CKvMeas& endMeas, short endX, int height,
                    std::int32_t s) {
    if (!(start.m_wFlags & MsgFlag::TieStart) || start.GetTieIndex(1) >= 0) return nullptr;
    std::vector<CKvMsg*> notes;
    notesOfVoice(endMeas, static_cast<std::uint8_t>(start.m_nVoice), notes);
    CKvMsg* end = nullptr;
    for (CKvMsg* n : notes) {
        if (n == &start || n->m_nY != start.m_nY || std::abs(n->GetMidiKey() - start.GetMidiKey()) > 1 ||
            n->GetTieIndex(0) >= 0)
            continue;
        if (&endMeas == &startMeas && n->m_nX <= start.m_nX) continue;
        // A note the file marks as a tie's end goes before one it does not.
        const bool flagged = (n->m_wFlags & MsgFlag::TieEnd) != 0;
        const bool endFlagged = end && (end->m_wFlags & MsgFlag::TieEnd) != 0;
        if (!end || flagged > endFlagged ||
            (flagged == endFlagged && std::abs(n->m_nX - endX) < std::abs(end->m_nX - endX)))
            end = n;
    }
    if (!end) return nullptr;
    // The flags the file set on both notes would make the bind take the pair as tied already and make no
    // tie: they are cleared for the bind and set again with the tie.
    const std::uint16_t startFlags = start.m_wFlags, endFlags = end->m_wFlags;
    start.m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::TieStart);
    end->m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::TieEnd);
    // The tie tool's shape: inset 16, narrowed where two notes of one measure stand close.
    int inset = 16;
    if (&endMeas == &startMeas && s > 0) {
        const int d = startMeas.GetRealPosX(end) - startMeas.GetRealPosX(&start);
        const int room = (5 * s) >> 1;
        if (d + 2 * (8 - inset) < room) inset = (d - room + 16) >> 1;
    }
    if (doc.BindNoteByTie(&start, end, height, inset, height < 1 ? -8 : 8, 0, 0, 0)) {
        // Over a bar line the engine keeps the link as a curve of slur kind when its tie rule refuses the
        // pair; playback holds the key over such a curve between notes of one key, and its notes carry no
        // tie flags, as the engine's own pass leaves them.
        if (start.GetTieIndex(1) >= 0) {
            start.m_wFlags |= MsgFlag::TieStart;
            end->m_wFlags |= MsgFlag::TieEnd;
            return end;
        }
        for (short i = 0; i < start.GetMsgNum(); ++i)
            if (const CKvMsg* link = start.GetMsg(i); link && link->m_nKind == MsgKind::Slur &&
                                                      link->m_dwLinkID == start.m_dwMsgID &&
                                                      static_cast<std::uint32_t>(link->m_nStem) == end->m_dwMsgID)
                return end;
    }
    start.m_wFlags = startFlags;
    end->m_wFlags = endFlags;
    return nullptr;
}

}  // namespace quorbel::enc
