// The editing controller's in-place editors: opening, committing and closing the text editor and the lyric
// editor, and the font bar's relays to the open editor.
//
// A commit is an undo step of its own. The hidden mark an edited text gets while its editor is open is taken
// off before any snapshot and whenever the editor goes, so that no snapshot and no undo keeps it.
#include <algorithm>

#include <QTextBlock>
#include <QTextDocument>

#include "app/editing/score_edit.h"
#include "app/editing/score_edit_host.h"
#include "app/editing/text/lyrics_edit_ctrl.h"
#include "app/editing/text/rich_edit.h"
#include "app/editing/text/text_edit_ctrl.h"
#include "app/editing/text/text_format_rules.h"
#include "app/shell/app_context.h"
#include "app/shell/command_target.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/render/drag_template.h"
#include "platform/core/rounding.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace {

// Runs the two in-place editors, one for texts and one for lyrics, and writes what was typed back
// into the score. Opening either one first finishes whatever editor is open, so a new editor
// starts with no other active. Committing a text encodes the rich edit, works out whether it
// belongs to the document, the page or a measure, and stores it there through the live copies that
// follow a backup. The noEditor_ flag of the document's tool state is 0 only after an editor has
// opened successfully. The font-bar methods act on the editor that is open and do little or
// nothing without one.
constexpr std::uint8_t kParentPage = 7;
constexpr std::uint8_t kParentMeasure = 2;

// A text that was committed where no measure lies under it has the page as parent, so it too
// counts as page text when it is opened again.
bool isPageText(const CKvMsg& msg) { return msg.m_wType != 0 || msg.m_nParentType == kParentPage; }

// Deletes an editor window after the event that may be running inside it.
template <typename T>
void dispose(std::unique_ptr<T>& editor) {
    if (!editor) return;
    // The owning pointer is emptied at once, so a call that comes back while hide() runs finds no
    // editor. The widget itself lives until the event loop deletes it.
    T* widget = editor.release();
    widget->hide();
    widget->deleteLater();
}

// The index of a symbol's handle in its owner; -1 when the owner does not hold it.
short handleIndex(CKvObject& owner, CKvMsg* msg) {
    for (short i = 0; i < owner.GetMsgNum(); ++i)
        if (owner.GetMsg(i) == msg) return i;
    return -1;
}

}  // namespace

// Defined here because the host's header only forward-declares CScoreEdit.
void ScoreEditViewHost::EndInPlaceEditing() { edit_.EndInPlaceEdit(); }

// Gives the edit commands access to the open text editor, or null when there is none. The command
// object is made once and kept by the controller; it is bound anew on each call because every
// editor brings its own rich edit.
InPlaceEditor* CScoreEdit::textEditor() {
    if (!textEdit_) return nullptr;
    if (!textCommands_) textCommands_ = std::make_unique<RichEditCommands>();
    textCommands_->bind(textEdit_->richEdit());
    return textCommands_.get();
}

InPlaceEditor* CScoreEdit::lyricEditor() {
    if (!lyricEdit_) return nullptr;
    if (!lyricCommands_) lyricCommands_ = std::make_unique<RichEditCommands>();
    lyricCommands_->bind(lyricEdit_->richEdit());
    return lyricCommands_.get();
}

void CScoreEdit::clearHiddenMark() {
    // Zero makes the text visible again, undoing the 1 that OpenTextEditor sets.
    if (textTarget_) textTarget_->m_wValue = 0;
}

void CScoreEdit::OpenDocTextEdit() {
    if (!doc_ || !view_) return;
    if (doc_->m_nCurPage > 0) {
        // The document's own text is edited on the first page, so the view goes there and scrolls
        // to the top left corner before the editor is placed.
        doc_->JumpToPage(doc_->GetFirstPageIndex(1));
        view_->InvalidateAll();
    }
    view_->OnScroll(Qt::Horizontal, ScrollCode::Top);
    view_->OnScroll(Qt::Vertical, ScrollCode::Top);
    EndInPlaceEdit();
    if (!refreshPage()) {
        platform::ui::messageBeep(0xFFFFFFFFu);
        return;
    }
    CKvMsg& text = doc_->m_MsgText;
    CRect frame(0, 0, text.m_nX2, text.m_nY2);
    frame.OffsetRect(text.m_nX + page_->m_rcPage.left, text.m_nY + page_->m_rcPage.top);
    // The flag is set only once the editor exists; at the commit it sends the result to the
    // document's own text instead of a page or measure.
    if (OpenTextEditor(page_, &text, frame) == 1 && textEdit_) textEdit_->m_fDocText = 1;
}

