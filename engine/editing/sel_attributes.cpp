// Graphic attributes of the selection (colour, line thickness, size), note marks and graphic slurs
// (kv_doc.h).
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/editing/edit_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/symbol_sizes.h"
#include "engine/editing/undo_history.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/text_records.h"
#include "platform/core/rounding.h"

namespace {

// Changes the look of selected symbols and attaches marks, slides and free slurs to notes. The
// colour and thickness commands open an undo step, snapshot the selected measures and then walk
// pages, blocks, staves and measures through one shared visitor. A snapshot can replace objects
// with live copies, so symbol pointers taken earlier have to be translated before they are written
// to. Mark placement depends on m_pHitChord, which the adding loop sets and clears around each
// chord. The last two methods make a free slur from a note slur and run the chord symbol
// assignment over the staves.
constexpr int kMinSize = 4;    // sixteenths: 25 %
constexpr int kMaxSize = 64;   // 400 %
// Bits of the filter argument of SetMsgSize: the first admits notes and rests, the second
// everything else. Both can be set together.
constexpr std::uint8_t kFilterNotes = 0x01;
constexpr std::uint8_t kFilterOthers = 0x02;

// Returns a separate list of the non-null children, so a caller can go on looping while the
// message's own child list changes.
std::vector<CKvMsg*> childrenOf(CKvMsg& msg) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < msg.GetMsgNum(); ++i)
        if (CKvMsg* child = msg.GetMsg(i)) out.push_back(child);
    return out;
}

// The measure a selection record covers (after the selected measures were snapshotted, the record's
// measure is found through its live copy).
bool covers(const tagSELRECT& record, CKvBlock& block, CKvStaff* staff, CKvMeas* meas) {
    // Type 1 accepts every measure of the pages visited, so callers must still test m_bSelected on
    // the symbols. Type 3 holds for one staff within one block, and type 4 for that staff in
    // whichever block it appears.
    switch (record.nType) {
    case 1: return true;
    case 2: return record.pMeas && (record.pMeas == meas || record.pMeas->GetCurBackupObj() == meas);
    case 3: return record.pStaff == staff && record.pBlock == &block;
    case 4: return record.pStaff == staff;
    default: return false;
    }
}

// Visits the selection: page symbols of free-rectangle records (page, record), then every covered
// measure of the pages the records name.
void visitSelection(CKvDoc& doc, const std::function<void(CKvPage&, const tagSELRECT&)>& onPage,
                    const std::function<void(CKvMeas&)>& onMeas) {
    // Works on its own copy of the record list, so changes to the document's list during the
    // callbacks do not disturb the loop. A measure covered by two records is visited twice, so the
    // callbacks must give the same result when repeated.
    const std::vector<tagSELRECT*> records = doc.m_pSelRectArray->items();
    for (tagSELRECT* record : records) {
        if (!record) continue;
        for (short p = 0; p < doc.GetPageNum(); ++p) {
            CKvPage* page = doc.GetPage(p);
            if (!page) continue;
            // A record without a page applies to all pages. One with a page also matches the live
            // copy that took that page's place in a snapshot.
            if (record->pPage && record->pPage != page && record->pPage->GetCurBackupObj() != page) continue;
            if (record->nType == 1 && onPage) onPage(*page, *record);
            page = doc.GetPage(p);  // the page may have been snapshotted
            for (auto* list : {&page->m_arrBlock, &page->m_arrOssiaBlock})
                for (const auto& block : *list) {
                    if (!block) continue;
                    for (short r = 0; r < block->GetStaffNum(); ++r) {
                        CKvStaff* staff = block->m_pStaffArray->GetAt(r);
                        if (!staff) continue;
                        for (int c = 0; c < block->m_nMeasNum; ++c) {
                            CKvMeas* meas = staff->GetMeas(static_cast<long>(block->m_nFirstMeas) + c);
                            if (meas && covers(*record, *block, staff, meas)) onMeas(*meas);
                        }
                    }
                }
        }
    }
}

