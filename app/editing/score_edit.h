// CScoreEdit: the editing controller of one score view. It shows where the current tool would act (the
// tool's preview under the pointer and ledger-line guides), classifies what lies under a button press, draws
// the selection, carries the current colour to the tools, the open editors and the selection, and hosts the
// in-place text and lyric editors.
//
// Drawing: the view's window image is the one surface. Guides, the selection and the previews are drawn into
// it in the not-XOR (or inverting) modes and only their rectangle is shown again; a new rendering of the page
// redraws the selection and counts previews and guides as not shown.
//
// Implementation: score_edit.cpp (pointer, press, tool, colour, guides), score_edit_selection.cpp (selection,
// picture deletion), score_edit_text.cpp (the in-place editors and the font-bar relays), score_edit_place.cpp
// (placing and moving symbols with the mouse).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/shell/doc_services.h"
#include "platform/core/colorref.h"
#include "platform/core/rect.h"

class CDC;
class CKvBlock;
class CKvImageMsg;
class CKvDoc;
class CKvMeas;
class CKvMsg;
class CKvPage;
class CKvStaff;

namespace partivona {

class CCmdUI;
class CDravelView;
class CLyricsEditCtrl;
class CTextEditCtrl;
class ScoreEditViewHost;
class RichEditCommands;

// What lies under a press (the press hit test's result).
// The engine's edit modes of selecting and of placing with a tool.
inline constexpr int kSelectMode = 0;
inline constexpr int kInputMode = 2;
// The tool group of texts.
inline constexpr std::uint16_t kTextGroup = 6;
// A point off every page.
inline constexpr CPoint kOffPage{-100, -500};

namespace HitKind {
inline constexpr int None = -1;
inline constexpr int SelectedStaff = 101;
inline constexpr int StaffHandle = 102;
inline constexpr int BarLineHandle = 103;
inline constexpr int StaffName = 104;
inline constexpr int LastBarLineHandle = 105;
inline constexpr int EndingHandle0 = 110;  // 110..113
inline constexpr int InSelection = 120;
}  // namespace HitKind

// The text tools: edit mode 2, tool group 6. The score-text and page-text tools take a frame, drawn by a drag
// (a click gives a frame of the editor's default size at the point), and open the text editor in it; the text
// typed there is placed on commit. The View menu's Text tool places a score text in the same way: it is the
// score-text tool under its own button, so that the menu's check follows the menu.
namespace TextTool {
inline constexpr std::uint16_t Group = 6;
inline constexpr std::uint16_t ScoreText = 22;
inline constexpr std::uint16_t Lyrics = 23;
inline constexpr std::uint16_t Text = 24;
inline constexpr std::uint16_t PageText = 30;
// True for a tool that places a text in a frame: score text, the Text tool and page text.
constexpr bool placesTextFrame(std::uint16_t group, std::uint16_t button) {
    return group == Group && (button == ScoreText || button == Text || button == PageText);
}
}  // namespace TextTool

// The preview a tool shows under the pointer.
enum class PreviewKind : std::uint8_t { None, AlongMeas, Note, Accidental, BelongNote, Dynamic, Text, ChordSymbol, Rhythm, Custom };
// Where the preview stands.
enum class PreviewPlace : std::uint8_t {
    Pointer,        // (x, y)
    MeasureOrigin,  // (x, the pointed measure's top)
    NoteHeight,     // (x, the measure's top + the snapped pointer height)
    ChordRow,       // (x, the measure's top + the staff-row offset, raised for a fret diagram)
    CustomOffset,   // (x + dx, y + dy) of the custom-symbol template
};
struct PreviewRule {
    std::uint16_t group;
    std::uint16_t firstButton;
    std::uint16_t lastButton;
    PreviewKind kind;
    PreviewPlace place;
    bool staffSize;  // the pointed staff's size percent instead of the zoom
};
// The rule of a tool; null when the tool shows no preview.
const PreviewRule* FindPreviewRule(int group, int button);

// The chord-symbol and custom-symbol templates' fields the preview places use.
struct PreviewTemplateFields {
    bool fretDiagram = false;
    int diagramSize = 0;
    int diagramKind = 0;
    CPoint customDrawOffset;
    CPoint customRefOffset;
};

// How far a fret diagram raises the chord preview: MulDiv(spacing x size x 5 / 240, staff percent, 100),
// x 7/6 for diagram kind 1.
int ChordDiagramRaise(int lineSpace, int diagramSize, int diagramKind, int staffPercent);
// The staff-row offset of the chord preview: MulDiv(-staffY - 4 x spacing, percent, 100); 65535 without the
// staff in the block.
int ChordRowOffset(bool staffFound, int staffY, int lineSpace, int percent);

// Ledger-line guides of a pointer y against a staff whose bottom line is at b with spacing d: the ys of the
// lines (at most 20), none inside the staff.
std::vector<int> LedgerGuideYs(int y, int b, int d);
inline constexpr int kMaxLedgerGuides = 20;
inline constexpr int kLedgerGuideHalfWidth = 10;

inline constexpr std::uint32_t kMsgZoomTooSmall = 62183;
inline constexpr int kMinEditorZoom = 75;
inline constexpr int kEditorFrameInset = 5;
inline constexpr int kEditorMinLimit = 10000;
inline constexpr char kRichEditMissingText[] =
    "The Rich Edit 2.0 control is not installed. Please install the program again.";

class CScoreEdit : public ScoreEditController {
public:
    CScoreEdit();
    ~CScoreEdit() override;
    CScoreEdit(const CScoreEdit&) = delete;
    CScoreEdit& operator=(const CScoreEdit&) = delete;

