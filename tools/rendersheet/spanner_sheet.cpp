/*
 * Builds an in-memory score of one staff whose measures 0 to 17 show rests, beams, curves, tuplets
 * and lines at fixed positions. Sheet wraps the document: note() only makes a note, and add() or
 * beam() then attaches it, while symbol() makes and attaches other marks in one step. curve() and
 * tuplet() are called after that, because they copy the ids of notes that already exist. Heights
 * count from the bottom line at 0, with negative values above it. The caller owns the finished
 * document, or gets null if it could not be created.
 */
#include "tools/rendersheet/spanner_sheet.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"
#include "platform/core/byte_stream.h"
#include "platform/core/logfont.h"

namespace rendersheet {

namespace {

struct Sheet {
    CKvDoc& doc;
    int sp() const { return doc.m_nLineSpace; }
    // Staff 0 is the only staff. The helpers use the result without a null test, so i has to name
    // a measure that CreateDocument made, 0 to 19.
    CKvMeas* meas(short i) const { return doc.mainSystem()->GetMeas(0, i); }

    // A note step half spaces above the bottom line; stem -1 up, 1 down, 0 none.
    CKvMsg* note(short m, short x, int step, int value, int stem, int dots = 0, std::uint16_t flags = 0, int grace = 0) {
        const long s = stem == 0 ? 0 : stem * static_cast<long>(doc.m_nStaffHeight78);
        // The division comes after the product, so an odd step at an odd line space is cut toward
        // the bottom line: step 3 at a space of 7 gives -21 / 2 = -10. Value and dots share one
        // word with the dots in the high byte, so a dotted eighth is 4 | 1 << 8 = 260.
        auto* n = new CKvMsg(meas(m), POINT{x, -step * sp() / 2}, MsgKind::Note, 1,
                             static_cast<unsigned short>(value | (dots << 8)), 1, 0, s, 0, 0, grace);
        const std::uint8_t head[12] = {64, 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        n->SetHead(12, head);
        n->m_wFlags |= flags;
        n->m_wLayoutD = static_cast<std::uint16_t>(sp() / 4);
        return n;
    }
    // For notes outside a beam. A beamed note is attached by beam() instead and does not pass
    // through here as well.
    CKvMsg* add(short m, CKvMsg* n) {
        meas(m)->AddMsg(n, 1);
        return n;
    }
    CKvMsg* symbol(short m, std::uint8_t kind, short x, short y) {
        auto* s = new CKvMsg(meas(m));
        // Kind, voice and position are set before AddMsg, so they are in place when the measure
        // takes the symbol. Callers set end points and styles afterwards through the returned
        // pointer.
        s->m_nKind = kind;
        s->m_nVoice = 1;
        s->m_nX = x;
        s->m_nY = y;
        meas(m)->AddMsg(s, 1, 1);
        return s;
    }
    CKvMsg* rest(short m, short x, int value, int y, int dots = 0) {
        CKvMsg* r = symbol(m, MsgKind::Rest, x, static_cast<short>(y));
        r->m_wType = static_cast<std::uint16_t>(value);
        r->m_byDots = static_cast<std::uint8_t>(dots);
        r->m_wLayoutC = 2;
        return r;
    }
    // A beam over the notes with stem tips at the given heights (units above the bottom line, negative up).
    CKvMsg* beam(short m, std::initializer_list<CKvMsg*> notes, int y1, int y2) {
        // The beam takes its x from the first note, so the list must not be empty and has to start
        // with the leftmost note.
        CKvMsg* b = symbol(m, MsgKind::Beam, (*notes.begin())->m_nX, static_cast<short>(y1));
        b->m_nY2 = static_cast<std::int16_t>(y2);
        for (CKvMsg* n : notes) {
            n->m_wFlags |= MsgFlag::InBeam;
            b->AddMsg(n, 1, 1);
        }
        return b;
    }
    // A tie or slur from a to b: offsets in sixteenths of the head width and of the staff space.
    CKvMsg* curve(std::uint8_t kind, CKvMsg* a, CKvMsg* b, int dy, int height) {
        auto* t = new CKvMsg(a);
        t->m_nKind = kind;
        t->m_nVoice = 1;
        // The ends are stored as message ids, the start in m_dwLinkID and the end in m_nStem,
        // which holds no stem length here. They are copies, so both notes need their final ids by
        // now.
        t->m_dwLinkID = a->m_dwMsgID;
        t->m_nStem = static_cast<std::int32_t>(b->m_dwMsgID);
        a->AddMsg(t, 1, 1);
        b->AddMsg(t, 0, 0);
        // Set after both AddMsg calls, so the start note ends up as the parent whatever those
        // calls wrote.
        t->m_pParent = a;
        t->m_nParentType = a->m_nObjType;
        // A tie runs from 14/16 across the first head to 2/16 across the second and so spans the
        // gap between them; a slur uses 8/16, the middle of each head.
        t->m_nX = kind == MsgKind::Tie ? 14 : 8;
        t->m_nX2 = kind == MsgKind::Tie ? 2 : 8;
        t->m_nY = t->m_nY2 = static_cast<std::int16_t>(dy);
        t->m_wLayoutA = t->m_wLayoutB = static_cast<std::uint16_t>(height);
        if (kind == MsgKind::Tie) {
            a->m_wFlags |= MsgFlag::TieStart;
            b->m_wFlags |= MsgFlag::TieEnd;
        }
        return t;
    }
    CKvMsg* tuplet(short m, CKvMsg* first, CKvMsg* last, int style, int count, int span) {
        auto* t = new CKvMsg(meas(m));
        t->m_nKind = MsgKind::MeasTuplet;
        t->m_nVoice = 1;
        t->m_wType = first->m_wType;
        // Count in the low byte, span in the high byte: three in the time of two is 3 | 2 << 8 =
        // 515.
        t->m_wValue = static_cast<std::uint16_t>(count | (span << 8));
        t->m_wFlags = static_cast<std::uint16_t>(style);
        t->m_dwLinkID = first->m_dwMsgID;
        t->m_nStem = static_cast<std::int32_t>(last->m_dwMsgID);
        t->m_byState = 1;
        first->AddMsg(t, 1, 0);
        // Without this test a tuplet over a single note would be added to that note twice.
        if (last != first) last->AddMsg(t, 0, 0);
        t->m_pParent = meas(m);
        t->m_nParentType = meas(m)->m_nObjType;
        return t;
    }
};

}  // namespace

std::unique_ptr<CKvDoc> makeSpannerSheet() {
    auto doc = std::make_unique<CKvDoc>();
    doc->m_pFileInfo->usableWidth_ = 628;
    doc->m_pFileInfo->usableHeight_ = 953;
    // Five blocks of four measures hold the 20 measures created below. Four to a block also puts a
    // system end between measures 7 and 8, which the tie across them depends on.
    doc->m_pFileInfo->blocksPerPage_ = 5;
    doc->m_pFileInfo->measPerBlock_ = 4;
    doc->m_pFileInfo->staffDistance_ = 6;
    doc->m_pFileInfo->blockDistance_ = 12;
    if (!doc->CreateDocument(1, 20, 1, 4, 4)) return nullptr;
    Sheet s{*doc};
    const int sp = s.sp();

    // 0, 1: every rest value on the middle line, dotted ones, a slash rest.
    for (int v = 0; v <= 4; ++v) s.rest(0, static_cast<short>(v * 50), v, -2 * sp, v == 3 ? 1 : 0);
    for (int v = 5; v <= 8; ++v) s.rest(1, static_cast<short>((v - 5) * 45), v, -2 * sp, 1);
    s.rest(1, 190, 3, -2 * sp)->m_wStyle = 2;
    // 2: whole and half rests off the staff (above and below) and on it.
    s.rest(2, 0, 1, -6 * sp);
    // The top line lies at -4 * sp, so -6 * sp is two spaces above the staff, and 2 * sp is two
    // spaces below it.
    s.rest(2, 60, 2, -6 * sp);
    s.rest(2, 120, 1, 2 * sp);
    s.rest(2, 180, 2, 2 * sp);
    // 3: a multi-measure rest of 12.
    {
        CKvMsg* r = s.symbol(3, MsgKind::MultiMeasRest, 38, 16);
        r->m_wValue = 12;
        r->m_nX2 = 218;
        r->m_nY2 = 16;
        LOGFONTA lf{};
        lf.lfHeight = 12;
        lf.lfWeight = 700;
        lf.setFaceName("Liberation Serif");
        platform::ByteWriter out;
        platform::writeLogFont(out, lf);
        // A named vector keeps the bytes alive while SetHead reads them through a bare pointer.
        // The head of this symbol is a written font record, not the twelve bytes a note gets.
        const std::vector<std::uint8_t> bytes = out.take();
        r->SetHead(static_cast<short>(bytes.size()), bytes.data());
    }
    // 4: eighths; sixteenths; a dotted eighth and a sixteenth (partial left).
    {
        CKvMsg* a = s.note(4, 0, 2, 4, -1);
        CKvMsg* b = s.note(4, 30, 4, 4, -1);
        // The beam rises with the notes: a sits at -sp and b at -2 * sp, so both stems come out
        // five spaces long.
        s.beam(4, {a, b}, -6 * sp, -7 * sp);
        CKvMsg* c = s.note(4, 70, 6, 5, -1);
        CKvMsg* d = s.note(4, 95, 5, 5, -1);
        CKvMsg* e = s.note(4, 120, 4, 5, -1);
        CKvMsg* f = s.note(4, 145, 3, 5, -1);
        s.beam(4, {c, d, e, f}, -7 * sp, -6 * sp);
        CKvMsg* g = s.note(4, 185, 8, 4, 1, 1);
        CKvMsg* h = s.note(4, 225, 7, 5, 1);
        s.beam(4, {g, h}, 0, sp / 2);
    }
    // 5: thirty-seconds and sixty-fourths down, a break at level 1 on the third, a 128th group.
    {
        CKvMsg* a = s.note(5, 0, 8, 6, 1);
        CKvMsg* b = s.note(5, 25, 9, 6, 1);
        CKvMsg* c = s.note(5, 50, 8, 7, 1, 0, 0x0100);
        CKvMsg* d = s.note(5, 75, 7, 7, 1);
        s.beam(5, {a, b, c, d}, sp, sp / 2);
        CKvMsg* e = s.note(5, 120, 2, 8, -1);
        CKvMsg* f = s.note(5, 145, 3, 8, -1);
        CKvMsg* g = s.note(5, 170, 4, 8, -1);
        s.beam(5, {e, f, g}, -7 * sp, -7 * sp);
        CKvMsg* h = s.note(5, 210, 2, 5, -1, 0, 0, 2);
        CKvMsg* i = s.note(5, 228, 3, 5, -1, 0, 0, 2);
        h->m_wSize = i->m_wSize = 12;
        s.beam(5, {h, i}, -5 * sp, -5 * sp);
    }
    // 6: a beam with notes on both sides of it; a tie inside the measure and a slur.
    {
        CKvMsg* a = s.note(6, 0, 0, 4, -1);
        CKvMsg* b = s.note(6, 30, 10, 4, 1);
        // The beam passes between the heads: a at 0 reaches up to -4 * sp, and b at -5 * sp
        // reaches down to -3 * sp.
        s.beam(6, {a, b}, -4 * sp, -3 * sp);
        CKvMsg* c = s.add(6, s.note(6, 80, 4, 3, -1));
        CKvMsg* d = s.add(6, s.note(6, 130, 4, 3, -1));
        s.curve(MsgKind::Tie, c, d, 8, 8);
        CKvMsg* e = s.add(6, s.note(6, 170, 2, 3, -1));
        CKvMsg* f = s.add(6, s.note(6, 230, 6, 3, -1));
        s.curve(MsgKind::Slur, e, f, 12, 20);
    }
    // 7 to 8: a tie across the system end and a slur above stems down.
    {
        CKvMsg* a = s.add(7, s.note(7, 60, 8, 3, 1));
        CKvMsg* b = s.add(7, s.note(7, 170, 9, 3, 1));
        s.curve(MsgKind::Slur, a, b, -10, -18);
        CKvMsg* c = s.add(7, s.note(7, 220, 3, 2, -1));
        CKvMsg* d = s.add(8, s.note(8, 0, 3, 2, -1));
        // A curve is attached to its notes and not to a measure, so its ends may lie in different
        // measures.
        s.curve(MsgKind::Tie, c, d, 8, 8);
    }
    // 8: a free slur; 9: tremolos (quarters, sixteenths).
    {
        CKvMsg* f = s.symbol(8, MsgKind::FreeSlur, 90, static_cast<short>(-6 * sp));
        f->m_nX2 = 100;
        f->m_nY2 = 0;
        f->m_wValue = 50;
        // This field carries a signed height here, not an id. At a line space of 8 it holds -24 as
        // 4294967272, which a reader has to turn back into a signed number.
        f->m_dwLinkID = static_cast<std::uint32_t>(-3 * sp);
        f->m_dwReserved = 1;
        CKvMsg* a = s.add(9, s.note(9, 0, 3, 3, -1, 0, MsgFlag::TremoloStart));
        CKvMsg* b = s.add(9, s.note(9, 90, 5, 3, -1, 0, MsgFlag::TremoloEnd));
        // Both ends are taken from the notes, so the mark follows when a note above is moved: a at
        // -1.5 * sp puts the start at -4.5 * sp.
        CKvMsg* t = s.symbol(9, MsgKind::Tremolo, a->m_nX, static_cast<short>(a->m_nY - 3 * sp));
        t->m_nX2 = b->m_nX;
        t->m_nY2 = static_cast<std::int16_t>(b->m_nY - 3 * sp);
        t->m_wStyle = 3;
        CKvMsg* c = s.add(9, s.note(9, 140, 3, 5, 0, 0, MsgFlag::TremoloStart));
        CKvMsg* d = s.add(9, s.note(9, 230, 4, 5, 0, 0, MsgFlag::TremoloEnd));
        CKvMsg* u = s.symbol(9, MsgKind::Tremolo, c->m_nX, static_cast<short>(c->m_nY - 4 * sp));
        u->m_nX2 = d->m_nX;
        u->m_nY2 = static_cast<std::int16_t>(d->m_nY - 4 * sp);
        u->m_wStyle = 3;
        (void)u;
    }
    // 10 to 12: tuplets of every style over beamed triplets, one with the ratio.
    for (int style = 0; style <= 5; ++style) {
        // Two styles share a measure, side by side: style 5 goes to measure 10 + 5 / 2 = 12 at x
        // 130.
        const short m = static_cast<short>(10 + style / 2);
        const short x0 = static_cast<short>((style % 2) * 130);
        CKvMsg* a = s.note(m, x0, 2, 4, -1);
        CKvMsg* b = s.note(m, static_cast<short>(x0 + 35), 3, 4, -1);
        CKvMsg* c = s.note(m, static_cast<short>(x0 + 70), 4, 4, -1);
        s.beam(m, {a, b, c}, -6 * sp, -7 * sp);
        s.tuplet(m, a, c, style | (style == 1 ? 0x10 : 0), 3, 2);
    }
    // 13: hairpins both ways; 14: lines of thickness 0, 1 and 3 points and a bent line; 15: octave and pedal
    // lines; 16: trill lines; 17: rolls and glissandi.
    {
        CKvMsg* h = s.symbol(13, MsgKind::Hairpin, 10, static_cast<short>(2 * sp));
        h->m_wValue = 60;
        h->m_dwLinkID = static_cast<std::uint32_t>(-sp / 2);
        h->m_nY2 = static_cast<std::int16_t>(sp / 2);
        CKvMsg* d = s.symbol(13, MsgKind::Hairpin, 230, static_cast<short>(2 * sp));
        // The negative value marks the opposite direction. It wraps to 65476 in the unsigned field
        // and means -60 only when read as a signed 16-bit number.
        d->m_wValue = static_cast<std::uint16_t>(-60);
        d->m_dwLinkID = static_cast<std::uint32_t>(-sp / 2);
        d->m_nY2 = static_cast<std::int16_t>(sp / 2);
        for (int i = 0; i < 3; ++i) {
            CKvMsg* l = s.symbol(14, MsgKind::Line, static_cast<short>(i * 60), static_cast<short>(-6 * sp));
            l->m_nX2 = 40;
            l->m_nY2 = static_cast<std::int16_t>(2 * sp);
            // The loop index is the thickness except for the last line, where 2 becomes 3.
            l->m_dwReserved = static_cast<std::uint32_t>(i == 2 ? 3 : i);
        }
        CKvMsg* bent = s.symbol(14, MsgKind::CurvedLine, 190, static_cast<short>(-6 * sp));
        bent->m_nX2 = 40;
        bent->m_nY2 = static_cast<std::int16_t>(sp);
        CKvMsg* octave = s.symbol(15, MsgKind::OctaveLine, 0, static_cast<short>(-6 * sp));
        octave->m_wType = 1;
        octave->m_nX2 = 90;
        octave->m_nY2 = static_cast<std::int16_t>(sp);
        CKvMsg* pedal = s.symbol(15, MsgKind::PedalLine, 0, static_cast<short>(3 * sp));
        pedal->m_wType = 3;
        pedal->m_nX2 = 120;
        pedal->m_nY2 = static_cast<std::int16_t>(-sp);
        for (int style = 0; style < 2; ++style) {
            CKvMsg* t = s.symbol(16, MsgKind::TrillLine, static_cast<short>(style * 120), static_cast<short>(-6 * sp));
            t->m_wStyle = static_cast<std::uint16_t>(style);
            t->m_nX2 = 60;
        }
        for (int style = 0; style < 4; ++style) {
            s.add(17, s.note(17, static_cast<short>(style * 60 + 20), 2, 3, -1));
            CKvMsg* r = s.symbol(17, MsgKind::RolledChord, static_cast<short>(style * 60),
                                 static_cast<short>(-4 * sp));
            r->m_wStyle = static_cast<std::uint16_t>(style);
            r->m_nX2 = style == 0 ? 1 : 30;
            r->m_nY2 = static_cast<std::int16_t>(style == 0 ? 3 * sp : 2 * sp);
        }
    }
    return doc;
}

}  // namespace rendersheet