// Text keeps its colour inside the head bytes, so the head is copied, patched and set again; other
// kinds have a colour field. Text with an empty head is left alone.
void colourChild(CKvMsg& child, std::uint32_t colour) {
    if (child.m_nKind == MsgKind::Text) {
        if (child.headSize() == 0) return;
        std::vector<std::uint8_t> head(child.head().begin(), child.head().end());
        if (quorbel::setLyricColour(head, colour)) child.SetHead(static_cast<short>(head.size()), head.data());
        return;
    }
    child.m_clrColor = colour;
}

// Climbs the parent chain, so it also works for a symbol nested in a chord or beam. It gives null
// when no parent is a measure.
CKvMeas* owningMeasure(CKvMsg& msg) {
    for (CKvObject* up = msg.m_pParent; up; up = up->m_pParent)
        if (auto* meas = dynamic_cast<CKvMeas*>(up)) return meas;
    return nullptr;
}

// A tie or slur reached through its end note belongs to an earlier measure that the selection's snapshot
// left out: that measure joins the open undo step before the symbol changes. Gives the symbol as it is live.
CKvMsg* liveSymbol(CKvDoc& doc, CKvMsg& msg) {
    CKvMeas* meas = owningMeasure(msg);
    if (!meas) return &msg;
    // The symbol sits in a measure that has already been replaced, so only its counterpart in the
    // live copy may be changed. The result can be null, which callers test for.
    if (!meas->IsCurrentObj()) return CKvMeas::GetNewPtr2(&msg);
    // The cast to the base class matters because the comparison below uses raw addresses, and a
    // base part need not start at the same address as the whole measure.
    const void* live = static_cast<CKvMultiBackup*>(meas);
    // A measure already recorded in the open step must not be snapshotted a second time.
    for (const auto& item : doc.m_arrBackupItem)
        if (item && item->pAfter == live) return &msg;
    if (!meas->ObjectBackup(1, 1)) return &msg;
    return CKvMeas::GetNewPtr2(&msg);
}

void colourSelectedChildren(CKvDoc& doc, CKvMsg& msg, std::uint32_t colour) {
    // Looping over a copied list is needed here, since liveSymbol may snapshot a measure part way
    // through. Children without control points or not selected are passed over.
    for (CKvMsg* child : childrenOf(msg)) {
        if (child->m_arrCtrlPoint.empty() || !child->m_bSelected) continue;
        if (CKvMsg* live = liveSymbol(doc, *child)) colourChild(*live, colour);
    }
}

bool takesThickness(std::uint8_t kind) {
    switch (kind) {
    case 19: case 24: case 38: case 39: case 40: case 41: case 43: case 46: case 68: return true;
    default: return false;
    }
}

// A free slur keeps its thickness in m_wType, while the other kinds use m_nStem.
// MakeGraphSlurFromNoteSlur therefore starts its slur with thickness 1.
void setThickness(CKvMsg& msg, short thick) {
    if (msg.m_nKind == MsgKind::FreeSlur) msg.m_wType = static_cast<std::uint16_t>(thick);
    else msg.m_nStem = thick;
}

bool neverScaled(std::uint8_t kind) {
    switch (kind) {
    case 6: case 25: case 9: case 10: case 24: case 31: case 38: case 39: case 40: case 46: case 68: case 80:
        return true;
    default: return false;
    }
}

// Control rectangles are stored relative to the symbol, so a copy of each is moved to the symbol's
// position before the test. A symbol without control points never meets the rectangle.
bool rectMeets(const CKvMsg& msg, const RECT& rc) {
    for (const auto& point : msg.m_arrCtrlPoint) {
        CRect r = *point;
        r.OffsetRect(msg.m_nX, msg.m_nY);
        CRect meet;
        if (meet.IntersectRect(r, CRect(rc))) return true;
    }
    return false;
}

