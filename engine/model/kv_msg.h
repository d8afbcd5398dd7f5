#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/kv_object.h"
#include "platform/core/colorref.h"
#include "platform/core/rect.h"

class CDC;
class CFontDatas;
class CKvCtrlTool;
class CKvDoc;
class CKvBlock;
class CKvMeas;
class CKvPage;
class CKvStaff;

namespace platform {
class ByteReader;
class ByteWriter;
}  // namespace platform
namespace quorbel {
struct RecordReadContext;
}  // namespace quorbel

// Symbol kinds (MsgKind, the values of CKvMsg::m_nKind).
namespace MsgKind {
inline constexpr std::uint8_t Note = 1;
inline constexpr std::uint8_t Rest = 3;
inline constexpr std::uint8_t OldMultiLineText = 4;
inline constexpr std::uint8_t Metronome = 5;
inline constexpr std::uint8_t MultiLineText = 6;
inline constexpr std::uint8_t RichText2 = 7;
inline constexpr std::uint8_t Mark = 8;
inline constexpr std::uint8_t Tie = 9;
inline constexpr std::uint8_t Slur = 10;
inline constexpr std::uint8_t CodaSegno = 12;
inline constexpr std::uint8_t RolledChord = 13;
inline constexpr std::uint8_t OctaveLine = 16;
inline constexpr std::uint8_t PedalLine = 17;
inline constexpr std::uint8_t MeasTuplet = 18;
inline constexpr std::uint8_t Hairpin = 19;
inline constexpr std::uint8_t Beam = 20;
inline constexpr std::uint8_t KeySignature = 21;
inline constexpr std::uint8_t FretData = 22;
inline constexpr std::uint8_t ChordNameText = 23;
inline constexpr std::uint8_t Line = 24;
inline constexpr std::uint8_t Text = 25;  // a lyric syllable under a note
inline constexpr std::uint8_t Dynamic = 27;
inline constexpr std::uint8_t Clef = 31;
inline constexpr std::uint8_t TrillLine = 33;
inline constexpr std::uint8_t Tremolo = 35;
inline constexpr std::uint8_t Chord = 37;
inline constexpr std::uint8_t Ellipse = 38;
inline constexpr std::uint8_t Rectangle = 39;
inline constexpr std::uint8_t RoundRect = 40;
inline constexpr std::uint8_t ShapeN = 41;
inline constexpr std::uint8_t FontSymbol = 42;
inline constexpr std::uint8_t ShapeInvertedM = 43;
inline constexpr std::uint8_t MultiMeasRest = 44;
inline constexpr std::uint8_t MidiEvent = 45;
inline constexpr std::uint8_t FreeSlur = 46;
inline constexpr std::uint8_t Breath = 47;
inline constexpr std::uint8_t Flower = 48;
inline constexpr std::uint8_t Caesura = 52;
inline constexpr std::uint8_t MeasRepeat = 53;
inline constexpr std::uint8_t Slide1 = 55;
inline constexpr std::uint8_t Slide2 = 56;
inline constexpr std::uint8_t Slide3 = 57;
inline constexpr std::uint8_t Slide4 = 58;
inline constexpr std::uint8_t CircleUp = 60;
inline constexpr std::uint8_t CircleDown = 61;
inline constexpr std::uint8_t BigCircleDown = 62;
inline constexpr std::uint8_t HeaderFooter63 = 63;
inline constexpr std::uint8_t HeaderFooter64 = 64;
inline constexpr std::uint8_t OldMark = 65;  // stored form of a mark; read as 8
inline constexpr std::uint8_t MidiShort = 66;
inline constexpr std::uint8_t MidiEvent2 = 67;
inline constexpr std::uint8_t CurvedLine = 68;
inline constexpr std::uint8_t ChordSymbol = 69;
inline constexpr std::uint8_t FretBoard = 70;
inline constexpr std::uint8_t Rhythm = 71;
inline constexpr std::uint8_t StaffName = 73;
inline constexpr std::uint8_t FourPointShape = 74;
inline constexpr std::uint8_t TrillLike = 78;
inline constexpr std::uint8_t CustomSymbol = 80;
inline constexpr std::uint8_t Bitmap = 82;
}  // namespace MsgKind

