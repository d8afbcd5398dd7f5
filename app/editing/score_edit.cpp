// The editing controller: attachment, the pointer's previews, the press hit test, tool and colour changes,
// and the ledger-line guides.
#include "app/editing/score_edit.h"

#include <algorithm>

#include <QGuiApplication>

#include "app/editing/char_map_dlg.h"
#include "app/editing/score_edit_host.h"
#include "app/editing/text/lyrics_edit_ctrl.h"
#include "app/editing/text/text_edit_ctrl.h"
#include "app/editing/text/text_format_rules.h"
#include "app/shell/app_context.h"
#include "app/shell/command_target.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/font_bar.h"
#include "app/shell/frame_windows.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/render/drag_template.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"

namespace partivona {

namespace {

constexpr std::uint8_t kKindBitmap = 'R';
constexpr std::uint8_t kKindCustom = 'P';
// Works out to -1, the signed reading of the 16-bit value 0xFFFF.
constexpr std::int16_t kNoFurtherIndex = 65535 - 65536;

// A row gives a tool group, an inclusive button range, the kind of preview, where it is placed,
// and whether it is sized by the staff instead of the zoom. A last button of 0xFFFF leaves the
// range open. The ranges within a group do not overlap, so the order of rows does not matter; a
// new row should keep that. Gaps mean no preview: (2, 18) gives the accidental, (8, 9) and (6, 12)
// give nothing.
constexpr PreviewRule kPreviewRules[] = {
    {1, 0, 0xFFFF, PreviewKind::AlongMeas, PreviewPlace::MeasureOrigin, false},
    {300, 0, 0xFFFF, PreviewKind::AlongMeas, PreviewPlace::MeasureOrigin, false},
    {400, 0, 0xFFFF, PreviewKind::AlongMeas, PreviewPlace::MeasureOrigin, false},
    {2, 0, 17, PreviewKind::Note, PreviewPlace::NoteHeight, false},
    {2, 18, 22, PreviewKind::Accidental, PreviewPlace::Pointer, false},
    {3, 0, 40, PreviewKind::BelongNote, PreviewPlace::Pointer, false},
    {4, 0, 40, PreviewKind::BelongNote, PreviewPlace::Pointer, false},
    {100, 0, 40, PreviewKind::BelongNote, PreviewPlace::Pointer, false},
    {5, 0, 13, PreviewKind::Dynamic, PreviewPlace::Pointer, false},
    {6, 25, 25, PreviewKind::Text, PreviewPlace::Pointer, false},
    {6, 13, 13, PreviewKind::AlongMeas, PreviewPlace::MeasureOrigin, false},
    {6, 26, 26, PreviewKind::AlongMeas, PreviewPlace::MeasureOrigin, false},
    {6, 2, 11, PreviewKind::BelongNote, PreviewPlace::Pointer, false},
    {6, 14, 14, PreviewKind::BelongNote, PreviewPlace::Pointer, false},
    {6, 20, 20, PreviewKind::ChordSymbol, PreviewPlace::ChordRow, true},
    {6, 21, 21, PreviewKind::Rhythm, PreviewPlace::Pointer, true},
    {6, 100, 100, PreviewKind::Custom, PreviewPlace::CustomOffset, true},
    {8, 0, 7, PreviewKind::AlongMeas, PreviewPlace::MeasureOrigin, false},
    {8, 10, 0xFFFF, PreviewKind::AlongMeas, PreviewPlace::MeasureOrigin, false},
    {50, 0, 17, PreviewKind::Note, PreviewPlace::NoteHeight, false},
    {60, 0, 17, PreviewKind::Note, PreviewPlace::NoteHeight, false},
};

// The global template of a preview; none for the custom symbol, which the frame's set does not hold.
bool templateOf(PreviewKind kind, DragTemplate& out) {
    switch (kind) {
    case PreviewKind::AlongMeas: out = DragTemplate::AlongMeas; return true;
    case PreviewKind::Note: out = DragTemplate::Note; return true;
    case PreviewKind::Accidental: out = DragTemplate::Accidental; return true;
    case PreviewKind::BelongNote: out = DragTemplate::BelongNote; return true;
    case PreviewKind::Dynamic: out = DragTemplate::Dynamic; return true;
    case PreviewKind::Text: out = DragTemplate::Text; return true;
    case PreviewKind::ChordSymbol: out = DragTemplate::ChordSymbol; return true;
    case PreviewKind::Rhythm: out = DragTemplate::RhythmPattern; return true;
    // PreviewKind::Custom ends here with out untouched, so the caller has to test the result
    // before using it.
    default: return false;
    }
}

bool isNoteTool() {
    // Narrower than the NoteHeight rows of the table, which also cover groups 50 and 60: for
    // those, UpdateLedgerGuides draws only when forced.
    return CKvCtrlTool::m_wEditCtrlGroupID == 2 && CKvCtrlTool::m_wEditPushButtonID < 18;
}

}  // namespace

const PreviewRule* FindPreviewRule(int group, int button) {
    // The result points into the constant table, so it stays valid and must not be freed. Null
    // means that the tool has no preview.
    for (const PreviewRule& rule : kPreviewRules)
        if (rule.group == group && button >= rule.firstButton && button <= rule.lastButton) return &rule;
    return nullptr;
}

int ChordDiagramRaise(int lineSpace, int diagramSize, int diagramKind, int staffPercent) {
    // Integer steps: the product is divided by 240 with truncation, then MulDiv scales it with
    // rounding. Line space 48 and size 20 give 4800 / 240 = 20, at 75 percent 15; diagram kind 1
    // makes that 15 * 7 / 6 = 17.
    int raise = MulDiv(lineSpace * diagramSize * 5 / 240, staffPercent, 100);
    if (diagramKind == 1) raise = raise * 7 / 6;
    return raise;
}

int ChordRowOffset(bool staffFound, int staffY, int lineSpace, int percent) {
    // A missing staff gives 65535, which OnMouseMove adds like any other offset, so the preview
    // lands far below the measure. A found staff gives a negative offset, upwards: staffY 100,
    // line space 10 and 50 percent give -140 halved, -70.
    if (!staffFound) return 65535;
    return MulDiv(-staffY - 4 * lineSpace, percent, 100);
}

std::vector<int> LedgerGuideYs(int y, int b, int d) {
    std::vector<int> ys;
    // A line distance of zero would divide by zero below.
    if (d <= 0) return ys;
    // b is the lowest of five staff lines and y grows downwards, so b to b - 4d needs no guides.
    // With b = 100 and d = 8, y = 110 gives (10 + 6) / 8 = 2 and guides at 108 and 116; y = 54
    // gives (-46 - 6) / 8 = -6 and guides at 60 and 52. The three quarters of d make a guide
    // appear once the pointer is a quarter step past the last line. Division truncates towards
    // zero, hence the two forms.
    const int n = y < b ? (y - b - 3 * d / 4) / d : (y - b + 3 * d / 4) / d;
    if (n >= 1) {
        for (int i = 1; i <= std::min(n, kMaxLedgerGuides); ++i) ys.push_back(b + i * d);
    } else if (n <= -5) {
        // n = -5 means one guide, on the first line position above the staff; kMaxLedgerGuides
        // limits either side.
        for (int i = 0; i < std::min(-4 - n, kMaxLedgerGuides); ++i) ys.push_back(b - (5 + i) * d);
    }
    return ys;
}

CScoreEdit::CScoreEdit() = default;

// A closing child frame frees the document before its view: the controller's end touches none of it.
CScoreEdit::~CScoreEdit() {
    textTarget_ = nullptr;
    doc_ = nullptr;
    textEdit_.reset();
    lyricEdit_.reset();
}

void CScoreEdit::Attach(CDravelView* view) {
    view_ = view;
    CDravelDoc* doc = view ? view->GetDocument() : nullptr;
    doc_ = doc ? &doc->engine() : nullptr;
    // Page, hit index and picked image belong to the document attached before and would be stale
    // for the new one.
    page_ = nullptr;
    hitIndex_ = -1;
    pickedImage_ = nullptr;
    host_ = view ? std::make_unique<ScoreEditViewHost>(*view, *this) : nullptr;
    // Attach runs again for each loaded score, and the flag keeps the commands from being added
    // twice.
    if (view && !commandsAdded_) {
        commandsAdded_ = true;
        addViewCommands(*view);
    }
}

void CScoreEdit::addViewCommands(CDravelView& view) {
    // The handlers keep this controller's address, and the character map's also the view's, so
    // both must live as long as the view can send these commands.
    view.AddEditCommand(
        25035,
        [this](CommandId) {
            // An open editor is closed before the page is selected.
            EndInPlaceEdit();
            SelectCurrentPage();
        },
        [this](CCmdUI& ui) {
            const PlayPosition* play = docServices().view.playPosition;
            // Greyed without a document, while playing, or when the selection already covers all
            // pages. The play position may be null, which counts as not playing.
            ui.Enable(doc_ && !(play && play->IsPlaying()) && !doc_->IsSelectAllPages());
        });
    view.AddEditCommand(25087, [this](CommandId) { OpenDocTextEdit(); }, nullptr);
    // Bold, italic, underline: the text editor's, else the lyric editor's.
    view.AddEditCommand(
        25111, [this](CommandId id) { toggleEffect(id); }, [this](CCmdUI& ui) { updateEffect(ui); });
    view.AddEditCommand(
        25112, [this](CommandId id) { toggleEffect(id); }, [this](CCmdUI& ui) { updateEffect(ui); });
    view.AddEditCommand(
        25113, [this](CommandId id) { toggleEffect(id); }, [this](CCmdUI& ui) { updateEffect(ui); });
    view.AddEditCommand(
        25114, [this](CommandId) { setAlignment(1); }, [this](CCmdUI& ui) { OnUpdateAlignLeft(ui); });
    // The alignment codes do not follow the command numbers: 25116 is right with code 2, 25115 is
    // centre with code 3.
    view.AddEditCommand(
        25116, [this](CommandId) { setAlignment(2); }, [this](CCmdUI& ui) { OnUpdateAlignRight(ui); });
    view.AddEditCommand(
        25115, [this](CommandId) { setAlignment(3); }, [this](CCmdUI& ui) { OnUpdateAlignCenter(ui); });
    // The character map inserts into the open text editor.
    view.AddEditCommand(
        26255,
        [this, &view](CommandId) {
            // The command is enabled as soon as a text editor exists, but its edit control may
            // still be missing, so both are tested here.
            if (!textEdit_ || !textEdit_->richEdit()) return;
            CDlgCode dialog(textEdit_->richEdit(), &view);
            dialog.exec();
        },
        [this](CCmdUI& ui) { ui.Enable(textEdit_ != nullptr); });
    view.AddEditCommand(
        26281, [this](CommandId) { ToggleEditorBorder(); },
        [this](CCmdUI& ui) {
            ui.Enable(textEdit_ != nullptr);
            ui.SetCheck(editorBorder() ? 1 : 0);
        });
}

// Any id other than 25111 and 25112 gives 4, so the function may be used only for the three effect
// commands.
std::uint32_t CScoreEdit::effectBit(CommandId id) { return id == 25111 ? 1u : id == 25112 ? 2u : 4u; }

void CScoreEdit::toggleEffect(CommandId id) {
    const std::uint32_t bit = effectBit(id);
    // An open text editor wins over the lyric editor; with neither open the command does nothing.
    if (textEdit_) textEdit_->ToggleCharEffect(bit, bit);
    else if (lyricEdit_ && lyricEdit_->richEdit()) lyricEdit_->richEdit()->ToggleCharEffect(bit, bit);
}

void CScoreEdit::updateEffect(CCmdUI& ui) {
    const std::uint32_t bit = effectBit(ui.m_nID);
    if (textEdit_) {
        // The text editor sets the command's state itself, while the lyric editor only returns the
        // check mark, so enabling is done here for it.
        textEdit_->OnUpdateCharEffect(ui, bit, bit);
    } else if (lyricEdit_ && lyricEdit_->richEdit()) {
        ui.Enable(true);
        ui.SetCheck(lyricEdit_->richEdit()->OnUpdateCharEffect(bit, bit));
    } else {
        ui.Enable(false);
    }
}

void CScoreEdit::setAlignment(int code) {
    // Alignment applies to the text editor only; an open lyric editor is not touched.
    if (textEdit_) textEdit_->SetParaAlignment(code);
}

void CScoreEdit::OnScoreLoaded() {
    // Attaching to the same view again fetches its document afresh and drops the page and picked
    // image of the score before.
    if (view_) Attach(view_);
}

int CScoreEdit::SetZoom(std::int16_t zoom) {
    const std::int16_t previous = zoom_;
    if (zoom != zoom_) {
        // The edit ends while zoom_ still holds the value it was opened at. Setting the same zoom
        // again leaves an open editor alone.
        EndInPlaceEdit();
        zoom_ = zoom;
    }
    return previous;
}

bool CScoreEdit::refreshPage() {
    // Document and page are fetched anew on each event, since the current page may have changed
    // since the last one. Without a view document the earlier doc_ is kept.
    if (view_ && view_->GetDocument()) doc_ = &view_->GetDocument()->engine();
    page_ = doc_ ? doc_->GetCurrentPage() : nullptr;
    return page_ != nullptr;
}

CPoint CScoreEdit::pageOrigin() const {
    return page_ ? CPoint(page_->m_rcPage.left, page_->m_rcPage.top) : CPoint(0, 0);
}

CPoint CScoreEdit::engineRelative(CPoint page) const {
    // Page rectangles have an origin of their own: with the page at (200, 300), the point (250,
    // 340) becomes (50, 40). Without a page the point is returned unchanged.
    const CPoint origin = pageOrigin();
    return CPoint(page.x - origin.x, page.y - origin.y);
}

// ---- the pointer -------------------------------------------------------------------------------------------

int CScoreEdit::OnMouseMove(unsigned flags, int x, int y) {
    // -1 is returned without a page or view, during panning, or where no measure lies under the
    // pointer on a page that has blocks. In most other cases the result is 1, whether or not a
    // preview was drawn.
    if (!refreshPage() || !view_ || view_->panning()) return -1;
    // Flag 0x0001 is the left button. A running gesture takes the move before the capture test
    // below, because OnLButtonDown has captured the mouse by then.
    if (gesture_ != Gesture::None && (flags & 0x0001)) {
        dragGesture(CPoint(x, y));
        return 1;
    }
    const CPoint rel = engineRelative(CPoint(x, y));
    const CRect screen = doc_->GetPageScreenPos(page_);
    // IsCtrlPoint is given screen coordinates, so the page's screen position is added back to the
    // relative point.
    const bool onHandle = doc_->IsCtrlPoint(CPoint(rel.x + screen.left, rel.y + screen.top)) != 0;
    if (onHandle || (QGuiApplication::mouseButtons() & Qt::LeftButton)) hidePreviews();
    const int savedMode = doc_->m_nEditMode;
    // Over a handle, input mode counts as select mode for this one call, which also keeps the
    // preview from being drawn there. Restore puts the mode back on every return path below.
    if (savedMode == kInputMode && onHandle) doc_->m_nEditMode = kSelectMode;
    struct Restore {
        CKvDoc* doc;
        int mode;
        ~Restore() { doc->m_nEditMode = mode; }
    } restore{doc_, savedMode};

    if (view_->mouseCaptured()) return doc_->m_nEditMode == kSelectMode ? -1 : 1;
    doc_->SetCusorInfo(rel);
    if (!refreshPage()) return -1;
    POINT inMeas{};
    CKvBlock* block = nullptr;
    CKvMeas* meas = doc_->GetPointedMeas(rel, &inMeas, 0, &block);
    // The zoom stands in only on a page without blocks. Where blocks exist, the staff of the
    // pointed measure decides the size.
    int sizePercent = zoom_;
    const bool hasBlocks = !page_->m_arrBlock.empty();
    if (hasBlocks) {
        if (!meas || !block) return -1;
        sizePercent = quorbel::dragStaffPercent(meas);
    }
    const std::uint16_t group = CKvCtrlTool::m_wEditCtrlGroupID;
    const std::uint16_t button = CKvCtrlTool::m_wEditPushButtonID;
    const bool running = CKvCtrlTool::m_fPlaying || CKvCtrlTool::m_fRecording;
    const bool rhythm = group == kTextGroup && button == 21;
    // Previews need input mode and no playing or recording. The rhythm tool is exempt, so its
    // ghost also follows the pointer in other modes and during playback.
    if (!((doc_->m_nEditMode == kInputMode && !running) || rhythm)) return 1;
    const AppContext& ctx = appContext();
    if (ctx.nCursorInViewTicks <= 0) return 1;
    // Only the frame's active score view draws previews, since the templates are shared between
    // the views.
    if (CMainFrame* frame = ctx.app ? ctx.app->mainFrame() : nullptr; !frame || frame->ActiveScoreView() != view_) return 1;

    const PreviewRule* rule = FindPreviewRule(group, button);
    DragTemplate which{};
    if (!rule || !templateOf(rule->kind, which)) return 1;
    // inMeas is the pointer's place inside the measure, so the difference is the measure's top in
    // page coordinates: y = 530 with inMeas.y = 30 gives 500.
    const int measureTop = y - inMeas.y;
    const PreviewTemplateFields fields = templateFields ? templateFields() : PreviewTemplateFields{};
    CPoint at(x, y);
    switch (rule->place) {
    case PreviewPlace::Pointer: break;
    case PreviewPlace::MeasureOrigin: at.y = measureTop; break;
    case PreviewPlace::NoteHeight: at.y = measureTop + doc_->m_nCursorY; break;
    case PreviewPlace::ChordRow: {
        short row = -1;
        CKvStaff* staff = meas ? meas->staff() : nullptr;
        // -1 without a block or staff; ChordRowOffset is then told that no staff was found.
        const short index = block && staff ? block->GetStaffIndex(staff) : -1;
        const int staffY = block && index >= 0 ? block->rowY(index) : 0;
        at.y = measureTop + ChordRowOffset(index >= 0, staffY, doc_->m_nLineSpace, sizePercent);
        (void)row;
        if (fields.fretDiagram) {
            const int caretPercent = quorbel::dragStaffPercent(doc_->m_pCurMeas);
            // y grows downwards, so subtracting lifts the symbol to make room for the fret
            // diagram.
            at.y -= ChordDiagramRaise(doc_->m_nLineSpace, fields.diagramSize, fields.diagramKind, caretPercent);
        }
        break;
    }
    case PreviewPlace::CustomOffset:
        at.Offset(fields.customDrawOffset.x - fields.customRefOffset.x, fields.customDrawOffset.y - fields.customRefOffset.y);
        break;
    }
    if (rule->place == PreviewPlace::NoteHeight) {
        // Small pointer moves often give the same snapped height. Without this test the guides and
        // the note would be redrawn for nothing and could flicker.
        if (at == lastNotePoint_ && previewShown_) return 1;
        UpdateLedgerGuides(false, at.x, at.y);
        lastNotePoint_ = at;
    }
    DragTemplates* templates = docServices().frame.dragTemplates;
    if (!templates) return 1;
    const std::unique_ptr<CDC> dc = view_->GetZoomedDC();
    if (!dc) return 1;
    // Rows marked staffSize take the staff's percentage, the others the plain zoom.
    templates->OnMouseMove(which, at, *dc, *doc_, rule->staffSize ? sizePercent : zoom_);
    previewShown_ = true;
    ++previewMoves_;
    view_->ShowWindowImage(view_->viewRect());
    return 1;
}

// ---- the press -----------------------------------------------------------------------------------------------

int CScoreEdit::OnLButtonDown(int x, int y) {
    if (!refreshPage()) return -1;
    const CKvFileInfo* info = doc_->m_pFileInfo;
    const CRect& rc = page_->m_rcPage;
    int marginL = 0, marginT = 0, marginR = 0, marginB = 0;
    if (info) {
        marginL = info->leftMargin_;
        marginT = info->topMargin_;
        marginR = info->rightMargin_;
        marginB = info->bottomMargin_;
    }
    // Presses are limited to the page plus its margins: with left 100, right 700 and margins of
    // 50, x = 900 becomes 750. The inner max keeps the upper bound from falling below the lower
    // one, which std::clamp does not allow.
    x = std::clamp(x, rc.left - marginL, std::max(rc.left - marginL, rc.right + marginR));
    y = std::clamp(y, rc.top - marginT, std::max(rc.top - marginT, rc.bottom + marginB));
    // Runs before beginGesture so that the hit kind and the pointed objects describe this press
    // and not the last one.
    HitTestControls(CPoint(x, y));
    if (view_) view_->CaptureMouse();
    beginGesture(CPoint(x, y));
    // A selection starts only if the press began no other gesture and the mode selects by mouse.
    if (gesture_ == Gesture::None && selectsByMouse(doc_->m_nEditMode)) beginSelectGesture(CPoint(x, y));
    return 1;
}

int CScoreEdit::HitTestControls(CPoint point) {
    // The tests go from strongest to weakest and the first match wins: selection, symbol, staff
    // name, ending, staff handle, bar line, selected staff. hitIndex_ is not reset, so it has
    // meaning only for the kinds that set it: staff name, staff handle and the bar lines.
    pointedBlock_ = nullptr;
    pointedStaff_ = nullptr;
    pointedMeas_ = nullptr;
    pointedMsg_ = nullptr;
    hitKind_ = HitKind::None;
    pressPoint_ = point;
    if (!doc_) return hitKind_;
    // The engine's hit tests move the caret: it is put back at the end.
    const std::int16_t caretPage = doc_->m_nCurPage, caretBlock = doc_->m_nCurBlock, caretSystem = doc_->m_nCurSystem;
    const std::int16_t caretStaff = doc_->m_nCurStaff, caretMeasIndex = doc_->m_nCurMeas;
    // The caret is held both as indices and as pointers. Both sets are saved, since restoring one
    // alone would leave them pointing at different places.
    CKvPage* const pageP = doc_->m_pCurPage;
    CKvBlock* const blockP = doc_->m_pCurBlock;
    CKvStaff* const staffP = doc_->m_pCurStaff;
    CKvMeas* const measP = doc_->m_pCurMeas;
    CKvSystem* const systemP = doc_->m_pCurSystem;
    if (page_) {
        const CPoint rel = engineRelative(point);
        const std::uint16_t voice = doc_->m_CtrlTool.currentVoice_;
        bool inSelection = false;
        if (doc_->m_nEditMode == kSelectMode && doc_->m_pSelRectArray) {
            for (int i = 0; i < doc_->m_pSelRectArray->GetSize(); ++i) {
                const tagSELRECT* item = doc_->m_pSelRectArray->GetAt(i);
                if (item && item->pPage == page_ && (item->nType == 1 || item->nType == 2)) {
                    CRect r(item->rc);
                    // A rectangle dragged up or to the left has its sides reversed, and PtInRect
                    // would then find nothing. The copy is normalised; the stored selection is
                    // unchanged.
                    r.NormalizeRect();
                    if (r.PtInRect(rel)) inSelection = true;
                }
            }
        }
        if (doc_->m_nEditMode == kSelectMode) {
            short status = -1;
            // Tried with the last argument 0 and, if nothing is found, with 1. Outside select mode
            // pickedImage_ keeps its earlier value.
            pickedImage_ = doc_->GetCtrlPointedImageMsgStatus(rel, status, 0);
            if (!pickedImage_) pickedImage_ = doc_->GetCtrlPointedImageMsgStatus(rel, status, 1);
        }
        if (inSelection) {
            hitKind_ = HitKind::InSelection;
        } else if (CKvMsg* msg = doc_->GetCtrlPointedMsg(rel, static_cast<unsigned char>(voice), 1, rel)) {
            // A picture found while picturesByHandle_ is 0 counts as no hit, and the weaker tests
            // below are skipped for it.
            if (msg->m_nKind == kKindBitmap && picturesByHandle_ == 0) {
                hitKind_ = HitKind::None;
            } else if (msg->m_nParentType == 7 || voice == 0 || msg->m_nVoice == voice) {
                // Voice 0 accepts symbols of any voice, as parent type 7 does for any current
                // voice. The handle index must also lie within the symbol's count, or the press
                // counts as no hit.
                if (msg->m_nCtrlIndex >= 0 && msg->m_nCtrlIndex < msg->m_nCtrlNum) {
                    pointedMsg_ = msg;
                    // For a symbol the hit kind is the index of the handle itself; the custom kind
                    // always reports 0.
                    hitKind_ = msg->m_nKind == kKindCustom ? 0 : msg->m_nCtrlIndex;
                }
            }
        } else {
            short index = -1;
            if (CKvBlock* named = doc_->GetCtrlStaffName(rel, &index)) {
                pointedBlock_ = named;
                hitIndex_ = index;
                hitKind_ = HitKind::StaffName;
            } else if (CKvMeas* ending = doc_->GetCtrlPointedEnding(rel, &index, 0); ending && index >= 0 && index <= 3) {
                pointedMeas_ = ending;
                // The index was limited to 0 to 3 above, so the four handles take consecutive
                // kinds.
                hitKind_ = HitKind::EndingHandle0 + index;
            } else if (CKvBlock* staffBlock = doc_->GetCtrlPointedStaff(rel, &index, 0)) {
                pointedBlock_ = staffBlock;
                hitIndex_ = index;
                hitKind_ = HitKind::StaffHandle;
            } else {
                short further = -1;
                if (CKvBlock* barBlock = doc_->GetCtrlPointedMeas(rel, &index, 0, &further)) {
                    pointedBlock_ = barBlock;
                    hitIndex_ = index;
                    hitKind_ = HitKind::BarLineHandle;
                    // further names the measure whose bar line was hit. In a block of 4 measures,
                    // 3 is the last one, which gets its own kind and replaces hitIndex_.
                    if (further != kNoFurtherIndex && further >= 0 && barBlock->m_nMeasNum - 1 == further) {
                        hitKind_ = HitKind::LastBarLineHandle;
                        hitIndex_ = further;
                    }
                } else {
                    CKvBlock* selBlock = nullptr;
                    if (CKvStaff* staff = doc_->GetSelStaff(rel, &selBlock)) {
                        pointedStaff_ = staff;
                        pointedBlock_ = selBlock;
                        hitKind_ = HitKind::SelectedStaff;
                        // A side effect of the hit test: the view is told at once that a staff is
                        // selected.
                        if (view_) view_->SetStaffSelected(true);
                    }
                }
            }
        }
    }
    // From here on the caret is where it was before the press; the result lives only in the hit
    // members.
    doc_->m_nCurPage = caretPage;
    doc_->m_nCurBlock = caretBlock;
    doc_->m_nCurSystem = caretSystem;
    doc_->m_nCurStaff = caretStaff;
    doc_->m_nCurMeas = caretMeasIndex;
    doc_->m_pCurPage = pageP;
    doc_->m_pCurBlock = blockP;
    doc_->m_pCurStaff = staffP;
    doc_->m_pCurMeas = measP;
    doc_->m_pCurSystem = systemP;
    return hitKind_;
}

void CScoreEdit::OnKeyUp() {
    if (view_) view_->unsetCursor();
}

// ---- tool and colour -----------------------------------------------------------------------------------

void CScoreEdit::hidePreviews() {
    if (view_) CDravelView::HideSymbolGhosts(view_);
    previewShown_ = false;
    // Forgetting the last note point lets the next move draw even if the pointer has not changed
    // place.
    lastNotePoint_ = CPoint(-1, -1);
}

void CScoreEdit::OnEditModeChanged() {
    if (!doc_) return;
    hidePreviews();
    const std::uint16_t group = CKvCtrlTool::m_wEditCtrlGroupID;
    const std::uint16_t button = CKvCtrlTool::m_wEditPushButtonID;
    const bool textTool = doc_->m_nEditMode == kInputMode &&
                          (TextTool::placesTextFrame(group, button) || (group == TextTool::Group && button == TextTool::Lyrics));
    if (CMainFrame* frame = appContext().app ? appContext().app->mainFrame() : nullptr)
        if (QWidget* bar = frame->fontBar()) bar->setVisible(textTool);
    // An editor of the previous tool is closed before the switch below may open the lyric editor
    // for the new one.
    EndInPlaceEdit();
    if (doc_->IsSelectAllPages() || pageSelected_) {
        doc_->m_bAllSelected = 0;
        if (pageSelected_) {
            pageSelected_ = 0;
            // The selection rectangles are removed only for a page selected through this
            // controller.
            doc_->RemoveAllSelRect(1, 0);
        }
        if (view_) {
            if (std::unique_ptr<CDC> dc = view_->GetZoomedDC()) {
                // The caret is hidden while the page area is inverted, so that it is not caught up
                // in the inversion.
                view_->HideCaret();
                invertPageArea(*dc);
                view_->ShowCaret();
                view_->ShowWindowImage(view_->viewRect());
            }
        }
    }
    pickedImage_ = nullptr;
    if (doc_->m_nEditMode == kInputMode && CKvCtrlTool::m_wEditCtrlGroupID == kTextGroup) {
        CKvCtrlTool& tool = doc_->m_CtrlTool;
        switch (CKvCtrlTool::m_wEditPushButtonID) {
        // Tools with a colour of their own make it current; buttons without a case keep the colour
        // in use.
        case 12: tool.currentColor_ = tool.button12Color_; break;
        case 20:
        case 21: tool.currentColor_ = tool.chordToolColor_; break;
        case TextTool::ScoreText:
        case TextTool::Text:
        case TextTool::PageText: tool.currentColor_ = tool.textToolColor_; break;
        case TextTool::Lyrics:
            // The lyric colour is taken only if the editor really opened.
            if (OpenLyricEditor() == 1) tool.currentColor_ = tool.lyricToolColor_;
            break;
        default: break;
        }
    }
}

namespace {

TemplatePrime colourOnly(std::uint32_t colour) {
    TemplatePrime prime;
    prime.colour = colour;
    return prime;
}

}  // namespace

void CScoreEdit::SetCurrentColor(std::uint32_t colour) {
    if (!doc_) return;
    // Open editors take the colour even when nothing is selected in the score.
    if (textEdit_) textEdit_->SetTextColor(colour);
    if (lyricEdit_ && lyricEdit_->richEdit()) lyricEdit_->richEdit()->SetLyricColor(colour);
    DragTemplates* templates = docServices().frame.dragTemplates;
    if (templates) {
        templates->Prime(DragTemplate::ChordSymbol, colourOnly(colour));
        templates->Prime(DragTemplate::RhythmPattern, colourOnly(colour));
    }
    // The previews on screen were drawn in the old colour: they go in it.
    CKvCtrlTool& tool = doc_->m_CtrlTool;
    // The old colour is put back for the hiding, and the four templates below are primed only
    // after it. If they took the new colour earlier, the erasing stroke would differ from what was
    // drawn.
    tool.currentColor_ = lastPreviewColour_;
    hidePreviews();
    if (templates)
        for (DragTemplate which : {DragTemplate::Note, DragTemplate::Accidental, DragTemplate::BelongNote, DragTemplate::AlongMeas})
            templates->Prime(which, colourOnly(colour));
    tool.currentColor_ = colour;
    lastPreviewColour_ = colour;
    if (doc_->IsSelected()) {
        // Selected elements are recoloured for the current voice, and the whole view is repainted
        // to show it.
        doc_->SetColorOfSelElement(static_cast<short>(tool.currentVoice_), colour);
        if (view_) view_->InvalidateAll();
    }
}

// ---- ledger-line guides -------------------------------------------------------------------------------

void CScoreEdit::UpdateLedgerGuides(bool force, int x, int y) {
    if (!doc_ || !refreshPage() || !view_) return;
    // Without force, guides belong to the note tool in input mode. With force they are redrawn
    // whatever the tool.
    if (!force && !(doc_->m_nEditMode == kInputMode && isNoteTool())) return;
    const CPoint next(x, y);
    std::unique_ptr<CDC> dc = view_->GetWindowDC();
    if (!dc) {
        guidePoint_ = next;
        return;
    }
    // Drawing twice at the same place erases, so the first call removes the old guides and the
    // second draws the new ones. A negative x draws nothing, so passing one only erases.
    CRect touched = DrawLedgerGuidesAt(*dc, guidePoint_);
    const CRect drawn = DrawLedgerGuidesAt(*dc, next);
    guidePoint_ = next;
    // Old and new areas are joined so that one window update covers both.
    if (touched.IsRectEmpty()) touched = drawn;
    else if (!drawn.IsRectEmpty()) touched.UnionRect(touched, drawn);
    dc.reset();
    if (!touched.IsRectEmpty()) view_->ShowWindowImage(touched);
}

CRect CScoreEdit::DrawLedgerGuidesAt(CDC& dc, CPoint point) {
    CRect touched;
    // The empty rectangle returned here and below means that nothing was drawn.
    if (point.x < 0 || !doc_ || !page_ || !view_) return touched;
    const CPoint rel = engineRelative(point);
    POINT inMeas{};
    CKvBlock* block = nullptr;
    // The hit test moves the caret; it is kept.
    CKvMeas* const caretMeas = doc_->m_pCurMeas;
    CKvBlock* const caretBlock = doc_->m_pCurBlock;
    CKvMeas* meas = doc_->GetPointedMeas(rel, &inMeas, 0, &block);
    doc_->m_pCurMeas = caretMeas;
    doc_->m_pCurBlock = caretBlock;
    if (!meas || !block) return touched;
    // The line distance follows the staff's size: line space 100 on a staff of 80 percent gives
    // 80.
    const int d = MulDiv(doc_->m_nLineSpace, quorbel::dragStaffPercent(meas), 100);
    const int b = block->m_rcBlock.top + meas->m_nTop + page_->m_rcPage.top;
    const std::vector<int> ys = LedgerGuideYs(point.y, b, d);
    if (ys.empty()) return touched;
    // The pen grows with zoom and resolution: at 96 dpi, zoom 100 gives 9600 / 7200, rounded to 1,
    // and zoom 200 gives 3. Zoom 30 gives 0, which selects the dotted pen one pixel wide.
    const int width = MulDiv(zoom_, view_->GetDocument() ? view_->GetDocument()->m_nDisplayDpiY : 96, 7200);
    CPen pen(width == 0 ? PS_DOT : PS_SOLID, width, doc_->m_CtrlTool.currentColor_);
    const HPEN oldPen = dc.SelectObject(pen.handle());
    // This mode undoes itself when the same line is drawn again. Erasing therefore needs the same
    // colour, zoom and staff measures as the drawing had.
    const int oldRop = dc.SetROP2(R2_NOTXORPEN);
    for (const int ly : ys) {
        const CRect client = view_->DocToClientRect(CRect(point.x - kLedgerGuideHalfWidth, ly, point.x + kLedgerGuideHalfWidth, ly));
        dc.MoveTo(client.left, client.top);
        dc.LineTo(client.right, client.top);
        // Made larger than the line by its width and a pixel, so that the window update leaves no
        // edge of it behind.
        CRect line(client.left - 1, client.top - width - 1, client.right + 1, client.top + width + 2);
        if (touched.IsRectEmpty()) touched = line;
        else touched.UnionRect(touched, line);
    }
    dc.SetROP2(oldRop);
    // The old pen goes back before pen is destroyed at the end of the function; GDI does not
    // delete a pen that is still selected.
    dc.SelectObject(oldPen);
    ++guideDrawings_;
    return touched;
}

void CScoreEdit::OnPageRedrawn() {
    // The new image holds none of the previews or guides: they count as not shown, and the templates are
    // parked without drawing so that their next move does not erase what is no longer there.
    guidePoint_ = CPoint(-1, -1);
    previewShown_ = false;
    lastNotePoint_ = CPoint(-1, -1);
    bandShown_ = false;
    if (DragTemplates* templates = docServices().frame.dragTemplates)
        for (int i = 0; i < kDragTemplateCount; ++i) templates->Park(static_cast<DragTemplate>(i), kOffPage);
}

void CScoreEdit::showWindowArea(const CRect& client) {
    if (view_) view_->ShowWindowImage(client);
}

void registerScoreEdit(DocServices& services) {
    services.makeEditController = [](CDravelView& view) -> std::unique_ptr<ScoreEditController> {
        auto edit = std::make_unique<CScoreEdit>();
        // Attached before it is handed over, so the view receives a controller that already knows
        // its document and has its commands added.
        edit->Attach(&view);
        return edit;
    };
    // The editors' face-name rule looks '@' faces up in the main frame's font bar (none without the bar).
    editingContext().fontBarFaces = [] {
        std::vector<FontBarFace> faces;
        const CMainFrame* frame = appContext().app ? appContext().app->mainFrame() : nullptr;
        auto* bar = frame ? dynamic_cast<CFontBar*>(frame->fontBar()) : nullptr;
        if (!bar) return faces;
        const CFontComboBox& box = bar->fontBox();
        for (int i = 0; i < box.count(); ++i)
            if (const FontRecord* record = box.record(i)) faces.push_back(FontBarFace{record->faceName, record->charSet});
        return faces;
    };
}

}  // namespace partivona
