// The symbols the selection covers: the geometric collection that marks them and the id lists the
// commands on the selection read, each naming a beam group or chord before its members.
#include <optional>
#include <vector>

#include "engine/editing/edit_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/selection_walk.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_system.h"

using quorbel::SelType::Measure;
using quorbel::SelType::Rect;
using quorbel::SelType::Staff;
using quorbel::SelType::StaffInBlock;

namespace {

// What one measure cell of a block offers the collections: where its symbols are drawn.
struct Cell {
    // The members are references, so a cell is valid only as long as the block, measure and staff
    // it was built from. The walks build one per visit and do not keep it.
    CKvBlock& block;
    CKvMeas& meas;
    CKvStaff& staff;
    int row;
    int col;

    CPoint origin() const {
        // The origin is the left boundary of the column and the bottom of the row, so symbol
        // heights are offsets from the row's bottom line.
        return CPoint(block.m_rcBlock.left + quorbel::boundaryX(block, col),
                      block.m_rcBlock.top + quorbel::rowBottomY(block, row));
    }
    CPoint position(CKvMsg& m) const {
        const CPoint o = origin();
        return CPoint(o.x + meas.GetRealPosX(&m), o.y + m.ConvertYbyZoom(m.m_nY));
    }
    // The first control rectangle scaled to the staff and moved to p; a point at p without control points.
    static CRect testRectAt(const CKvMsg& m, CPoint p) {
        // The empty rectangle still carries its position, so hitPoint gives p itself for a symbol
        // without control points.
        if (m.m_arrCtrlPoint.empty() || !m.m_arrCtrlPoint[0]) return CRect(p.x, p.y, p.x, p.y);
        CRect rc;
        m.ConvertRectByZoom(*m.m_arrCtrlPoint[0], rc, 0);
        rc.OffsetRect(p.x, p.y);
        return rc;
    }
    CRect testRect(CKvMsg& m) const {
        // Such a clef takes its x from the measure's real width plus a fixed inset instead of
        // GetRealPosX. With m_nX at 0 the scaled term vanishes and the clef sits
        // kLineStartClefInset right of the measure boundary; a negative m_nX moves it left from
        // there.
        if (m.m_nKind == MsgKind::Clef && m.m_nX <= 0 && m.m_byAccidental == 1) {
            const CPoint o = origin();
            const int x = m.m_nX * meas.m_nRealWidth / kMeasXUnits + quorbel::boundaryX(block, col) +
                          block.m_rcBlock.left + kLineStartClefInset;
            return testRectAt(m, CPoint(x, o.y + m.ConvertYbyZoom(m.m_nY)));
        }
        return testRectAt(m, position(m));
    }
    // The left edge and vertical middle of a note's or rest's test rectangle.
    CPoint hitPoint(CKvMsg& m) const {
        // Notes and rests are tested by this one point, not by overlap. A test rectangle from (10,
        // 40) to (20, 60) gives (10, 50), so an area covering just its right half misses the note.
        const CRect rc = testRect(m);
        return CPoint(rc.left, (rc.top + rc.bottom) / 2);
    }
};

// The area of a record within one measure cell; empty when the record does not reach it.
CRect areaOf(const tagSELRECT& record, const Cell& cell, bool widen) {
    // Records that name a measure or staff turn into the whole plane or nothing for a cell. A Rect
    // record returns its rectangle for each cell unchanged, and the hit tests sort out which
    // symbols lie in it.
    switch (record.nType) {
    case Rect: {
        CRect rc(record.rc);
        // PtInRect leaves out the right edge, so a note at x 50 would miss an area ending at 50;
        // widened to 51 it is hit. A rectangle of zero width also gets one unit, which keeps it
        // from counting as empty as long as it has height.
        if (widen) rc.right += 1;
        return rc;
    }
    case Measure: return record.pMeas == &cell.meas ? quorbel::wholePlane() : CRect();
    case StaffInBlock:
        return record.pBlock == &cell.block && record.pStaff == &cell.staff ? quorbel::wholePlane() : CRect();
    case Staff: return record.pStaff == &cell.staff ? quorbel::wholePlane() : CRect();
    default: return CRect();
    }
}

// Every measure cell of every block of every page a record applies to: fn(page, cell, ossia).
template <typename Fn>
void forEachRecordCell(CKvDoc& doc, const tagSELRECT& record, Fn fn) {
    quorbel::forEachPageOf(doc, record, [&](CKvPage& page) {
        quorbel::forEachBlockOf(page, [&](CKvBlock& block, bool ossia) {
            quorbel::forEachCell(block, [&](int r, int c, CKvStaff& staff, CKvMeas& meas) {
                fn(page, Cell{block, meas, staff, r, c}, ossia);
            });
        });
    });
}

// The id list of the collections. Decision: each id is listed once (the first time), so a symbol under
// two records is not acted on twice; a container is still listed before its first member.
struct IdList {
    // The list writes straight into the caller's vector and does not empty it, so the caller
    // clears it before building an IdList.
    std::vector<std::uint32_t>& ids;
    std::vector<bool> seen;  // by id: ids are slots of the message map
    IdList(std::vector<std::uint32_t>& list, const CKvSystem* system)
        : ids(list), seen(system ? system->GetMapSize() : 0, false) {}
    void add(const CKvMsg& m) {
        const std::uint32_t id = m.m_dwMsgID;
        // The table starts at the size of the message map, or at 0 without a system, and grows for
        // an id beyond it, so the lookup below stays in range.
        if (id >= seen.size()) seen.resize(static_cast<std::size_t>(id) + 1, false);
        if (seen[id]) return;
        seen[id] = true;
        ids.push_back(id);
    }
};

// The members of a chord that the test accepts, listed after the chord (and the group before it, when
// given). Returns whether any member was accepted.
template <typename Test, typename Hit>
bool listChord(CKvMsg& chord, CKvMsg* group, IdList& list, Test test, Hit onHit) {
    bool any = false;
    quorbel::forEachChild(chord, [&](CKvMsg& note) {
        if (!test(note)) return;
        // The containers are held back until a first note is accepted, so a chord without a hit
        // leaves no entry. For a grouped chord the order is group, chord, note. Offering the group
        // again for a later chord does no harm, since IdList drops repeats.
        if (!any) {
            if (group) list.add(*group);
            list.add(chord);
            any = true;
        }
        list.add(note);
        // This runs for each accepted note, including one whose id was listed before.
        onHit(note);
    });
    return any;
}

// The walk of GetSelMsgCount in both forms over one measure: notes and rests the test accepts, beam groups
// and chords before their accepted members; other symbols when acceptOther says so.
template <typename Test, typename Other, typename Hit>
void listMeasure(CKvMeas& meas, IdList& list, Test test, Other acceptOther, Hit onChordHit) {
    quorbel::forEachChild(meas, [&](CKvMsg& msg) {
        switch (msg.m_nKind) {
        case MsgKind::Note:
        case MsgKind::Rest:
            if (test(msg)) list.add(msg);
            return;
        case MsgKind::Beam: {
            bool groupListed = false;
            quorbel::forEachChild(msg, [&](CKvMsg& member) {
                if (member.m_nKind == MsgKind::Chord) {
                    // A chord without a hit sets the flag back to false, even after an earlier
                    // member listed the group. The next accepted note then offers the group once
                    // more and IdList ignores it: note, missed chord, note still gives group,
                    // note, note.
                    groupListed = listChord(member, &msg, list, test, onChordHit);
                } else if (isNoteOrRest(member) && test(member)) {
                    if (!groupListed) list.add(msg);
                    groupListed = true;
                    list.add(member);
                }
            });
            return;
        }
        case MsgKind::Chord: listChord(msg, nullptr, list, test, onChordHit); return;
        default:
            if (acceptOther(msg)) list.add(msg);
            return;
        }
    });
}

}  // namespace

