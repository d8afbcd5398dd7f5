// CScoreView, the score renderer: draws an engine document's pages onto a device context with the
// music font "TessarinC", inside a drawing pass (KvOpen ... KvClose). CMemoryDC: an off-screen copy of
// a rectangle of a device context, shown and removed by an inverting copy.
//
// Implementation by concern: score_view.cpp (pass, fonts, text), score_view_memory_dc.cpp,
// score_view_traverse.cpp (pages, blocks, measures, dispatch), draw_staff.cpp (staff and bar lines),
// draw_connect.cpp (brackets and braces), draw_shapes.cpp (primitives, shapes, control rectangles),
// draw_rest.cpp, draw_beam.cpp, draw_tie_slur.cpp, draw_lines.cpp (rests, beams, curves, spanners) and the
// other draw_*.cpp files (one family of symbols each).
#pragma once

#include <array>
#include <ctime>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/model/glyph_tables.h"
#include "platform/core/colorref.h"
#include "platform/core/logfont.h"
#include "platform/core/rect.h"
#include "platform/core/rounding.h"
#include "platform/core/win_types.h"
#include "platform/gdi/dc.h"

class CFontDatas;
class CKvBlock;
class CKvCtrlPoint;
class CKvCtrlTool;
class CKvDoc;
class CKvImageMsg;
class CKvMeas;
class CKvMsg;
class CKvPage;
class CKvStaff;
class CKvBeam;
struct BeamParams;

// Face name of the music font.
inline constexpr const char* kScoreMusicFace = "TessarinC";

namespace quorbel {

struct RenderOptions;

// What the renderers need from the host; an empty hook does nothing.
struct RenderServices {
    // Registers and measures fonts when a renderer is built (the program installs the Qt engine).
    platform::gdi::FontEngine* fontEngine = nullptr;
    // Folder of "TessarinC.ttf"; empty: the "fonts" folder beside the program.
    std::string fontFolder;
    // Debug messages (routines the renderer does not hold, pictures skipped); none: dropped.
    std::function<void(std::string_view)> debugLog;

    // Adjusts the options every pass reads (options without a slot in the document's record); none: their
    // defaults.
    std::function<void(RenderOptions&)> adjustOptions;
    // The local time the header and footer fields show; none: the engine context's clock, else the
    // system's local time.
    std::function<std::tm()> localTime;
    // Keyboard state the drag templates read at call time (virtual key 16 Shift, 18 Alt); none: every key up.
    std::function<bool(int virtualKey)> keyDown;
    // The alert sound of a refused drop; none: silent.
    std::function<void(unsigned type)> messageBeep;
};

// The renderers' services (set by the program at start-up and by tests).
RenderServices& renderServices();
void renderDebug(std::string_view message);

// The scaled-space rule: the effective size percent of p on staff space s, so that s x p / 100
// rounds to a whole number of device units.
int effectivePercent(int staffSpace, int percent);

}  // namespace quorbel

// One header or footer entry as the document stores it (12 bytes, little-endian), before its text.
struct tagHEADER_FOOTER {
    std::uint16_t fontNumber = 0;  // in the document's font table
    std::uint8_t size = 0;         // points
    std::uint8_t style = 0;        // 1 bold, 2 italic, 4 underline
    std::uint8_t align = 0;        // 0 left, 1 centred, 2 right
    std::uint8_t mirror = 0;       // non-zero: left and right swap on even pages
    std::int16_t startPage = 0;    // shown on pages after this one
    std::int16_t firstNumber = 0;  // the number the first page that shows it displays
    std::uint8_t length = 0;       // text bytes after the record
    std::uint8_t reserved = 0;
};

namespace platform {
class ByteReader;
}

namespace quorbel {
// A header or footer symbol draws nothing below this many head bytes.
inline constexpr std::size_t kHeaderFooterMinBytes = 24;
// One entry read from in; none when it is cut.
std::optional<tagHEADER_FOOTER> readHeaderFooter(platform::ByteReader& in);
// The text with "#P"/"#p" (page number), "#T"/"#t" (hh:mm) and "#D"/"#d" (y/m/d) filled in.
std::string headerFooterText(std::string text, int pageNumber, const std::tm& now);
std::tm renderLocalTime();
// The number shown over measure index (before: measures before it, multi-measure rests in full; blockFirst:
// the block's first measure) by the measure-number interval and flags; none when it is not numbered.
std::optional<int> measureNumberShown(int index, long before, bool blockFirst, int interval, std::uint32_t flags);
}  // namespace quorbel

