// One measure of one staff: the container of the symbols that stand in it, with its own time
// signature, clef, key signature, bar lines, ending bracket and horizontal layout.
//
// Symbol positions are kept in 1/256 of the measure's usable width (0 = start of the note area,
// 256 = right edge), so re-spacing a measure does not rewrite its symbols. The staff owns its
// measures; the measure owns its symbols through its handles.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/model/kv_msg.h"
#include "engine/model/kv_multi_backup.h"
#include "engine/model/kv_object.h"
#include "platform/core/rect.h"

class CKvStaff;

namespace quorbel {
// The y of verse v's lyric line in a measure: the v-th signed 16-bit word of its head bytes; none when the
// head is too short or the line is not set (-32768).
std::optional<int> lyricLineY(const CKvMeas& meas, int verse);
}  // namespace quorbel

// Ending-bracket places of a measure (m_byEndingPart).
namespace EndingPart {
inline constexpr std::uint8_t None = 0;
inline constexpr std::uint8_t First = 1;   // first measure of a longer bracket
inline constexpr std::uint8_t Last = 2;
inline constexpr std::uint8_t Middle = 3;
inline constexpr std::uint8_t Single = 4;  // a bracket of this one measure
}  // namespace EndingPart

// Bar-line types used by the model.
namespace BarType {
inline constexpr std::uint8_t Final = 3;
inline constexpr std::uint8_t Double = 4;
inline constexpr std::uint8_t Normal = 16;
}  // namespace BarType

// Display bits of m_byDisplayFlags.
namespace MeasDisplay {
inline constexpr std::uint8_t KeyShown = 0x02;
inline constexpr std::uint8_t TimeShown = 0x04;
inline constexpr std::uint8_t KeySetHidden = 0x20;
inline constexpr std::uint8_t TimeSetHidden = 0x40;
inline constexpr std::uint8_t Default = 0x0F;
}  // namespace MeasDisplay

inline constexpr std::int16_t kDrawCacheUnset = -32768;
inline constexpr int kMeasXUnits = 256;  // positions in a measure: 1/256 of the usable width

class CKvMeas : public CKvObject, public CKvMultiBackup {
public:
    CKvMeas();
    CKvMeas(const CKvMeas&) = delete;
    ~CKvMeas() override;

    // Deletes the current snapshot copy (a live measure that is its own snapshot keeps itself).
    void DeleteBackupData() override;

    // Object part, reserved word 1 (the tempo), whole count, time signature and its texts, layout
    // position, rectangle, real width, bar lines, clef, key, time display and reserved byte 2.
    CKvMeas& operator=(const CKvMeas& src);
    // The measure fields of src without its symbols; the clef is the one in force at src's end.
    void Copy(const CKvMeas& src);

    // Sets system and kind, then computes the whole count from the time signature.
    void Initialize(CKvSystem* pSystem, short nType) override;
    using CKvObject::AddMsg;
    // Measure length in ticks from the time signature (beats x 4 x ticks per quarter / unit).
    void CalcWholeCount();

    // The measure record (engine/model/memory_records.cpp). 1, or 0.
    int Write(platform::ByteWriter& out);
    int Read(platform::ByteReader& in, quorbel::RecordReadContext& ctx);
    // Estimate of the object's size in memory, added to total (memory_sizes.cpp).
    void GetMemorySize(unsigned long& total);
    // Direct file records and buffer copies (engine/model/file_records.cpp): the measure's object part
    // and its fixed bytes. A non-negative count on success, -1 on failure.
    int Save(platform::ByteWriter& out);
    int Load(platform::ByteReader& in);
    int CopyToBuff(platform::ByteWriter& out);
    // The first handle index whose symbol is pMsg; -1 when none (doc_upgrade_lookups.cpp).
    short GetMsgIndex(CKvMsg* pMsg);