// Rebuilds m_arrSelMsg from the records by geometry and returns a count that can exceed the list's
// length, because beam groups are counted but not listed. With m_bAllSelected the list stays empty
// and the count is the size of the message map. SetSelectedMsg turns the resulting list into
// marks.
int CKvDoc::GetSelectedMsg() {
    m_arrSelMsg.clear();
    CKvSystem* system = mainSystem();
    if (m_bAllSelected) return system ? static_cast<int>(system->GetMapSize()) : 0;
    int count = 0;
    const std::uint16_t voice = m_CtrlTool.currentVoice_;
    const auto add = [&](CKvMsg& m, int n) {
        m_arrSelMsg.push_back(&m);
        count += n;
    };
    // The walk runs over a copy of the pointers, so a change to the list's array would not upset
    // the loop. The records themselves are shared, so they must not be freed meanwhile.
    const std::vector<tagSELRECT*> records = m_pSelRectArray->items();
    for (const tagSELRECT* record : records) {
        if (!record) continue;
        quorbel::forEachPageOf(*this, *record, [&](CKvPage& page) {
            if (record->nType == Rect && record->pPage == &page) {
                for (auto& msg : page.m_arrMsg) {
                    if (!msg || msg->m_arrCtrlPoint.empty()) continue;
                    // Page symbols are placed by their own offsets, without staff scaling. The
                    // first control rectangle that meets the area lists the symbol and ends the
                    // loop, so several hits count once; each miss before that clears the mark.
                    for (const auto& point : msg->m_arrCtrlPoint) {
                        if (!point) continue;
                        CRect rc = *point;
                        rc.OffsetRect(msg->m_nX, msg->m_nY);
                        if (meets(rc, CRect(record->rc))) {
                            add(*msg, 1);
                            break;
                        }
                        msg->m_bSelected = 0;
                    }
                }
            }
            quorbel::forEachBlockOf(page, [&](CKvBlock& block, bool) {
                quorbel::forEachCell(block, [&](int r, int c, CKvStaff& staff, CKvMeas& meas) {
                    const Cell cell{block, meas, staff, r, c};
                    const CRect area = areaOf(*record, cell, true);
                    if (area.IsRectEmpty()) return;
                    // The whole plane holds every point of the 16-bit coordinates: no geometry needed.
                    const bool everything = record->nType != Rect;
                    const auto inside = [&](CKvMsg& m) { return everything || area.PtInRect(cell.hitPoint(m)); };
                    // A missed note may still have attached symbols inside the area, so those are
                    // tested one by one. For a hit note this is left out, because the last loop of
                    // the method adds all its children; doing both would list them twice.
                    const auto testNote = [&](CKvMsg& note) {
                        if (inside(note)) return true;
                        GetSelectedSubMsg(&note, &block, &meas, cell.testRect(note), area, c, r, count);
                        return false;
                    };
                    // The chord goes in ahead of its first accepted note, and firstCost says what
                    // it adds to the count. A chord in a beam group costs 2, covering itself and
                    // the group: two accepted notes give 2 + 1 + 1 = 4 with three list entries.
                    const auto chordNotes = [&](CKvMsg& chord, int firstCost) {
                        bool any = false;
                        quorbel::forEachChild(chord, [&](CKvMsg& note) {
                            if (!testNote(note)) return;
                            if (!any) add(chord, firstCost);
                            any = true;
                            add(note, 1);
                        });
                    };
                    quorbel::forEachChild(meas, [&](CKvMsg& msg) {
                        // Voice 0 lets all voices through. The test looks at the measure's direct
                        // children, so the members of a group or chord follow the voice of their
                        // container.
                        if (voice != 0 && msg.m_nVoice != voice) return;
                        switch (msg.m_nKind) {
                        case MsgKind::Note:
                        case MsgKind::Rest:
                            if (inside(msg)) add(msg, 1);
                            else GetSelectedSubMsg(&msg, &block, &meas, cell.testRect(msg), area, c, r, count);
                            return;
                        case MsgKind::Beam: {
                            bool first = true;
                            quorbel::forEachChild(msg, [&](CKvMsg& member) {
                                if (member.m_nKind == MsgKind::Chord) {
                                    chordNotes(member, 2);
                                    return;
                                }
                                if (!isNoteOrRest(member)) return;
                                // The control points have to exist before the test; without them
                                // the test rectangle shrinks to a point and the hit point moves.
                                if (member.m_arrCtrlPoint.empty()) member.MakeMsgCtrlPoint();
                                if (!testNote(member)) return;
                                // The first accepted plain member also counts the group: two such
                                // notes give 2 + 1 = 3 for two list entries.
                                add(member, first ? 2 : 1);
                                first = false;
                            });
                            return;
                        }
                        case MsgKind::Chord: chordNotes(msg, 1); return;
                        default:
                            if (msg.m_arrCtrlPoint.empty()) return;
                            // Symbols other than notes and rests are hit by overlap of their test
                            // rectangle, so touching any part of it with the area is enough.
                            if (everything || meets(cell.testRect(msg), area)) add(msg, 1);
                            else msg.m_bSelected = 0;
                            return;
                        }
                    });
                });
            });
        });
    }
    // An empty result is reported as -1, not 0.
    if (count < 1) --count;
    // add appends to m_arrSelMsg, which can move its storage, so the loop needs a copy. The copy
    // also limits the expansion to one level: children added here are not searched for children of
    // their own.
    const std::vector<CKvMsg*> listed = m_arrSelMsg;
    for (CKvMsg* msg : listed) {
        if (!msg || !isNoteOrRest(*msg)) continue;
        quorbel::forEachChild(*msg, [&](CKvMsg& sub) { add(sub, 1); });
    }
    return count;
}