// Font cache entry of a pass.
struct ScoreFontEntry {
    short percent = 0;
    HFONT font;
};

class CScoreView {
public:
    CScoreView();
    CScoreView(const CScoreView&) = delete;
    CScoreView& operator=(const CScoreView&) = delete;
    virtual ~CScoreView();

    // Registers the music font with the installed font engine: 1, or -1.
    short CreateCustomFont();
    void SetResDll(void* handle) { resDll_ = handle; }
    void* GetResDll() const { return resDll_; }

    // Drawing pass. KvOpen returns 1, or -1 (nothing held: do not draw or close).
    short KvOpen(CDC* dc, CKvDoc* doc, int printing, int reserved);
    short KvClose();
    short KvSetExpandTimes(short windowX, short windowY, short viewportX, short viewportY);
    short KvSetExpandTimes(short zoomX, short zoomY) { return KvSetExpandTimes(100, 100, zoomX, zoomY); }
    void KvGetOrgXY(long& x, long& y) const { x = originX_; y = originY_; }
    short KvSetOrgXY(long x, long y) { originX_ = x; originY_ = y; return 1; }
    void UpdatePosY(short spacingBase);
    CDC* GetMemoryDC() const { return dc_; }

    // Fonts.
    HFONT SelectFont(short percent);
    HFONT SelectFontObject(const HFONT& font);

    // Text primitives (measured at 1:1).
    CSize GetTextExtent(char code);
    CSize GetTextExtent(const char* text, int count);
    CSize GetTextExtent(const std::string& text);
    CSize GetNoteHeadSize();
    int DrawTextOut(int x, int y, const char* codes, int count, BYTE inverted);
    int DrawTextOutT(int x, int y, const char* text, int count, BYTE inverted);
    int DrawTextOut(int x, int y, const std::string& text, BYTE inverted);
    // One music glyph by code (count 1 of DrawTextOut).
    int DrawGlyph(int x, int y, std::uint8_t code) {
        const char c = static_cast<char>(code);
        return DrawTextOut(x, y, &c, 1, 0);
    }
    // The text is exactly the one character c.
    static bool IsOneChar(std::string_view text, char c) { return text.size() == 1 && text[0] == c; }
    void DrawBackgoundBitmap(CDC* dc, CRect rect);

    // State of the pass (read by the drawing routines and tests).
    CKvDoc* doc() const { return doc_; }
    CKvCtrlTool* options() const { return options_; }
    int printing() const { return printing_; }
    bool screen() const { return screen_; }
    short zoom() const { return zoom_; }
    short staffSpace() const { return staffSpace_; }
    short staffHeight() const { return staffHeight_; }
    short measuredStaffHeight() const { return measuredStaffHeight_; }
    short sizePercent() const { return sizePercent_; }
    int resolutionX() const { return resX_; }
    int resolutionY() const { return resY_; }
    int glyphMeasureCount() const { return glyphMeasures_; }
    const std::vector<ScoreFontEntry>& fontCache() const { return fonts_; }
    const LOGFONTA& musicLogFont() const { return musicFont_; }

    // Traversal.
    short KvDrawPage(CKvPage& page, CRect clip, int pageIndex);
    short KvDrawBlock(CKvBlock& block, int cull);
    short KvDrawMeas(CKvMeas& meas, short column, int skipSymbols);
    short KvDrawMsg(CKvMsg& msg, BYTE inverted);
    // Lays a block out in a 1 x 1 memory bitmap of screen (the host's screen DC), showing nothing.
    short VirtualDrawBlock(CKvBlock& block, CFontDatas* fonts, int reserved);
    short VirtualDrawBlock(CKvBlock& block, CDC* screen);
    void CalcMaxKey(CKvBlock& block);
    short DrawMeasHead(CKvMeas& meas, short unused);