    // Coordinates. kind is the MsgKind of the symbol whose position is converted.
    std::uint16_t GetRealWidth() const { return m_nRealWidth; }
    // Width of the note area for a symbol of that kind (notes and rests keep the right margin); computes the
    // real width first when it is 0. A measure never laid out (no room past its header) stores nothing and
    // reads as kMeasXUnits wide, so that its positions convert unscaled.
    std::int32_t widthForKind(int kind);
    short AbsXToMeasX(short x, int kind);
    short MeasXToAbsX(short mx, int kind);

    // The page x of a symbol of this measure, relative to the measure's left edge.
    short GetRealPosX(CKvMsg* p) { return p ? MeasXToAbsX(p->m_nX, p->m_nKind) : 0; }

    // Hit tests (engine/editing/hit_tests.cpp). pt is relative to the measure (its left edge, its row's
    // bottom line), ptDraw the same pointer in the renderer's page coordinates.
    using CKvObject::GetCtrlPointedMsg;
    using CKvObject::GetPointedNoteMsg;
    // The first symbol of the voice (0: any) whose control point is under pt; notesOnly keeps to notes,
    // rests, chords and beam groups. Clears the document's hit beam group and chord unless the left
    // button is held.
    CKvMsg* GetCtrlPointedMsg(POINT pt, unsigned char voice, int notesOnly, POINT ptDraw);
    // The note or rest whose head is under pt; null when none.
    CKvMsg* GetPointedNoteMsg(POINT pt, unsigned char voice);
    // Among the notes of the voice whose head rectangle holds pt, the one whose head centre is nearest.
    CKvMsg* GetNoteMsg(POINT pt, unsigned char voice);
    // The measure's redraw rectangle (block coordinates): its rectangle grown by the notes' extents.
    CRect GetRealMeasRect(int bSkipBeamEnds);

    // Horizontal spacing (engine/editing/spacing.cpp).
    // Merges this measure's notes, rests and chords into the spacing column list.
    void GetNotePosByStartTime();
    // Every note, rest and chord (and its grace notes) takes its x from the column list.
    void SetNotePosByStartTime();
    void SetGraceNotePosByStartTime(CKvMsg* pNote, short nLeft);
    // Proportional spacing of a voice (0: all): start times, then positions, then grace notes when asked.
    void NoteSpaceOrder(unsigned char voice, int a, int b, int bGrace);
    // CKvMsg::ChangeX on every top-level note, rest, beam group and chord.
    void ChangeX(short oldX, short newX, int byTime, short time);

    // Pickup measures and whole counts.
    int IsPeakupMeas() const { return m_wValue & 1; }
    short GetCurWholeCount(unsigned char voice, short x);
    short GetCurWholeCount();
    // The number of measures of a multi-measure rest that comes first in the measure, else 0;
    // pOut receives a copy of the rest (id 0).
    unsigned short IsRestCompMeas(CKvMsg* pOut);

    // Time rules and the measure iterator (kv_meas_time.cpp, over note_time.h and note_iterator.h).
    // Adds a symbol in x order; 0 when the measure holds a multi-measure rest first.
    int AddMsg(CKvMsg* pMsg, std::uint8_t bOwner);
    // The time a pickup measure leaves unfilled: of the fullest voice, 0 once a voice is full.
    long GetPeakupMeasTime(int check);
    // The unfilled time of a voice (0: of the fullest voice), without the early stop.
    long GetPeakupMeasTime(unsigned char voice, int check);
    double GetCurWholeCountDouble(unsigned char voice, short x);
    double GetCurWholeCountDouble();
    int ResetGetNextMsg(int chordsWhole, int sort, int crossStaff, int containers);
    CKvMsg* GetNextMsg(short& index);
    // Before a re-flow: rests for the unfilled end of each voice, beam groups taken apart, the iteration
    // list in playing order with each start moved by offset ticks (engine/editing/meas_reflow.cpp).
    void Normalize(int offset);

