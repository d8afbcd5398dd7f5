#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <optional>
#include <span>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/model/backup_ptr_array.h"
#include "engine/model/font_datas.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_msg.h"
#include "engine/editing/symbol_sizes.h"
#include "engine/editing/undo_history.h"
#include "engine/harmony/auto_code_name.h"
#include <list>
#include "platform/core/logfont.h"
#include "platform/core/rect.h"
#include "platform/core/win_types.h"

class CCustomSymbol;
class CEncDoc;
class CKvBlock;
class CScoreView;
class CKvFileInfo;
class CKvImageMsg;
class CKvMeas;
class CKvPage;
class CKvStaff;
class CKvSystem;
// The engine stream
namespace platform {
class ByteReader;
class ByteWriter;
}  // namespace platform

// A 16-byte record passed by value to SetBaseTempo: the tempo mark keeps all 16 bytes as its head; the
// third 32-bit field is a colour.
struct tagLYRICSUNIT {
    std::uint32_t dwValue1 = 0;
    std::uint32_t dwValue2 = 0;
    std::uint32_t dwColor = 0;
    std::uint32_t dwValue4 = 0;
};

// One selection record; allocated by the engine, owned by the document's selection list.
struct tagSELRECT {
    std::uint16_t nType = 0;  // 1 free rectangle, 2 one measure of a block, 3 a staff in a block, 4 a staff
    CKvPage* pPage = nullptr;
    CKvBlock* pBlock = nullptr;
    CKvStaff* pStaff = nullptr;
    CKvMeas* pMeas = nullptr;
    RECT rc{};
};

// dwFlags bit of InsertMeasures and InsertPage: after nPos, else before it.
inline constexpr unsigned long kInsertAfter = 0x1;

// The score engine's document: one per open score. Owns the options, the page geometry, the font table,
// the systems, the pages, the three document-level symbols, the undo state and the caret. The program
// reads and writes the public flags (m_bChanged, m_bUndoOn, the selection flags) directly.
//
// Threads: used from one thread at a time. m_pLock guards only the undo-step lists and the caret
// computation, as the program's painting reaches those from its own pass.
//
// Implementation by concern: kv_doc.cpp (construction, pages, destruction), kv_doc_layout.cpp (new
// scores and pagination), kv_doc_time.cpp (time signatures and note values), kv_doc_limits.cpp (capacity
// checks), kv_doc_page_links.cpp and kv_doc_links.cpp (what the model asks of the document).
class CKvDoc {
public:
    CKvDoc();
    CKvDoc(const CKvDoc&) = delete;
    CKvDoc& operator=(const CKvDoc&) = delete;
    virtual ~CKvDoc();

    // A new score; 1 on success, 0 when a system or page cannot be allocated.
    int CreateDocument(short nStaff, LONG nMeas, std::uint8_t nClef, short nNum, short nDen);
    // Empties the document before a score is read: its systems, pages, font table and document picture
    // (the undo switch is kept).
    void Initialize();

    // Pages.
    short GetPageNum() const;
    // Null when i is beyond the last page; a negative i throws quorbel::InvalidArgument.
    CKvPage* GetPage(short i) const;
    // Takes ownership of pPage; returns 1.
    int AddPage(CKvPage* pPage);
    // Replaces the pointer at i (the old page is not freed); 0 when i is beyond the last page.
    int SetPage(int i, CKvPage* pPage);

    // Measures and staves appended at the end of the score; 0 for a system index beyond the array.
    int AddMeas(LONG n, short nSystem);
    int AddMeasToNewBlock(LONG n, short nSystem);
    int AddMeasToNewPage(LONG n, short nSystem);
    int AddStaff(short nCount, short nSystem);
    int MakeEndPage(CKvSystem* pSystem, LONG nFirst, LONG n);
    int MakeAddPage(int nFirst, int bNewBlock);
    // Lays out every block of every page again (nPage < 0: all pages).
    void UpdateMeasXY(int nPage);

    // Structure edits (meas_insert.cpp, staff_insert.cpp, page_insert.cpp, block_counts.cpp). The program
    // opens the undo step (ResetBackup, ObjectBackup(1)); the insertions take a whole-score snapshot of their
    // own, and refuse only when it cannot be taken (recording off takes none). Afterwards the caret,
    // selection records and hit context name only live objects.
    // Measures: dwFlags bit 0 inserts after nPos; pStaffFlags holds nStaves bytes (1: at nPos, else at
    // the staff's end). 1 done, 0 refused (a staff count other than the score's, more measures than the
    // score's limit, a failed snapshot).
    int InsertMeasures(int nPos, int nCount, unsigned long dwFlags, int nStaves, const unsigned char* pStaffFlags,
                       int bBackup);
    // Measures nFrom..nTo of every staff; the count removed from the last staff, -2 (nothing changed) when
    // a staff has no measure nFrom or the range is reversed.
    int DeleteMeasure(int nFrom, int nTo, int nUnused);
    // Measures nFrom..nTo of one staff, replaced at its end so that every staff keeps its count; 1 or 0.
    int DeleteMeasOnStaff(int nFrom, int nTo, int nStaff, int nSystem);
    int IsUndoEnableMeasDel(int, int, int) { return 0; }
    // Staves (also used by the system's import): 1 done, 0 refused.
    int InsertStaves(int nPos, int nCount, int nSystem, std::uint32_t bAfter, int nType, int nLines, int nSize);
    int InsertOssiaStaves(int nPos, int nCount, int nSystem, std::uint32_t bAfter, int nType, int nLines, int nSize);
    // The number of staves deleted; -1 refused (a bad system, an empty range, or every staff of the score).
    int DeleteStaves(int nFrom, int nTo, int nSystem);
    // Staves nFrom..nTo of the selected ossia block; always 0.
    int DeleteOssiaStaves(int nFrom, int nTo, int nUnused);
    void ChangeStaffType(int nStaff, int nCode, int nClef, unsigned char nLines, unsigned short nSize);
    void ChangeOssiaStaffType(int nStaff, int nCode, int nClef, unsigned char nLines, unsigned short nSize);
    // Exchanges staves nA and nB of the score; 1 done, 0 bad index.
    int MoveStaff(int nA, int nB, unsigned long nUnused);
    int IsUndoEnableStaffDel(int, int, int) { return 0; }
    // Pages: dwFlags bit 0 inserts after nPos, bit 1 inserts empty pages. 1 done, 0 refused.
    int InsertPage(int nPos, int nCount, unsigned long dwFlags);
    // upper - lower of the pages deleted (the first page always stays); -1 refused.
    int DeletePages(int nA, int nB);
    int InsertMakeEndPage(short nPage, CKvSystem* pSystem, long nFirst, long nCount);
    int IsUndoEnablePageDel(int, int) { return 0; }
    // Measures per block and blocks per page; counts below 1 are refused (0).
    int SetAllBlockMeasCount(short n);
    int SetSelBlockMeasCount(short n);
    int SetAnyBlockMeasCount(short nPage, short nBlock, short n);
    int SetAllPageBlockCount(short n);
    int SetSelPageBlockCount(short n);
    int GetMeasCountOnSelBlock();