    // Staff lines and bar lines.
    short Draw5Line(long x1, long x2, long y, COLORREF colour, BYTE staffKind, BYTE reserved, WORD sizePercent,
                    BYTE lineCount);
    short DrawBarLine(CKvMeas& meas, WORD sizePercent, int drawLeft, int rightX);
    short DrawMeasLeftBarA(CKvMeas* meas, int offset);

    // Brackets, braces, connections.
    int IsConnectStaff(CKvBlock& block, int staffIndex, BYTE kind);
    short DrawConnect(CKvBlock& block, int draw);
    short GetDispXByBrace(CKvBlock& block);
    short DrawBracket(long x, long top, long bottom, COLORREF colour);
    short DrawDoubleBracket(long x, long top, long bottom, COLORREF colour);
    short DrawBrace(long x, long top, long bottom, COLORREF colour);

    // Primitives, shapes, control rectangles.
    void DrawThickDash(long x1, long y1, long x2, long y2, unsigned long colour, int quarterPoints);
    void DrawPararellLine(int x1, double y1, int x2, double y2, int startX, int length, double offset,
                          double thickness, unsigned long colour);
    int DrawRectangle(int left, int top, int right, int bottom);
    void DrawArc(long left, long top, long right, long bottom, long xStart, long yStart, long xEnd, long yEnd);
    void DrawFontLine(int x, int y1, int x2, int y2, BYTE unused, unsigned long colour, int percentage);
    int DrawBezierLine(CKvMsg& msg);
    short DrawEllipse(CKvMsg& msg);
    short DrawRectangle(CKvMsg& msg);
    short DrawRoundRectangle(CKvMsg& msg);
    short DrawN(CKvMsg& msg);
    short DrawInversM(CKvMsg& msg);
    void DrawCtrlRectOfMsg(CKvMsg* msg, int x, int y);
    void DrawCtrlRectOfMeas(CKvMeas* meas);
    void DrawCtrlRect(const CKvCtrlPoint& point, int dx, int dy, int unused);
    void DrawCtrlPoint(const CKvCtrlPoint& point, int dx, int dy);

    // Texts, lyrics, dynamics, metronome marks and staff names (draw_texts.cpp); signs (draw_signs.cpp),
    // chord names and fret boards (draw_chord_names.cpp), measure numbers and endings
    // (draw_meas_numbers.cpp), header and footer (draw_header_footer.cpp), pictures (draw_pictures.cpp).
    CPoint symbolAnchor(CKvMsg& msg) const;
    // The place of a note or rest whose owned symbols DrawSubMsgs is drawing: its x in the measure (before a
    // beam or chord moved the head) and the y of its line; the origin of the symbols it holds (lyrics, slide
    // marks), whose x and y are offsets from the note. Empty when the owner lies in no measure.
    std::optional<CPoint> heldSymbolOrigin(CKvMsg& owner) const;