// CKvMsg::m_byState of a decrescendo (a hairpin of negative width, kept at its left end): set once it stands
// in the measure under that end. The view moves an unmarked one there at its first drawing; the recogniser
// and the importer place theirs there and mark them.
inline constexpr std::uint8_t kHairpinReanchored = 1;

// Flag bits of CKvMsg::m_wFlags.
namespace MsgFlag {
inline constexpr std::uint16_t TieStart = 0x0001;
inline constexpr std::uint16_t TieEnd = 0x0002;
inline constexpr std::uint16_t Tail = 0x0004;
inline constexpr std::uint16_t InBeam = 0x0008;
inline constexpr std::uint16_t Grace = 0x0010;
inline constexpr std::uint16_t InChord = 0x0020;
inline constexpr std::uint16_t DotShifted = 0x0080;
inline constexpr std::uint16_t CrossUp = 0x0200;
inline constexpr std::uint16_t CrossDown = 0x0400;
inline constexpr std::uint16_t TremoloStart = 0x1000;
inline constexpr std::uint16_t TremoloEnd = 0x2000;
inline constexpr std::uint16_t AccidentalForced = 0x4000;
}  // namespace MsgFlag

// Bits of the ChangeNoteAttr mask.
namespace NoteAttr {
inline constexpr std::uint32_t Stem = 0x01;
inline constexpr std::uint32_t Gap = 0x02;
inline constexpr std::uint32_t HeadType = 0x04;
inline constexpr std::uint32_t Thickness = 0x08;
inline constexpr std::uint32_t RestType = 0x10;
inline constexpr std::uint32_t TailOn = 0x40;
inline constexpr std::uint32_t TailOff = 0x80;
}  // namespace NoteAttr

// The 44-byte body record of a symbol, little-endian. The full form (memory records) carries every
// field; the reduced form (direct file records, buffer copies) leaves bytes 3-5 and 12-19 zero on write
// and does not read them back. Both forms carry the thickness word in bytes 30-31.
inline constexpr std::size_t kMsgBodyBytes = 44;
enum class MsgBodyForm { Full, Reduced };

// The 12-byte MIDI head of a note (its head bytes).
inline constexpr std::size_t kNoteHeadBytes = 12;
struct NoteHead {
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
    std::uint8_t velocity2 = 0;
    std::uint8_t voice = 0;
    std::uint32_t length = 0;  // sounding length in ticks
    std::uint32_t offset = 0;  // performance offset
};

// A fret diagram passed to CKvMsg::FretDataToMsg.
struct tagFRETDATA {
    std::uint16_t type = 0;
    std::uint16_t value = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint8_t count = 0;  // fret values used, 0..41
    std::uint8_t frets[41] = {};
};

// One score symbol (the engine calls every symbol a message). Registered in its system's message map,
// which owns it; containers name it by id. A symbol deletes itself from the map slot that holds it when
// it is destroyed, so a map slot never points at a deleted symbol.
class CKvMsg : public CKvObject {
public:
    CKvMsg();
    // A symbol under pParent (which must not be null): Initialize(pParent's system, 1), parent pParent,
    // parent kind pParent's object kind.
    explicit CKvMsg(CKvObject* pParent);
    CKvMsg(const CKvMsg&) = delete;
    // The container copy of a note (chords, ties): position, kind, parent (a measure), stem, value word,
    // link id, style, value code, voice, flags, marks, accidental, dots, layout words; size 16, no id, no
    // children, the source's duration (0 for a grace note), start time 0.
    explicit CKvMsg(CKvMsg* source);
    // The note and rest constructor: valueAndDots = value code | dots << 8; grace 1 with the slash mark,
    // 2 without, anything else a normal symbol.
    CKvMsg(CKvMeas* measure, POINT position, short kind, unsigned short headType, unsigned short valueAndDots,
           unsigned char voice, unsigned long colour, long stemLength, unsigned short tuplet, long extra, int grace);
    ~CKvMsg() override;

    // Copies the object part and the symbol's stored and derived fields, the id and the selection
    // included; not the drawn rectangle, the position snapshot, the grace list or the main note.
    CKvMsg& operator=(const CKvMsg& src);