    // Lookups.
    CKvMsg* GetChord(CKvMsg* note);
    CKvMsg* GetBeam(CKvMsg* note);
    unsigned char GetClefType();
    unsigned char GetLastClefType();
    void DeleteAllClefMsgs();
    short GetStaffIndex() const;
    CKvStaff* staff() const;
    short GetMsgOfLeftPos(short x);
    short GetMsgOfRightPos(short x);
    // The first note, rest or chord (notes or chords only with notesOnly) of the voice (0 = any)
    // at or right of x, chord members answered by the chord's last member.
    CKvMsg* GetNearestRightOfX(unsigned char voice, short x, int notesOnly, int chordsWhole);
    CKvMsg* GetNearestLeftOfX(unsigned char voice, short x, int notesOnly, int chordsWhole);

    // Time ranges.
    short GetTimeFromPos(unsigned char voice, short x);
    void DeleteTimeRange(unsigned char voice, short from, short to);

    // Freely placed symbols keep their page place when the header or real width change.
    void MsgPosCorrect(short newHeader, short newWidth);

    // Gives the measure a new key signature: type and count, the bar lines that a key change
    // resets (in the measure column, or only here on an ossia staff) and the display bits; then the
    // notes are transposed (flags 0x01, up with 0x20) or re-spelled, and the measure re-laid.
    void ChangeKeySignature(unsigned char type, unsigned char count, unsigned long flags, int chordNames);
    // The measures with this measure's index in every staff of the system (only this one on an
    // ossia staff or outside a system).
    std::vector<CKvMeas*> measureColumn();
    // Index of the measure in its staff; -1 without a staff.
    long indexInStaff() const;

    // Insertion and clean-ups.
    CKvMsg* InsertNewMsg(CKvMsg& tmpl);
    void BelongChordSymbolToNote();
    void RemoveMidiMsgFromXToNextNote(short x);
    // Clears the ending bracket (number, part, text, control points) and the value word but its pickup bit.
    void DeleteEnding();
    static int IsTrillMsg(const CKvMsg* msg);
    void Trill2Midi();

    // Pitch, accidentals, chords and note insertion (engine/editing/meas_entry.cpp; the rules are in
    // engine/editing/pitch.h, chords.h and note_insert.h).
    short GetMidiKeyFromPosY(short x, short y);
    void UpdateNoteKeySignature(int simplify, int mayMove, int reorderChords, short unused);
    short SetParamFromMidiKey();
    void RegulAccidants();
    void MakeChord(unsigned char voice, short x1, short x2);
    void AutoBindByChord(unsigned char voice);
    void DisAssembleChord(unsigned char voice);
    int DisAssembleChord(unsigned char voice, short x1, short x2);
    void DisAssembleBeam(short index);
    CKvMsg* UpdateChordToNote(CKvMsg* chord);
    int MaxTopPoint(unsigned char voice, short x1, short x2, short& x, short& y, short& beamRise, int& hasBeam);
    CKvMsg* InsertNewNoteMsg(CKvMsg& tmpl, short mode, int autoPos, int autoBeam, int autoLenCheck, int keepPlace,
                             int unused, int merge);
    CKvMsg* InsertNewNumberNoteMsg(CKvMsg& tmpl, short mode, int autoPos, int autoBeam, int autoLenCheck,
                                   int keepPlace, int unused, unsigned char unused2, int merge);
    CKvMsg* InsertNoteMsg(CKvMsg& tmpl, int fit, int autoBeam);
    int ProcInRect(CKvMsg* newSymbol, short& result, int allowBeam);
    int IsOnlyRest();
    void DelRestMsg();
    void DeleteAllNoteMsg();

    // Removal (engine/editing/meas_delete.cpp). The symbol, also inside a chord or beam group: with bFull
    // an owned symbol goes to the deleted-symbol list, else only its handle; 1 when a note, rest, beam
    // group or chord (or a member of one) was removed.
    int DeleteMsg(CKvMsg* pMsg, int bFull);
    // Every note, rest, chord and beam group at or right of x that is not a grace note.
    void DeleteMsg(short x);
    // The voice's symbols (0: each voice) past the measure length.
    void DeleteMsgByTime(unsigned char voice);