    // Symbol routines of the draw_*.cpp files.
    short DrawRest(CKvMsg& msg, BYTE inverted);
    short DrawMultiText(CKvMsg& msg);
    short DrawMetronome(CKvMsg& msg);
    short DrawMark(CKvMsg& msg);
    short DrawCoda(CKvMsg& msg);
    short DrawCodaEx(CKvMsg& msg);
    short DrawRolled_chord(CKvMsg& msg);
    short DrawVabPedal(CKvMsg& msg);
    short DrawMeasTuplet(CKvMsg& msg);
    // A tie or slur owned by a note (owner: this note's handle owns it); -1 when an end is missing.
    short DrawTieSlur(CKvMsg& msg, int owner);
    short DrawCDCrescendo(CKvMsg& msg);
    short DrawBeam(CKvMsg& msg);
    short DrawFretboard(CKvMsg& msg, int guitarVisible);
    short DrawChordText(CKvMsg& msg);
    short DrawMsgLine(CKvMsg& msg);
    short DrawTextMsg(CKvMsg& msg);
    short DrawDynamic(CKvMsg& msg);
    short DrawTrills(CKvMsg& msg);
    short DrawTremolo(CKvMsg& msg);
    short DrawGerneralFont(CKvMsg& msg);
    short DrawLongrest(CKvMsg& msg);
    short DrawSlur(CKvMsg& msg, int a, int b, int c, int d, int e, int f, int g);
    short DrawSingle_Msg(CKvMsg& msg);
    short DrawMidiShortMsg(CKvMsg& msg);
    short DrawCurvedLine(CKvMsg& msg);
    short DrawChordSymbolMsg(CKvMsg& msg);
    short DrawCustomSymbolMsg(CKvMsg& msg);
    short DrawBitmapMsg(CKvMsg& msg);
    // How far left a picture of the measure being drawn is moved to keep inside its block (0 for most).
    long pictureShift(CKvMsg& msg);
    // How far up a picture of the measure being drawn is moved to stand clear over the chord names of its staff
    // row (see liftOverChordNames).
    long pictureLift(CKvMsg& msg);
    // How far up a mark of a measure (a picture, a sign, a text) drawn in the box (device units) is moved to stand
    // a quarter space clear over the chord names of the staff row being drawn that it meets with its middle over
    // theirs (0 where it meets none, and for a mark of no measure). A mark inside a name's box is ink of the name
    // (the dot of a j) and stays. The names' boxes are those of their last drawing.
    long liftOverChordNames(const CKvMsg& msg, const CRect& box);
    // The boxes of the chord names of the staff row being drawn, as last drawn.
    std::vector<CRect> chordNameBoxes();
    short DrawMeasNum(CKvBlock& block);
    short DrawEndings(int indent);
    // The first layout of the ending that starts at meas (its height over the staff and the chord names under it,
    // its hook drop and its number's place), in the ending font of this device.
    void LayOutEnding(CKvMeas& meas);
    // Lays out every ending of the document not laid out yet, so that the spacing counts the brackets' heights.
    void LayOutEndings(CKvDoc& doc);
    short KvDrawStaffName(CKvPage& page, int pageIndex);
    short DrawHeaderFooterMsg(CKvPage& page, CKvMsg& msg, int header);
    short DrawHeaderFooter(CKvPage& page, const tagHEADER_FOOTER& entry, const std::string& text, int header);
    short DrawPictures(CKvPage& page, bool behind);
    // Rests, tremolos, tuplets (draw_rest.cpp), beams (draw_beam.cpp), ties and slurs (draw_tie_slur.cpp),
    // lines and spanners (draw_lines.cpp).
    void DrawSlashRest(int x, int y, unsigned long colour, BYTE exclusiveOr);
    short DrawTie(CKvMsg& msg, int x1, int y, int x2, int startHeadWidth, int endHeadWidth);
    short DrawGlissando(CKvMsg& msg);
    void AdjustBeam(CKvMsg& beam);
    void MakeControlPointOfBeam(CKvMsg& beam, int& offsetX, int& placeY, int leftX, int rightX);
    void DrawImageMsg(CKvImageMsg* image, CKvPage* page);