// Opens an editor over frame, for an existing text or, with a null target, for a new one. Returns
// 1 on success and -1 when something needed is absent, the zoom is too small or the window cannot
// be created.
int CScoreEdit::OpenTextEditor(CKvPage* page, CKvMsg* target, CRect frame) {
    if (!doc_ || !view_ || !page || !host_) return -1;
    if (zoom_ < kMinEditorZoom) {
        platform::ui::showMessage(kMsgZoomTooSmall);
        return -1;
    }
    // A new text backs nothing up here: its commit is the step.
    doc_->m_CtrlTool.noEditor_ = 1;
    // This must come before textTarget_ is set below, because committing the previous editor
    // clears it.
    EndInPlaceEdit();
    // A style with a nonzero high byte was stored by a commit, which shrank the rectangle by the
    // inset; growing it here puts the editor back at its former size.
    if (target && (target->m_wStyle >> 8) != 0) frame.InflateRect(kEditorFrameInset, kEditorFrameInset);
    auto editor = std::make_unique<CTextEditCtrl>(*host_);
    editor->SetZoom(zoom_);
    // For a new text the active tool decides. For an existing one the text itself decides, and the
    // tool button is then set to match.
    bool pageText = CKvCtrlTool::m_wEditPushButtonID == TextTool::PageText;
    if (target) {
        editor->m_dwFrame = target->m_wStyle;
        pageText = isPageText(*target);
        if (pageText && appContext().richEditLevel < 2) {
            platform::ui::showMessageText(kRichEditMissingText);
            return -1;
        }
        CKvCtrlTool::m_wEditPushButtonID = pageText ? TextTool::PageText : TextTool::ScoreText;
    }
    editor->m_nPageText = pageText ? 1 : 0;
    const CRect client = view_->DocToClientRect(frame);
    const CRect limits(0, 0, std::max<int>(page->m_rcPage.right, kEditorMinLimit), std::max<int>(page->m_rcPage.bottom, kEditorMinLimit));
    if (!editor->Create(client, frame, limits)) return -1;
    page_ = page;
    // The editor becomes a member only after Create succeeds, so a failure leaves no half-made
    // editor behind.
    textEdit_ = std::move(editor);
    textTarget_ = target;
    if (target) {
        textEdit_->LoadText(zoom_, target->head(), target->m_dwLinkID == 1 ? 1 : 0, doc_->m_FontDatas);
        target->m_wValue = 1;  // hidden under the editor
        view_->InvalidateAll();
    }
    doc_->m_CtrlTool.noEditor_ = 0;
    return 1;
}

void CScoreEdit::removeTarget(CKvMsg* target) {
    // The live copy of the target leaves its owner; the owner was backed up in the open step.
    if (!target) return;
    // The parent tells the two cases apart: a measure is backed up and loses the text, otherwise
    // the text's page does. The caller must have opened the undo step with ResetBackup.
    if (auto* meas = dynamic_cast<CKvMeas*>(target->m_pParent)) {
        meas->ObjectBackup(1, 1);
        CKvMeas* live = meas->GetCurBackupObj();
        // The target pointer belongs to the state before the backup; this call finds its
        // counterpart in the live copy, which is the one to remove.
        CKvMsg* liveTarget = CKvMeas::GetNewPtr2(target);
        if (live && liveTarget) {
            const short i = handleIndex(*live, liveTarget);
            if (i >= 0) live->RemoveMsgAt(i);
        }
        return;
    }
    CKvPage* page = target->m_pPage ? target->m_pPage : page_;
    if (!page) return;
    page->ObjectBackup(1);
    CKvPage* live = page->GetCurBackupObj();
    CKvMsg* liveTarget = CKvPage::GetNewPtr2(target);
    if (!live) return;
    for (short i = 0; i < live->GetMsgNum(); ++i)
        if (live->GetMsg(i) == liveTarget) {
            live->RemoveMsg(i);
            break;
        }
}