    std::uint32_t m_nSpaceMode = 0;      // 0 natural spacing, else proportional
    std::int16_t m_nTempo = -1;          // own tempo in beats per minute; -1 = none
    std::int16_t m_nWholeCount = 1920;   // length in ticks
    std::uint8_t m_byTimeDisplay = 0;
    std::int16_t m_nBeats = 4;
    std::int16_t m_nBeatUnit = 4;
    char m_szBeatsText[16] = {};
    char m_szUnitText[16] = {};
    std::int16_t m_nLeftInset = 0;       // x of the left edge in its block (logical units)
    std::int16_t m_nTop = 0;             // y of the bottom staff line of the row in its block
    CRect m_rcMeas;                      // in block coordinates; right edge bounds the usable width
    std::uint8_t layout_[24] = {};       // layout values of the block layout; not saved
    std::uint16_t m_nRealWidth = 0;      // usable width, cached; 0 = not computed
    std::uint8_t m_byLeftBar = BarType::Normal;
    std::uint8_t m_byRightBar = BarType::Normal;
    std::uint8_t m_byClef = 1;
    std::uint8_t m_byKeyType = 0;        // 0 none, 1 sharps, 2 flats
    std::uint8_t m_byKeyCount = 0;
    std::uint8_t m_byKeyLayout1 = 0;
    std::uint8_t m_byKeyLayout2 = 0;
    std::int16_t m_nHeaderWidth = 0;     // x from the left edge where the note area begins
    std::uint8_t m_byReserved2 = 0;
    std::int16_t m_nNoteRightMargin = 0;
    std::uint8_t m_byEndingNo = 0;
    std::uint8_t m_byEndingPart = EndingPart::None;
    std::uint8_t m_byEndingOption = 0;
    std::uint16_t m_wReserved3 = 0;
    std::uint8_t m_byReserved4 = 0;
    std::uint16_t m_wReserved5 = 0;
    std::uint16_t m_wReserved6 = 0;
    char m_szEndingText[16] = {};
    std::uint8_t m_byDisplayFlags = MeasDisplay::Default;
    std::vector<std::uint32_t> m_arrUpList;    // ids of own notes drawn on the staff above
    std::vector<std::uint32_t> m_arrDownList;  // ids of own notes drawn on the staff below
    std::vector<std::uint32_t> m_arrIter;      // the list the measure iterator walks
    std::int16_t m_anDrawCache[8] = {kDrawCacheUnset, kDrawCacheUnset, kDrawCacheUnset, kDrawCacheUnset,
                                     kDrawCacheUnset, kDrawCacheUnset, kDrawCacheUnset, kDrawCacheUnset};
    std::uint32_t lyricImportWord_ = 0;  // set by the foreign import of lyrics; not read by the model
    std::uint32_t m_bRepeatSign = 0;

    // Drum staves (engine/editing/drum_staves.cpp) ---------------------------------------------------------
    // The drum table's default head type for a vertical position y of this measure's staff: the default
    // head code of the position plus one (256 where the position has none); 2 without a table, without a
    // staff step (line spacing below 2) or for a position outside the table's 18.
    unsigned short GetDrumHeadType(int y);
    // The head type of a MIDI key (keys outside 0..127 read as the nearest one); y gets the key's position
    // always (onlyMarked 0) or only when the key is the one written for its head and position. 2 and y
    // untouched without a staff or a table.
    unsigned short GetDrumHeadAndPosByMidi(int onlyMarked, int key, int& y);
    // Every note in play order: byPosition 1 takes the head type from its position and the MIDI head from
    // the table; 0 takes head type and position from its stored key. Returns 1.
    short SetParamFromDrumTable(int byPosition);
    // ----------------------------------------------------------------------------------------------------

    // Re-laying (engine/editing/relay.cpp) ------------------------------------------------------------
    // Every note, rest and chord of the voice (0 = all) at or right of x and every group reaching x.
    void UpdatePos(unsigned char voice, short direction, int autoPos, short x);
    void SingleStaffProc(short unused);
    void RemoveAt(short index);