    // Notes, heads and chords (draw_note.cpp). DrawNote returns the stem length it used, DrawHead the
    // head width, DrawChord the stem height it ended with.
    short DrawNote(CKvMsg& msg, int stemStyle, BYTE inverted, int withStem, int noFlag, int farSide);
    short DrawHead(CKvMsg& msg, int x, short y, short stem, int keepPlace, BYTE inverted);
    short DrawChord(CKvMsg& msg, int stemStyle, int withStem, int unused1, int unused2);
    COLORREF GetColorByVoice(CKvMsg& msg);
    CKvStaff* GetNoteViewStaff(CKvMsg& msg);
    BOOL IsEqualNoteInOtherVoice(CKvMsg& msg);
    short GetChordStatus(CKvMsg& msg, CKvMsg** first, CKvMsg** last);
    short DrawPreviewNoteEx(CKvMsg& msg);
    short DrawPreviewRestEx(CKvMsg& msg);
    // Stems and flags (draw_stem.cpp).
    short DrawNoteBar_Tail(CKvMsg& msg, int x, short y, short headWidth, short stem, int stemStyle, BYTE inverted,
                           int noFlag);
    CPoint DrawNoteFontBar(int x, short y, short stem, COLORREF colour, BYTE inverted, unsigned short headType);
    CPoint DrawNoteBar(int x, short y, double stem, BYTE unused, COLORREF colour, unsigned short headType);
    CSize GetFontBarPos(CKvMsg& msg, short headWidth, short stem);
    CSize GetBarPos(CKvMsg& msg, short headWidth, short stem);
    // Accidentals, marks and owned symbols (draw_marks.cpp).
    short DrawNoteMarks(CKvMsg& msg, short headWidth, BYTE inverted);
    short DrawSubMsgs(CKvMsg& msg, BYTE visible, int shift);
    void CorrectSubMsgPos(CKvMsg& msg, int x, int y, int length);
    // Numbered notation (draw_numbered.cpp).
    int GetLineSpace(CKvMsg& msg, int x, int dashes, int dashWidth, int* available);
    void ChangeToNumMark(CKvMsg& note, CKvMsg& mark);
    void ChangeToStaffMark(CKvMsg& note, CKvMsg& mark);
    void NumberTupletPosOrder(CKvMsg& tuplet, long x, long y, short sizePercent);
    void NumberSlurPosOrder(CKvMsg& slur);
    // Clefs and key signatures (draw_clef_key.cpp).
    short DrawMeasClef(CKvMeas& meas);
    short DrawClef(CKvMsg& msg);
    short DrawMeasClefA(CKvMeas& meas, BYTE* clef, short x, int fromMeasure);
    short DrawMeasKey(CKvMeas& meas);
    short DrawKeysign(CKvMsg& msg);
    short DrawMeasKeySignA(CKvMeas& meas, BYTE* keyKind, short* keyCount, short x, int firstMeasure, int unused,
                           int& widthUsed);
    short CalcKeyOffset(CKvMeas& meas);
    short ChangeKeySign(CKvMsg& msg);
    // Time signatures (draw_time.cpp).
    short GetTimeSignWidth(CKvMeas& meas);
    short DrawTimeSig(CKvMeas& meas);
    short DrawMeasTimeSignA(CKvMeas& meas, long firstMeasIndex, long offset, int x);
    // The head width DrawHead measured last.
    short headWidth() const { return headWidth_; }

    // Traversal context (read by the symbol routines).
    CKvPage* currentPage() const { return page_; }
    int pageNumber() const { return pageNumber_; }
    short staffIndex() const { return staffIndex_; }
    COLORREF staffColor() const { return staffColor_; }
    CKvMeas* currentMeas() const { return meas_; }
    CKvMeas* previousMeas() const { return prevMeas_; }
    int lastColumn() const { return lastColumn_; }
    int courtesyColumn() const { return courtesy_; }
    int emptyMeasure() const { return emptyMeas_; }
    short barTop() const { return barTop_; }
    void setBarTop(short y) { barTop_ = y; }
    COLORREF barColor() const { return barColor_; }
    void setBarColor(COLORREF c) { barColor_ = c; }
    long originX() const { return originX_; }
    long originY() const { return originY_; }
    int measOriginX() const { return measOriginX_; }
    int measOriginY() const { return measOriginY_; }
    CKvMeas* staffBelow() const { return below_; }
    CKvMeas* staffAbove() const { return above_; }
    short staffBelowY() const { return belowY_; }
    short staffAboveY() const { return aboveY_; }

private:
    friend class ScoreViewTestAccess;

    // The document's glyph-size table measured with this pass's music font.
    void measureSymbolSizes(CKvDoc& doc);
    bool musicFontSelected() const;
    HFONT createMusicFont(int percent);
    void deleteFonts();
    int invertedText(int x, int y, const std::u16string* wide, const char* bytes, int count);
    // The music font at height MulDiv(staff space, percent x 2880, R x 100) tenths of a point.
    HFONT selectScaledMusicFont(int tenthsOfPoint, CFont& holder);
    int staffExtentTop(const CKvStaff* staff, int bottomY) const;
    int staffExtentBottom(const CKvStaff* staff, int bottomY) const;
    // The bar lines of a measure with the left bar at leftX and the right bar at rightX (both
    // relative to the origin).
    short drawBarLineAt(CKvMeas& meas, WORD sizePercent, int drawLeft, int drawRight, int leftX, int rightX);
    void drawConnectGroups(CKvBlock& block, int room, int bracketB, int secondaryS,
                           const std::vector<int>& braceRooms);
    int connectRoom(CKvBlock& block, bool forDraw, int& bracketB, int& secondaryS, std::vector<int>* braceRooms);
    void drawShapeCtrl(CKvMsg& msg, int x, int y);
    COLORREF shapeColor(const CKvMsg& msg) const;
    int shapeStartX(CKvMsg& msg) const;
    enum class BoxShape { Ellipse, Rectangle, RoundRectangle };
    // The box of an ellipse or rectangle symbol (its y offsets scaled to the symbol's size when scaleY),
    // outlined with the symbol's pen; -1 when the box is thinner than twice the line.
    short drawBoxShape(CKvMsg& msg, BoxShape shape, bool scaleY);
    bool ctrlVisible() const;
    // The courtesy column at the end of a block: its width (0 when nothing changes); fills one
    // temporary measure per staff.
    int courtesyWidth(CKvBlock& block, std::vector<std::unique_ptr<CKvMeas>>& temps, bool& keyAdded);