    void Attach(CDravelView* view);
    int SetZoom(std::int16_t zoom);

    // Pointer, press, keys -------------------------------------------------------------------------------
    int OnMouseMove(unsigned flags, int x, int y);
    int OnLButtonDown(int x, int y);
    // Ends the press's gesture at the release point (score_edit_place.cpp): a template's symbol committed,
    // the text frame opened, a note inserted at the caret.
    void OnLButtonUp(int x, int y);
    void OnKeyUp();
    // Follows a change of the current tool (edit mode, group, button).
    void OnEditModeChanged() override;
    void UpdateLedgerGuides(bool force, int x, int y);
    void SetCurrentColor(std::uint32_t colour) override;
    int HitTestControls(CPoint point);

    // Selection and pictures (score_edit_selection.cpp) ------------------------------------------------------
    void DrawSelection(CDC& dc) override;
    void ClearSelection() override;
    void SelectCurrentPage();
    void DeleteImageMsg(CKvImageMsg* picture);
    CRect GetMeasureSelRect(CKvBlock& block, CKvMeas& meas, CKvStaff& staff) const;

    // In-place editors (score_edit_text.cpp) ----------------------------------------------------------------
    void OpenDocTextEdit();
    int OpenTextEditor(CKvPage* page, CKvMsg* target, CRect frame);
    int CommitTextEditor();
    int OpenLyricEditor();
    int CloseLyricEditor();
    void EndInPlaceEdit() override;
    void DestroyEditors();
    std::array<std::uint8_t, 60> GetEditCharFormat() const;
    void SetEditCharFormat(const std::array<std::uint8_t, 60>& format);
    void OnUpdateAlignLeft(CCmdUI& ui) const;
    void OnUpdateAlignCenter(CCmdUI& ui) const;
    void OnUpdateAlignRight(CCmdUI& ui) const;
    void SetTextGaps(int gaps) override;
    int GetTextGaps() const override;
    // Command 26281: the open text editor's border flag, and its state.
    void ToggleEditorBorder();
    bool editorBorder() const;

    // The view's interface ----------------------------------------------------------------------------------
    InPlaceEditor* textEditor() override;
    InPlaceEditor* lyricEditor() override;
    bool HasPickedImage() const override { return pickedImage_ != nullptr; }
    void DropPickedImageHighlight() override;
    void DeleteImageMsg() override { DeleteImageMsg(pickedImage_); }
    void OnScoreLoaded() override;
    void OnLButtonDown(CPoint page) override { OnLButtonDown(page.x, page.y); }
    // A press with Shift (key flag 0x0004) adds to the selection instead of replacing it.
    void OnLButtonPress(unsigned keyFlags, CPoint page) override;
    void OnMouseMove(unsigned keyFlags, CPoint page) override { OnMouseMove(keyFlags, page.x, page.y); }
    void OnLButtonUp(CPoint page) override { OnLButtonUp(page.x, page.y); }
    void OnKeyUp(int /*key*/) override { OnKeyUp(); }
    int GetZoom() const override { return zoom_; }
    void SetZoom(int zoom) override { SetZoom(static_cast<std::int16_t>(zoom)); }
    void GetEditCharFormat(std::array<std::uint8_t, 60>& format) override { format = GetEditCharFormat(); }
    void UpdateLedgerGuides(bool force, CPoint point) override { UpdateLedgerGuides(force, point.x, point.y); }
    bool IsBoundTo(const CKvDoc& doc) const override { return doc_ == &doc; }
    void OnPageRedrawn() override;