    // Symbol insertion (engine/editing/kv_doc_insert.cpp) and the accidental command (chords.cpp).
    CKvMsg* AddMsg(CKvObject* pParent, CKvMsg* pProto, int bOwner, int bPlaceByDefault);
    CKvMsg* AddMsg(CKvPage* pPage, CKvMsg* pProto, int nIgnored, int bUndo);
    CKvMsg* InsertNewNoteMsg(short nStaff, long nMeas, CKvMsg* pProto, short nMode, int bAutoBeam, int bAutoPos,
                             int bLenCheck, int* pStepResult, int bMidiRead, int nLast);
    CKvMsg* InsertNoteMsgInCurrentMeas(CKvMsg* pProto, short nMode, int bAutoBeam, int bAutoPos, int bLenCheck,
                                       int bAdvance, int* pStepResult);
    void InsertRestToMeas(short nFirst, short nEnd, unsigned char nDenominator);
    int InsertNewClefMsg(CKvMeas* pMeas, short nClef, int x);
    // A custom symbol's record from a drawing (see quorbel::docCreateCustomSymbolMsg); an upgrade of an older
    // custom-symbol record to the current form.
    CRect CreateCustomSymbolMsg(CKvMsg* pTarget, CCustomSymbol* pDrawing);
    void ConvertSymbolMsg(CKvMsg* pMsg);
    int SetSymbol(unsigned char nVoice, POINT point, int nAccidental, int nMode, int nGapUnits);
    // Stems of a voice (1..8) by its preference byte (prefs: eight bytes), then its tuplet marks re-placed
    // (engine/editing/stems.cpp).
    void UpdateNoteDirection(int voice, const unsigned char* prefs);
    // Default accidental and dot offsets, in quarter line spacings, for every note and rest.
    void UpdateNoteMarkPos(int accidentalQuarters, int dotQuarters);
    // Tuplets over the selected notes, and the type of the selected tuplets (engine/editing/tuplets.cpp).
    void SetTuplet(unsigned char voice, unsigned short ratio, unsigned short type, int flag);
    void UpdateTupletType(unsigned short type);
    // Before a note or chord leaves its measure: its tuplet symbols go to another holder.
    void TupletMsgDelProc(CKvMsg* note);
    // Ties and slurs (engine/editing/ties.cpp). 1 when the two notes may be tied (allowSemitone: a note a
    // semitone apart that already carries the tie flags takes the other's key).
    int IsEnableBindByTie(CKvMsg* a, CKvMsg* b, int allowSemitone);
    // 1 when a tie joins the notes afterwards, 0 when refused. Offsets in 1/16 line spacing.
    int BindNoteByTie(CKvMsg* a, CKvMsg* b, int height, int inset, int gap, int keepShape, int toggle, int side);
    int BindNoteBySlur(CKvMsg* a, CKvMsg* b, int height, int inset, int gap, int side);
    // Before a note is deleted: cuts its ties and slurs and records each cut link in the open undo step.
    void TieSlurMsgDelProc(CKvMsg* note);
    // Every tie and slur of the main system re-classified and repaired; the shape words as asked.
    void UpdateTieSlurType(int setX, int x, int setY, int y, int setCurve, int curve, int unused);
    // Ties note to the next note at its place (tie tool); 1 when a tie was made.
    int BindByTieInTool(CKvMsg* note, int options, int xOff, int y, int curve, int check);
    // After a foreign-score import: x of the free symbols of the first system from page to measure units.
    void UpdateMsgXPos(CEncDoc* encDoc);
    // Grace bits of beam groups and their members made consistent (engine/editing/grace_notes.cpp).
    void UpdateBeamOfGraceNote();
    // Breaks the secondary beams of the voice's groups (0: every voice) at the notes the selection
    // rectangles cover on the current page; kind 1 and 2 select the break mark (engine/editing/sub_beams.cpp).
    void MakeSubBeam(short voice, short kind);

    // Deletion (engine/editing/doc_delete.cpp, meas_delete.cpp, sel_delete.cpp). DeleteMsg takes one symbol
    // out of the score through the hit context (m_pHitChord, m_pHitBeam); it opens no undo step, the caller
    // snapshots first. A non-zero bRespace re-spaces the voice after a note or rest left it.
    void DeleteMsg(CKvMsg* pMsg, int bRespace);
    // At the caret: 1 deleted, 0 nothing within reach, -1 memory short. Before and after the caret: 0.
    int DeleteMsgOnCaret(short nVoice, int nUnused1, int nUnused2, int nUnused3);
    int DeleteBeforeMsgOnCaret(short nVoice, int nUnused1, int nUnused2, int bRespace);
    int DeleteAfterMsgOnCaret(short nVoice, int nUnused1, int nUnused2, int bRespace);
    // What the selection records cover, in one undo step (voice 0: all); 0 when the snapshot fails.
    int DeleteMsgOnSelRect(int nVoice);
    // The same without page symbols.
    int DeleteMeasureMsgOnSelRect(int nVoice);
    // The note rule of the selection deletion: 1 when the note was examined, 0 for another voice or a note
    // without control points. nIndex steps back when the note leaves pContainer.
    int DeleteSubMsgOfNoteRestOnSelRect(CKvBlock* pBlock, CKvMeas* pMeas, int nColumn, int nRow,
                                        CKvObject* pContainer, short& nIndex, CKvMsg* pNote, CRect& rcWork,
                                        CRect& rcSel, int nVoice);

    // Commands on the selection (engine/editing/sel_commands.cpp). Voice rules: DetailMsgMove,
    // DetailMsgMoveUpDown, ChangeToGrace and BindBySlur take 0 for every voice; the beam, chord and tie
    // commands need the exact voice; the tremolo commands use the options' current voice.
    int DetailMsgMove(int nVoice, int nDirection);
    int DetailMsgMoveUpDown(int nVoice, int nDirection);
    void SetTabNoteParamsAfterMove(CKvMsg* pNote, int bUp);
    void BindByBeamGroup(int nVoice, int nDirection);
    void DisAssembleBeam(int nVoice);
    void BindByBeamBeat(int nVoice, int nDirection, int nUnused);
    void MakeChord(int nVoice);
    void ChangeToGrace(int nVoice);
    void RemoveTremoloSelRect();
    void BindByTremolo(int nType);
    int BindByTie(int nVoice, int nHeight, int nInset, int nGap, int nSide);
    int BindByTie1(int nVoice, int nHeight, int nInset, int nGap, int nSide);
    int BindBySlur(int nVoice, int nHeight, int nInset, int nGap, int nSide);

    // Block moves spanning several blocks, from the caret page on.
    int SetMeasPosByDelta(POINT pt, CKvBlock* pBlock, int nUnused);
    int SetStaffPosByDelta(short r, POINT pt, CKvBlock* pBlock, int bBackup);

    // Capacity checks (-1: allowed; else how much still fits).
    int CreateNewScoreEnable(short nStaff, short nMeas);
    int InsertMeasEnble(short nMeas);
    int InsertPageEnable(int nPage, int nCount, std::uint8_t nOptions);