    // Drawing slots. The base record draws nothing and returns (0, 0); the drawing classes override them.
    virtual CSize DrawMsg(CDC* pDC, short x, short y, CKvDoc* pDoc, short nZoom);
    virtual CSize DrawMsg(CDC* pDC, CRect* pRect, CKvCtrlTool* pTool, CFontDatas* pFonts, short nZoom, int nFlag);
    // Pixel-exact hit test: draws the symbol through the first DrawMsg into a one-pixel probe placed so
    // that pt falls on the pixel. 0 when the symbol covers pt, -1 otherwise (also without a screen DC
    // to make the probe from, see EngineContext::makeScreenDC).
    virtual short GetCtrlIndex(POINT& pt);

    // Body record.
    void WriteBody(platform::ByteWriter& out, MsgBodyForm form) const;
    // Reads one body; false, with the symbol unchanged, when the reader runs out.
    bool ReadBody(platform::ByteReader& in, MsgBodyForm form);

    // The symbol record (body, then object part; engine/model/memory_records.cpp). 1, or 0.
    int Write(platform::ByteWriter& out);
    int Read(platform::ByteReader& in, quorbel::RecordReadContext& ctx);
    // Estimate of the object's size in memory, added to total (memory_sizes.cpp).
    void GetMemorySize(unsigned long& total);
    // Direct file records and buffer copies (engine/model/file_records.cpp): object part, then the
    // reduced body; only objects of kind 1 (SaveMsg, LoadMsg), others -1 (SaveMask, LoadMask). A non-negative count on success, -1 on failure.
    int Save(platform::ByteWriter& out);
    int Load(platform::ByteReader& in);
    int CopyToBuff(platform::ByteWriter& out);
    virtual int SaveMsg(platform::ByteWriter& out);
    virtual int LoadMsg(platform::ByteReader& in);
    int SaveMask(platform::ByteWriter& out);
    int LoadMask(platform::ByteReader& in);
    // M_wStartTime = t (doc_upgrade_lookups.cpp).
    void SetStartTime(short t);

    // Note head record; false when the symbol has no 12-byte head.
    bool GetNoteHead(NoteHead& out) const;
    bool SetNoteHead(const NoteHead& head);  // needs an existing 12-byte head

    // Kind-tested accessors: a getter on another kind returns -1, a setter changes nothing.
    short GetNoteHeight() const;
    void SetNoteHeight(short n);
    short GetTemporarySymbolGap() const;
    void SetTemporarySymbolGap(short n);
    short GetNoteHeadType() const;
    void SetNoteHeadType(short t);
    short GetRestType() const;
    void SetRestType(short t);
    short GetToilThick() const;
    void SetToilThick(short t);
    short GetMeasIndex() const;
    void SetTail(int on);
    void ChangeToRaw(int unused);
    void SetSelect(int on);
    void ChangeNoteAttr(std::uint32_t mask, int stem, int gap, int headType, int thickness, int restType);

    // Durations and tuplets.
    void CalcPlayTime();
    short GetPlayTime();
    void SetPlayTime();
    std::uint32_t GetRealNoteDur();
    // A new value (when setValue) and dots for a note, rest or chord (value < 0: both kept), start times of
    // its measure and the sounding length following; percent >= 0 scales the sounding length. 1 for a note
    // or rest, 0 for a chord (its members are changed) and other kinds (kv_msg_duration.cpp).
    int ChangeDurationSelNote(int value, int setValue, unsigned long dots, int percent);
    void SetTupletType(std::uint16_t t);
    void TupletReset();

    // Small conveniences over the packed words.
    std::uint8_t tupletCount() const { return static_cast<std::uint8_t>(m_wValue & 0xFF); }
    std::uint8_t tupletSpan() const { return static_cast<std::uint8_t>(m_wValue >> 8); }
    bool isNoteRestChord() const {
        return m_nKind == MsgKind::Note || m_nKind == MsgKind::Rest || m_nKind == MsgKind::Chord;
    }

    // Validity of a symbol read from the map: this system, an object kind and a symbol kind in range.
    int IsValidMsg(const CKvSystem* pSystem) const;