    // State read by the view and by tests.
    CTextEditCtrl* textEditCtrl() const { return textEdit_.get(); }
    CLyricsEditCtrl* lyricEditCtrl() const { return lyricEdit_.get(); }
    CKvDoc* document() const { return doc_; }
    CKvPage* currentPage() const { return page_; }
    CPoint ledgerGuidePoint() const { return guidePoint_; }
    int hitKind() const { return hitKind_; }
    std::int16_t hitIndex() const { return hitIndex_; }
    CPoint pressPoint() const { return pressPoint_; }
    CKvMsg* pointedMsg() const { return pointedMsg_; }
    CKvBlock* pointedBlock() const { return pointedBlock_; }
    CKvMsg* textTarget() const { return textTarget_; }
    bool pageSelected() const { return pageSelected_ != 0; }
    CKvImageMsg* pickedImage() const { return pickedImage_; }
    // How many preview moves and guide drawings reached the window image (tests).
    int previewMoves() const { return previewMoves_; }
    int guideDrawings() const { return guideDrawings_; }
    // The gesture a press started, and the text frame being stretched (page units).
    enum class Gesture : std::uint8_t { None, Template, TextFrame, NoteAtRelease, Select };
    Gesture gesture() const { return gesture_; }
    CRect textFrame() const { return textFrame_; }
    // The rubber band of a selecting press (page units, anchored at the press) and whether it is drawn.
    CRect selectionBand() const { return band_; }
    bool selectionBandShown() const { return bandShown_; }

    // The chord-symbol and custom-symbol templates' fields (none: no diagram, no offset).
    std::function<PreviewTemplateFields()> templateFields;

private:
    void addViewCommands(CDravelView& view);
    static std::uint32_t effectBit(std::uint32_t id);
    void toggleEffect(std::uint32_t id);
    void updateEffect(CCmdUI& ui);
    void setAlignment(int code);
    bool refreshPage();
    void restoreAfterMove(int savedMode);
    CPoint engineRelative(CPoint page) const;
    CPoint pageOrigin() const;
    // Draws the guides of point once (not-XOR); returns the client rectangle touched.
    CRect DrawLedgerGuidesAt(CDC& dc, CPoint point);
    void hidePreviews();
    void invertPageArea(CDC& dc);
    void showWindowArea(const CRect& client);
    void removeTarget(CKvMsg* target);
    void clearHiddenMark();
    // Placing by mouse (score_edit_place.cpp).
    void beginGesture(CPoint point);
    void dragGesture(CPoint point);
    void drawTextFrame(const CRect& frame);
    // Selecting with the mouse (score_edit_selection.cpp): the press in the selection and rectangle modes
    // starts a gesture; its moves draw the rubber band; its release selects the band's cover, or the
    // pointed symbol, or nothing.
    static bool selectsByMouse(int editMode);
    void beginSelectGesture(CPoint point);
    void dragSelectBand(CPoint point);
    void endSelectGesture(CPoint point);
    void drawSelectBand();
    bool addSymbolRecord();
    // The templates' coordinates of a page point (the engine's page screen position), and a drawing context
    // of the window image in them.
    CPoint templatePoint(CPoint page);
    std::unique_ptr<CDC> templateDC();

    std::unique_ptr<CTextEditCtrl> textEdit_;
    std::unique_ptr<CLyricsEditCtrl> lyricEdit_;
    CDravelView* view_ = nullptr;  // not owned
    CKvDoc* doc_ = nullptr;        // not owned
    CKvPage* page_ = nullptr;      // not owned
    CPoint guidePoint_{-1, -1};
    CPoint lastPoint_;
    CPoint pressPoint_;
    int hitKind_ = HitKind::None;
    std::int16_t hitIndex_ = -1;
    CKvBlock* pointedBlock_ = nullptr;
    CKvStaff* pointedStaff_ = nullptr;
    CKvMeas* pointedMeas_ = nullptr;
    CKvMsg* pointedMsg_ = nullptr;
    CKvMsg* textTarget_ = nullptr;
    std::int16_t zoom_ = 100;
    std::int32_t pageSelected_ = 0;
    CKvImageMsg* pickedImage_ = nullptr;
    CPoint lastNotePoint_{-1, -1};
    bool previewShown_ = false;
    std::uint32_t lastPreviewColour_ = 0;
    std::unique_ptr<ScoreEditViewHost> host_;
    std::unique_ptr<RichEditCommands> textCommands_;
    std::unique_ptr<RichEditCommands> lyricCommands_;
    bool commandsAdded_ = false;
    std::int32_t picturesByHandle_ = 0;  // pictures are taken by their handles
    int previewMoves_ = 0;
    int guideDrawings_ = 0;
    Gesture gesture_ = Gesture::None;
    std::uint8_t gestureTemplate_ = 0;  // a DragTemplate
    CRect textFrame_;
    bool textFrameShown_ = false;
    CRect band_;
    bool bandShown_ = false;
    bool bandMoved_ = false;
    bool pressShift_ = false;
};

// Installs the controller as every score view's (DocServices::makeEditController), and the main frame's font bar
// as the face list of the editors' face-name rule.
void registerScoreEdit(DocServices& services);

}  // namespace partivona
