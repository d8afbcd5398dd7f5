// Symbol insertion through the engine document.
#include "engine/editing/kv_doc_insert.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "engine/editing/chords.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/engine_limits.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/note_insert.h"
#include "engine/editing/pitch.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/harmony/custom_symbol.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "engine/model/note_time.h"
#include "platform/core/byte_stream.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"

namespace quorbel {
namespace {

// A measure repeat of this type is placed at the right edge of its measure; the other types are
// placed at the middle.
constexpr std::uint16_t kRepeatBarType = 3;
constexpr std::uint16_t kRestTuplet = 257;  // count 1, span 1
constexpr short kRestX = 128;
// Ticks of a quarter note. A whole note is 4 * 240 = 960 ticks, the figure from which
// docInsertRestToMeas divides.
constexpr int kQuarterTicks = 240;
constexpr std::uint16_t kGraceFlag = MsgFlag::Grace;

// The staff index of a measure in its staff; -1 when it is not there.
long measIndexInStaff(const CKvMeas& meas) {
    // Measures are compared by address, so a measure object that is not itself in the staff's list
    // gives -1 even when its content equals one that is.
    const CKvStaff* staff = meas.staff();
    if (!staff) return -1;
    const auto& list = staff->measures();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &meas) return static_cast<long>(i);
    return -1;
}

// Removes the parent's symbols of one kind and, with sameType, of one type. It runs from the end
// so that a removal does not shift the indices still to be visited.
void removeKind(CKvObject& parent, std::uint8_t kind, bool sameType, std::uint16_t type) {
    for (short i = static_cast<short>(parent.GetMsgNum() - 1); i >= 0; --i) {
        // The count is read afresh on every pass, so an index that has fallen past the end of the
        // list is skipped.
        if (i >= parent.GetMsgNum()) continue;
        const CKvMsg* m = parent.GetMsg(i);
        if (m && m->m_nKind == kind && (!sameType || m->m_wType == type)) parent.RemoveMsgAt(i);
    }
}

// Stands in as a divisor: a measure with no length counts as 1, which keeps the position formulas
// from dividing by zero.
int measLength(const CKvMeas& meas) { return meas.m_nWholeCount > 0 ? meas.m_nWholeCount : 1; }

// Voice 0 is counted as voice 1. The comparison uses the raw measure length, not the substitute 1
// of measLength.
bool voiceFull(CKvMeas& meas, std::uint8_t voice) {
    return meas.GetCurWholeCount(voice == 0 ? 1 : voice, -1) >= meas.m_nWholeCount;
}

// The caret sits in the last measure of the last block of its page.
bool caretAtPageEnd(const CKvDoc& doc) {
    const CKvPage* page = doc.m_pCurPage;
    if (!page || page->GetBlockNum() == 0) return false;
    const CKvBlock* last = page->GetBlock(static_cast<short>(page->GetBlockNum() - 1));
    return last == doc.m_pCurBlock && doc.m_nCurMeas == last->m_nMeasNum - 1;
}

// Grace notes join the symbol they stand before; other symbols take over the prototype's grace list.
void linkGraceNotes(CKvMsg& inserted, CKvMsg& prototype) {
    // A zero in the main note's list is a free slot and is filled before the list grows. Without a
    // main note on the prototype the grace note stays unlinked, so that pointer must be set before
    // this call.
    if (inserted.m_wFlags & kGraceFlag) {
        CKvMsg* main = prototype.m_pMainNote;
        if (!main) return;
        auto slot = std::find(main->m_arrGrace.begin(), main->m_arrGrace.end(), 0u);
        if (slot != main->m_arrGrace.end()) *slot = inserted.m_dwMsgID;
        else main->m_arrGrace.push_back(inserted.m_dwMsgID);
        inserted.m_pMainNote = main;
        return;
    }
    // The list holds ids while the grace notes point back with pointers, so both sides must be
    // set. Ids that the system's map does not know are skipped, and without a system no back
    // pointer is written.
    inserted.m_arrGrace = prototype.m_arrGrace;
    if (!inserted.m_pSystem) return;
    for (std::uint32_t id : inserted.m_arrGrace)
        if (CKvMsg* grace = inserted.m_pSystem->GetMsgFromMap(id)) grace->m_pMainNote = &inserted;
}

// Moves the caret right after an inserted symbol, or on to the next symbol or measure.
void advanceCaret(CKvDoc& doc, CKvMeas& meas, CKvMsg& inserted, std::uint8_t voice, int* stepResult) {
    // Positions here are measure units, from 0 to kMeasXUnits for the whole measure. A symbol of
    // 240 ticks in a measure of 960 moves the caret by a quarter of kMeasXUnits.
    const int length = measLength(meas);
    const int sp = static_cast<std::int16_t>(doc.m_nLineSpace);
    const int play = inserted.GetPlayTime();
    int d = MulDiv(play, kMeasXUnits, length);
    // A step shorter than one line space becomes two line spaces. With a line space of 8, a step
    // of 5 becomes 16, while a step of 9 stays 9.
    if (d < sp) d = 2 * sp;
    int pos = inserted.m_nX + d;
    // While the symbol ends before the measure does, the widened step must not reach the right
    // edge, or the test below would take the measure as left.
    if (inserted.m_wStartTime + play < length) pos = std::min(pos, kMeasXUnits - 1);
    doc.m_wCaretPos = platform::wrap16(pos);
    // The caret rests here while the voice has room. stepResult is not written on this path, nor
    // on the page end path below, so the caller must give it a starting value.
    if (!voiceFull(meas, voice) && pos < kMeasXUnits) return;
    // A full voice sends the caret to the next symbol to the right if there is one. The result 0
    // reports that the caret stayed in its measure.
    const short next = meas.GetMsgOfRightPos(doc.m_wCaretPos);
    if (next >= 0) {
        doc.m_wCaretPos = next;
        if (stepResult) *stepResult = 0;
        return;
    }
    // With automatic page jump off, the caret stays in the last measure of the page instead of
    // stepping on.
    if (!CKvCtrlTool::m_fAutoPageJump && caretAtPageEnd(doc)) return;
    const int step = docOneStepMeas(doc, 2);
    if (stepResult) *stepResult = step;
}

}  // namespace