    // Pitch, accidentals and note entry ------------------------------------------------------------------
    // Pitch and MIDI key (engine/editing/pitch_key.cpp). Keys are MIDI keys 0..127; clefs 0..10.
    void SetParamFromMidiKey(short clef, unsigned char key, CKvStaff* staff);
    void OtherSetParamFromMidiKey(int sharps);
    short GetDoReMiFromPosY(short clef, int stepOnly, int withAccidental);
    short GetMidiKeyFromPosY(short* step, short* accidental);
    short GetMidiKeyFromOnlyPosY();
    short WhatIsAccidental(short* step);
    void MakeMidiMsgFromY(int setPlayLength);
    void UpdateMidiMsg();
    int SetMidiKey(unsigned char key);
    unsigned char GetMidiKey() const;
    int SetVelocity(unsigned char velocity);
    unsigned char GetVelocity() const;
    // Accidental display and respelling (engine/editing/accidentals.cpp).
    int UpdateNoteKeySignature(int simplify, int mayMove);
    void CorrectKeySign();
    int ChangeOtherName(unsigned char mode);
    // Chords (engine/editing/chords.cpp).
    CKvMsg* CreateChord();
    short AddMsgToChord(CKvMsg* note);
    // A chord's notes in vertical order, lower on the page first (sel_commands.cpp); other kinds unchanged.
    void ChordYOrder();
    // A beam group or chord keeps only notes, rests and chords as members (meas_delete.cpp).
    void TestMsgStruct();
    void ChordDotOrder();
    void ChordKeyOrder();
    int SetSymbol(int accidental, int mode, int offset);
    // Numbered notation (engine/editing/note_insert.cpp).
    short GetNumberNoteOctavNum(int mode, int count);

    // Re-laying and rest heights (engine/editing/relay.cpp) -----------------------------------------------
    // Re-lays a note, rest, beam group or chord: x from the start time (autoPos), y to staff steps, rest
    // heights, stems and beam slope; other kinds are left alone.
    void UpdatePos(int autoPos);
    // A rest's standard height (useVoice: by the voice's above/below option first).
    void UpdateRestPosY(int useVoice);
    // Position snapshots (engine/editing/position_snapshot.cpp): x, y, x2, y2, stem and layout words C
    // and D of this symbol and of every symbol under it, kept in m_posSaved and put back.
    void BackupPosition();
    void FeedBackPosition();
    // Drops the handle at index without freeing its symbol; an index outside the list throws
    // quorbel::InvalidArgument (the measure's form is the same code).
    void RemoveAt(short index);

    // Stems, beam direction and sub-beams (engine/editing/stems.cpp) -----------------------------------
    // A note's stem length from its position; mode 0 automatic, 1 up, 2 down (the caller sets the sign).
    void CalcNoteHeight(short mode);
    // Stem direction of a note, chord or beam group: 0 automatic, 1 up, 2 down, 3 the voice's default.
    // Grace notes only with force.
    void ChangeNoteDirection(int mode, int force);
    // The highest / lowest stem end of the symbol (members of containers); 1 when a point was found.
    int GetNoteSteamUpMaxPoint(POINT& pt);
    int GetNoteSteamDownMaxPoint(POINT& pt);
    // A beam group's stems, ends and slope.
    void BeamDirection(int respace, int place, int automatic, int forced);
    void SetSubBeamDirAsDefault();
    // Sub-beam break marks: kind 1 0x0800, 2 0x8000, else 0x0100; 0x0008 always set.
    void MakeSubBeam(int set, short kind);
    // A chord's members, larger y first; non-notes keep their slots.
    void ChordSort();
    // Transposition of a note by an interval; the signed semitones (negative down).
    short Transpose(int up, short quality, short steps, short octaves, int apply);

    // Beams (engine/editing/beams.cpp) -------------------------------------------------------------------
    // A group made from a note or chord (this when already a group); null for rests and other kinds.
    CKvMsg* CreateBeam();
    // -1 refused or not hit (insert separately), -2 a note already at that place, else the index.
    short AddMsgToBeam(CKvMsg* note);
    // Leading and trailing rests out of a group in a measure; a last member goes too. The count left;
    // -1 for a non-group or a group outside a measure.
    int BeamOrder();