// Mark codes that exclude each other on one note (a code also excludes itself).
int markGroup(int code) {
    // Group 0 means that a code excludes only itself. So 25 displaces 28, but 29 and 30 can stand
    // on the same note.
    if (code >= 25 && code <= 28) return 1;
    if (code == 31 || code == 32) return 2;
    if (code >= 33 && code <= 35) return 3;
    return 0;
}
bool sameGroup(int a, int b) { return a == b || (markGroup(a) != 0 && markGroup(a) == markGroup(b)); }

}  // namespace

// Colours the selected symbols of one voice, including children such as slurs that are selected on
// their own. Page symbols are chosen by touching the record's rectangle, measure symbols by
// m_bSelected. Nothing is coloured if the measures cannot be snapshotted.
void CKvDoc::SetColorOfSelElement(short nVoice, unsigned long dwColor) {
    const auto colour = static_cast<std::uint32_t>(dwColor);
    m_arrSelMsg.clear();
    ResetBackup();
    if (!SelMeasBackup(1)) return;
    visitSelection(
        *this,
        [&](CKvPage& page, const tagSELRECT& record) {
            bool backedUp = false;
            const std::vector<CKvMsg*> symbols = [&] {
                std::vector<CKvMsg*> v;
                for (const auto& m : page.m_arrMsg)
                    if (m) v.push_back(&*m);
                return v;
            }();
            for (CKvMsg* msg : symbols) {
                if (!rectMeets(*msg, record.rc)) continue;
                CKvMsg* live = msg;
                // The page is snapshotted only when the first symbol meets the rectangle, so a
                // rectangle that touches nothing adds no page to the undo step. The symbol list
                // was built before that, which is why each pointer is then translated into the
                // live page.
                if (!backedUp) {
                    page.ObjectBackup(1);
                    backedUp = true;
                }
                if (CKvMsg* copy = CKvPage::GetNewPtr2(msg)) live = copy;
                live->m_clrColor = colour;
                m_bChanged = 1;
            }
        },
        [&](CKvMeas& meas) {
            for (short i = 0; i < meas.GetMsgNum(); ++i) {
                CKvMsg* msg = meas.GetMsg(i);
                if (!msg || msg->m_arrCtrlPoint.empty()) continue;
                if (isNoteOrRest(*msg)) {
                    if (!ofVoice(*msg, nVoice)) continue;
                    if (msg->m_bSelected) msg->m_clrColor = colour;
                    // Children are checked even when the note itself is not selected, so a slur or
                    // lyric can be coloured alone.
                    colourSelectedChildren(*this, *msg, colour);
                } else if (msg->m_nKind == MsgKind::Beam || msg->m_nKind == MsgKind::Chord) {
                    // A beam or chord has no selection test of its own here: it takes the colour
                    // as soon as one selected member of the voice is found.
                    for (CKvMsg* member : childrenOf(*msg)) {
                        if (!isNoteOrRest(*member) || !ofVoice(*member, nVoice)) continue;
                        if (member->m_bSelected) {
                            msg->m_clrColor = colour;
                            member->m_clrColor = colour;
                        }
                        colourSelectedChildren(*this, *member, colour);
                    }
                } else if (msg->m_nKind == MsgKind::OctaveLine) {
                    // Octave lines obey the voice filter, whereas the remaining kinds below are
                    // coloured whatever voice they belong to.
                    if (ofVoice(*msg, nVoice) && msg->m_bSelected) msg->m_clrColor = colour;
                } else if (msg->m_bSelected) {
                    msg->m_clrColor = colour;
                }
                m_bChanged = 1;
            }
        });
}