// Adds a heap copy of the prototype to the parent and returns it, or null on failure. The
// prototype is an output as well: its system and parent are set here, and after success its id, so
// callers should pass one they can let change.
CKvMsg* docAddMsg(CKvDoc& doc, CKvObject* parent, CKvMsg* prototype, int owning, int placeByDefault) {
    if (!parent || !prototype) return nullptr;
    if (!CheckFreeMemory(kInsertFreeMemoryBytes)) return nullptr;
    CKvMsg* msg = nullptr;
    try {
        // The object's class must follow the kind, because the copying below asks for the class
        // with dynamic_cast to decide what to copy.
        if (prototype->m_nKind == MsgKind::ChordSymbol) msg = new CChordSymbol;
        else if (prototype->m_nKind == MsgKind::Bitmap) msg = new CBitmapMsg;
        else msg = new CKvMsg;
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    // These links are set on the prototype before the copy is made, so that the copy takes them
    // over.
    prototype->m_pSystem = parent->m_pSystem;
    prototype->m_pParent = parent;
    auto* chordSymbol = dynamic_cast<CChordSymbol*>(msg);
    auto* sourceChord = dynamic_cast<CChordSymbol*>(prototype);
    // The chord assignment needs both objects to be chord symbols. If the prototype has the kind
    // but not the class, just its CKvMsg part is copied.
    if (chordSymbol && sourceChord) *chordSymbol = *sourceChord;
    else *msg = *prototype;
    if (auto* bitmap = dynamic_cast<CBitmapMsg*>(msg)) bitmap->CreateFrom(prototype);
    // The copy must not enter the target under the prototype's id. The id it has after AddMsg is
    // written back to the prototype further down.
    msg->m_dwMsgID = 0;

    CKvObject* target = parent;
    auto* meas = dynamic_cast<CKvMeas*>(parent);
    if (msg->m_nKind == MsgKind::MeasRepeat) {
        // A parent holds one repeat of a given type, so an earlier one makes way. Repeats of other
        // types stay.
        removeKind(*parent, MsgKind::MeasRepeat, true, msg->m_wType);
        if (placeByDefault && meas) {
            // Half the measure's width in its rectangle is converted to measure units: a width of
            // 200 gives the unit position of 100. The place is copied to the prototype too, so the
            // caller sees where the symbol went.
            msg->m_nX = msg->m_wType == kRepeatBarType
                            ? static_cast<std::int16_t>(kMeasXUnits)
                            : meas->AbsXToMeasX(static_cast<short>(meas->m_rcMeas.Width() / 2), 0);
            msg->m_nY = platform::wrap16(-static_cast<int>(doc.m_nLineSpace));
            prototype->m_nX = msg->m_nX;
            prototype->m_nY = msg->m_nY;
        }
    } else if ((msg->m_nKind == MsgKind::CodaSegno || msg->m_nKind == MsgKind::Metronome) && meas) {
        CKvStaff* staff = meas->staff();
        CKvSystem* first = doc.mainSystem();
        if (staff && staff->m_nObjType == ObjType::OssiaStaff && staff->m_pSystem == first) {
            // The index is read before the backup, because afterwards the staff may hold another
            // object for this measure and a search by address could miss it. The symbol then goes
            // into the measure found at that index.
            const long index = measIndexInStaff(*meas);
            measObjectBackup(*meas, 1, 1);
            CKvMeas* live = index >= 0 ? staff->GetMeas(index) : meas;
            if (live) {
                target = live;
                // On an ossia staff of the main system the new symbol replaces those of its kind,
                // whatever their type. On other staves nothing is removed.
                removeKind(*live, msg->m_nKind, false, 0);
            }
        }
    }
    // A result of zero or less means that the target did not take the symbol, so it is still owned
    // here and has to be deleted.
    if (target->AddMsg(msg, static_cast<std::uint8_t>(owning), 1) <= 0) {
        delete msg;
        return nullptr;
    }
    prototype->m_dwMsgID = msg->m_dwMsgID;
    if (msg->m_nKind == MsgKind::MidiShort) {
        auto* owner = dynamic_cast<CKvMeas*>(target);
        const int length = owner ? owner->m_nWholeCount : 0;
        // The start time follows from the x position: halfway across a measure of 960 ticks gives
        // 480. A target that is not a measure counts as length 0 and gives 0.
        setStartTime(*prototype, platform::wrap16(MulDiv(length, prototype->m_nX, kMeasXUnits)), false, true);
    }
    doc.m_bChanged = 1;
    return msg;
}

// Adds a plain copy of the prototype to a page; the fourth argument is ignored. With undo set, a
// new undo step is opened and the page is replaced by the live one, so the symbol and its page
// pointer both refer to that object.
CKvMsg* docAddPageMsg(CKvDoc& doc, CKvPage* page, CKvMsg* prototype, int, int undo) {
    if (!page || !prototype) return nullptr;
    CKvMsg* msg = new (std::nothrow) CKvMsg;
    if (!msg) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    if (undo) {
        docResetBackup(doc);
        page = pageObjectBackup(*page);
    }
    prototype->m_nParentType = ObjType::PageSymbolParent;
    prototype->m_pPage = page;
    *msg = *prototype;
    // The control points are made on the copy, after it has received the prototype's position and
    // page.
    msg->MakeMsgCtrlPoint();
    page->AddMsg(msg);
    doc.m_bChanged = 1;
    return msg;
}

// Inserts a note at a staff and measure index of the main system. It takes no snapshot for undo,
// unlike docInsertNoteMsgInCurrentMeas. When midiRead is set, it returns right after the insertion
// and leaves caret and redraw area alone.
CKvMsg* docInsertNewNoteMsg(CKvDoc& doc, short staffIndex, long measIndex, CKvMsg* prototype, short mode,
                            int autoBeam, int autoPos, int lengthCheck, int* stepResult, int midiRead, int last) {
    CKvSystem* system = doc.mainSystem();
    if (!system || !prototype || staffIndex < 0 || staffIndex >= system->GetStaffNum() || measIndex < 0) return nullptr;
    CKvStaff* staff = system->GetStaff(staffIndex);
    CKvMeas* meas = staff ? staff->GetMeas(measIndex) : nullptr;
    if (!meas) return nullptr;
    if (!midiRead && meas->IsRestCompMeas(nullptr)) return nullptr;
    // This setting outlives the call. It is written on every insertion that gets this far, so an
    // ordinary insertion after a MIDI read switches it off again.
    setMidiFileRead(midiRead != 0);
    prototype->m_pSystem = meas->m_pSystem;
    prototype->m_pParent = meas;
    prototype->m_nParentType = ObjType::Measure;
    prototype->CalcPlayTime();
    updatePos(*prototype, 0);
    // A stem of 0 means that none was given and takes the document's default.
    if (prototype->m_nStem == 0) prototype->m_nStem = doc.m_nStaffHeight78;
    CKvMsg* inserted = insertNewNoteMsg(*meas, *prototype, mode, autoPos, autoBeam, lengthCheck, midiRead, 0, last);
    if (midiRead) return inserted;
    if (!inserted) {
        // The step to the next measure happens just when the caller passes stepResult. A null
        // pointer therefore also means that the caret does not change measure.
        if (stepResult) *stepResult = docOneStepMeas(doc, 2);
        return nullptr;
    }
    const int length = measLength(*meas);
    // The caret goes to the end of the new note: start 240 plus play time 240 in a measure of 960
    // gives half of kMeasXUnits. Both divisions truncate on their own.
    doc.m_wCaretPos = platform::wrap16(inserted->m_wStartTime * kMeasXUnits / length +
                                       inserted->GetPlayTime() * kMeasXUnits / length);
    // The fullness test looks at the caret's measure, which need not be the one that received the
    // note. Voice 0 again counts as voice 1.
    if (CKvMeas* caret = doc.m_pCurMeas; caret && caret->GetCurWholeCount(prototype->m_nVoice ? prototype->m_nVoice : 1, -1) >=
                                                         caret->m_nWholeCount) {
        const short next = caret->GetMsgOfRightPos(doc.m_wCaretPos);
        if (next < 0) {
            if (stepResult) *stepResult = docOneStepMeas(doc, 2);
        } else {
            doc.m_wCaretPos = next;
            if (stepResult) *stepResult = 0;
        }
    }
    docGetReDrawRect(doc);
    return inserted;
}

// Inserts into the caret's measure as one undo step. The step is opened first, then the measure is
// saved, and the later work runs on the live measure the backup returns.
CKvMsg* docInsertNoteMsgInCurrentMeas(CKvDoc& doc, CKvMsg* prototype, short mode, int autoBeam, int autoPos,
                                      int lengthCheck, int advance, int* stepResult) {
    if (!doc.m_pCurMeas || !prototype || !CheckFreeMemory(kInsertFreeMemoryBytes)) return nullptr;
    docResetBackup(doc);
    prototype->m_pSystem = doc.m_pCurMeas->m_pSystem;
    prototype->m_pParent = doc.m_pCurMeas;
    prototype->m_nParentType = ObjType::Measure;
    CKvMeas* meas = measObjectBackup(*doc.m_pCurMeas, 1, 1);
    if (autoPos) {
        // The grace note is arranged and the measure spaced before the insertion, so that the new
        // note meets settled positions.
        arrangeGraceNote(*meas, *prototype);
        measNoteSpaceOrder(*meas, 0, 1, 0, 1);
    }
    CKvMsg* inserted = insertNewNoteMsg(*meas, *prototype, mode, autoPos, autoBeam, lengthCheck, 0, 0, 1);
    if (!inserted) {
        if ((prototype->m_wFlags & kGraceFlag) && prototype->m_pMainNote) prototype->m_pMainNote->m_arrGrace.clear();
        return nullptr;
    }
    linkGraceNotes(*inserted, *prototype);
    // Space mode 1 respaces this measure alone. Other modes go through the document, with the
    // measure's index as both ends of the range.
    if (meas->m_nSpaceMode == 1) {
        measNoteSpaceOrder(*meas, 0, 1, 0, 1);
    } else {
        const long index = measIndexInStaff(*meas);
        docSetNoteSpace(doc, index, index, 0, 0, 1);
    }
    autoBindGraceNoteByBeam(*meas, inserted->m_nVoice);
    docGetReDrawRect(doc);
    // Without advance, the caret and stepResult stay untouched.
    if (!advance) return inserted;
    advanceCaret(doc, *meas, *inserted, prototype->m_nVoice, stepResult);
    return inserted;
}

namespace {

// The two point forms; numbered carries the key of the numbered form.
CKvMsg* insertAtPoint(CKvDoc& doc, POINT point, const PointNoteArgs& args, bool numbered, unsigned char key) {
    // Shared body of both point forms: it turns the point into a place in the measure, builds a
    // note, inserts it, then respaces and moves the caret. The measure used is doc.m_pCurMeas; row
    // and col are not read again.
    CKvBlock* block = doc.m_pCurBlock;
    if (!block) return nullptr;
    POINT rel{};
    int row = 0;
    short col = 0;
    if (!block->GetNearMeasFromPoint(point, &rel, &row, &col) || !doc.m_pCurMeas) return nullptr;
    CKvMeas* caret = doc.m_pCurMeas;
    const int x = caret->AbsXToMeasX(platform::wrap16(rel.x), args.kind);
    // A point outside the measure is refused before the undo step is opened, so nothing has
    // changed yet.
    if (x < 0 || x > kMeasXUnits) return nullptr;
    const int sp = static_cast<std::int16_t>(doc.m_nLineSpace);
    const CKvStaff* staff = caret->staff();
    const int percent = staff && staff->m_wValue ? staff->m_wValue : 100;
    // The staff's scale is taken out of y, and a stored 0 means 100 percent. At 80 percent a y of
    // 40 becomes 50, and with a line space of 8 the next line makes it 52.
    int y = rel.y * 100 / percent;
    if (y >= 0) y += sp / 4;
    // Kept so that a failed insertion of the note form can put the changed flag back.
    const int changedBefore = doc.m_bChanged;
    docResetBackup(doc);
    if (!CheckFreeMemory(kInsertFreeMemoryBytes)) return nullptr;
    CKvMeas* meas = measObjectBackup(*caret, 1, 1);
    const long stem = args.stem != 0 ? args.stem : doc.m_nStaffHeight78;
    // The tuplet type travels in the upper 16 bits: 2 is passed as 131072. The numbered form
    // passes no grace value.
    CKvMsg note(meas, POINT{x, y}, args.kind, args.headType, args.valueWord, args.voice, args.colour, stem, args.tuplet,
                static_cast<long>(static_cast<std::uint32_t>(args.tupletType) << 16), numbered ? 0 : args.grace);
    note.m_wLayoutD = platform::wrapU16((sp / 4) * args.gap);
    note.m_wLayoutC = platform::wrapU16((sp / 4) * args.markRight);
    const int half = sp / 2;
    int ny = std::clamp<int>(note.m_nY, -12 * sp, 8 * sp);
    // Rounds towards zero to a multiple of half a line space: with a line space of 8, a y of 47
    // becomes 44. The guard avoids a division by zero when the line space is below 2.
    if (half > 0) ny = ny / half * half;
    note.m_nY = platform::wrap16(ny);
    if (args.autoPos) {
        meas = measObjectBackup(*meas, 1, 1);
        if (!numbered) arrangeGraceNote(*meas, note);
        // A start of -1 means that no time was found, and the note keeps the x of the point.
        // Otherwise x follows the time: 240 of 960 ticks puts it a quarter of the way in.
        const short start = startTimeForNew(*meas, note);
        if (start != -1) note.m_nX = platform::wrap16(MulDiv(start, kMeasXUnits, measLength(*meas)));
        measNoteSpaceOrder(*meas, 0, 1, 0, numbered ? 1 : 0);
    }
    // Just the low four bits are the mode passed on: 18 becomes 2.
    const short mode = static_cast<short>(args.mode & 15);
    CKvMsg* inserted =
        numbered ? insertNewNumberNoteMsg(*meas, note, mode, args.autoPos, args.autoBeam, args.lengthCheck, 0, 0, 0, 1)
                 : insertNewNoteMsg(*meas, note, mode, args.autoPos, args.autoBeam, args.lengthCheck, 0, 0, 1);
    switchTieSlur(*meas);
    if (!inserted) {
        if (!numbered) doc.m_bChanged = changedBefore;
        return nullptr;
    }
    if (numbered && inserted->m_nKind == MsgKind::Note) {
        // The numbered form gives the key in the key of the signature: lowered by its tonic.
        const int written = clampKey(key - tonicOffset(meas->m_byKeyType, meas->m_byKeyCount));
        inserted->SetMidiKey(static_cast<unsigned char>(written));
        inserted->SetParamFromMidiKey(Clef::Transposing, static_cast<unsigned char>(written), meas->staff());
        inserted->m_byAccidental = 0;
        measUpdateNoteKeySignature(*meas, 0, 0, 1, 0);
    }
    if (!numbered) linkGraceNotes(*inserted, note);
    if (args.autoPos) {
        const long index = measIndexInStaff(*meas);
        if (!numbered && meas->m_nSpaceMode == 1) measNoteSpaceOrder(*meas, 0, 1, 0, 1);
        else docSetNoteSpace(doc, index, index, 0, 0, 1);
    }
    if (!numbered) autoBindGraceNoteByBeam(*meas, inserted->m_nVoice);
    // The caller gets no step result here, so null is passed; the caret may still move to another
    // measure.
    advanceCaret(doc, *meas, *inserted, args.voice, nullptr);
    docGetReDrawRect(doc);
    doc.m_bChanged = 1;
    return inserted;
}

}  // namespace

// The key is a filler here, since the shared body reads it for the numbered form alone.
CKvMsg* docInsertNewNoteMsgAt(CKvDoc& doc, POINT point, const PointNoteArgs& args) {
    return insertAtPoint(doc, point, args, false, 0);
}

CKvMsg* docInsertNewNumberNoteMsgAt(CKvDoc& doc, POINT point, const PointNoteArgs& args, unsigned char key) {
    return insertAtPoint(doc, point, args, true, key);
}

// Puts one rest at the start of the measures from first up to, but not including, end, on each
// staff. A negative first counts as 0, and shorter staves stop at their own last measure.
void docInsertRestToMeas(CKvDoc& doc, short first, short end, unsigned char denominator) {
    CKvSystem* system = doc.mainSystem();
    if (!system || first >= end || denominator == 0) return;
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        CKvStaff* staff = system->GetStaff(s);
        if (!staff) continue;
        for (short i = std::max<short>(first, 0); i < end && i < staff->GetMeasNum(); ++i) {
            CKvMeas* meas = staff->GetMeas(i);
            CKvMsg rest(meas, POINT{kRestX, 0}, MsgKind::Rest, 1, 1, 1, 0, 0, kRestTuplet, 0, 0);
            rest.UpdateRestPosY(0);
            // The length comes from the denominator, not from the constructor's values: 1 gives
            // 960 ticks, 4 gives 240, 8 gives 120.
            rest.m_wPlayTime = static_cast<std::uint16_t>(4 * kQuarterTicks / denominator);
            rest.m_wStartTime = 0;
            meas->InsertNewMsg(rest);
        }
    }
}

