// The second Encore pass: staff groups, then per measure clef changes, notes and rests, beams with their
// cross-staff moves and tuplet brackets, ties, the other symbols and single-note tuplets; then the
// document-wide steps.
#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/editing/symbol_sizes.h"
#include "engine/import/enc_convert.h"
#include "engine/import/enc_convert_links.h"
#include "engine/import/enc_doc.h"
#include "engine/import/enc_symbol_values.h"
#include "engine/import/import_support.h"
#include "engine/import/load_progress.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"
#include "platform/core/rounding.h"

using platform::wrap16;
using platform::wrapU16;
using namespace quorbel;
using namespace quorbel::enc;

namespace {

constexpr std::uint8_t kKindLyric = 6;
constexpr std::uint8_t kKindChord = 7;
constexpr std::uint8_t kKindMarks = 5;
constexpr std::uint8_t kKindRest = 8;
constexpr std::uint8_t kKindNote = 9;
// Symbols of this list with a byKind above 13 are not treated as clef changes at all. Of the rest
// only 0 to 9 get through, as engine codes 1 to 10.
constexpr std::uint8_t kMaxClefChange = 13;
constexpr std::uint8_t kMaxVoice = 8;
// Set on the beam member after a break in a secondary beam, not on the member before it.
constexpr std::uint16_t kSecondaryFlag = 0x100;
// Marks are numbered from this byKind, so 172 is passed to nativeMarkCode as 0 and 251 as 79.
constexpr std::uint8_t kFirstMarkByKind = 172;
constexpr std::uint8_t kLowMarkByKind = 205;
constexpr std::uint8_t kLowMarkCode = 30;
constexpr std::size_t kVerseLines = 8;
// Bit 1 of a join byte stands for joined bar lines. Bits 2, 4 and 8 of the same bytes hold the
// brackets, so every write here ORs into the byte.
constexpr std::uint8_t kGroupBarLines = 1;

// Staff groups from the tracks' bar-line connections and brackets.
void convertStaffGroups(CKvSystem& system, const CEncDoc& enc) {
    // g counts engine staves across all tracks, while k restarts with each track. The inner loop
    // also ends at the system's staff count, so extra staves in the tracks are ignored.
    short g = 0;
    const CEncTrack* previous = nullptr;
    for (const auto& owned : enc.m_arrTrack) {
        const ENC_TRACK& t = owned->m_Track;
        const int n = t.byStaffNum;
        for (int k = 0; k < n && g < system.GetStaffNum(); ++k, ++g) {
            CKvStaff& staff = *system.GetStaff(g);
            std::uint8_t* first = &staff.m_byJoinBegin;
            std::uint8_t* last = &staff.m_byJoinEnd;
            std::uint8_t* inner = &staff.m_byJoinMember;
            std::uint8_t* target = nullptr;
            // The place in the group follows from this track's break value and the one before it.
            // Three single-staff tracks with breaks 0, 0, 1 give begin, member and end: the first
            // has no predecessor, the second follows a 0, and the third closes the run.
            if (t.byBreakBarLine == 0) {
                if (!previous || previous->m_Track.byBreakBarLine == 1) target = n > 1 && k > 0 ? inner : first;
                else if (previous->m_Track.byBreakBarLine == 0) target = inner;
                else if (previous->m_Track.byBreakBarLine == 2) target = first;
            } else if (previous) {
                if (previous->m_Track.byBreakBarLine == 0) target = n <= 1 || k == n - 1 ? last : inner;
                else if (n > 1) target = k == 0 ? first : k == n - 1 ? last : inner;
            }
            if (target) *target = static_cast<std::uint8_t>(*target | kGroupBarLines);
            // The mask keeps the index in 0 to 3, so a fifth staff of a track reads the first
            // staff's bracket byte again.
            const std::uint8_t b = t.byBracket[static_cast<std::size_t>(k & 3)];
            const auto place = [&](int p) -> std::uint8_t* { return p == 0 ? inner : p == 1 ? last : p == 2 ? first : nullptr; };
            // One byte packs two brackets, each with two bits of kind and two of place. For 0x19,
            // kind1 is 1 at place 2 and kind2 is 1 at place 0, so m_byJoinBegin gets bit 2 and
            // m_byJoinMember gets bit 8. Place 3 has no byte and is skipped; kind 0 sets nothing.
            const int kind1 = b & 3, place1 = (b >> 2) & 3, kind2 = (b >> 4) & 3, place2 = b >> 6;
            if (std::uint8_t* byte = place(place1)) {
                if (kind1 == 1) *byte = static_cast<std::uint8_t>(*byte | 2);
                if (kind1 == 2) *byte = static_cast<std::uint8_t>(*byte | 4);
            }
            if (std::uint8_t* byte = place(place2)) {
                if (kind2 == 1) *byte = static_cast<std::uint8_t>(*byte | 8);
                if (kind2 == 2) *byte = static_cast<std::uint8_t>(*byte | 4);
            }
        }
        previous = owned.get();
    }
}

// Holds the state of one conversion run. run() sets system_ before anything else uses it, the
// per-measure methods add messages to the engine measures, and convertTie collects in ties_ what
// can only be settled once all measures are done.
class SymbolPass {
public:
    SymbolPass(CKvDoc& doc, CEncDoc& enc, LoadProgress* progress)
        : doc_(doc), enc_(enc), progress_(progress), s_(static_cast<std::int16_t>(doc.m_nLineSpace)) {}