// Stores the edited text and closes the editor. Returns 1 when the text was stored and -1 when
// there is no editor, no page or nothing to store.
int CScoreEdit::CommitTextEditor() {
    if (!textEdit_ || !doc_ || !view_) return -1;
    std::vector<std::uint8_t> run;
    std::int16_t length = 0;
    const int encoded = textEdit_->richEdit() ? EncodeTextRun(run, length, *textEdit_->richEdit(), doc_->m_FontDatas, zoom_) : 0;
    clearHiddenMark();
    // When encoding fails or yields nothing, the editor just closes and an existing text keeps its
    // old content.
    if (encoded != 1 || run.empty()) {
        dispose(textEdit_);
        textTarget_ = nullptr;
        view_->InvalidateAll();
        return -1;
    }
    const QRect geometry = textEdit_->geometry();
    // QRect::right() is the last pixel inside: a left of 10 and a width of 100 give 109, so 1 is
    // added to get the outer edge 110. The same holds for the bottom.
    CRect rect = view_->ClientToDocRect(CRect(geometry.left(), geometry.top(), geometry.right() + 1, geometry.bottom() + 1));
    rect.DeflateRect(kEditorFrameInset, kEditorFrameInset);
    CKvPage* page = page_ ? page_ : doc_->GetCurrentPage();
    if (!page) {
        dispose(textEdit_);
        return -1;
    }
    CKvMsg* target = textTarget_;
    const bool docText = textEdit_->m_fDocText != 0;
    CKvMsg msg;
    msg.m_nKind = MsgKind::MultiLineText;
    msg.m_clrColor = doc_->m_CtrlTool.currentColor_;
    msg.m_nVoice = static_cast<std::uint8_t>(doc_->m_CtrlTool.currentVoice_);
    msg.m_nParentType = kParentPage;
    const CPoint rel(rect.left - page->m_rcPage.left, rect.top - page->m_rcPage.top);
    msg.m_nX = static_cast<std::int16_t>(rel.x);
    msg.m_nY = static_cast<std::int16_t>(rel.y);
    msg.m_nX2 = static_cast<std::int16_t>(rect.Width());
    msg.m_nY2 = static_cast<std::int16_t>(rect.Height());
    // The low byte keeps the frame bits and 0x100 records that the inset was taken off: frame bits
    // of 1 become 0x101, which OpenTextEditor recognizes by its high byte.
    msg.m_wStyle = static_cast<std::uint16_t>((textEdit_->m_dwFrame & 0xFF) | 0x100);
    msg.m_wType = static_cast<std::uint16_t>(textEdit_->m_nPageText);
    msg.m_dwLinkID = textEdit_->richEdit() && textEdit_->richEdit()->pageRotate() ? 1 : 0;
    const bool pageEditor = textEdit_->m_nPageText != 0;

    POINT inMeas{};
    CKvBlock* block = nullptr;
    // The document's text and page texts never attach to a measure. For others the measure at the
    // top left corner is looked up; without one the text belongs to the page.
    CKvMeas* meas = docText || pageEditor ? nullptr : doc_->GetPointedMeas(rel, &inMeas, 1, &block);
    if (meas && !block) block = page->GetBlockOfMeas(meas, nullptr);
    if (meas && block) {
        msg.m_nParentType = kParentMeasure;
        // From page to measure coordinates: with rel.x 500, a block at 100 and an inset of 150, x
        // is 250 before AbsXToMeasX converts it further.
        msg.m_nX = static_cast<std::int16_t>(rel.x - block->m_rcBlock.left - meas->m_nLeftInset);
        msg.m_nY = static_cast<std::int16_t>(rel.y - block->m_rcBlock.top - meas->m_nTop);
        msg.m_nX = meas->AbsXToMeasX(msg.m_nX, MsgKind::MultiLineText);
    }
    msg.MakeMsgCtrlPoint();
    msg.SetHead(static_cast<short>(run.size()), run.data());

    if (docText) {
        // The document's own text is no symbol of a page: it is changed in place.
        CKvMsg& own = doc_->m_MsgText;
        own.m_nX = msg.m_nX;
        own.m_nY = msg.m_nY;
        own.m_nX2 = msg.m_nX2;
        own.m_nY2 = msg.m_nY2;
        own.m_wStyle = msg.m_wStyle;
        own.m_dwLinkID = msg.m_dwLinkID;
        own.SetHead(static_cast<short>(run.size()), run.data());
        own.m_wValue = 0;
    } else if (!meas || !block) {
        doc_->ResetBackup();
        page->ObjectBackup(1);
        CKvPage* live = page->GetCurBackupObj();
        // A text already on a page is overwritten in its live copy and so keeps its place in the
        // page's list; others are added.
        const bool targetOnPage = target && !dynamic_cast<CKvMeas*>(target->m_pParent);
        if (target && targetOnPage) {
            if (CKvMsg* liveTarget = CKvPage::GetNewPtr2(target)) {
                *liveTarget = msg;
                liveTarget->SetHead(static_cast<short>(run.size()), run.data());
                // The owner links are set after the assignment, so that they hold whatever it
                // copied from msg.
                liveTarget->m_pParent = nullptr;
                liveTarget->m_pPage = live;
            }
        } else {
            // A text that leaves a measure goes from there in the same step.
            if (target) removeTarget(target);
            doc_->AddMsg(live, &msg, 0, 0);
        }
    } else {
        // The step is opened before removeTarget, so that the loss in the old owner and the gain
        // in the new one are undone together.
        doc_->ResetBackup();
        auto* owner = target ? dynamic_cast<CKvMeas*>(target->m_pParent) : nullptr;
        // The target's old owner (another measure or the page) is backed up and loses it in this step.
        if (target && owner != meas) removeTarget(target);
        meas->ObjectBackup(1, 1);
        CKvMeas* live = meas->GetCurBackupObj();
        // Within the same measure the old symbol is removed and the new one added, so the text is
        // replaced and not edited in place.
        if (target && owner == meas) {
            CKvMsg* liveTarget = CKvMeas::GetNewPtr2(target);
            const short i = liveTarget ? handleIndex(*live, liveTarget) : -1;
            if (i >= 0) live->RemoveMsgAt(i);
        }
        // Heights in a measure are stored for a staff at full size: at 50 percent a y of 30 is
        // stored as 60. The lower limit of 1 prevents a division by zero.
        const int percent = std::max(quorbel::dragStaffPercent(meas), 1);
        msg.m_nY = static_cast<std::int16_t>(MulDiv(msg.m_nY, 100, percent));
        msg.m_nY2 = static_cast<std::int16_t>(MulDiv(msg.m_nY2, 100, percent));
        doc_->AddMsg(live, &msg, 1, 0);
    }
    dispose(textEdit_);
    textTarget_ = nullptr;
    view_->InvalidateAll();
    return 1;
}