// Changes the clef at x and carries it on through the following measures. It returns 0 when the
// change is refused: no measure, a measure not in its staff, or staff type 2 or 3 anywhere but at
// the staff's start.
int docInsertNewClefMsg(CKvDoc& doc, CKvMeas* meas, short clef, int x) {
    if (!meas) return 0;
    CKvStaff* staff = meas->staff();
    const long index = measIndexInStaff(*meas);
    if (!staff || index < 0) return 0;
    const bool atStaffStart = index == 0 && x <= meas->m_nHeaderWidth;
    if (!atStaffStart && (staff->m_byStaffType == 2 || staff->m_byStaffType == 3)) return 0;
    // The clef the change replaces is read before anything changes: the measures that start with it take
    // the new one.
    long from = index;
    std::uint8_t oldClef = meas->m_byClef;
    // Left of the header's end the measure's own opening clef changes, so the run starts with this
    // measure. Further right a clef symbol is added, and the run starts with the next one.
    if (x < meas->m_nHeaderWidth) {
        if (index == 0) staff->m_byClef = static_cast<std::uint8_t>(clef);
    } else {
        CKvMsg symbol(meas);
        symbol.m_nKind = MsgKind::Clef;
        symbol.m_wType = static_cast<std::uint16_t>(clef);
        symbol.m_nX = static_cast<std::int16_t>(std::clamp<int>(meas->AbsXToMeasX(platform::wrap16(x), MsgKind::Clef), 0,
                                                                kMeasXUnits - 1));
        CKvMsg* added = docAddMsg(doc, meas, &symbol, 1, 0);
        // docAddMsg wrote the new symbol's id into this local prototype; clearing it leaves the id
        // to the added symbol.
        symbol.m_dwMsgID = 0;
        if (added) {
            measSetParamFromMidiKey(*meas);
            // A clef further right in the same measure governs what follows, so the new clef ends
            // there and later measures keep theirs.
            for (short i = 0; i < meas->GetMsgNum(); ++i) {
                const CKvMsg* m = meas->GetMsg(i);
                if (m && m != added && m->m_nKind == MsgKind::Clef && m->m_nX > added->m_nX) return 1;
            }
        }
        from = index + 1;
        // The next measure may open with another clef than this one, so the clef to be replaced is
        // read from it.
        if (CKvMeas* next = staff->GetMeas(from)) oldClef = next->m_byClef;
    }
    doc.m_bChanged = 1;
    if (!staff->GetMeas(from)) return 1;
    // Changing the staff's very first clef to percussion also moves all its channels to the
    // percussion channel. A change later in the staff leaves the channels as they are.
    if (from == 0 && oldClef != clef && clef == Clef::Percussion)
        std::fill(std::begin(staff->m_abyChannel), std::end(staff->m_abyChannel), kPercussionChannel);
    for (long i = from; i < staff->GetMeasNum(); ++i) {
        CKvMeas* m = staff->GetMeas(i);
        // The run ends at the first measure that opens with a different clef, since a change made
        // there earlier must stay.
        if (m->m_byClef != oldClef) break;
        m->m_byClef = static_cast<std::uint8_t>(clef);
        if (staff->m_byStaffType != 1) {
            if (CKvMeas* above = m->GetUpMeas()) deleteAllUpDownMsg(*above, 0, 1);
            if (CKvMeas* below = m->GetDownMeas()) deleteAllUpDownMsg(*below, 1, 0);
        }
        // This must follow the new clef, as the notes are derived from their MIDI keys again.
        measSetParamFromMidiKey(*m);
        bool hasClefSymbol = false;
        for (short k = 0; k < m->GetMsgNum(); ++k) {
            const CKvMsg* s = m->GetMsg(k);
            if (s && s->m_nKind == MsgKind::Clef) hasClefSymbol = true;
        }
        // A measure with its own clef symbol still gets the new opening clef, but is the last to
        // do so. If measures 3 to 6 share the old clef and 5 holds a symbol, 3, 4 and 5 change and
        // 6 stays.
        if (hasClefSymbol) break;
    }
    return 1;
}