    // Note values and time signatures. The composite SetPakToMeas forms snapshot each measure they change in
    // the open undo step. A numerator text with '+' is composite: then both texts must be 16-byte fields
    // (the parts follow the first text's terminator) and are copied whole; other texts are C strings.
    void GetNoteKind(int nLength, int& nValue, int& nDots) const;
    int SetPakToMeas(LONG nMeas, std::uint8_t nDisplay, std::uint8_t nBeats, std::uint8_t nUnit,
                     const char* pszNum, const char* pszDen, int bShown, int bBit0, int bRestart,
                     int bAllStaves);
    int SetPakToMeas(LONG nMeas, short nStaff, std::uint8_t nDisplay, std::uint8_t nBeats, std::uint8_t nUnit,
                     const char* pszNum, const char* pszDen, int bShown, int bBit0, int bRestart,
                     int bAllStaves);
    int SetPakToMeas(LONG nMeas, std::uint16_t wValue1, std::uint16_t wValue2, std::uint8_t nDisplay,
                     std::uint8_t nBeats, std::uint8_t nUnit, const char* pszNum, const char* pszDen);
    // Re-flows the notes of measures nFirst..nLast of every staff into a new time signature: notes that
    // cross a new bar line are split and tied, measures are added or removed at the range's end (meas_reflow.cpp).
    // The whole score joins the open undo step first.
    int SetPakMoveNote(LONG nFirst, LONG nLast, std::uint8_t nDisplay, std::uint8_t nBeats, std::uint8_t nUnit,
                       const char* pszNum, const char* pszDen, int bShown, int bBit0, int bRestart, int bAllStaves);

    // Time signatures, bar lines and endings (time_signatures.cpp). Each measure is snapshotted in the open
    // undo step before it changes. 0 when less than 1,000,000 bytes are free (nothing changed).
    // The simple time signature of measure nMeas on every staff (the selected ossia block's staves instead
    // when there is one); shown also marks the next measure shown on the main staves. 0 without a system;
    // a measure outside a staff throws quorbel::InvalidArgument before anything changes.
    int SetPakToMeas(LONG nMeas, std::uint8_t nBeats, std::uint8_t nUnit, int bShown, int bPickup, int bRestart);
    // The left (bLeft) or right bar line of measures nFirst..nLast (either order) on every staff of system
    // nSystem (-1: the current one); a measure outside a staff throws quorbel::InvalidArgument first.
    int SetMeasBarTypeEx(int nFirst, int nLast, int nType, int bLeft, int nSystem);
    // Sets (or with flag 0x4000 removes) the ending bracket numbered by the flags' low byte over measures
    // nFirst..nLast of the caret staff (of the selected ossia block's first staff); the brackets next to
    // the range are cut off at its ends. A range outside the staff throws quorbel::InvalidArgument first.
    int SetEndingRepeat(int nFirst, int nLast, unsigned long dwFlags, const char* pszText, unsigned long dwOption);
    int SetEndingRepeat(int nFirst, int nLast, unsigned long dwFlags, const std::string& text, unsigned long dwOption);

    // Multi-measure rests (rest_compress.cpp). Indexes are measures of system 0; each member snapshots the
    // whole score in the open undo step first; a range outside the score throws quorbel::InvalidArgument.
    // Measures nFirst..nFirst+nCount-1 become one measure holding a rest of their count (percent: its
    // width in the measure, at most 100; font: its number's font). Nothing changes when a symbol cannot be
    // allocated.
    void CompressRest(long nFirst, short nCount, int nPercent, LOGFONTA font);
    // Re-sizes the rests of nFirst..nLast, then compresses each run of measures without notes that share
    // time signature and key count.
    void CompressRestMeas(long nFirst, long nLast, int nPercent, LOGFONTA font);
    // Mode 1 the selected measures, 2 the whole score: 1; 0 for another mode or a selection of one measure.
    int CompressRestMeas(int nPercent, LOGFONTA font, unsigned long nMode);
    // Expands the rests of the selected measures (mode 1) or of the whole score into empty measures with
    // the compressed measure's time signature. A rest whose count the score cannot hold stays.
    void UnCompressRestMeas(short nMode);
    // 1 when a measure of the score (bAll) or of the selected range holds a multi-measure rest; 0 also
    // when bAll is 0 and nothing is selected.
    int IsRestComp(int bAll, int nUnused);

    // Note attribute changes (note_attributes.cpp). Voice 0 means every voice. Each member but
    // GetEnableOctaveOnSelNote, ChangeSelNoteOfY, SetPakPosByNote and EraseAllTremoloFlag opens an undo
    // step; members on the collected symbols snapshot the selected measures first (and stop when memory is
    // short), the score-wide forms the whole score.
    // Mask bits: 1 stem height, 2 gap, 4 head type, 8 thickness, 16 rest type, 64 tail on, 0x80 tail off,
    // 0x100 size back to 0 (selection only); head type or rest type also write the second head value into
    // the low half of a note's link id.
    void ChangeNoteAttr(int nVoice, unsigned long dwMask, int nStem, int nGap, int nHeadType, int nThick,
                        int nRestType, int nSecondHead);
    // 1, 0 when the snapshot failed. Values up to a quarter (3) with bSetValue break the selection's beams.
    int ChangeDurationSelNote(int nVoice, int nValue, int bSetValue, unsigned long dwDots, int nPercent, int nUnused);
    // The interval of CKvMsg::Transpose; nothing is transposed while the score-wide flag is set.
    void ChangePitchSelNote(int nVoice, int bUp, int nSteps, int nQuality, int nOctaves);
    // The octaves the collected notes can move up and down; -1 (both 9) without collected symbols.
    int GetEnableOctaveOnSelNote(int nVoice, short* pUp, short* pDown);
    // The leftmost collected note, rest or chord of the first one's measure moved to y (a rest or chord
    // becomes a note there); the note, or null. Its measure joins the open undo step.
    CKvMsg* ChangeSelNoteOfY(int nVoice, short nY, unsigned char nAccidental);
    // Notes become rests and rests notes (at the pitch kept in their second y); chords become rests.
    void ChangeSelNoteToRest(unsigned char nVoice);
    // Stem direction 1 up, 2 down, 3 (or 0) the voice's default.
    void ChangeNoteDirection(int nVoice, int nDirection);
    void ChangeVoice(int nFrom, int nTo);
    void ChangeToRaw(int nVoice);
    // Beat positions of the note's measure column (of its ossia measure only); the measures join the open
    // undo step.
    void SetPakPosByNote(short nValue, CKvMsg* pNote, short nNewX, int nFlag);
    // Ties (or slurs where no tie fits) from the first to the last member of every beam group of the score.
    void AutoTieSlur(int nHeight, int nInset, int nGap, int nSide);
    // Beam groups lose their stored end offsets and notes their tremolo flags (older files).
    void EraseAllTremoloFlag();