int CScoreEdit::OpenLyricEditor() {
    if (!doc_) return -1;
    if (zoom_ < kMinEditorZoom) {
        platform::ui::showMessage(kMsgZoomTooSmall);
        return -1;
    }
    doc_->m_CtrlTool.noEditor_ = 1;
    if (!view_ || !host_) return -1;
    // An open editor of either kind is finished first, so its input is stored before the new lyric
    // editor is created.
    if (textEdit_) CommitTextEditor();
    if (lyricEdit_) CloseLyricEditor();
    auto editor = std::make_unique<CLyricsEditCtrl>(*doc_, *host_);
    editor->SetZoom(zoom_);
    if (!editor->Create()) return -1;
    lyricEdit_ = std::move(editor);
    doc_->m_CtrlTool.noEditor_ = 0;
    return 1;
}

int CScoreEdit::CloseLyricEditor() {
    if (!lyricEdit_) return -1;
    // The syllable being typed is committed when its edit loses the focus.
    lyricEdit_->setFocus();
    lyricEdit_->CommitSyllable();
    dispose(lyricEdit_);
    return 1;
}

// Commits and closes whatever is open. The document is marked as changed whenever an editor was
// open, even if its commit stored nothing.
void CScoreEdit::EndInPlaceEdit() {
    if (!doc_) return;
    if (textEdit_) {
        CommitTextEditor();
        doc_->m_bChanged = 1;
    }
    if (lyricEdit_) {
        CloseLyricEditor();
        doc_->m_bChanged = 1;
    }
    doc_->m_CtrlTool.noEditor_ = 1;
}

// Drops both editors without committing them and deletes them immediately, unlike dispose. The
// hidden mark goes first, while textTarget_ still points to the text.
void CScoreEdit::DestroyEditors() {
    clearHiddenMark();
    textTarget_ = nullptr;
    textEdit_.reset();
    lyricEdit_.reset();
    if (doc_) doc_->m_CtrlTool.noEditor_ = 1;
}

// ---- font-bar relays ------------------------------------------------------------------------------------