// ---- custom symbol record ---------------------------------------------------------------------------

namespace {

// Stores a record as a custom symbol's head, with the record length in the head length, value code and flags.
void storeCustomRecord(CKvMsg& target, const std::vector<std::uint8_t>& record) {
    // The length is kept in a short, so callers must pass a record that fits one. A record of 300
    // bytes sets head length, type and flags all to 300.
    const auto length = static_cast<short>(record.size());
    target.SetHead(length, record.data());
    target.m_wType = static_cast<std::uint16_t>(length);
    target.m_wFlags = static_cast<std::uint16_t>(length);
}

}  // namespace

// A drawing whose record would not fit a head leaves the target as it was and gives the empty rectangle, so
// that the template places nothing.
CRect docCreateCustomSymbolMsg(CKvDoc&, CKvMsg& target, CCustomSymbol& drawing) {
    CRect box = drawing.boundingRect();
    // The shift that brings the drawing's top left corner to 0, 0: a box starting at 30, 20 gives
    // -30, -20. The negation is done in 64 bits and clamped, because the lowest 32-bit value has
    // no positive counterpart.
    const POINT back{platform::clampTo<std::int32_t>(-std::int64_t{box.left}),
                     platform::clampTo<std::int32_t>(-std::int64_t{box.top})};
    // The caller's drawing itself is moved, and it stays moved even if no record comes out below.
    for (auto& object : drawing.objects_) object->OffsetStroke(back);
    box.OffsetRect(back.x, back.y);
    // A newly drawn symbol keeps its object count in the word at offset 12.
    drawing.attribute_ = platform::wrapU16(static_cast<std::int64_t>(drawing.objects_.size()));
    const std::optional<std::vector<std::uint8_t>> record = drawing.ToRecord();
    if (!record) return CRect();
    target.m_nKind = MsgKind::CustomSymbol;
    storeCustomRecord(target, *record);
    return box;
}