// Decision: selected page symbols of the graphic kinds take the thickness as measure symbols of their kind
// do; their page is snapshotted first.
void CKvDoc::SetThickOfSelGraph(short, short nThick) {
    m_arrSelMsg.clear();
    ResetBackup();
    if (!SelMeasBackup(1)) return;
    visitSelection(
        *this,
        [&](CKvPage& page, const tagSELRECT&) {
            // The selected symbols are gathered before the page snapshot and translated one by one
            // afterwards. With none selected, the page is not snapshotted at all.
            std::vector<CKvMsg*> selected;
            for (const auto& m : page.m_arrMsg)
                if (m && m->m_bSelected) selected.push_back(&*m);
            if (selected.empty()) return;
            page.ObjectBackup(1);
            for (CKvMsg* msg : selected) {
                CKvMsg* live = CKvPage::GetNewPtr2(msg);
                if (!live) live = msg;
                if (takesThickness(live->m_nKind)) setThickness(*live, nThick);
            }
            m_bChanged = 1;
        },
        [&](CKvMeas& meas) {
            for (short i = 0; i < meas.GetMsgNum(); ++i) {
                CKvMsg* msg = meas.GetMsg(i);
                if (!msg || msg->m_arrCtrlPoint.empty() || !msg->m_bSelected || !takesThickness(msg->m_nKind)) continue;
                setThickness(*msg, nThick);
                m_bChanged = 1;
            }
        });
}

void CKvDoc::SetMsgSize(short, int nFilter, short nSize, int bRelative) {
    // The caller opens the step; the measures are snapshotted so that the change can be undone.
    if (!SelMeasBackup(1)) return;
    // A collected symbol in a measure the selection's snapshot left out joins the step first.
    for (CKvMsg* collected : std::vector<CKvMsg*>(m_arrSelMsg)) {
        // The loop runs over a copy of the collected symbols, because liveSymbol may snapshot
        // further measures on the way.
        CKvMsg* msg = collected ? liveSymbol(*this, *collected) : nullptr;
        if (!msg) continue;
        const bool note = isNoteOrRest(*msg);
        if (note && !(nFilter & kFilterNotes)) continue;
        if (!note && !(nFilter & kFilterOthers)) continue;
        if (neverScaled(msg->m_nKind)) continue;
        // A relative size is a percentage of the present one: 16 at 150 gives 24. An absolute size
        // is already in sixteenths.
        const int size = bRelative ? MulDiv(msg->m_wSize, nSize, 100) : nSize;
        // Both forms end within 4 to 64, so shrinking 16 to 10 percent gives 2 and is raised to 4.
        msg->m_wSize = static_cast<std::uint16_t>(std::clamp(size, kMinSize, kMaxSize));
        // The control rectangles depend on the size, so they are rebuilt at once; rectangle
        // selection tests against them.
        msg->MakeMsgCtrlPoint();
        m_bChanged = 1;
    }
}

// Recolours fret data, chord names and chord symbols across the whole document, by walking the id
// map from 1. The selection plays no part, and the symbols are written directly without a
// snapshot.
void CKvDoc::UpdateColorChordText(unsigned long dwColor) {
    CKvSystem* system = mainSystem();
    if (!system) return;
    for (std::uint32_t id = 1; id < system->GetMapSize(); ++id) {
        CKvMsg* msg = system->GetMsgFromMap(id);  // clears a slot whose symbol is no longer valid
        if (!msg) continue;
        if (msg->m_nKind == MsgKind::FretData || msg->m_nKind == MsgKind::ChordNameText ||
            msg->m_nKind == MsgKind::ChordSymbol)
            msg->m_clrColor = static_cast<std::uint32_t>(dwColor);
    }
}