    // The engine stream, upgrades of older documents and load progress (kv_doc_io.cpp) ---------------
    // Appends the engine stream (u32 length L, then L bytes) to out. 1, or -1 when a record cannot be made
    // (nothing of a failed stream is left in out). Clears m_bChanged on success.
    short Save(platform::ByteWriter& out);
    // Reads the engine stream at the reader's position into a fresh document (no system, no pages), with
    // m_nLoadVersion set by the caller. A non-zero nTicksPerQuarter replaces the stored ticks per quarter.
    // 1, or -1 (the reader is then marked failed).
    short Load(platform::ByteReader& in, int nIgnored, unsigned long nTicksPerQuarter);
    // Upgrades the content of a document loaded from file version nVersion.
    void FileVerUp(short nVersion);
    // Reads the page geometry and engine stream of another native file (the reader at its page-geometry
    // record) and appends its score to this one. 1 when something was imported, else 0.
    short ImportKVC(platform::ByteReader& in, const unsigned char* pFontMap, unsigned char nFontMap, short nVersion);
    // Older documents: tie and slur positions from logical units to sixteenths of a line space (below
    // 8195), marks and text boxes (below 8196), bar types (any version).
    void ChangeTieSlurInfo();
    void ChangeMsgInfos();
    void ChangeMeasInfos();
    // The index of the measure's record in the measure back list (m_arrDeleteMeas), -1 when it has none.
    // Removed measures live in their undo step, so the list stays empty and the answer is -1.
    int GetCurrentBackupData(CKvMeas* pMeas) const;
    // Load progress in percent, clamped to 0..100, to loadProgress_ (the program's progress display).
    void SetLoadPosInfo(int nPercent);
    std::function<void(int percent)> loadProgress_;
    // Answers the question whether to rebuild the pages of a score whose page data is damaged (string
    // 62186, Yes/No); none installed: the message box of platform/ui.
    std::function<bool()> askRebuildPages_;
    // Estimate of the document's size in memory, added to total; a document without a system is an
    // invalid-argument error (memory_sizes.cpp).
    void GetMemorySize(unsigned long& total);
    // -----------------------------------------------------------------------------------------------------

    // The system every operation uses (index 0); null without one.
    CKvSystem* mainSystem() const;
    CKvSystem* systemAt(short nSystem) const;
    std::recursive_mutex& lock() { return *m_pLock; }

    // Links and page geometry.
    CKvFileInfo* m_pFileInfo = nullptr;  // owned
    CKvImageMsg* m_pDocImage = nullptr;  // the document's own picture; owned
    std::int16_t m_nScoreFontSize = 0;
    std::uint16_t m_nStaffHeight = 0;
    std::uint16_t m_nLineSpace = 0;
    std::uint16_t m_nStaffHeight78 = 0;

    // Embedded objects.
    CKvCtrlTool m_CtrlTool;
    CKvAutoCodeName m_AutoCodeName;  // automatic chord naming of the first staff
    CFontDatas m_FontDatas;
    std::unique_ptr<CScoreView> m_ScoreView;  // the document's renderer; never null

    // Caret.
    CKvCtrlTool* m_pCtrlToolCopy = nullptr;  // attached by the program; not owned
    void* m_pBeamInfo = nullptr;             // the renderer's scratch pointer
    // A note without an accidental is drawn with the one its pitch needs against its written place
    // (a setting of the open document; not saved).
    std::uint8_t automaticAccidentals_ = 0;
    std::int16_t m_nCurPage = 0;
    std::int16_t m_nCurBlock = 0;
    std::int16_t m_nCurSystem = 0;
    std::int16_t m_nCurStaff = 0;
    std::int16_t m_nCurMeas = 0;
    CKvSystem* m_pCurSystem = nullptr;
    CKvPage* m_pCurPage = nullptr;
    CKvBlock* m_pCurBlock = nullptr;
    CKvStaff* m_pCurStaff = nullptr;
    CKvMeas* m_pCurMeas = nullptr;

    // Score content: systems and pages are owned; the page array is swapped by the undo history through
    // its m_ppOwner link, so it stays a pointer.
    std::vector<std::unique_ptr<CKvSystem>> m_arrSystem;
    CBackupPtrArray<CKvPage>* m_pPageArray = nullptr;
    CBackupPtrArray<tagSELRECT>* m_pSelRectArray = nullptr;  // the records are owned

    // Undo state.
    std::vector<std::uint32_t> m_arrDeleteMsg;  // ids of symbols deleted from the tree
    std::size_t m_nOpenDeleteStart = 0;         // m_arrDeleteMsg from here on: deleted while this step is open
    std::vector<CKvMeas*> m_arrDeleteMeas;      // measures removed from the tree; not owned here
    std::int32_t m_nUndoCount = 0;
    std::int32_t m_nRedoCount = 0;
    std::unique_ptr<std::recursive_mutex> m_pLock;
    std::uint32_t m_dwBackupCtrl[4] = {};

    // Selection, redraw and caret state.
    std::int32_t m_bSelected = 0;
    std::int32_t m_bAllSelected = 0;
    std::vector<std::uint32_t> m_arrSelElementID;
    CRect m_rcRedraw;
    std::int32_t m_bRedraw = 0;
    int m_bChanged = 0;
    int m_bLoaded = 0;
    std::int32_t m_nBackupWord = 0;
    int m_bUndoOn = 0;
    std::int32_t m_nSelWord = 1;
    CKvMsg* m_pHitBeam = nullptr;   // not owned
    CKvMsg* m_pHitChord = nullptr;  // not owned
    CPoint m_ptCaret;
    std::uint16_t m_wCaretMeasNo = 1;  // 1-based
    std::int16_t m_wCaretPos = 0;      // 1/256 of the measure
    std::vector<std::uint8_t> m_dragSelection;  // the drag-selection buffer

    // Document-level symbols: header (63), footer (64) and the multi-line text block of the first page.
    CKvMsg m_MsgHeadFoot63;
    CKvMsg m_MsgHeadFoot64;
    CKvMsg m_MsgText;

    // Further state.
    CPoint m_ptLastPointed;  // drawing point of the last successful control-point hit test
    SymbolSizeTable m_arrSymbolSize{};
    std::uint32_t m_loadProgress[3] = {};
    std::uint32_t m_cursorInfo[3] = {};
    std::int16_t m_cursorInfoShort[2] = {};
    std::vector<std::unique_ptr<tagSELRECT>> m_arrPrevSelRect;
    std::vector<CKvMeas*> m_arrSelBackMeas;  // not owned
    std::vector<CKvMsg*> m_arrSelMsg;        // not owned
    std::uint32_t m_nFurtherWord = 0;
    int m_nRecordNoteKind = 0;
    std::int16_t m_nLoadVersion = -1;
    // Chord symbols: the document's own switch that shows their rhythm patterns, and the font of their
    // names (none: the built-in fonts). Not saved.
    std::int32_t showRhythm_ = 0;
    std::optional<LOGFONTA> chordFont_;
    // What the program keeps in the engine document for its own commands and view (not saved; the engine's
    // operations take these values as arguments).
    std::uint16_t voiceMask_ = 0;      // 16543 for a new score
    std::int32_t layoutChanged_ = 0;   // set after zoom, display, page or voice changes
    std::int32_t scrollFlag_ = 0;      // cleared by the view whenever it scrolls
    // The layout mode the renderer reads: 11 keeps the freely placed symbols of a measure where they are
    // when its content start and width change (no re-spacing).
    std::int32_t layoutMode_ = 0;
    // Set by the renderer once it has applied the options' block and staff distances to this document, and
    // its companion flag (set with it when a new staff height brought the spacing).
    std::int32_t spacingApplied_ = 0;
    std::int32_t spacingCompanion_ = 0;
    std::uint16_t tupletOption_ = 0;   // the tuplet type of SetTuplet from the note tool; 2 after recognised triplets
    std::int32_t durationOption_ = 0;  // the option of ChangeDurationSelNote from the note tool
    std::int32_t graceValue_ = 0;      // reset to 0 by the grace command