// Reads the head as a record with code page text and writes it again in the form ToRecord gives.
// When either step fails it returns false, and the symbol is unchanged.
bool convertSymbolMsg(CKvMsg& symbol) {
    const std::optional<CCustomSymbol> drawing =
        CCustomSymbol::FromRecord(std::as_const(symbol).head(), CustomTextForm::CodePage);
    if (!drawing) return false;
    const std::optional<std::vector<std::uint8_t>> record = drawing->ToRecord();
    if (!record) return false;
    // All three are read before the store, which overwrites them. With an old length of 120, type
    // 120 and flags 5, a new record of 140 bytes leaves type 140 and flags 5.
    const std::uint16_t oldLength = symbol.headSize();
    const std::uint16_t type = symbol.m_wType;
    const std::uint16_t flags = symbol.m_wFlags;
    storeCustomRecord(symbol, *record);
    // The value code and flags carry the record length when the record was made; other values stay.
    if (type != oldLength) symbol.m_wType = type;
    if (flags != oldLength) symbol.m_wFlags = flags;
    return true;
}

}  // namespace quorbel

// ---- undo steps and snapshots of the insertions --------------------------------------------------------

void quorbel::docResetBackup(CKvDoc& doc) { doc.ResetBackup(); }

// Saves the measure for undo and returns the object to edit from then on, which may differ from
// the one passed in. Callers must go on with the result; without a backup object it is the same
// measure.
CKvMeas* quorbel::measObjectBackup(CKvMeas& meas, int a, int b) {
    meas.ObjectBackup(a, b);
    CKvMeas* live = meas.GetCurBackupObj();
    return live ? live : &meas;
}