// Toggles like SetDefaultPosOfSlide: a mark of the same exclusive group on the note, or on a note
// of the hit chord, is removed and 0 is returned. Otherwise the mark gets a position relative to
// pNote and the result is 1. Rests accept only codes 29 and 30.
int CKvDoc::SetDefaultPosOfNoteMark(unsigned int bBelow, CKvMsg* pNote, CKvMsg* pMark) {
    if (!pNote || !pMark) return 0;
    const int code = pMark->m_wStyle;
    if (pNote->m_nKind == MsgKind::Rest && code != 29 && code != 30) return 0;

    std::vector<CKvMsg*> chordNotes;
    if (m_pHitChord)
        for (CKvMsg* m : childrenOf(*m_pHitChord))
            if (m->m_nKind == MsgKind::Note) chordNotes.push_back(m);
    bool removed = false;
    auto strip = [&](CKvMsg& note) {
        for (short i = 0; i < note.GetMsgNum(); ++i) {
            CKvMsg* mark = note.GetMsg(i);
            if (mark && mark->m_nKind == MsgKind::Mark && sameGroup(mark->m_wStyle, code)) {
                note.RemoveMsgAt(i--);
                removed = true;
            }
        }
    };
    if (m_pHitChord)
        for (CKvMsg* m : chordNotes) strip(*m);
    else
        strip(*pNote);
    if (removed) return 0;

    // Mark codes start at 1 and table entries at 0. A code outside the table gets an empty box and
    // is still placed.
    const int entry = SymbolEntry::Marks + code - 1;
    const CSize size = (code >= 1 && entry < SymbolEntry::Marks + SymbolEntry::MarkCount) ? SymbolSize(entry) : CSize(0, 0);
    int w = size.cx;
    int h = size.cy;
    // From here w and h serve only for placement: some codes adjust the measured box and others
    // replace its height with a fixed one. The empty branch for code 15 is needed, as it keeps
    // that code out of the final branch, which adds 2 to the height.
    if (code == 5 || code == 6) h += 4;
    else if (code >= 7 && code <= 10) { w -= 2; h -= 2; }
    else if (code == 13) { w -= 2; h -= 5; }
    else if (code == 14) { w = 2; h = 2; }
    else if (code == 15) {}
    else if (code == 16) h = 2;
    else if (code == 17 || code == 18) { w -= 2; h = 6; }
    else if (code == 19 || code == 20) h = 4;
    else if (code >= 21 && code <= 24) { w -= 2; h = 4; }
    else if (code == 25) h = 8;
    else if (code >= 26 && code <= 28) h = 12;
    else if (code == 29 || code == 30) w -= 2;
    else if (code == 31 || code == 32) h = 2;
    else if (code >= 33 && code <= 35) h = 6;
    else if (code >= 37 && code <= 39) { w -= 2; h = 3; }
    else if (code == 40) { w += 2; h = 3; }
    else if (code >= 41 && code <= 46) h = 3;
    else if (code == 47) { w = 2; h = 2; }
    else if (code == 48) { w -= 2; h = 2; }
    else h += 2;

    const int s = m_nLineSpace;
    const bool chord = m_pHitChord != nullptr && !chordNotes.empty();
    // The last note of the chord gives the reach upwards and the first the reach downwards, so the
    // chord's notes are expected to run from lowest to highest. For a single note both are 0.
    const int spanAbove = chord ? std::abs(chordNotes.back()->m_nY - pNote->m_nY) : 0;
    const int spanBelow = chord ? std::abs(chordNotes.front()->m_nY - pNote->m_nY) : 0;
    const bool fingering = code >= 41 && code <= 46;
    const int stemEnd = static_cast<std::int16_t>(pNote->m_wLayoutA);
    int x = 0;
    int y = 0;
    // No stem to avoid: the mark is centred on the head. With head width 12, w = 8, h = 6 and line
    // space 8, a single note gets x = 2 and y = -8 above or 14 below.
    if (pNote->m_wType < 2) {
        x = (GetHeadWidth(pNote) - w) / 2;
        y = bBelow ? s + h + spanBelow : -s - spanAbove;
    } else if (stemEnd >= 0) {
        // The stem points down, so a mark above goes next to the head and one below must clear the
        // stem end. With a stem end of 28 and h = 6, the lower mark lands at 36.
        if (!bBelow) {
            x = (s - w) / 2;
            y = -s - spanAbove;
            if (!chord && fingering) y -= s / 2;
        } else {
            x = -w / 2;
            y = h + stemEnd + 2;
        }
    } else {
        // The stem points up, so the two cases swap: a mark above goes past the stem end, at -30
        // for a stem end of -28, or -34 for a fingering.
        if (!bBelow) {
            x = s - w / 2;
            y = stemEnd - 2;
            if (fingering) y -= 4;
        } else {
            x = (s - w) / 2;
            y = s + h + spanBelow;
        }
    }
    pMark->m_nX = static_cast<std::int16_t>(x);
    pMark->m_nY = static_cast<std::int16_t>(y);
    return 1;
}