    // Tuplets (engine/editing/tuplets.cpp) ---------------------------------------------------------------
    // ratio: count | span << 8; type: the drawing variant kept in the link id's high half.
    void SetTuplet(unsigned short ratio, unsigned short type);
    void TupletPosOrder();
    void TupletPosOrderOfNote();
    void DeleteTuplet();
    int DeleteTupletProc(CKvMsg* holder);
    int RemoveTuplet(CKvMsg* tuplet);

    // Ties and slurs (engine/editing/ties.cpp) -------------------------------------------------------
    // Recomputes a tie's or slur's kind and shape from its two notes (offsets in 1/16 line spacing); other
    // kinds and a document without line spacing are left alone. side: 0 by position, 1 above, 2 below.
    void SlurPosOrder(short inset, short gap, short height, int resetX, int applyY, int applyHeight, int keepWords,
                      int side);
    // A note or rest: its ties and slurs through SlurPosOrder(a, b, c, 1, 1, 1, 0, 0), its tuplet marks
    // through TupletPosOrder.
    void TupletSlurPosOrder(short a, short b, short c);
    // Adds every note of the tie chain through this note to list (each once, this note included when tied).
    void GetMsgBindedByTie(std::vector<CKvMsg*>& list);
    // The index of the handle of a tie with handle flag flag (1 the tie starting here, 0 ending here);
    // of the slur with message id id and flag flag. -1 when none.
    short GetTieIndex(int flag);
    short GetSlurIndex(std::uint32_t id, int flag);
    // A tie or slur: the same symbol as listed under its end note (fromEnd) or start note; null when the note
    // does not resolve or does not list it.
    CKvMsg* GetAnotherTieMsg(int fromEnd);
    // Removes every tie of this note from both its notes.
    void DeleteTieMsg();
    // Re-classifies the ties and slurs of the partner notes after this note moved up or down.
    void TieMsgOrder(int unused, CKvMsg* unused2);

    // Relations and tremolos (engine/editing/relations.cpp, tremolos.cpp) ------------------------------
    CKvMsg* GetChord();
    int IsNoneLyricChord(int verse);
    void UpdateChord();
    int ChordHasReverseNote();
    CKvMsg* GetLeftMsgOfBeam();
    CKvMsg* GetRightMsgOfBeam();
    CKvMsg* GetLeftMsgInBeam();
    CKvMsg* GetRightMsgInBeam();
    int IsArpegiate();
    // A rolled chord: how many staves of its block, from its own down, its span reaches.
    short GetAlpegioInfo();
    int IsValidNote();
    // Notes acted on by an octave line or a hairpin: by position, in the line's measure or in the measure
    // its far end lies in (m_wValue logical units to the right; a hairpin's is signed).
    CKvMsg* GetLeftMsgOf8va();
    CKvMsg* GetRightMsgOf8va();
    CKvMsg* GetLeftMsgOfCrescendo();
    CKvMsg* GetRightMsgOfCrescendo();
    // For a note: whether it starts or ends an octave line (hairpin) of its block's measures on its staff.
    int Is8vaMsg(int& isType1, int& isStart, int& isEnd, CKvMsg*& startLine, CKvMsg*& endLine);
    int IsCrescendoMsg(int& isCresc, int& isStart, int& isEnd, CKvMsg*& startHairpin, CKvMsg*& endHairpin);
    int IsTremoloNote() const;
    // The tremolo symbol of a tremolo note; null otherwise.
    CKvMsg* GetTremolo();
    // A tremolo of type from this note to the next note of its voice with the same value.
    void BindByTremolo(int type);
    // Called on a tremolo symbol: the bar's two ends between left and right.
    void SetTremoloPosY2Default(CKvMsg* left, CKvMsg* right);
    void RemoveTremolo();