    // Glyph sizes and head widths (symbol_sizes.h) -----------------------------------------------------
    // Entry index of the symbol-size table; an index outside the table throws quorbel::InvalidArgument.
    CSize& SymbolSize(int index);
    const CSize& SymbolSize(int index) const;
    // Head width of a note value (0 double whole, 1 whole, else the filled heads) from the staff height;
    // of a symbol: a note by its value, any other symbol the line spacing.
    int GetHeadWidth(int nValue) const;
    int GetHeadWidth(const CKvMsg* pMsg) const;

    // Score font, symbol sizes, edit mode, error search and older texts (score_font.cpp) -------------
    // Staff height, line spacing and the symbol-size table from a score font size in millimetres.
    void SetScoreFontSize(short nMillimetres);
    // The symbol-size table measured with the music font on the engine context's screen DC.
    void SetSymbolSize();
    // Eighths of a line spacing to logical units (arithmetic shift).
    int LPtoDP_YA(int nEighths) const;
    // pt snapped to the measure of pDoc's current block nearest it, y to half line spacings; 1 or 0.
    static int MousePosQuotize(CKvDoc* pDoc, POINT pt, POINT& out);
    // Places a slide mark by a note (1), or removes the note's slides instead (0).
    int SetDefaultPosOfSlide(int nSide, CKvMsg* pNote, CKvMsg* pSlide);
    void SetEditMode(int nMode);
    // The next measure (after staff, meas) whose content is shorter (-1) or longer (-2) than its time
    // signature; 0 (staff = meas = -1) when none.
    int FindError(int& nStaff, int& nMeas, int nFirst, int nLast);
    // A duration in ticks quantised to a note value set on pNote; 0 when none fits.
    static int ChangeNoteKind(CKvMsg* pNote, int nDuration, unsigned long nTicksPerQuarter, short nShortest,
                              int bTriplet, int nBeats, int nUnit);
    // Older lyrics (8-bit) under pNote and an older rich text to UTF-16 runs with trailer.
    void ConvertLyricsMsg(CKvMsg* pNote);
    void ConvertTextMsg(CKvMsg* pText);
    // Item streams of one or two texts (code-page bytes) appended to buffer; see quorbel::MakeTextMsgInfo.
    static int MakeTextMsgInfo(std::vector<std::uint8_t>& buffer, long& length, short nAlign, short nFont,
                               unsigned char nStyle, short nSize, unsigned long dwColor, std::string_view text);
    static int MakeTextMsgInfo(std::vector<std::uint8_t>& buffer, long& length, short nAlign1, short nFont1,
                               unsigned char nStyle1, short nSize1, unsigned long dwColor1, std::string_view text1,
                               short nAlign2, short nFont2, unsigned char nStyle2, short nSize2,
                               unsigned long dwColor2, std::string_view text2);
    std::int32_t m_nEditMode = 0;

    // Staff names on pages (staff_names.cpp) -----------------------------------------------------------
    // The first block of the caret page whose name handle holds pt; *pIndex gets the row (65535 none).
    CKvBlock* GetCtrlStaffName(POINT pt, short* pIndex);
    // Lays out the names of the first block of every page; marks the document modified.
    void MakeAllPageStaffName();
    // Mode 1: the first page with a block (0 when none); other modes 0.
    short GetFirstPageIndex(int nMode) const;

    // Graphic attributes of the selection, note marks and graphic slurs (sel_attributes.cpp) -----------
    void SetColorOfSelElement(short nVoice, unsigned long dwColor);
    void SetThickOfSelGraph(short nUnused, short nThick);
    void SetMsgSize(short nUnused, int nFilter, short nSize, int bRelative);
    void UpdateColorChordText(unsigned long dwColor);
    int SetDefaultPosOfNoteMark(unsigned int bBelow, CKvMsg* pNote, CKvMsg* pMark);
    void AddNoteMarkOnSelNote(unsigned char nVoice, int bBelow, int nKind, unsigned short nCode);
    CKvMsg* MakeGraphSlurFromNoteSlur(CKvMsg* pSlur);
    void BelongChordSymbolToNote();

    // Space ordering and extents (kv_doc_extents.cpp) --------------------------------------------------
    // New staff distance (line spaces) for every block, blocks moved down by the growth above them.
    void UpdateStaffSpace(short nLines);
    // New block distance (line spaces): every block after the first placed below the one before it.
    void UpdateBlockSpace(short nLines);
    void UpdateScoreSpace(short nStaff, short nBlock);
    // The page point of a lyric line nLine at the caret for pMsg's x moved by dx.
    CPoint GetRealRectOfLyrics(CKvMsg* pMsg, short dx, short nLine);
    // Rebuilds the control rectangles of every symbol of system 0's staves.
    void UpdateMsgCtrlRect();

    // Horizontal spacing (kv_doc_spacing.cpp) ------------------------------------------------------------
    // Re-spaces proportionally the caret column, or the measures the selection covers; one undo step.
    void NoteSpaceOrder(unsigned char nVoice);
    // Natural (mode 0) or proportional spacing of measures first..last; with setWidths or setCounts the
    // blocks that hold them are fitted instead.
    void SetNoteSpace(int nMode, int nFirst, int nLast, int bSetWidths, int bSetCounts, int bAllStaves);
    void ChangeCurrentBlockMeasNum(int nMode, int nPage, int nBlock);
    int SetBlockMeasCount(int nPage, int nBlock, int nCount);
    void SetMeasWidth(short nWidth, short nFirst, short nLast);
    short GetMeasWidth(short nMeas);
    void ChangeXByTime(CKvMsg* pMsg, short nNewX, int bByTime);
    short GetBeatCaretPos(int nBeat, int nBeats, int nMeas);

    // Undo history, snapshots, reflow and rescaling -------------------------------------------------
    // Undo history (undo_history.cpp). See the ownership rule at the top of that file.
    int IsReqBackup() const;
    // Records pObj (whose snapshot copy is linked) in the open step and makes the copy live; 0 when off.
    int AddBackup(short nKind, CKvMultiBackup* pObj);
    // Records an added (bAdded) or removed object of kind nKind (normally kind + 256); 0 when off.
    int AddObj2BackupArray(short nKind, void* pObj, int bAdded);
    void StartNewUndoRedo();
    void ResetBackup();
    void MultiUndoStart();
    void MultiRedoStart();
    void MultiUndoEnd() {}
    void MultiRedoEnd() {}
    void DataInputStart() {}
    int IsMultiEnableUndo() const;
    int IsMultiEnableRedo() const;
    void RemoveRedo();
    void ResetMultiBackList();
    void ResetBackupData();
    int closedStepCount() const { return static_cast<int>(m_listUndo.size()); }
    // Snapshots (snapshot_doc.cpp).
    int ObjectBackup(int nUnused);
    int ObjectFeedBack();
    int SelMeasBackup(int bResetRect);
    CRect& SetInvalidRect(CKvBlock* pBlock, CKvMeas* pMeas);
    // Reflow (reflow.cpp).
    void AutoSetBlockCount(int nMeas, int nUnused);
    void AutoSetBlockCountByParm(int nFirstTop, int nDistance, int nMeas, int nUnused);
    void ResetPagePos(int bSpread);
    void UniformMeasWidth();
    // Position snapshots of the whole score (position_snapshot.cpp): every symbol of every staff, ossia
    // staff and page, each measure's geometry, each page's and block's rectangle and measure columns.
    // The saved values are never stored in a file.
    void BackupPoisition();
    void FeedBackPosition();
    // The first normal block (pages and blocks in order) that shows pMeas; its page to ppPage.
    CKvBlock* GetBlockByMeas(CKvMeas* pMeas, CKvPage** ppPage = nullptr);
    // Rescaling (rescale.cpp).
    void UpdatePosLogicDot(POINT ptOld, POINT ptNew);
    void UpdatePosYA(int nHeight, int bKeepBlocks);
    void ChangePageInfo(POINT ptSize, RECT rcMargin, short nFirst, short nSecond, POINT ptResolution);
    void UpdateIndent(short nTop, short nLeft);
    CSize GetScreenSize() const;
    CSize GetOnePageScreenSize() const;