    // Frame.
    std::recursive_mutex lock_;
    int resX_ = 96;
    int resY_ = 96;
    CPen ctrlPen_;
    short zoom_ = 100;
    CKvDoc* doc_ = nullptr;
    CKvCtrlTool* options_ = nullptr;
    short staffSpace_ = 8;
    short staffHeight_ = 32;
    CDC* dc_ = nullptr;
    std::vector<ScoreFontEntry> fonts_;
    bool cacheAllocated_ = false;
    LOGFONTA musicFont_{};
    int savedMapMode_ = 0;
    CSize savedWindowExt_{1, 1};
    CSize savedViewportExt_{1, 1};
    bool mapModeChanged_ = false;
    long originX_ = 0;
    long originY_ = 0;
    HFONT savedFont_;
    short savedRop2_ = 0;
    short savedBkMode_ = 0;
    short savedTextAlign_ = 0;
    int printing_ = 0;
    int reserved_ = 0;
    short lastPosY_ = 0;
    short measuredStaffHeight_ = -1;
    short sizePercent_ = 100;
    short lineSizePercent_ = 100;
    void* resDll_ = nullptr;
    bool screen_ = true;        // this renderer's output is the screen (cleared by a printing pass)
    bool fontRegistered_ = false;
    int glyphMeasures_ = 0;
    // A printing pass that rescaled the document to its resolution scales it back when it closes.
    bool rescaled_ = false;
    POINT passOldResolution_{};
    POINT passNewResolution_{};
    short stemLengthCap_ = 28;