    // Control points and note marks (engine/editing/ctrl_points.cpp, note_marks.cpp) ---------------------
    // Builds the control points of the symbol's kind; notes, rests, beam groups and chords go to
    // MakeNoteCtrlPoint. Points are created only while the list is shorter than the kind's count.
    void MakeMsgCtrlPoint();
    // UpdateMsgCtrlRect on every member, then MakeMsgCtrlPoint.
    void UpdateMsgCtrlRect();
    void MakeNoteCtrlPoint();
    // The accidental (point 1) and dot (point 2) rectangles of a note; of every member of a chord or beam.
    void MakeNoteMarkCtrl();
    // Called by the renderer after it drew a tremolo; needs three control points.
    void SetTremoloCtrlPoint(int x1, int y1, int x2, int y2, int down);
    // Rebuilds a note's mark rectangles and its head rectangle from the head glyph's size, moved by dx.
    void NoteCtrlOffset(short dx);
    // After a chord moved: the mark rectangles of its notes on the far side of the stem move by one line
    // spacing.
    void ChordCtrlPointMove();
    // Marks and slide marks of a note after its stem changed side.
    void UpdateNoteMarkPos();
    // Lays out all marks (kind 8 children) of a note or rest; the argument is not used.
    void ReArrangeNoteMarkPos(CKvMsg* pUnused);
    // Nudges the marks of a note that share the kind and type of pMark by 2 units.
    void NoteMarkUpDown(int mode, CKvMsg* pMark);
    // Beam line end offsets (kind 20; other kinds answer 0 and change nothing): the line may extend xl
    // (link id byte 0) units left of the first member and xr (byte 1) right of the last.
    int GetBeamOffsetXLeft() const;
    int GetBeamOffsetXRight() const;
    int GetBeamOffsetYLeft();
    int GetBeamOffsetYRight();
    void ResetBeamOffset();
    void SetBeamOffsetLeft(int dx, int dy);
    void SetBeamOffsetRight(int dx, int dy);
    // Custom symbols (engine/model/custom_symbol_msg.cpp): rescales the drawing of a kind-80 symbol by
    // num / den per axis and moves the symbol so that the drawing starts at its position again. A record
    // that does not parse, a zero denominator or a rewrite longer than a head can hold leaves the symbol
    // as it was.
    void ModifyCustomSymbol(int mode, CPoint num, CPoint den);

    // Texts and fret data (engine/model/kv_msg_text.cpp) ---------------------------------------------
    // A chord name written as text (code-page bytes) as a chord-name symbol (kind 23); the head grows to
    // the encoding when it is shorter. 0 for an empty text (kind and style set), else 1.
    short TextToKvMsg(const std::string& text);
    // A fret-diagram record as a fret-data symbol (kind 22); at most 41 fret values.
    void FretDataToMsg(tagFRETDATA record);
    // Kinds 6 and 7: out gets the runs' text in the code page; the largest tag-4 size (0 when none is
    // above 0). Other kinds: -1, out unchanged.
    int GetTextInfo(std::string& out) const;
    // The first run's characters (kinds 6 and 7), zero-terminated; null without a run.
    std::unique_ptr<char16_t[]> GetUnicodeTextInfo() const;

    // Extents (engine/editing/extents.cpp) ------------------------------------------------------------
    // Widens [top, bottom] by the note heads and stem ends of the symbol (bSkipOwn: a beam group's own
    // line does not count).
    void GetTopBottom(int& top, int& bottom, int bSkipOwn);
    // The symbol's bounding rectangle relative to pMeas moved by (dx, dy); nMode 0 a small box around a
    // note, 1 its drawn box, 2 with its members, 255 any kind by its control points.
    CRect GetRectBounding(CKvMeas* pMeas, short dx, short dy, unsigned char nMode);
    // The symbol's anchor on pPage; *ppBlock and *ppMeas (when given) receive the block and measure of a
    // symbol that stands in a measure.
    CPoint GetPositionOnPage(CKvPage* pPage, CKvBlock** ppBlock, CKvMeas** ppMeas);

    // Horizontal spacing (engine/editing/spacing.cpp) -------------------------------------------------
    // Room a note, rest or chord needs left and right of its anchor (logical units); other kinds 0.
    void GetNoteLeftWidth(unsigned short& left, unsigned short& right);
    void SetNotePos(short x);
    // The x of a note, rest, chord or beam group from the spacing column list by its start time.
    void SetNotePosByStartTime();
    // The proportional x of a note, rest, chord or beam group from its start time.
    void NoteSpaceOrder();
    // Moves a note or rest (containers: their members) when the x `oldX` of a measure moves to `newX`.
    void ChangeX(short oldX, short newX, int byTime, short time);