    // Returns 1 when the whole score was converted and 0 as soon as a converter reports failure.
    // Throws InvalidArgument when the document has no main system.
    int run();

private:
    // Gives null for a staff index outside the system, and callers then skip the symbol. Needs
    // system_ to be set.
    CKvMeas* measureOf(const CEncSymbol& symbol, long n) const;
    int convertMeasure(const CEncSystem& system, long n);
    void convertBeam(CEncMeas& e, const CEncSymbol& symbol, long n);
    void beamMovedMembers(const CEncMeas& e, const CEncSymbol& beam, long n);
    int convertTie(CEncMeas& e, const CEncSymbol& symbol, long n);
    int freeSlur(const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v, std::int32_t x, std::int16_t y);
    int convertOther(const CEncSystem& system, CEncMeas& e, const CEncSymbol& symbol, long n);
    int convertMark(const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
    void singleNoteTuplets(long n);
    void verseLines();
    void clearStemBytes();
    void readTimes();

    CKvDoc& doc_;
    CEncDoc& enc_;
    // May be null, so run() checks it before reporting.
    LoadProgress* progress_;
    std::int32_t s_;
    CKvSystem* system_ = nullptr;
    // Ties with byParam1 set, each with the index of its measure. The entries are made from the
    // address of a symbol in enc_, so the symbol lists must stay unchanged until
    // EncToKVC_NoneProcTie has run.
    ContinuingTies ties_;
};

CKvMeas* SymbolPass::measureOf(const CEncSymbol& symbol, long n) const {
    const int g = symbol.GetStaffIndex();
    if (g < 0 || g >= system_->GetStaffNum()) return nullptr;
    return system_->GetStaff(static_cast<short>(g))->GetMeas(n);
}

int SymbolPass::run() {
    system_ = doc_.mainSystem();
    if (!system_) throw InvalidArgument("SecondConvertEncToKvc: the document has no system");
    engineContext().bEncConverting = true;
    convertStaffGroups(*system_, enc_);
    const SystemBlocks blocks = systemBlocks(doc_, enc_);
    const int pages = enc_.GetPageNum();
    for (int p = 0; p < pages; ++p) {
        // Reported before the page is converted, so four pages give 0, 25, 50 and 75. The divisor
        // cannot be zero, because the loop body only runs when there is a page.
        if (progress_) progress_->OnLoadProgress(MulDiv(100, p, pages), nullptr);
        const CEncPage& page = *enc_.GetPage(p);
        for (std::size_t s = 0; s < page.m_arrSystem.size(); ++s) {
            // A system without an engine block is passed over with all its measures.
            if (!blocks[static_cast<std::size_t>(p)][s]) continue;
            const CEncSystem& system = *page.m_arrSystem[s];
            for (int c = 0; c < system.m_Line.wMeasNumb; ++c)
                if (!convertMeasure(system, long{system.m_Line.wStartMeasNo} + c)) return 0;
        }
    }
    // Runs after the last measure, when the notes of every converted measure exist for the ties
    // that convertTie put off.
    if (!EncToKVC_NoneProcTie(doc_, enc_, ties_, 0)) return 0;
    EncToKVC_8vab(doc_, progress_, enc_);
    // Needs the lyrics of all measures, because it takes minima over whole blocks.
    verseLines();
    EncToKVC_StaffNamePos_Correction(doc_, enc_);
    engineContext().bEncConverting = false;
    clearStemBytes();
    readTimes();
    return 1;
}

// n indexes both enc_.m_arrMeas and the measures of each engine staff, so both documents must
// number measures alike. Notes come before beams and ties because those look up existing notes by
// position, and single-note tuplets come last so that they also see notes inside beam groups.
// Returns 0 only when a note, rest, tie or other symbol fails.
int SymbolPass::convertMeasure(const CEncSystem& system, long n) {
    CEncMeas& e = *enc_.m_arrMeas[static_cast<std::size_t>(n)];
    // Offset added to a symbol's stored x before it is turned into an engine position. Beams and
    // ties add the same offset, which keeps them aligned with each other.
    const std::int32_t pakArea = e.m_Meas.byPakArea;
    for (const auto& symbol : e.m_arrSymKind1) {
        if (symbol->byKind > kMaxClefChange) continue;
        CKvMeas* meas = measureOf(*symbol, n);
        const auto x = symbol->dataI16(0);
        // Clef codes the engine does not know (above 10) are dropped.
        if (!meas || !x || symbol->byKind + 1 > 10) continue;
        doc_.InsertNewClefMsg(meas, static_cast<short>(symbol->byKind + 1), pakArea + *x);
    }
    for (const auto& symbol : e.m_arrSymNote) {
        CKvMeas* meas = measureOf(*symbol, n);
        if (!meas) continue;
        // Passed on as the file counts it, from 0. Beams, ties and the other symbols add 1 to get
        // the engine voice.
        const std::uint8_t voice = symbol->WhatIsVoice();
        const std::uint8_t kind = symbol->WhatIsSymbol();
        if (kind == kKindNote && !EncToKVC_Note(doc_, enc_, e, *symbol, *meas, voice)) return 0;
        if (kind == kKindRest && !EncToKVC_Rest(doc_, enc_, e, *symbol, *meas, voice)) return 0;
    }
    for (const auto& symbol : e.m_arrSymKind4) {
        // convertBeam may drop the group and return early; the moved members are still looked at
        // afterwards, with checks of their own.
        convertBeam(e, *symbol, n);
        beamMovedMembers(e, *symbol, n);
    }
    for (const auto& symbol : e.m_arrSymKind3)
        if (!convertTie(e, *symbol, n)) return 0;
    for (const auto& symbol : e.m_arrSymOther)
        if (!convertOther(system, e, *symbol, n)) return 0;
    singleNoteTuplets(n);
    return 1;
}

void SymbolPass::convertBeam(CEncMeas& e, const CEncSymbol& symbol, long n) {
    // Engine voices run from 1 to 8, so file voice 0 becomes 1 and anything past file voice 7 is
    // dropped.
    const auto v = static_cast<std::uint8_t>(symbol.WhatIsVoice() + 1);
    if (v > kMaxVoice) return;
    CKvMeas* meas = measureOf(symbol, n);
    if (!meas) return;
    const std::int32_t pakArea = e.m_Meas.byPakArea;
    const std::size_t entries = symbol.byKind;
    // An entry that does not lie wholly inside the data drops the group.
    if (kBeamEntryStart + entries * kBeamEntryBytes > symbol.m_pData.size() || entries == 0) return;
    // Byte position of a field in entry i: field 13 of entry 1 lies at 4 + 16 + 13 = 33. Two
    // entries need 36 bytes by the size check above, so fields with an offset below 16 can be
    // dereferenced without a further test.
    const auto at = [&](std::size_t i, std::size_t offset) { return kBeamEntryStart + i * kBeamEntryBytes + offset; };
    // Converted as a note position, so that the result can be compared with the m_nX of the notes
    // the beam covers.
    const auto measX = [&](std::size_t i, std::size_t offset) {
        return meas->AbsXToMeasX(wrap16(pakArea + *symbol.dataI16(at(i, offset))), MsgKind::Note);
    };
    CKvMsg* group = nullptr;
    for (std::size_t i = 0; i < entries; ++i) {
        const short x1 = measX(i, 0);
        const short x2 = measX(i, 2);
        const int direction = *symbol.dataU8(at(i, 13)) ? 2 : 1;
        // Entry 0 describes the whole group and creates it. The later entries only refine it, so
        // they depend on group having been bound here.
        if (i == 0) {
            // byStaff holds the track in its low six bits and the staff within the track in the
            // top two: 0x41 is track 1, second staff.
            const std::size_t track = symbol.byStaff & 63u;
            if (track >= enc_.m_arrTrack.size()) throw InvalidArgument("beam group of a track that does not exist");
            const CEncTrack& t = *enc_.m_arrTrack[track];
            // Cross-staff notes are looked for only in tracks of exactly two staves and in engine
            // voices 1 to 6.
            if (v <= 6 && t.m_Track.byStaffNum == 2) {
                const bool second = (symbol.byStaff >> 6) == 1;
                const int other = t.m_wStaffIndex[second ? 0 : 1];
                if (other < system_->GetStaffNum()) {
                    // Called on the other staff's measure with this beam's measure as the target,
                    // and before the bind below, which works on the notes in meas. The first
                    // argument is 1 when the beam belongs to the second staff and 0 when it
                    // belongs to the first.
                    if (CKvMeas* otherMeas = system_->GetStaff(static_cast<short>(other))->GetMeas(n))
                        otherMeas->NoteBelongToUpDownStaffForCrossBeam(second ? 1 : 0, v, x1, x2, meas);
                }
            }
            group = meas->BindGroupByBeam(v, x1, x2, direction);
            // Without a group there is nothing to refine, so the later entries and the tuplet
            // range are skipped too.
            if (!group) return;
            group->m_nY = heightY(s_, *symbol.dataI8(at(0, 4)));
            group->m_nY2 = heightY(s_, *symbol.dataI8(at(0, 5)));
            if (symbol.byParam2 == 1) group->SetTupletType(5);
            else if (symbol.byParam2 == 2) group->SetTupletType(2);
            continue;
        }
        const std::uint8_t flags = *symbol.dataU8(at(i, 8));
        // Only entries with the top bit set are handled as secondary beams.
        if (flags < 128) continue;
        const int members = group->GetMsgNum();
        const int j10 = *symbol.dataU8(at(i, 10));
        const int j11 = *symbol.dataU8(at(i, 11));
        // Equal member indices and equal x mean a stub on a single member. With four members and
        // index 1, member 2 gets the flag and member 1 a tail whose side comes from bit 0x40. On
        // the last member nothing is set.
        if (j10 == j11 && x1 == x2) {
            if (j10 <= members - 2) {
                if (CKvMsg* next = group->GetMsg(static_cast<short>(j10 + 1))) next->m_wFlags |= kSecondaryFlag;
                if (CKvMsg* member = group->GetMsg(static_cast<short>(j10))) member->SetTail((flags & 0x40) ? 1 : 0);
            }
        } else if (j11 < members - 2) {
            // A run that stops early marks the member after it. With four members, a run ending at
            // 1 flags member 2, while one ending at 2 or 3 flags nothing.
            if (CKvMsg* next = group->GetMsg(static_cast<short>(j11 + 1))) next->m_wFlags |= kSecondaryFlag;
        }
    }
    // Byte 9 of the last entry decides whether the group gets a tuplet, but the range comes from
    // entry 0 and so spans the whole beam. The type travels through the engine context and must be
    // set before the call.
    if (*symbol.dataU8(at(entries - 1, 9))) {
        EngineContext& context = engineContext();
        context.importTupletType = symbol.byParam2 == 1 ? 5 : symbol.byParam2 == 2 ? 2 : 4;
        meas->EncMakeRangeTupletMsg(v, measX(0, 0), measX(0, 2));
    }
}

// The measure x of each note and rest of engine voice v, also inside chords and beam groups.
void columnsOf(CKvObject& parent, std::uint8_t v, std::vector<short>& out) {
    // Appends in message order and may add the same x more than once, as for the heads of a chord.
    // The recursion also reaches chords inside beam groups.
    for (short i = 0; i < parent.GetMsgNum(); ++i) {
        CKvMsg* m = parent.GetMsg(i);
        if (!m) continue;
        if ((m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Rest) && m->m_nVoice == v) out.push_back(m->m_nX);
        if (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam) columnsOf(*m, v, out);
    }
}

// The notes of a beam group that went to another voice, since their own voice held their place: those of
// one voice form a group of their own there, when they stand at two places or more and that voice has
// nothing else across their span. A lone one keeps its flag.
void SymbolPass::beamMovedMembers(const CEncMeas& e, const CEncSymbol& beam, long n) {
    if (beam.WhatIsVoice() + 1 > kMaxVoice || beam.byKind == 0) return;
    CKvMeas* meas = measureOf(beam, n);
    const auto first = beam.dataI16(kBeamEntryStart);
    const auto last = beam.dataI16(kBeamEntryStart + 2);
    const auto down = beam.dataU8(kBeamEntryStart + 13);
    if (!meas || !first || !last || !down) return;
    // The two ends are ordered here because the first x may be the larger one.
    const std::int32_t lo = std::min(*first, *last), hi = std::max(*first, *last);
    // One slot more than there are voices, so that the engine voice can index it directly. Slot 0
    // is not read by the loop below.
    std::array<std::vector<short>, kMaxVoice + 1> moved;  // by engine voice: the measure x of each moved note
    for (const CEncMeas::MovedSymbol& m : e.m_movedSymbols) {
        const CEncSymbol& symbol = *m.symbol;
        if (m.voice > kMaxVoice || symbol.byStaff != beam.byStaff ||
            symbol.WhatIsVoice() != beam.WhatIsVoice() || symbol.WhatIsSymbol() != kKindNote)
            continue;
        const auto x = symbol.dataU16(0);
        // Compared as stored Encore x on both sides. The measure offset is added only in the
        // conversion below.
        if (!x || *x < lo || *x > hi) continue;
        moved[m.voice].push_back(meas->AbsXToMeasX(wrap16(std::int32_t{e.m_Meas.byPakArea} + *x), MsgKind::Note));
    }
    for (std::uint8_t v = 1; v <= kMaxVoice; ++v) {
        std::vector<short>& xs = moved[v];
        std::sort(xs.begin(), xs.end());
        // unique only removes neighbours, so the sort has to come first. Heads of one chord then
        // count as a single place.
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        if (xs.size() < 2) continue;
        std::vector<short> all;
        columnsOf(*meas, v, all);
        // With moved notes at 40 and 80, a rest of that voice at 60 prevents the group, while a
        // note at 120 or another head at 80 does not. The binary search relies on xs being sorted.
        const bool alone = std::all_of(all.begin(), all.end(), [&](short x) {
            return x < xs.front() || x > xs.back() || std::binary_search(xs.begin(), xs.end(), x);
        });
        if (alone) meas->BindGroupByBeam(v, xs.front(), xs.back(), *down ? 2 : 1);
    }
}

// Draws a tie as a free curve when no note could take it. x must already include the measure
// offset, and the caller must have checked that words 0 and 2 of the data exist.
int SymbolPass::freeSlur(const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v, std::int32_t x, std::int16_t y) {
    const std::int32_t width = std::int32_t{*symbol.dataI16(2)} - *symbol.dataI16(0);
    CKvMsg proto(static_cast<CKvObject*>(&meas));
    proto.m_nKind = MsgKind::FreeSlur;
    proto.m_nVoice = v;
    proto.m_wType = 1;
    proto.m_nX = meas.AbsXToMeasX(wrap16(x), MsgKind::FreeSlur);
    proto.m_nY = y;
    // The second point is stored relative to the first: the width in x and no difference in y.
    // m_wValue below takes half that width.
    proto.m_nX2 = wrap16(width);
    proto.m_nY2 = 0;
    proto.m_wValue = wrapU16(width / 2);
    // The curve height is byKind read as a signed byte, negated, in quarters of the line space.
    // With a line space of 20, byKind 6 gives -30 and 250, which is -6, gives 30. Negative results
    // are stored in two's complement.
    proto.m_dwLinkID = static_cast<std::uint32_t>(MulDiv(s_, -static_cast<std::int8_t>(symbol.byKind), 4));
    proto.m_clrColor = symbolColor(enc_, symbol.wColor);
    return doc_.AddMsg(&meas, &proto, 1, 0) ? 1 : 0;
}

int SymbolPass::convertTie(CEncMeas& e, const CEncSymbol& symbol, long n) {
    const auto v = static_cast<std::uint8_t>(symbol.WhatIsVoice() + 1);
    CKvMeas* meas = measureOf(symbol, n);
    // A tie without a staff or with too little data is skipped and counts as success, so it does
    // not stop the import.
    if (!meas || !symbol.dataI16(0) || !symbol.dataI16(2) || !symbol.dataI8(4)) return 1;
    // Put off until run() has converted all measures.
    if (symbol.byParam1) {
        ties_.emplace_back(&symbol, static_cast<int>(n));
        return 1;
    }
    const std::int32_t x = std::int32_t{e.m_Meas.byPakArea} + *symbol.dataI16(0);
    const std::int16_t y = heightY(s_, *symbol.dataI8(4));
    const auto find = [&](std::int32_t px, std::int32_t py) { return noteAtPlace(*meas, v, px, wrap16(py)); };
    CKvMsg* note = find(x, y);
    CKvMsg* target = nullptr;
    // A note that starts a tie is taken as it is. Otherwise the place half a line space lower in y
    // is tried.
    if (note && (note->m_wFlags & MsgFlag::TieStart)) target = note;
    else if (note) target = find(x, y - (s_ >> 1));
    // A note tied already or starting no tie: the chord member of the column found, or of the tie's own
    // column, that the tie belongs to.
    const short column = meas->AbsXToMeasX(wrap16(x), MsgKind::Note);
    // A tie index of 0 or more means the candidate already has its tie. The search then goes to an
    // untied member of the same column, so two ties from one chord do not land on the same note.
    if (!target || !(target->m_wFlags & MsgFlag::TieStart) || target->GetTieIndex(1) >= 0)
        target = untiedTieStartInColumn(*meas, v, note ? note->m_nX : column, y);
    // The note found may stand in a different column from the tie, so the tie's own column gets a
    // second try.
    if (!target && note && note->m_nX != column) target = untiedTieStartInColumn(*meas, v, column, y);
    // byKind is a signed byte here as well: 3 gives -12, and 254, which is -2, gives 8.
    const int d = -static_cast<std::int8_t>(symbol.byKind) * 4;
    const short endX = meas->AbsXToMeasX(wrap16(std::int32_t{e.m_Meas.byPakArea} + *symbol.dataI16(2)), MsgKind::Note);
    if (target && bindFileTie(doc_, *target, *meas, *meas, endX, d, s_)) return 1;
    // A second head of the voice at this place went to another voice with its tie.
    CKvMsg* moved = movedTieStart(e, symbol, *meas, s_);
    if (moved && bindFileTie(doc_, *moved, *meas, *meas, endX, d, s_)) return 1;
    // Last resort after the target and the moved note have both failed to bind, so the curve is
    // still added to the measure.
    return freeSlur(symbol, *meas, v, x, y);
}

int SymbolPass::convertMark(const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    // A byKind without an engine code is skipped as success.
    const auto code = nativeMarkCode(symbol.byKind - kFirstMarkByKind);
    if (!code) return 1;
    const auto x = symbol.dataI16(0);
    const auto h = symbol.dataI16(2);
    if (!x || !h) return 1;
    // Half the symbol's width, taken off x below: a mark 10 wide at 100 is placed from 95. Codes
    // outside the size table are not shifted.
    const std::int32_t half = *code >= 1 && *code <= SymbolEntry::MarkCount
                                  ? doc_.SymbolSize(SymbolEntry::Marks + *code - 1).cx / 2
                                  : 0;
    CKvMsg proto(static_cast<CKvObject*>(&meas));
    proto.m_nKind = MsgKind::Mark;
    proto.m_wStyle = *code;
    proto.m_nVoice = v;
    proto.m_nX = meas.AbsXToMeasX(wrap16(std::int32_t{*x} - half), MsgKind::Mark);
    // This one byKind has its own height rule. With a line space of 20, a stored height of 0 gives
    // 10 + 40 = 50 and a height of 2 gives -10 + 40 = 30.
    proto.m_nY = symbol.byKind == kLowMarkByKind ? wrap16((1 - std::int64_t{*h}) * (s_ >> 1) + 2 * s_)
                                                  : heightY(s_, *h);
    proto.m_clrColor = symbolColor(enc_, symbol.wColor);
    return doc_.AddMsg(&meas, &proto, 1, 0) ? 1 : 0;
}

// Picks the converter by symbol kind and, for marks, by byKind. Symbols with no staff or no
// converter return 1 and are left out; a 0 from a converter ends the whole import.
int SymbolPass::convertOther(const CEncSystem& system, CEncMeas& e, const CEncSymbol& symbol, long n) {
    CKvMeas* meas = measureOf(symbol, n);
    if (!meas) return 1;
    const auto v = static_cast<std::uint8_t>(symbol.WhatIsVoice() + 1);
    const int idx = static_cast<int>(n);
    switch (symbol.WhatIsSymbol()) {
    case kKindLyric: return EncToKVC_Lyric(doc_, enc_, system, e, symbol, *meas, v);
    case kKindChord: return EncToKVC_ChordSymbol(doc_, enc_, system, e, symbol, *meas, v);
    case kKindMarks: break;
    default: return 1;
    }
    switch (symbol.byKind) {
    case 25: case 26: case 27: case 28: case 44: return EncToKVC_Graphic(doc_, enc_, system, e, idx, symbol, *meas, v);
    case 29: return EncToKVC_Crescendo(doc_, enc_, system, e, idx, symbol, *meas, v);
    case 30: return EncToKVC_MeasText(doc_, enc_, system, e, idx, symbol, *meas, v);
    case 31: return EncToKVC_InversN(doc_, enc_, system, e, idx, symbol, *meas, v);
    case 33: return EncToKVC_PageSlur(doc_, enc_, system, e, idx, symbol, *meas, v);
    case 34: case 54: return EncToKVC_Alpegio(doc_, enc_, system, e, idx, symbol, *meas, v);
    case 36: return EncToKVC_PolyLine(doc_, enc_, system, e, idx, symbol, *meas, v);
    case 37: return EncToKVC_InversM(doc_, enc_, system, e, idx, symbol, *meas, v);
    case 48: return EncToKVC_TwoLines(doc_, enc_, system, e, idx, symbol, *meas, v);
    case 50: return EncToKVC_Metronome(doc_, enc_, system, e, idx, symbol, *meas, v);
    case 52: return EncToKVC_MidiMsg(doc_, enc_, symbol, *meas, v);
    case 53: case 55: return EncToKVC_Trill(doc_, enc_, system, e, idx, symbol, *meas, v);
    case 162: return EncToKVC_Segno(doc_, enc_, symbol, *meas, v);
    case 163: return EncToKVC_RepeatMeas(doc_, enc_, symbol, *meas, v);
    case 165: return EncToKVC_Pedal(doc_, enc_, system, e, idx, symbol, *meas, v);
    case 166: return EncToKVC_DalSegno(doc_, enc_, symbol, *meas, v);
    case 167: return EncToKVC_Cesura(doc_, enc_, symbol, *meas, v);
    case 168: return EncToKVC_Breath(doc_, enc_, symbol, *meas, v);
    case 169: return EncToKVC_Flower(doc_, enc_, symbol, *meas, v);
    case 170: case 171: return EncToKVC_Dynamic2(doc_, enc_, symbol, *meas, v);
    case 175: return EncToKVC_Slide3(doc_, enc_, symbol, *meas, v);
    case 237: return EncToKVC_Slide1(doc_, enc_, symbol, *meas, v);
    case 238: return EncToKVC_Slide2(doc_, enc_, symbol, *meas, v);
    case 239: return EncToKVC_Slide4(doc_, enc_, symbol, *meas, v);
    case 240: return EncToKVC_MarkUp(doc_, enc_, symbol, *meas, v);
    case 241: return EncToKVC_MarkDown(doc_, enc_, symbol, *meas, v);
    case 246: return EncToKVC_MarkBigDown(doc_, enc_, symbol, *meas, v);
    default: break;
    }
    // The ranges are tested after the switch, so codes between 172 and 251 with a converter of
    // their own, such as 175 or 237, never reach convertMark.
    if (symbol.byKind >= 128 && symbol.byKind <= 138) return EncToKVC_Dynamic1(doc_, enc_, symbol, *meas, v);
    if (symbol.byKind >= kFirstMarkByKind && symbol.byKind <= 251) return convertMark(symbol, *meas, v);
    return 1;
}

// Collects notes of voice v with a nonzero m_wValue, going down one level only: a chord directly
// in the measure is entered, a chord inside a beam group is not.
void collectTupletNotes(CKvObject& parent, std::uint8_t v, std::vector<CKvMsg*>& out, int depth) {
    for (short i = 0; i < parent.GetMsgNum(); ++i) {
        CKvMsg* m = parent.GetMsg(i);
        if (!m) continue;
        if (m->m_nKind == MsgKind::Note && m->m_nVoice == v && m->m_wValue != 0) out.push_back(m);
        else if (depth == 0 && (m->m_nKind == MsgKind::Beam || m->m_nKind == MsgKind::Chord))
            collectTupletNotes(*m, v, out, 1);
    }
}

void SymbolPass::singleNoteTuplets(long n) {
    EngineContext& context = engineContext();
    // Off for the single-note calls below and on again once all staves are done.
    context.bTupletReplace = false;
    for (short k = 0; k < system_->GetStaffNum(); ++k) {
        CKvMeas* meas = system_->GetStaff(k)->GetMeas(n);
        if (!meas) continue;
        for (std::uint8_t v = 1; v <= kMaxVoice; ++v) {
            // Set again for each voice, because convertBeam may have left type 5 or 2 in the
            // shared context.
            context.importTupletType = 4;
            std::vector<CKvMsg*> notes;
            collectTupletNotes(*meas, v, notes, 0);
            // The positions are copied out first, so the loop that adds tuplets does not depend on
            // note pointers while the measure changes.
            std::vector<std::int16_t> xs;
            for (CKvMsg* note : notes) xs.push_back(note->m_nX);
            // Start and end are the same x, which makes the range a single column.
            for (std::int16_t x : xs) meas->EncMakeRangeTupletMsg(v, x, x);
        }
    }
    context.bTupletReplace = true;
}

// Works staff by staff in two steps: each measure with imported lyrics gets a head of eight words
// from its draw cache, then all heads of a block are set to the lowest value of each word. The
// first step must finish for the staff before the second reads the heads.
void SymbolPass::verseLines() {
    for (short k = 0; k < system_->GetStaffNum(); ++k) {
        CKvStaff& staff = *system_->GetStaff(k);
        for (const auto& meas : staff.measures()) {
            if (!meas->lyricImportWord_) continue;
            std::array<std::uint8_t, 2 * kVerseLines> head{};
            for (std::size_t i = 0; i < kVerseLines; ++i) {
                // Stored low byte first, so -2 (0xFFFE) becomes FE, FF.
                const auto w = static_cast<std::uint16_t>(meas->m_anDrawCache[i]);
                head[2 * i] = static_cast<std::uint8_t>(w & 0xFF);
                head[2 * i + 1] = static_cast<std::uint8_t>(w >> 8);
            }
            meas->SetHead(static_cast<short>(head.size()), head.data());
        }
        for (short p = 0; p < doc_.GetPageNum(); ++p) {
            CKvPage& page = *doc_.GetPage(p);
            for (short b = 0; b < page.GetBlockNum(); ++b) {
                CKvBlock& block = *page.GetBlock(b);
                std::array<std::int16_t, kVerseLines> minima;
                // Starts at the largest value so that any set word replaces it. A verse that is
                // unset in the whole block ends up with 32767.
                minima.fill(std::numeric_limits<std::int16_t>::max());
                std::vector<CKvMeas*> withHead;
                for (short c = 0; c < block.m_nMeasNum; ++c) {
                    CKvMeas* meas = staff.GetMeas(long{block.m_nFirstMeas} + c);
                    if (!meas || meas->headSize() == 0) continue;
                    withHead.push_back(meas);
                    const auto head = std::as_const(*meas).head();
                    // The second condition allows for heads shorter than eight words.
                    for (std::size_t i = 0; i < kVerseLines && 2 * i + 1 < head.size(); ++i) {
                        const auto w = static_cast<std::int16_t>(head[2 * i] | (head[2 * i + 1] << 8));
                        // Unset words are left out so that they cannot affect the minimum.
                        if (w != kDrawCacheUnset) minima[i] = std::min(minima[i], w);
                    }
                }
                // Measures of one block with -40 and -55 for a verse both end up with -55.
                // Measures without a head stay without one.
                for (CKvMeas* meas : withHead) {
                    std::span<std::uint8_t> head = meas->head();
                    for (std::size_t i = 0; i < kVerseLines && 2 * i + 1 < head.size(); ++i) {
                        const auto w = static_cast<std::uint16_t>(minima[i]);
                        head[2 * i] = static_cast<std::uint8_t>(w & 0xFF);
                        head[2 * i + 1] = static_cast<std::uint8_t>(w >> 8);
                    }
                }
            }
        }
    }
}

// The play and start times a read of the saved score computes, voice by voice.
void SymbolPass::readTimes() {
    constexpr std::uint8_t kTimedVoices = 9;  // 0 (all) and 1..8
    for (short s = 0; s < system_->GetStaffNum(); ++s)
        for (const auto& meas : system_->GetStaff(s)->measures())
            for (std::uint8_t voice = 0; voice < kTimedVoices; ++voice) {
                quorbel::updatePlayTime(*meas, voice);
                quorbel::updateStartTime(*meas, voice, false);
            }
}

void SymbolPass::clearStemBytes() {
    // Ids start at 1 and the map may have gaps, hence the null test. Going through the map reaches
    // notes without walking chords and beam groups.
    for (std::uint32_t id = 1; id < system_->GetMapSize(); ++id) {
        CKvMsg* m = system_->GetMsgFromMap(id);
        if (m && m->m_nKind == MsgKind::Note) m->m_dwReserved = 0;
    }
}

}  // namespace

// Entry point of the pass. doc must already have its main system, staves and measures, since this
// step only fills them. Passes on the result of run(): 1 for success, 0 for a failed converter.
int SecondConvertEncToKvc(CKvDoc& doc, LoadProgress* progress, CEncDoc& enc) {
    // Declared before the pass, so it stays in force during the whole run and is released on
    // return and on an exception alike.
    ImportModeGuard guard(doc);
    guard.setSwitchAtExit(false);
    doc.m_bUndoOn = 0;
    SymbolPass pass(doc, enc, progress);
    return pass.run();
}