    std::vector<std::unique_ptr<BACKUP_ITEM>> m_arrBackupItem;  // the open step
    std::vector<std::unique_ptr<SLUR_ITEM>> m_arrSlurItem;      // its slur-link records
    std::list<UndoStep> m_listUndo;  // closed steps, oldest first, each with its slur-link records
    int m_nUndoneSteps = 0;
    int m_bStepOpen = 0;
    std::int32_t m_nCurMeasNo = 0;  // the current measure number the caret jumps to
    CKvMeas* m_pCursorMeas = nullptr;  // the cursor time-position pointers (not owned)
    CKvStaff* m_pCursorStaff = nullptr;
    // ---------------------------------------------------------------------------------------------------

    // Clipboard buffer (engine/editing/clipboard_buffer.cpp) -----------------------------------------
    // Replaces out by the buffer of the selection's material of nVoice (0: all voices): a u32 length, then
    // "STAF" and a system record, then "PAGE" and page symbol records. Returns the length (4 when nothing
    // was covered); 0 for an empty selection; -1 (as unsigned) when a record cannot be written. With bCut
    // the material is deleted afterwards.
    unsigned long CopyDataToMem(std::vector<std::uint8_t>& out, unsigned char nVoice, int bCut);
    // Pastes a buffer at the caret: 1; 0 when a page symbol record is damaged; -1 when the staff part is
    // damaged, the buffer's length word is below 4 or beyond the bytes, or there is no current page or
    // block. A damaged buffer changes nothing (the score and the undo list stay as they were).
    short PastMemoryTo(std::span<const std::uint8_t> buffer, unsigned char nVoice, int bAutoPos, int bAutoBeam);
    // Rebuilds the tuplet marks of the measures the selection covers (engine/editing/copy_paste.cpp).
    void SelMeasTuplet(unsigned char nVoice);
    // ---------------------------------------------------------------------------------------------------

    // Selection, hit tests, caret and counts ---------------------------------------------------------
    // Selection records and marks (selection.cpp).
    void AddSelRect(short nType, RECT* pRect, CKvMeas* pMeas, CKvStaff* pStaff, CKvBlock* pBlock);
    void RemoveAllSelRect(int bClearFlags, int bKeepRecords);
    int IsSelChanged();
    // 1 when a record covers staff nStaff of system 0 (free rectangles, staff records; never measures).
    int IsStaffSelected(short nStaff);
    void SetSelectedMsg();
    void AddSelMsg(CKvMsg* pMsg);
    // The redraw rectangle around the caret measure (screen coordinates); sets m_bRedraw.
    void GetReDrawRect();
    void GetInvalidateRect(RECT* pRect) const;
    // Selected symbols (selection_collect.cpp). The lists hold a container before its members.
    int GetSelectedMsg();
    // The rectangle (page coordinates of the current page) of a selection record that takes pMsg alone: for
    // a note or rest a one-unit square at the point the collection tests, for another symbol of a measure or
    // of the page its first control rectangle. 0 when pMsg is not drawn on the current page.
    int GetMsgSelRect(const CKvMsg* pMsg, RECT* pRect);
    int GetSelectedSubMsg(CKvMsg* pNote, CKvBlock* pBlock, CKvMeas* pMeas, const CRect& rcNote, const CRect& rcArea,
                          int nMeasIndex, int nRow, int& count);
    int GetSelMsgCount();
    int GetSelMsgCount(short nRec);
    // Entry i of the id list in system nSystem's map; null for a bad system or i < 0; throws
    // quorbel::InvalidArgument for i beyond the list (with the score-wide flag: beyond the map).
    CKvMsg* GetSelNote(int i, int nSystem);
    int IsNoteOnSel(int nSystem, int nVoice, CKvMsg** ppOut);
    int IsRestOnSel(int nSystem, int nVoice, CKvMsg** ppOut);
    int IsBeamOnSel(int nSystem, int nVoice, CKvMsg** ppOut);
    // Hit tests (doc_hit_tests.cpp). Points are in page coordinates of the current page unless named screen.
    CKvPage* GetCurrentPage(POINT ptScreen);
    CRect GetPageScreenPos(CKvPage* pPage);
    CKvSystem* GetPointedSystem(POINT pt);
    CKvStaff* GetPointedStaff(POINT pt);
    CKvMeas* GetPointedNearMeas(POINT pt, POINT* pOut, int bSetCaret, CKvBlock** ppBlock);
    CKvMeas* GetPointedMeas(POINT pt, POINT* pOut, int bSetCaret, CKvBlock** ppBlock);
    CKvMeas* GetPointMyMeas(POINT pt, POINT* pOut);
    CKvMeas* GetPointedMeasOfPage(POINT pt, POINT* pOut, CKvPage* pPage);
    CKvMsg* GetPointedNoteMsg(POINT pt, unsigned char nVoice);
    CKvMsg* GetCtrlPointedMsg(POINT pt, unsigned char nVoice, int bSetCaret, POINT ptDraw);
    CKvBlock* GetCtrlPointedStaff(POINT pt, short* pStaff, int bSetBlock);
    CKvBlock* GetCtrlPointedMeas(POINT pt, short* pStaff, int bSetBlock, short* pMeas);
    CKvMeas* GetCtrlPointedEnding(POINT pt, short* pIndex, int bFirstOnly);
    CKvImageMsg* GetCtrlPointedImageMsgStatus(CPoint pt, short& nStatus, int nList);
    // 1201..1204 a corner within 3 units (top-left, top-right, bottom-left, bottom-right), 1200 inside, -1.
    static int GetPtInRectStatus(POINT pt, const RECT& rc);
    int IsCtrlPoint(CPoint ptScreen);
    int GetMidiKey(POINT pt);
    int IsConnectStaffEnd(CKvBlock& block, int nStaff, unsigned char bit);
    int IsConnectStaff(CKvBlock& block, int nStaff, unsigned char bit);
    // Caret and pointer record (caret.cpp).
    CPoint GetCaretPos(int& nHeight);
    void JumpToPage(int nPage);
    int JumpToMeas(int nMeas);
    int OneStepMeas(int nDirection);
    int OneStep(int nDirection);
    void SetEditStatus(POINT pt);
    void SetCusorInfo(POINT pt);
    int GetCusorPak(int nSource);
    int GetCusorTicks(int nSource);
    CKvMeas* GetCusorMeas() const { return m_pCurMeas; }
    int GetCaretOnMeas() const { return m_wCaretPos; }
    int GetMeasPak(long nMeas, short* pNum, short* pDen);
    int GetMeasPak(long nMeas, std::string& num, std::string& unused);
    // Counts, accessors and selection ranges (doc_counts.cpp).
    int GetMeasCount(int nSystem, int bCompressed);
    int GetMeasCountInOssia();
    int GetStavesCount(int nUnused);
    int GetCurrentMeasNum();
    int GetCurrentStaffNum();
    // The caret page index, first repaired to the last page when it lies beyond the pages.
    int GetCurrentPageNum();
    CKvPage* GetCurrentPage();
    int GetBlockCountOnCurrentPage();
    int GetMeasCountOnCurrentBlock();
    int Open();
    CKvStaff* GetStaff(int nStaff, int nSystem);
    CKvMeas* GetMeasure(int nMeas, int nStaff, int nSystem);
    int SetMeasure(int nMeas, const CKvMeas& m, int nStaff, int nSystem);
    int SetStaff(int nStaff, CKvStaff& s, int nSystem);
    std::string GetStaffName(int nStaff, int nUnused);
    int AddMsg(short nStaff, long nMeas, CKvMsg* pMsg);
    CKvMsg* InsertNewMsg(short nStaff, long nMeas, CKvMsg* pMsg);
    int SetClefToMeas(short nStaff, long nMeas, unsigned char nClef);
    void SetTimbre(short nStaff, unsigned char nVoice, unsigned char nProgram);
    int IsSelected() const { return m_pSelRectArray && m_pSelRectArray->GetSize() > 0 ? 1 : 0; }
    void SelectAllPages() { m_bAllSelected = 1; }
    int IsSelectAllPages() const { return m_bAllSelected; }
    void SelectCurrentPage();
    int GetSelMeasCount();
    int GetSelMeasNumRange(int& first, int& last);
    int GetSelMeasNumRangeInOssia(int& first, int& last);
    int GetSelStavesCount(int nSystem);
    int GetSelStaffNum(int i);
    int GetSelStaffNumRange(int& first, int& last);
    int GetStaffSelStatus(int nStaff, int nUnused);
    int IsStaffVisible();
    // The pointer record of SetCusorInfo.
    CKvBlock* m_pCursorBlock = nullptr;  // not owned; never read back
    CPoint m_ptCursor;                    // the point as given (page coordinates)
    std::int16_t m_nCursorMeasX = 0;      // x in the measure's units
    std::int16_t m_nCursorY = 0;          // y relative to the staff, snapped to half spaces
    // ---------------------------------------------------------------------------------------------------