// Searches the current page and returns 1 with the rectangle, or 0 when the symbol is not there.
// pMsg is compared by address and not dereferenced. pRect may be null when just the answer
// matters, and it stays untouched on 0.
int CKvDoc::GetMsgSelRect(const CKvMsg* pMsg, RECT* pRect) {
    CKvPage* page = m_nCurPage >= 0 && m_nCurPage < GetPageNum() ? GetPage(m_nCurPage) : nullptr;
    if (!pMsg || !page) return 0;
    std::optional<CRect> found;
    for (auto& msg : page->m_arrMsg) {
        if (msg.get() != pMsg || msg->m_arrCtrlPoint.empty() || !msg->m_arrCtrlPoint[0]) continue;
        CRect rc = *msg->m_arrCtrlPoint[0];
        rc.OffsetRect(msg->m_nX, msg->m_nY);
        found = rc;
    }
    quorbel::forEachBlockOf(*page, [&](CKvBlock& block, bool) {
        quorbel::forEachCell(block, [&](int r, int c, CKvStaff& staff, CKvMeas& meas) {
            // The walk has no early exit, so once a rectangle is found the remaining cells are
            // skipped here.
            if (found) return;
            const Cell cell{block, meas, staff, r, c};
            const auto noteOrRest = [&](CKvMsg& m) {
                if (&m != pMsg) return;
                const CPoint hit = cell.hitPoint(m);
                // Notes and rests report their hit point as a one-unit square: (10, 50) becomes
                // 10, 50, 11, 51. It is not empty, and its corner is the very point the selection
                // tests use.
                found = CRect(hit.x, hit.y, hit.x + 1, hit.y + 1);
            };
            const auto chordNotes = [&](CKvMsg& chord) { quorbel::forEachChild(chord, noteOrRest); };
            quorbel::forEachChild(meas, [&](CKvMsg& msg) {
                switch (msg.m_nKind) {
                case MsgKind::Note:
                case MsgKind::Rest: noteOrRest(msg); return;
                case MsgKind::Beam:
                    quorbel::forEachChild(msg, [&](CKvMsg& member) {
                        if (member.m_nKind == MsgKind::Chord) chordNotes(member);
                        else if (isNoteOrRest(member)) noteOrRest(member);
                    });
                    return;
                case MsgKind::Chord: chordNotes(msg); return;
                default:
                    // A symbol of another kind without control points has no rectangle to report
                    // and counts as not found.
                    if (&msg == pMsg && !msg.m_arrCtrlPoint.empty()) found = cell.testRect(msg);
                    return;
                }
            });
        });
    });
    if (!found) return 0;
    if (pRect) *pRect = *found;
    return 1;
}