    // Beams (engine/editing/beams.cpp) ------------------------------------------------------------------
    void AutoBindByBeam(unsigned char voice, int autoPos);
    void AutoBindByBeam(unsigned char voice, short x1, short x2, int ignored, int autoPos);
    void BindByBeam(unsigned char voice, short x1, short x2, int autoPos, int ignored);
    // Beams the voice's symbols that start in [start, start + length). Always null: no caller reads it.
    CKvMsg* BindByBeam(unsigned char voice, int start, int length, int autoPos);
    CKvMsg* BindGroupByBeam(unsigned char voice, short x1, short x2, int direction);
    int AutoBeamGetDur(int mode, int position);
    int AutoBeamGetNotesNum(int mode, int position);
    int AutoBeamGetNotesNumInCustomMeas(int mode, int position);
    int GetNoteKind(unsigned char voice, int start, int length);
    void DisAssembleBeam(CKvMsg* group);
    void DisAssembleBeam(unsigned char voice);
    int DisAssembleBeam(unsigned char voice, short x1, short x2, int keepGrace);
    // The caller owns the returned symbol (it is not attached to the measure).
    CKvMsg* DisAssembleBeamLeft(short index, short x);
    CKvMsg* DisAssembleBeamRight(short index, short x);

    // Tuplets (engine/editing/tuplets.cpp) --------------------------------------------------------------
    void SetTuplet(short x1, short x2, unsigned char voice, unsigned short ratio, unsigned short type, int flag);
    void SetTupletByMenu(short x1, short x2, unsigned char voice, unsigned short ratio, unsigned short type,
                         int flag);
    void MakeTupletMsg(unsigned char voice, int direction, int autoBeam);
    void MakeRangeTupletMsg(unsigned char voice, short x1, short x2);
    void MakeRangeTupletMsgByMenu(unsigned char voice, short x1, short x2);
    void EncMakeRangeTupletMsg(unsigned char voice, short x1, short x2);

    // Grace notes (engine/editing/grace_notes.cpp) -------------------------------------------------------
    void ArrangeGraceNote(CKvMsg* newSymbol);
    void AutoBindGraceNoteByBeam(unsigned char voice);
    CKvMsg* BindGroupGraceNoteByBeam(unsigned char voice, short x1, short x2, int direction);
    int DisAssembleGraceNoteBeam(unsigned char voice, short x1, short x2);

    // Measure operations (engine/editing/stems.cpp, meas_ops.cpp) ---------------------------------------
    void ChangeNoteDir(unsigned char voice, short mode, short fromX);
    void SetNoteDir(unsigned char voice, int x, int up);
    void AutoUpDownNoteDir();
    void TieDirUpdate(unsigned char voice, short dy);
    void SetPakPosByNote(short mode, short oldX, short newX, int sortFlag);
    void SetStartTimeByXPos();
    void NoteBelongToUpDownStaffForCrossBeam(int up, unsigned char voice, short x1, short x2, CKvMeas* other);
    void TransposeInDiatonicScale(int up, short steps, short semitones);
    void TransposeChordName(int up, short semitones);

    // Ties, slurs and tremolos (engine/editing/ties.cpp, tremolos.cpp) ------------------------------
    // Re-classifies every tie and slur of the measure's notes by the notes' pitches.
    void SwitchTieSlur();
    // Tremolo flags of the voice's notes: 0x1000 at x1, 0x2000 at x2.
    void SetTremolo(unsigned char voice, int x1, int x2);
    void RemoveTremolo(unsigned char voice, int a, int b);
    // Drops tremolo flags without their symbol and symbols without their notes.
    void UpdateTremolo();
    // Every beam group and chord repaired (CKvMsg::UpdateChord).
    void UpdateChord();