    // Page upkeep, the play caret and the drag of a selection (drag_selection.cpp) ---------------------
    // The blocks of every page rebuilt from system 0's measures; with nGeometry 0 pages that exist keep
    // the block count page 0 had. The caret goes to measure 1. Removed blocks and pages join the open step.
    void UpdatePage(int nGeometry);
    // The page layout commands (BlockCenterFit modes 0..3) on a snapshot of the current page; 1 done, 0 no
    // system or memory short.
    int ScoreOrder(short nMode);
    // Moves the caret to beat of the playing measure nMeas (0-based) and stores its point in pt; returns the
    // caret height from the first staff's top line to the last staff's bottom line, 0 without a block.
    int GetPlayCaretPos(int nMeas, int nBeats, int nBeat, CPoint& pt);
    // y of the chord-symbol line of pMeas's staff in pBlock; -1 when the block has no record for it.
    int GetChordPos(CKvBlock* pBlock, CKvMeas* pMeas);
    // Copies the first selection record's material of nVoice (0: all) into m_dragSelection (the clipboard
    // buffer's staff part) in a new undo step; with bMove the material is deleted in that step. 1 done, 0
    // nothing to drag or failure, -1 allocation failure.
    int SelRectMouseDrag(unsigned char nVoice, int bMove);
    // Pastes m_dragSelection at the caret inside the drag's undo step and empties it; 1 pasted, 0 nothing to
    // drop or an unreadable buffer (which is discarded).
    int SelRectMouseDrop(unsigned char nVoice, int bCut, int bBeam);

    // Ossia blocks (ossia.cpp) ----------------------------------------------------------------------------
    // An ossia over measures nFirst..nLast (1-based) of staff nStaff of system nSystem, placed at pt on the
    // current page, in an undo step of its own; 1 when made. A system index outside the list throws
    // quorbel::InvalidArgument.
    int InsertOssia(POINT pt, int nSystem, int nStaff, int nFirst, int nLast, unsigned char nAttr,
                    unsigned long dwValue, unsigned short nSize);
    // Removes the selected ossia blocks of the current page with their staves, then the selection.
    void DeleteOssia();
    // n measures at (or, options bit 0x01, after) measure nPos of the selected ossia block's staves.
    int InsertMeasuresInOssia(int nPos, int n, std::uint32_t dwOptions);
    int DeleteMeasuresInOssia(short nFirst, int nLast);
    // The selected ossia block's first staff takes the top byte of dwAttr as its start-of-line bits.
    int SetSelOssiaAttr(std::uint32_t dwAttr);
    int IsOssiaSelected();

    // Staff visibility and view attributes (hidden_staves.cpp) ---------------------------------------
    // Hides the selected staves of system 0 in every block of every page (the exported form).
    void StaffHide();
    // Mode 1: staves 0.. of nSystem while mask[k] is 1, in every block of every page; any other mode: the
    // selected rows (or the caret row) of the current page's blocks, never a block's last row.
    void StaffHide(int nSystem, int nMode, std::span<const std::uint8_t> mask);
    // Every block shows every staff again (the exported form rebuilds the pages).
    void StaffVisible();
    // The chosen blocks of the current page show their hidden staves again, in system order.
    void StaffVisible(int nSystem, int nMode, std::span<const std::uint8_t> mask);
    int IsEnableStaffHide();
    // The staff whose handle lies under pt (page coordinates) on the current page; its block to *ppBlock.
    CKvStaff* GetSelStaff(POINT pt, CKvBlock** ppBlock);
    void SetStaffViewAttr(short nStaff, unsigned char nChange, std::uint32_t dwUnused, std::uint16_t nSize);
    void SetOssiaStaffViewAttr(short nStaff, unsigned char nChange, std::uint32_t dwUnused, std::uint16_t nSize);
    unsigned char GetStaffViewAttr(short nStaff, int& nSize);
    void SetMeasViewAttr(short nStaff, short nFirst, short nLast, unsigned char nChange);
    unsigned char GetMeasViewAttr(short nStaff, short nMeas);

    // Parts and page layout copies (parts.cpp) ------------------------------------------------------------
    // Fills the empty target with copies of the staves the 128-bit mask chooses, laid out on this score's
    // pages; flags 0x0001 page symbols, 0x0010 keep texts, 0x0100 keep multi-line texts, 0x1000 one block
    // per page. 1 done, 0 refused or failed.
    int ExtractPart(CKvDoc* pTarget, int n, unsigned long dwMask0, unsigned long dwMask1, unsigned long dwMask2,
                    unsigned long dwMask3, unsigned long dwFlags);
    // This document's pages replaced by copies of pSource's page and block layout; 1, 0 without a system.
    int CopyPageLayoutFrom(CKvDoc* pSource);
    // Staff left indent of the pages of a scope: -1 current, 0 all, 1 even indices, 2 odd indices.
    void UpdateStaffLeftIndent(int nScope, int nValue);
    // Drum staves and the split of a staff (drum_staves.cpp) -------------------------------------------
    // The drum connection value of every collected note (the selection's measures snapshotted first).
    void SetDrumNoteConnect(unsigned short nValue);
    // Every collected note, rest, beam group, chord and multi-measure rest of voice v (1..8) with
    // pEnabled[v - 1] == 1 takes the colour pColors[v] (pColors: 9 entries, the first unused).
    void SetVoiceColor(const unsigned long* pColors, const int* pEnabled);
    // One undo step with a whole-score snapshot: a new staff below staff nStaff (through InsertStaves)
    // takes by voice (nMode 1, dwVoiceMask) or by pitch (notes at or below nSplitKey) the notes of nStaff;
    // see quorbel::splitStaffInto. Nothing happens when the staff cannot be inserted.
    void SplitStaff(int nStaff, int nMode, unsigned char nSplitKey, unsigned char nClef, unsigned long dwVoiceMask,
                    int bBass, int bKeep, unsigned char* pUnused);