// The hits are delivered through m_arrSelMsg and count; the return value is 0 on each path.
// GetSelectedMsg calls this for notes and rests whose own hit point lies outside the area.
int CKvDoc::GetSelectedSubMsg(CKvMsg* pNote, CKvBlock* pBlock, CKvMeas* pMeas, const CRect&, const CRect& rcArea,
                              int nMeasIndex, int nRow, int& count) {
    if (!pNote || !pBlock || !pMeas || !isNoteOrRest(*pNote)) return 0;
    const CKvStaff* staff = pBlock->m_pStaffArray->GetAt(nRow);
    const CRect page = pBlock->m_pPage ? pBlock->m_pPage->m_rcPage : CRect();
    // This is the note's x as Cell::position computes it; attached symbols add their own m_nX to
    // it without scaling.
    const int left = pBlock->m_rcBlock.left + quorbel::boundaryX(*pBlock, nMeasIndex) + pMeas->GetRealPosX(pNote);
    const int rowTop = pBlock->m_rcBlock.top + quorbel::rowBottomY(*pBlock, nRow);
    quorbel::forEachChild(*pNote, [&](CKvMsg& sub) {
        if (sub.m_arrCtrlPoint.empty() || !sub.m_arrCtrlPoint[0]) return;
        // These two kinds are not tested against the area. As children of a note they enter the
        // list when the note itself is selected.
        if (sub.m_nKind == MsgKind::Tie || sub.m_nKind == MsgKind::MeasTuplet) return;
        CRect rc;
        if (sub.m_nKind == MsgKind::Slur) {
            rc = *sub.m_arrCtrlPoint[0];
            // A slur's control rectangle needs no note or row position, just the page's corner
            // taken off to match the area's coordinates.
            rc.OffsetRect(-page.left, -page.top);
        } else {
            int y = 0;
            // The height depends on the kind. Text sits on its lyric line, or on the row's bottom
            // when that line has no value. A mark on a staff of kOwnStaffType hangs from the top
            // of the drawn note. Others add up row, note and own offset: 200, -20 and -15 give
            // 165.
            if (sub.m_nKind == MsgKind::Text)
                y = rowTop + quorbel::lyricLineY(*pMeas, sub.m_nY).value_or(0);
            else if (sub.m_nKind == MsgKind::Mark && staff && staff->m_byStaffType == kOwnStaffType)
                y = sub.ConvertYbyZoom(sub.m_nY) + pNote->m_rcDraw.top - page.top;
            else
                y = rowTop + sub.ConvertYbyZoom(sub.m_nY) + pNote->ConvertYbyZoom(pNote->m_nY);
            rc = Cell::testRectAt(sub, CPoint(left + sub.m_nX, y));
        }
        if (meets(rc, rcArea)) {
            m_arrSelMsg.push_back(&sub);
            ++count;
        }
    });
    return 0;
}