// The page counterpart of measObjectBackup, with the same rule: edit the returned page, not the
// argument.
CKvPage* quorbel::pageObjectBackup(CKvPage& page) {
    page.ObjectBackup(1);
    CKvPage* live = page.GetCurBackupObj();
    return live ? live : &page;
}

// ---- the document's members ---------------------------------------------------------------------------

CKvMsg* CKvDoc::AddMsg(CKvObject* pParent, CKvMsg* pProto, int bOwner, int bPlaceByDefault) {
    return quorbel::docAddMsg(*this, pParent, pProto, bOwner, bPlaceByDefault);
}

CKvMsg* CKvDoc::AddMsg(CKvPage* pPage, CKvMsg* pProto, int nIgnored, int bUndo) {
    return quorbel::docAddPageMsg(*this, pPage, pProto, nIgnored, bUndo);
}

CKvMsg* CKvDoc::InsertNewNoteMsg(short nStaff, long nMeas, CKvMsg* pProto, short nMode, int bAutoBeam, int bAutoPos,
                                 int bLenCheck, int* pStepResult, int bMidiRead, int nLast) {
    return quorbel::docInsertNewNoteMsg(*this, nStaff, nMeas, pProto, nMode, bAutoBeam, bAutoPos, bLenCheck,
                                        pStepResult, bMidiRead, nLast);
}