std::array<std::uint8_t, 60> CScoreEdit::GetEditCharFormat() const {
    CharFormat format;
    if (textEdit_ && textEdit_->richEdit()) {
        // The face follows the face-name rule: a vertical text's '@' face when the font bar lists one.
        format.dwMask = GetRichSelCharFormat(*textEdit_->richEdit(), format) &
                        (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_SIZE | CFM_FACE | CFM_CHARSET);
        // The editor shows its text enlarged by the zoom, so the height is scaled back: 480 at
        // zoom 200 is reported as 240.
        format.yHeight = zoom_ > 0 ? format.yHeight * 100 / zoom_ : format.yHeight;
        return toRecord(format);
    }
    if (lyricEdit_ && lyricEdit_->richEdit()) return toRecord(lyricEdit_->richEdit()->GetLyricCharFormat());
    std::array<std::uint8_t, 60> zeroed{};
    // Without an editor the record is all zero except for its first byte, which holds the record's
    // size.
    zeroed[0] = 60;
    return zeroed;
}

void CScoreEdit::SetEditCharFormat(const std::array<std::uint8_t, 60>& record) {
    const CharFormat format = fromRecord(record);
    // The text editor takes precedence; with the lyric editor the focus returns to it, so typing
    // can go on after a choice in the font bar.
    if (textEdit_) {
        textEdit_->SetSelCharFormat(format);
    } else if (lyricEdit_ && lyricEdit_->richEdit()) {
        lyricEdit_->richEdit()->SetLyricCharFormat(format);
        lyricEdit_->richEdit()->setFocus();
    }
}

namespace {

// 1 when every selected paragraph has alignment want, 0 when they share another, 2 when mixed.
int alignmentCheck(const RichEdit& rich, Qt::Alignment want) {
    const QTextCursor cursor = rich.textCursor();
    QTextDocument* document = rich.document();
    // With no selection, start and end are both the caret position, so only the caret's paragraph
    // is checked.
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    const Qt::Alignment a = first.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if ((b.blockFormat().alignment() & Qt::AlignHorizontal_Mask) != a) return 2;
        if (b == last) break;
    }
    // A paragraph without a horizontal alignment counts as left-aligned.
    const Qt::Alignment normal = a == Qt::AlignLeading || a == 0 ? Qt::AlignLeft : a;
    return normal == want ? 1 : 0;
}

}  // namespace

void CScoreEdit::OnUpdateAlignLeft(CCmdUI& ui) const {
    // The alignment commands serve the text editor only; they stay disabled while just the lyric
    // editor is open.
    ui.Enable(textEdit_ != nullptr);
    if (textEdit_ && textEdit_->richEdit()) ui.SetCheck(alignmentCheck(*textEdit_->richEdit(), Qt::AlignLeft));
}

void CScoreEdit::OnUpdateAlignCenter(CCmdUI& ui) const {
    ui.Enable(textEdit_ != nullptr);
    if (textEdit_ && textEdit_->richEdit()) ui.SetCheck(alignmentCheck(*textEdit_->richEdit(), Qt::AlignHCenter));
}

void CScoreEdit::OnUpdateAlignRight(CCmdUI& ui) const {
    ui.Enable(textEdit_ != nullptr);
    if (textEdit_ && textEdit_->richEdit()) ui.SetCheck(alignmentCheck(*textEdit_->richEdit(), Qt::AlignRight));
}

void CScoreEdit::SetTextGaps(int gaps) {
    if (!textEdit_ || !textEdit_->richEdit()) return;
    RichEdit& rich = *textEdit_->richEdit();
    // The spacing applies to the whole text, so everything is selected for a moment and the user's
    // own selection is then put back.
    const QTextCursor kept = rich.textCursor();
    rich.selectAll();
    // The gap comes in points and is stored in twips, 20 to the point: 6 becomes 120.
    rich.setSelectionSpaceAfter(gaps * kTwipsPerPoint);
    rich.setTextCursor(kept);
}

int CScoreEdit::GetTextGaps() const {
    if (!textEdit_ || !textEdit_->richEdit() || textEdit_->m_nPageText == 0) return 0;
    const RichEdit& rich = *textEdit_->richEdit();
    // Only the paragraph at the start of the selection is read, and the division drops fractions
    // of a point.
    return rich.spaceAfterAt(rich.textCursor().selectionStart()) / kTwipsPerPoint;
}

void CScoreEdit::ToggleEditorBorder() {
    if (!textEdit_) return;
    // Flips bit 0 in the editor alone; the symbol gets the new frame when the text is committed.
    textEdit_->m_dwFrame ^= 1u;
    textEdit_->update();
}

bool CScoreEdit::editorBorder() const { return textEdit_ && (textEdit_->m_dwFrame & 0xFF) != 0; }

}  // namespace partivona