    // Copy and paste (engine/editing/copy_paste.cpp, meas_paste.cpp) ------------------------------------
    // Copies the voice's material (0: all voices) into pTarget: with bRect only the selected notes and the
    // symbols whose box meets rc (measure coordinates); with bCut the copied notes and symbols leave this
    // measure. Positions in the target start at 0 (the offset in its left inset, the largest x in its link
    // id). Returns 1.
    short CopyToSelRect(CKvMeas* pTarget, int bRect, CRect rc, unsigned char nVoice, int bCut);
    // A plain copy of each symbol whose x lies in [xFrom, xTo] added to pStaff; 1, -1 when memory ran out.
    short CopyToStaff(CKvStaff* pStaff, unsigned short xFrom, unsigned short xTo);
    // Inserts the voice's symbols of pSource at x, shifting what follows; with bCut what no longer fits goes.
    // pSource is changed (positions, voice, frame). Returns 0.
    short CopyMsg(short x, unsigned char nVoice, CKvMeas* pSource, int bCut, int bAutoBeam);
    // A copy of pMsg in this measure; null in a multi-measure rest or, with bCheck, when it does not fit.
    CKvMsg* InsertMsgByLeftShift(short& x, CKvMsg* pMsg, int bCheck);
    // Moves the voice's symbols at or right of xFrom by dx (beam groups reaching xFrom widen dx).
    void OffsetX(unsigned char nVoice, short xFrom, short dx);
    // ----------------------------------------------------------------------------------------------------

    // Cross-staff notes (engine/editing/cross_staff.cpp; the neighbours in note_iterator.cpp) --------
    // The measure with this index on the staff above (below) in the system; null on an ossia staff, for a
    // staff outside the system's list, on the first (last) staff or where that staff is shorter.
    CKvMeas* GetUpMeas() const;
    CKvMeas* GetDownMeas() const;
    // Lists a note or rest that carries a cross flag (a beam group or chord: its members) in the up or
    // down list; an id already listed in either list is not added again.
    void AddUpDownMsgArray(CKvMsg* pMsg);
    // Returns a listed symbol to its own staff and drops it from its list; this measure and the
    // neighbour are re-spelled.
    void DeleteUpDownMsgArray(CKvMsg* pMsg);
    // Returns every symbol of the up list (up) and of the down list (down) to its own staff.
    void DeleteAllUpDownMsg(int up, int down);
    // Re-places the listed symbols on the neighbouring staff after measures, rows or blocks moved; stale
    // ids leave the lists; a neighbour of a non-empty list is re-spelled (respell passed on).
    void SetPosByUpDownStaff(int up, int down, int respell);
    // ----------------------------------------------------------------------------------------------------

    // Snapshots (engine/editing/snapshot_meas.cpp) -------------------------------------------------
    // Copies the measure (new ids for all its symbols), links measure and copy and, with bRecord, files
    // the measure in the open undo step so that the copy takes its place. With bCrossStaff a measure
    // column holding cross-staff notes is copied in every staff. 0 when recording is off.
    int ObjectBackup(int bRecord, int bCrossStaff);
    void ObjectFeedback() override;
    // Every measure member and a copy of every symbol under source; 1, 0 after the out-of-memory report.
    int CreateFrom(CKvMeas* pSource);
    // The copy for an ossia staff (engine/editing/ossia.cpp): every measure member and a copy of every owned
    // symbol; references keep naming the existing symbols until the ossia's fix-up. Old and new ids go to
    // the engine's copied-id map. 1, 0 after the out-of-memory report.
    int CreateFromEqually(CKvMeas* pSource);
    // The live copy of this measure (this when live).
    CKvMeas* GetCurBackupObj();
    // The symbol of this measure that matches pOld by place, kind, voice and style; pOld when none.
    CKvMsg* GetNewPtr(CKvMsg* pOld);
    // pOld when its measure is live, else its counterpart in the live copy.
    static CKvMsg* GetNewPtr2(CKvMsg* pOld);
    // Every field of the measure beyond its object part (what operator= copies, then spacing, layout, key
    // layout, margins, endings, reserved words, display flags, cross-staff lists, drawing cache and marks).
    void copyAllMeasureFields(const CKvMeas& src);
    // ----------------------------------------------------------------------------------------------------

private:
    // The measure's own fields (time, texts, geometry, bar lines, clef, key, time display).
    void copyMeasureFields(const CKvMeas& src);
};