CKvMsg* CKvDoc::InsertNoteMsgInCurrentMeas(CKvMsg* pProto, short nMode, int bAutoBeam, int bAutoPos, int bLenCheck,
                                           int bAdvance, int* pStepResult) {
    return quorbel::docInsertNoteMsgInCurrentMeas(*this, pProto, nMode, bAutoBeam, bAutoPos, bLenCheck, bAdvance,
                                                  pStepResult);
}

void CKvDoc::InsertRestToMeas(short nFirst, short nEnd, unsigned char nDenominator) {
    quorbel::docInsertRestToMeas(*this, nFirst, nEnd, nDenominator);
}

int CKvDoc::InsertNewClefMsg(CKvMeas* pMeas, short nClef, int x) {
    return quorbel::docInsertNewClefMsg(*this, pMeas, nClef, x);
}

CRect CKvDoc::CreateCustomSymbolMsg(CKvMsg* pTarget, CCustomSymbol* pDrawing) {
    // A null argument gives the empty rectangle, the same answer as a drawing that does not fit.
    if (!pTarget || !pDrawing) return CRect();
    return quorbel::docCreateCustomSymbolMsg(*this, *pTarget, *pDrawing);
}

void CKvDoc::ConvertSymbolMsg(CKvMsg* pMsg) {
    // The result is dropped, so a symbol that cannot be converted stays as it was without notice
    // to the caller.
    if (pMsg) quorbel::convertSymbolMsg(*pMsg);
}

int CKvDoc::SetSymbol(unsigned char nVoice, POINT point, int nAccidental, int nMode, int nGapUnits) {
    return quorbel::docSetSymbol(*this, nVoice, point, nAccidental, nMode, nGapUnits);
}