// One selection record: its collected symbols are visited once; several: the symbols each record collects,
// record by record (a note in two records is visited twice, so a toggling mark comes and goes).
void CKvDoc::AddNoteMarkOnSelNote(unsigned char nVoice, int bBelow, int nKind, unsigned short nCode) {
    // Toggles a mark or slide on the selected notes of a voice. It sets up m_pHitChord for the two
    // placement methods, which search the whole chord when it is set and the single note when it
    // is null.
    ResetBackup();
    if (!SelMeasBackup(1)) return;
    std::vector<CKvMsg*> visited;
    const int records = m_pSelRectArray->GetSize();
    CKvSystem* system = mainSystem();
    if (records <= 1 || !system) {
        visited = m_arrSelMsg;
    } else {
        for (short r = 0; r < records; ++r) {
            if (GetSelMsgCount(r) <= 0) continue;
            // The ids are read straight after GetSelMsgCount for the same record, and copied out
            // as symbols before the next record is counted.
            for (const std::uint32_t id : m_arrSelElementID)
                if (CKvMsg* msg = system->GetMsgFromMap(id)) visited.push_back(msg);
        }
    }
    m_pHitChord = nullptr;
    bool firstOfChord = false;
    for (CKvMsg* msg : visited) {
        if (!msg || !ofVoice(*msg, nVoice)) continue;
        // The loop relies on a chord being visited before its notes: the chord is remembered here,
        // and its first accepted note then carries the mark for all of them.
        if (msg->m_nKind == MsgKind::Chord) {
            m_pHitChord = msg;
            firstOfChord = true;
            continue;
        }
        if (!isNoteOrRest(*msg)) continue;
        const bool inChord = (msg->m_wFlags & MsgFlag::InChord) != 0;
        if (nKind != MsgKind::Mark) {
            if (nKind < MsgKind::Slide1 || nKind > MsgKind::Slide4 || msg->m_nKind != MsgKind::Note) continue;
        } else if (msg->m_nKind == MsgKind::Rest && nCode != 29 && nCode != 30) {
            continue;
        }
        if (inChord && !firstOfChord) continue;
        // A note outside a chord must clear the previous chord, or the placement would strip and
        // measure that chord's notes instead.
        if (!inChord) m_pHitChord = nullptr;
        firstOfChord = false;
        CKvMsg proto;
        proto.m_nKind = static_cast<std::uint8_t>(nKind);
        proto.m_nVoice = msg->m_nVoice;
        if (nKind == MsgKind::Mark) proto.m_wStyle = nCode;
        const int placed = nKind == MsgKind::Mark ? SetDefaultPosOfNoteMark(static_cast<unsigned>(bBelow), msg, &proto)
                                                  : SetDefaultPosOfSlide(bBelow, msg, &proto);
        // A result of 0 means that an existing mark was taken off or that this one does not apply,
        // so nothing is added. That is what makes a second call with the same mark remove it.
        if (placed) {
            proto.MakeMsgCtrlPoint();
            AddMsg(msg, &proto, 1, 1);
        }
        // Runs after a removal as well, so the marks that remain on the note are arranged again.
        if (nKind == MsgKind::Mark) msg->ReArrangeNoteMarkPos(nullptr);
    }
    m_pHitChord = nullptr;
    SetSelectedMsg();
    m_bChanged = 1;
}