    // Traversal context.
    CRect clip_;
    CKvPage* page_ = nullptr;
    int pageNumber_ = 1;
    short staffIndex_ = 0;
    // Pictures, signs and texts of a staff row's measures are drawn after the row's other symbols, so that they
    // find the chord names of the row as drawn in this pass.
    struct DeferredPicture {
        CKvMsg* msg = nullptr;
        CKvMeas* meas = nullptr;
        long left = 0, top = 0;  // the measure's drawing origin
    };
    bool deferPictures_ = false;
    std::vector<DeferredPicture> deferredPictures_;
    COLORREF staffColor_ = 0;
    int firstMeasIndex_ = 0;
    int lastMeasIndex_ = 0;
    int measIndex_ = 0;
    int measOriginX_ = 0;
    int measOriginY_ = 0;
    CKvBlock* block_ = nullptr;  // the block being drawn and its page's origin in view coordinates
    long blockPageX_ = 0;
    long blockPageY_ = 0;
    CKvMeas* meas_ = nullptr;
    CKvMeas* prevMeas_ = nullptr;
    int lastColumn_ = 0;
    CKvMeas* below_ = nullptr;
    CKvMeas* above_ = nullptr;
    short belowY_ = -1;
    short aboveY_ = -1;
    int belowSize_ = -1;
    int aboveSize_ = -1;
    short barTop_ = -1;
    COLORREF barColor_ = 0;
    int courtesy_ = 0;
    int emptyMeas_ = 0;
    // Note drawing: the head width, ledger and dot widths DrawHead measured last; the mark origin
    // shift of the note being drawn.
    short headWidth_ = 0;
    // Music glyph extents of the pass by font (height, width, weight) and code; emptied when a pass opens.
    std::unordered_map<std::int64_t, std::vector<CSize>> glyphExtents_;
    CRect digitBox_;  // the digit of the numbered note drawn last
    short ledgerWidth_ = 0;
    short dotWidth_ = 0;
    // Inside a beam drawing (dots do not move for the stem).
    bool inBeam_ = false;
    // Nesting of DrawSubMsgs, and the shift its symbols' origin was moved left by.
    int subMsgDepth_ = 0;
    int subMsgShift_ = 0;
    // Key in force per staff row while a block is drawn (reset per block), and the first-in-block mark (set
    // for the block's first column and its courtesy column: where style 2 cancels a key going to C).
    struct KeyState {
        BYTE kind = 0;
        short count = 0;
    };
    std::vector<KeyState> keyInForce_;
    bool firstInBlock_ = false;
    // The clef of the staff being drawn (for ChangeKeySign).
    std::uint8_t keyClef_ = 1;
    // Helpers of the note drawing.
    int noteStaffSpace(const CKvStaff* staff) const;
    int notePercent(const CKvStaff* staff) const;
    // Scales the staff space, the size percent and the music font (into font) to the staff's note size;
    // the caller puts the three back.
    void scaleToStaff(const CKvStaff* staff, CFont& font);
    void drawHeadDigit(CKvMsg& msg, int x, int y, BYTE inverted);
    void drawLedgers(CKvMsg& msg, int left, int y, int headW, bool rightAligned);
    void drawDots(CKvMsg& msg, int headRight, int y, int keepPlace, short stem);
    void drawNumberedAccidental(CKvMsg& msg, int code, BYTE inverted);
    int noteAccidentalCode(CKvMsg& msg);
    int numberedSpelling(CKvMsg& msg, int* accidental);
    int timeSigLayout(CKvMeas& meas, int x0, bool draw);
    int keySignY(int step, int staffPercent) const;
    // Rests, beams, curves and lines.
    short drawNumberedRest(CKvMsg& msg, BYTE inverted);
    bool collectBeam(CKvMsg& beam, CKvBeam& geometry, CKvMeas& meas);
    int beamPlaceY(CKvMsg& note, int percent) const;
    BeamParams beamParams(CKvMsg& beam, CKvMeas& meas, const CKvBeam& geometry, bool numbered);
    void drawBeamMembers(CKvBeam& geometry, const BeamParams& params, bool numbered, bool draw);
    void drawCurve(int x1, int y1, int x2, int y2, int peakX, int peakY, int passes, bool down, COLORREF colour,
                   bool dotted);
    void rollEnds(CKvMsg& msg, int percent, int& x1, int& y1, int& x2, int& y2) const;
    void repeatAlong(int X1, int Y1, int X2, int Y2, int dx, int dy, std::uint8_t glyph);
    // Decrescendos moved to the measure under their left end once the measure being drawn is done.
    void applyReanchors();
    CKvPage* pageOfBlock(const CKvBlock* block) const;
    std::vector<std::pair<CKvMsg*, CKvMeas*>> reanchors_;
    // Running measure-head state of DrawMeasHead.
    std::uint8_t headClef_ = 1;
    std::uint8_t headKeyType_ = 0;
    std::uint8_t headKeyCount_ = 0;
    int measHeadFlags_ = 7;
    // Measures counted before a measure index (multi-measure rests in full), carried from block to block.
    long measuresBefore(int index);
    const CKvStaff* measNumStaff_ = nullptr;
    int measNumIndex_ = 0;
    long measNumCount_ = 0;
};

class CMemoryDC {
public:
    CMemoryDC() = default;
    CMemoryDC(CDC* target, CRect& rect, short mode, int copyBack);
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    ~CMemoryDC();

    BOOL CreateMemDC(CDC* target, CRect& rect, short mode);
    void DestroyMemDC();
    void MemCopyBits(CDC* dest, int x, int y, short mode);
    void FastMemTransCopy(CDC* dest, int x, int y, CDC* via, int keep);

    CDC* drawingDC() const { return drawing_; }
    bool created() const { return created_; }
    const CRect& rect() const { return rect_; }

private:
    CDC* drawing_ = nullptr;
    CDC memory_;
    CDC* target_ = nullptr;
    CRect rect_;
    short mode_ = 0;
    short copyBack_ = 0;
    CBitmap bitmap_;
    HBITMAP previous_;
    bool created_ = false;
    int savedMapMode_ = 0;
    bool selfCreated_ = false;
};