    // Clef, key signature and bar type changes (clef_key_changes.cpp) ---------------------------------
    // The clef in effect at pMeas's start carried through pMeas and every later measure of its staff, each
    // snapshotted, its notes re-placed from their keys and re-laid.
    void UpdateClefType(CKvMeas* pMeas);
    // A clef change of nClef at x (from the measure's left edge) in pMeas carried on through the measures
    // that start with the old clef. 1 done; 0 without a measure in a staff, or refused (with a beep) on a
    // percussion, tablature or transposing staff anywhere but at the staff's start. The staff is snapshotted
    // first.
    int UpdateClefType(CKvMeas* pMeas, short nClef, int x);
    // Opens an undo step with a whole-score snapshot and removes the clef symbol, re-spelling the measures
    // it reached. 1 when a later clef or measure ends the change, 0 when the change ran to the staff's end
    // or the measure is not in a staff.
    int UpdateDelClefType(CKvMsg* pClef);
    // Key signatures over measures nFirst..nLast of a staff of system nSystem (-1 current) or of the
    // selected ossia block; with flag 8 only on a selected staff. The measures whose key or bar lines can
    // change are snapshotted first. Chord names are transposed when pKeyData is given and its first byte
    // is not 0.
    void ChangeKeySignature(int nFirst, int nLast, int nStaff, unsigned char nType, int nCount, unsigned long dwFlags,
                            int nSystem, unsigned char* pKeyData);
    // A custom key-signature symbol over the measures; 1, 0 for a system beyond the systems, a missing staff
    // or an unselected staff under flag 8.
    int ChangeCustomKeySign(int nFirst, int nLast, int nStaff, CKvMsg& keyMsg, unsigned long dwFlags, int nSystem);
    // Removes the key-signature symbols of measures nFirst..nLast (clipped) of a staff.
    void ResetKeySign(int nStaff, int nFirst, int nLast, unsigned long nUnused);
    // Left bar type of the first and right bar type of the last of measures a..b (either order; -1 keeps)
    // in every staff of the system or of the selected ossia block. 1; 0 when memory is short. A measure or
    // system index outside the score throws quorbel::InvalidArgument before anything changes.
    int SetMeasBarType(int a, int b, int nLeft, int nRight, int nSystem);
    // ---------------------------------------------------------------------------------------------------
    // Tempo, swing, velocity, titles, drum tables and line extents (tempo.cpp, titles.cpp,
    // line_extents.cpp) --------------------------------------------------------------------------------
    // Fills a tempo mark from a beat unit (0..8) and beats per minute (below 1: 120); option bits 0x02
    // show the notes, 0x04 set the state byte, 0x08 make the second part a number. Returns 1.
    int SetTempoSign(CKvMsg* pMark, int nUnit, int nBpm, int nSecond, const unsigned char* pHead, int nHeadLen,
                     unsigned char nOptions);
    // Tempo of measures first..last of every staff: 0 set A, 1 ramp A..B, 2 percent A, 3 offset A, 4 clear.
    void SetTempo(int nFirst, int nLast, int nA, int nB, int nMode);
    // Velocity 100 for the selected notes of the voice (0 matches none), in a new undo step.
    void ResetVelocity(int nVoice);
    // The older form of SetTempoSign: beat-unit codes, a number and a 16-byte head record.
    int SetBaseTempo(CKvMsg* pMark, int nUnit1, int nNumber, int nUnit2, const tagLYRICSUNIT& head,
                     unsigned long dwFlags);
    // The measure tempo of the caret's measure column of a normal block; marks the document modified.
    void ChangeTempo(int nTempo, int nUnused);
    // Title, lyricist and composer from the first page's texts (code-page bytes); throws
    // quorbel::InvalidArgument for a document without pages.
    std::string GetTittle(std::string& lyricist, std::string& composer);
    // Every drum staff of system 0 to drum table nIndex: mode 1 the name, 2 the notes, 3 both, 4 table 0.
    void ChangeDrumTable(short nIndex, int nMode);
    // The index in its staff of the measure the far end of a line (hairpin) lies in, with the end's
    // position there in endX; -1 when not found.
    short GetMeasActedBy8va(CKvMsg* pLine, short& endX);
    short GetMeasActedByCrescendo(CKvMsg* pHairpin, short& endX);
    // -----------------------------------------------------------------------------------------------------

    // Note attribute commands on the selection (note_attr_commands.cpp) and cross-staff moves
    // (cross_staff.cpp) -----------------------------------------------------------------------------------
    void ChangeAccidental(int nVoice, short nMode);
    void ChangeAccidentalFlat(int nVoice) { ChangeAccidental(nVoice, 1); }
    void ChangeAccidentalSharp(int nVoice) { ChangeAccidental(nVoice, 2); }
    void ChangeAccidentalEnharmonic(int nVoice) { ChangeAccidental(nVoice, 3); }
    void SelNoteChangeTieSlurDir(short nVoice, int bAbove);
    void ChangeTieSlurDir(CKvMsg* pTieSlur);
    void SelNoteDelNoteMark(short nVoice);
    void SetNoteSize(short nVoice, short nSize);
    void ViewNoteByWhichStaff(short nVoice, int bUp);
    void SetVelocitySelNote(int nVoice, short nA, short nB, short nMode);
    // The selected notes and rests of a voice (0: any) moved onto the staff above (below), or back.
    void SetMsgUpStaffView(int nVoice);
    void SetMsgDownStaffView(int nVoice);
    // -----------------------------------------------------------------------------------------------------

    // Where the score came from (import_origin.cpp) -------------------------------------------------------
    // The imported-from-MIDI option bit: the program sets it once it has built the score from a MIDI file.
    // It is not saved; a document emptied for the next score (Initialize) starts without it.
    void SetImportedFromMidi();
    int IsImportedFromMidi() const;
    // -----------------------------------------------------------------------------------------------------

private:
    CPoint GetCaretXY();
    int CaretMoveUpDown(int bUp);
    void deletePages();
    void deleteSelRects();
    // Appends a new page sized by the page geometry; null when it cannot be allocated.
    CKvPage* appendNewPage();
    void assignChannels(CKvSystem& system);

    bool importedFromMidi_ = false;
};

// Exported: the right offset of note marks in quarter line spacings; returns it and changes nothing.
extern "C" unsigned short SetNoteMarkRightPos(unsigned short nOffset);

namespace quorbel {
// Default score font size of a new document, in points.
inline constexpr std::int16_t kDefaultScoreFontSize = 20;
}  // namespace quorbel