// Lists what is marked rather than testing positions, so the marks must be up to date from
// SetSelectedMsg; the records just tell which cells to visit. Page symbols lie outside the cells
// and are not listed. The result is -1 without records or marked symbols, and the map size with an
// empty list under m_bAllSelected.
int CKvDoc::GetSelMsgCount() {
    m_arrSelElementID.clear();
    if (m_bAllSelected) {
        CKvSystem* system = mainSystem();
        return system ? static_cast<int>(system->GetMapSize()) : 0;
    }
    if (m_pSelRectArray->GetSize() == 0) return -1;
    IdList list(m_arrSelElementID, mainSystem());
    const auto selected = [](const CKvMsg& m) { return m.m_bSelected != 0; };
    const std::vector<tagSELRECT*> records = m_pSelRectArray->items();
    for (const tagSELRECT* record : records) {
        if (!record) continue;
        forEachRecordCell(*this, *record, [&](CKvPage&, const Cell& cell, bool ossia) {
            listMeasure(
                cell.meas, list, selected,
                [&](const CKvMsg& m) { return m.m_bSelected != 0 && (ossia || !m.m_arrCtrlPoint.empty()); },
                [](CKvMsg&) {});
        });
    }
    return m_arrSelElementID.empty() ? -1 : static_cast<int>(m_arrSelElementID.size());
}