    // Copy and paste (engine/editing/copy_paste.cpp) ----------------------------------------------------
    // bOwner 1: a full copy under parent (children included), its id the source's translated through the
    // parent system's keys; null after the out-of-memory report or without a system. bOwner 0: a tie or
    // slur referenced by its end note joins the copy made under its start note; when that copy does not
    // exist yet the reference is kept until quorbel::resolveCopiedReferences. Other kinds: null.
    CKvMsg* CopyToParent(CKvObject* pParent, unsigned char bOwner);
    // The parent becomes pParent; members of a beam group or chord follow (empty chord members go).
    void ChangeParent(CKvObject* pParent);
    // The voice becomes nVoice; notes, rests, beam groups, tremolos and chords take its colour.
    void ChangeVoice(unsigned char nVoice);
    // -----------------------------------------------------------------------------------------------------

    // Cross-staff placement (engine/editing/cross_staff.cpp) -------------------------------------------
    // A note or rest placed on the staff its cross flags name (its own staff without one): a note from its
    // key under the clef in force there, a rest from its height y2 (keepHeight: y2 = y first). The note is
    // changed only with apply.
    void SetPosByUpDownStaff(int apply, int keepHeight);

    // Swing and the beat grid (engine/editing/tempo.cpp) ----------------------------------------------
    // 1 when a note starts on the grid of (ticks per quarter x 16) >> n ticks, 0 off it, -1 for other kinds.
    int IsInBeforeBeat(int n);
    // Sounding length and performance offset of a note from swing percent p (50 = straight).
    void SwingSet(float p, int n);
    void SwingReset();
    // -----------------------------------------------------------------------------------------------------

    // Position snapshot (made and restored by the undo history).
    struct SavedPosition {
        std::int16_t x = 0, y = 0, x2 = 0, y2 = 0;
        std::int32_t stem = 0;
        std::uint16_t layoutC = 0, layoutD = 0;
    };

    CRect m_rcDraw;                      // bounds as last drawn (renderer); never saved
    COLORREF m_clrColor = 0;
    std::int16_t m_nX = 0;               // measure: 1/256 of the usable width; page: page coordinate
    std::int16_t m_nY = 0;               // from the bottom staff line, growing downwards
    std::int16_t m_nX2 = 0;
    std::int16_t m_nY2 = 0;
    SavedPosition m_posSaved;
    std::uint16_t m_wSize = 16;          // sixteenths; 16 = normal
    std::int16_t m_wOrgStartTime = 0;    // stored start time in ticks
    std::uint16_t m_wStyle = 0;
    std::uint16_t m_wType = 0;           // note value code or the kind's sub-type
    std::uint16_t m_wLayoutA = 0;
    std::uint16_t m_wLayoutB = 0;
    std::uint16_t m_wLayoutC = 4;
    std::uint16_t m_wLayoutD = 3;
    std::uint8_t m_nKind = 0;            // MsgKind
    std::uint8_t m_nVoice = 0;           // 1..8; 0 before the symbol is added to a measure
    std::uint16_t m_wPlayTime = 0;       // duration in ticks; derived
    std::int16_t m_wStartTime = 0;       // start time in ticks; derived
    std::uint16_t m_wFlags = 0;          // MsgFlag bits
    std::int32_t m_nStem = 0;            // stem length (negative = up); ties/slurs/tuplets: end-note id
    std::uint8_t m_byMark1 = 0;
    std::uint8_t m_byMark2 = 0;
    std::uint8_t m_byAccidental = 0;
    std::uint8_t m_byDots = 0;
    std::uint8_t m_byState = 0;
    std::uint32_t m_dwReserved = 0;      // thickness in points of lines, shapes and slurs (saved, 0..65535);
                                         // the foreign import parks a note's stem byte here while converting
    std::uint32_t m_nBeamState = 0;      // beam group: read and cleared by the renderer
    std::uint32_t m_bSelected = 0;
    std::vector<std::uint32_t> m_arrGrace;  // ids of the grace notes in front of a note; not saved
    CKvMsg* m_pMainNote = nullptr;          // grace note: the note it stands before; not owned

private:
    friend class CKvSystem;
    // Where the map holds this symbol (set and cleared by the system only).
    CKvSystem* mapOwner_ = nullptr;
    std::uint32_t mapSlot_ = 0;
};