// Builds a free slur with the shape of a note slur and adds it to the start note's measure; pSlur
// itself is not removed. The result is null when either end note cannot be found by id or the
// start note lies in no measure.
CKvMsg* CKvDoc::MakeGraphSlurFromNoteSlur(CKvMsg* pSlur) {
    CKvSystem* system = mainSystem();
    if (!system || !pSlur || pSlur->m_nKind != MsgKind::Slur) return nullptr;
    CKvMsg* start = system->GetMsgFromMap(pSlur->m_dwLinkID);
    CKvMsg* end = system->GetMsgFromMap(static_cast<std::uint32_t>(pSlur->m_nStem));
    if (!start || !end) return nullptr;
    CKvMeas* meas = nullptr;
    for (CKvObject* node = start->m_pParent; node; node = node->m_pParent)
        if (node->m_nObjType == ObjType::Measure) {
            meas = static_cast<CKvMeas*>(node);
            break;
        }
    if (!meas) return nullptr;
    const int s = m_nLineSpace;
    // Note slur offsets are in sixteenths of a line space: 8 at a line space of 12 gives 6.
    const auto scaled = [s](int v) { return MulDiv(v, s, 16); };
    CKvMsg proto;
    proto.m_nKind = MsgKind::FreeSlur;
    proto.m_wType = 1;
    proto.m_nVoice = start->m_nVoice;
    // The slur's offset is added in absolute coordinates, so the start x is converted out of the
    // measure and back again.
    const int absX = meas->MeasXToAbsX(start->m_nX, start->m_nKind) + scaled(pSlur->m_nX);
    proto.m_nX = meas->AbsXToMeasX(static_cast<short>(absX), 0);
    proto.m_nY = static_cast<std::int16_t>(scaled(pSlur->m_nY) + start->m_nY);
    proto.m_nX2 = static_cast<std::int16_t>(pSlur->m_wLayoutC);
    // The end height is stored relative to the slur's own start. With both scaled offsets at -8, a
    // start note at 20 and an end note at 28, m_nY is 12 and m_nY2 is 20 - 12 = 8.
    proto.m_nY2 = static_cast<std::int16_t>(scaled(pSlur->m_nY2) + end->m_nY - proto.m_nY);
    // In this free slur m_dwLinkID holds a vertical shape offset and not a symbol id: the scaled
    // offset plus half the height difference, so plus 4 when m_nY2 is 8. m_wValue is the
    // horizontal counterpart.
    proto.m_dwLinkID = static_cast<std::uint32_t>(scaled(static_cast<std::int16_t>(pSlur->m_wLayoutA)) + proto.m_nY2 / 2);
    proto.m_wValue = static_cast<std::uint16_t>(scaled(static_cast<std::int16_t>(pSlur->m_wLayoutD)) +
                                                static_cast<std::int16_t>(pSlur->m_wLayoutC) / 2);
    // The notes are read before the snapshot, and the new slur then goes into the measure's live
    // copy, so that undo can return to the state without it.
    ResetBackup();
    meas->ObjectBackup(1, 1);
    CKvMeas* live = meas->GetCurBackupObj();
    return AddMsg(live ? live : meas, &proto, 1, 0);
}

void CKvDoc::BelongChordSymbolToNote() {
    CKvSystem* system = mainSystem();
    if (!system) return;
    std::vector<CKvStaff*> staves;
    // Main and ossia staves are gathered into one list, so that both get the same treatment,
    // measure by measure.
    for (short s = 0; s < system->GetStaffNum(); ++s) staves.push_back(system->GetStaff(s));
    for (short s = 0; s < system->GetOssiaStaffNum(); ++s) staves.push_back(system->GetOssiaStaff(s));
    for (CKvStaff* staff : staves) {
        if (!staff) continue;
        for (long m = 0; m < staff->GetMeasNum(); ++m)
            if (CKvMeas* meas = staff->GetMeas(m)) meas->BelongChordSymbolToNote();
    }
}