// Lists one record by position and ignores the marks. It fills the same id list as the other form,
// so the earlier result is lost. A missing record gives 0, while a record that covers no note or
// rest gives -1.
int CKvDoc::GetSelMsgCount(short nRec) {
    m_arrSelElementID.clear();
    const tagSELRECT* record = m_pSelRectArray->GetAt(nRec);
    if (!record) return 0;
    IdList list(m_arrSelElementID, mainSystem());
    forEachRecordCell(*this, *record, [&](CKvPage&, const Cell& cell, bool) {
        const CRect area = areaOf(*record, cell, false);
        if (area.IsRectEmpty()) return;
        const bool everything = record->nType != Rect;
        listMeasure(
            cell.meas, list, [&](CKvMsg& m) { return everything || area.PtInRect(cell.hitPoint(m)) != 0; },
            [](const CKvMsg&) { return false; },
            [](CKvMsg& note) { note.m_wFlags = static_cast<std::uint16_t>(note.m_wFlags | MsgFlag::InChord); });
    });
    return m_arrSelElementID.empty() ? -1 : static_cast<int>(m_arrSelElementID.size());
}

// With the score-wide flag the count is the map size while the list stays empty, so entry i is answered from
// map slot i: every i below that count finds its symbol.
CKvMsg* CKvDoc::GetSelNote(int i, int nSystem) {
    // A missing system or a negative i gives null, whereas an i past the end throws, so callers
    // must take their bound from the count.
    CKvSystem* system = nSystem >= 0 ? systemAt(static_cast<short>(nSystem)) : nullptr;
    if (!system || i < 0) return nullptr;
    const auto index = static_cast<std::size_t>(i);
    if (m_bAllSelected) {
        if (index >= system->GetMapSize()) throw quorbel::InvalidArgument("CKvDoc::GetSelNote: index out of range");
        return system->GetMsgFromMap(static_cast<std::uint32_t>(i));
    }
    // The index refers to the list left by the latest GetSelMsgCount call of either form; another
    // call in between changes what i means.
    if (index >= m_arrSelElementID.size()) throw quorbel::InvalidArgument("CKvDoc::GetSelNote: index out of range");
    return system->GetMsgFromMap(m_arrSelElementID[index]);
}

namespace {

int firstOnSel(CKvDoc& doc, int nSystem, int nVoice, CKvMsg** ppOut, std::uint8_t kind) {
    if (nSystem < 0 || static_cast<std::size_t>(nSystem) >= doc.m_arrSystem.size())
        throw quorbel::InvalidArgument("CKvDoc::IsNoteOnSel: system index out of range");
    const CKvSystem* wanted = doc.m_arrSystem[static_cast<std::size_t>(nSystem)].get();
    // The list is rebuilt first, so these queries replace the ids of an earlier count. Under
    // m_bAllSelected it stays empty and the answer is 0.
    doc.GetSelMsgCount();
    CKvSystem* system = doc.mainSystem();
    if (!system) return 0;
    for (const std::uint32_t id : doc.m_arrSelElementID) {
        CKvMsg* msg = system->GetMsgFromMap(id);
        // Ids are looked up in the main system's map, then filtered by the system the symbol
        // belongs to. A voice of 0 accepts any voice. The first match in list order wins, and
        // ppOut is left untouched when there is none.
        if (!msg || msg->m_nKind != kind || (nVoice != 0 && msg->m_nVoice != nVoice) || msg->m_pSystem != wanted)
            continue;
        if (ppOut) *ppOut = msg;
        return 1;
    }
    return 0;
}

}  // namespace

int CKvDoc::IsNoteOnSel(int nSystem, int nVoice, CKvMsg** ppOut) {
    return firstOnSel(*this, nSystem, nVoice, ppOut, MsgKind::Note);
}
int CKvDoc::IsRestOnSel(int nSystem, int nVoice, CKvMsg** ppOut) {
    return firstOnSel(*this, nSystem, nVoice, ppOut, MsgKind::Rest);
}
// A group's id is in the list when at least one of its members is marked, so one selected note is
// enough to find its beam. The voice compared is the group's own.
int CKvDoc::IsBeamOnSel(int nSystem, int nVoice, CKvMsg** ppOut) {
    return firstOnSel(*this, nSystem, nVoice, ppOut, MsgKind::Beam);
}
